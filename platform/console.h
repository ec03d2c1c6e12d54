// The console: every message of the tool goes to standard output through
// here. Messages are printf-style and already carry their own line breaks.
// When standard output is a console each message is flushed at once, so the
// user sees progress; when it is redirected, ordinary buffering applies.
// Tests can capture the output in a string instead.
#pragma once

#include <string>

namespace platform {

#if defined(__GNUC__)
#define ARMSMITH_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define ARMSMITH_PRINTF_FORMAT(f, a)
#endif

// Prints one message. Never fails from the caller's point of view: a console
// that cannot be written to is not a reason to stop a patch half-way.
void print(const char* format, ...) ARMSMITH_PRINTF_FORMAT(1, 2);

// A path from the command line as messages show it. Arguments are UTF-8
// inside the tool; a Windows console shows its own code page, so there the
// path is converted to it. Elsewhere the path is shown as given.
std::string shownPath(const std::string& argument);

// Sends every later message to `sink` (appended) instead of standard output;
// nullptr restores standard output.
void captureConsole(std::string* sink);

}  // namespace platform
