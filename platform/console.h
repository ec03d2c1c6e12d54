// The console: every message of the tool goes to standard output through
// here. Messages are printf-style and already carry their own line breaks.
// When standard output is a console each message is flushed at once, so the
// user sees progress; when it is redirected, ordinary buffering applies.
// Tests can capture the output in a string instead.
#pragma once

#include <functional>
#include <string>

#include "platform/status.h"

namespace platform {

// Prints one message. Never fails from the caller's point of view: a console
// that cannot be written to is not a reason to stop a patch half-way.
void print(const char* format, ...) ARMSMITH_PRINTF_FORMAT(1, 2);

// Messages are UTF-8. On Linux they are written as they are; on Windows a
// console is given them as wide characters, so that every letter shows as
// itself whatever the console's code page, and a file or pipe gets the same
// UTF-8 bytes as on Linux.

// A path from the command line as messages show it (arguments are UTF-8
// inside the tool): controls escaped ("\t", "\x1B", "\u{009B}"), and so
// are the characters that reorder or break the text shown after them (the
// bidirectional controls U+202A to U+202E and U+2066 to U+2069, U+2028 and
// U+2029, as "\u{202E}"); bytes that are no UTF-8 as "\xFF".
std::string shownPath(const std::string& argument);

// Appends a character of a game text or of the stats file as messages show
// it: Windows-1252 bytes (0 to 255) as their character in UTF-8, except
// that control characters and a backslash are written visibly (\t, \r, \n,
// \\, \x1B; the five bytes Windows-1252 leaves unassigned as \x81 and so
// on), so that no text can reach a terminal raw or break a message's line.
// A character above 0xFF (a Unicode code point with no Windows-1252 byte)
// is written as \u{263A}.
void appendShownCharacter(std::string& shown, int character);
// A text of Windows-1252 bytes as messages show it.
std::string shownText(const std::string& text);

// Sends every later message to `sink` (appended) instead of standard output;
// nullptr restores standard output.
void captureConsole(std::string* sink);

// Whether the console window belongs to this process alone: on Windows, a
// program started from Explorer (a double click, a file dropped on it) gets
// a window of its own, which closes with it. Started from a Command Prompt,
// a script or a pipe, it shares one, or has none. Never on other systems.
bool consoleIsOwnWindow();
// The environment variable ARMSMITH_OWN_WINDOW, 1 or 0, overrides the
// answer on any system.
// Waits until Enter is pressed, or standard input ends.
void waitForEnter();
// Reads the line the player types, without its line break; false once
// standard input has ended (Ctrl+Z, a closed pipe).
bool readLine(std::string& line);

// Lets a test give both answers of consoleIsOwnWindow and see the wait;
// empty functions restore the real ones.
void setConsoleWindowForTests(std::function<bool()> ownWindow, std::function<void()> wait);

}  // namespace platform
