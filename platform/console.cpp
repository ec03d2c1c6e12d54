#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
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

void captureConsole(std::string* sink) {
  captured = sink;
}

}  // namespace platform
