#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define ARMSMITH_ISATTY _isatty
#define ARMSMITH_FILENO _fileno
#else
#include <unistd.h>
#define ARMSMITH_ISATTY isatty
#define ARMSMITH_FILENO fileno
#endif

namespace platform {
namespace {

std::string* captured = nullptr;

bool standardOutputIsConsole() {
  static const bool isConsole = [] {
#if defined(_WIN32)
    // Messages carry their own line breaks; the same bytes go out on every
    // system, and the Windows console shows a lone LF as a line break.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return ARMSMITH_ISATTY(ARMSMITH_FILENO(stdout)) != 0;
  }();
  return isConsole;
}

}  // namespace

void print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    if (captured != nullptr) {
      captured->append(text.data(), static_cast<std::size_t>(length));
    } else {
      const bool console = standardOutputIsConsole();
      std::fwrite(text.data(), 1, static_cast<std::size_t>(length), stdout);
      if (console) std::fflush(stdout);
    }
  }
  va_end(arguments);
}

std::string shownPath(const std::string& argument) {
#if defined(_WIN32)
  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, nullptr, 0);
  if (wideLength <= 0) return argument;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, wide.data(), wideLength);
  const UINT codePage = standardOutputIsConsole() ? GetConsoleOutputCP() : GetACP();
  const int length = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return argument;
  std::string shown(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.c_str(), -1, shown.data(), length, nullptr, nullptr);
  shown.resize(static_cast<std::size_t>(length - 1));
  return shown;
#else
  return argument;
#endif
}

void captureConsole(std::string* sink) {
  captured = sink;
}

}  // namespace platform
