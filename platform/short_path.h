// Paths for libraries that open files by a narrow (char) path: on Windows
// such a library takes the ANSI code page, which cannot spell every path.
#pragma once

#include <string>

#include "platform/files.h"

namespace platform {

// The path as a library's fopen takes it: on Windows in the ANSI code page,
// or by its short (8.3) form where that page cannot spell it; empty if
// neither serves. Elsewhere the path as it is.
std::string narrowLibraryPath(const Path& file);

}  // namespace platform
