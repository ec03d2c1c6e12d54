#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/charset.h"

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

#if defined(_WIN32)
// The console window itself, when standard output is one (not a file, a
// pipe or the NUL device); nullptr otherwise.
HANDLE consoleWindow() {
  static const HANDLE console = [] {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
  }();
  return console;
}

bool writeToConsoleWindow(const char* text, int length) {
  const HANDLE console = consoleWindow();
  if (console == nullptr) return false;
  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), wideLength);
  std::fflush(stdout);
  DWORD written = 0;
  return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}
#endif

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
#if defined(_WIN32)
      if (writeToConsoleWindow(text.data(), length)) {
        va_end(arguments);
        return;
      }
#endif
      const bool console = standardOutputIsConsole();
      std::fwrite(text.data(), 1, static_cast<std::size_t>(length), stdout);
      if (console) std::fflush(stdout);
    }
  }
  va_end(arguments);
}

namespace {

// Characters that change how the text after them is shown rather than
// showing themselves: the bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069), which can make a name read
// backwards, and the line and paragraph separators (U+2028, U+2029).
bool reordersText(int character) {
  return (character >= 0x2028 && character <= 0x202E) || (character >= 0x2066 && character <= 0x2069);
}

}  // namespace

std::string shownPath(const std::string& argument) {
  std::string shown;
  shown.reserve(argument.size());
  const auto showBytes = [&](std::size_t from, std::size_t to) {
    // Bytes that are no UTF-8 are shown as bytes, never raw.
    for (std::size_t index = from; index < to; ++index) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(argument[index]));
      shown += code;
    }
  };
  Utf8Decoder decoder;
  std::size_t start = 0;  // the first byte of the character being decoded
  for (std::size_t index = 0; index < argument.size(); ++index) {
    const int result = feedUtf8(decoder, static_cast<unsigned char>(argument[index]));
    if (result == utf8NeedsMore) continue;
    if (result == utf8Invalid) {
      showBytes(start, index + 1);
    } else if (result == utf8InvalidBefore) {
      showBytes(start, index);
      decoder = Utf8Decoder();
      start = index--;  // the byte begins the next character
      continue;
    } else if (result == '\\') {
      shown += '\\';  // a Windows path's separator stays as it is
    } else if ((result >= 0x80 && result <= 0x9F) || reordersText(result)) {
      char code[16];
      std::snprintf(code, sizeof code, "\\u{%04X}", static_cast<unsigned>(result));
      shown += code;
    } else if (result <= 0x7F || result >= 0xA0) {
      // ASCII and U+00A0 on are shown as cell texts are: controls escaped.
      if (result < 0x20 || result == 0x7F) {
        appendShownCharacter(shown, result);
      } else {
        shown.append(argument, start, index + 1 - start);
      }
    }
    start = index + 1;
  }
  showBytes(start, argument.size());
  return shown;
}

void appendShownCharacter(std::string& shown, int character) {
  static constexpr char hex[] = "0123456789ABCDEF";
  switch (character) {
    case '\t':
      shown += "\\t";
      return;
    case '\r':
      shown += "\\r";
      return;
    case '\n':
      shown += "\\n";
      return;
    case '\\':
      shown += "\\\\";
      return;
    default:
      break;
  }
  if (character > 0xFF) {
    char code[16];
    std::snprintf(code, sizeof code, "\\u{%04X}", static_cast<unsigned>(character));
    shown += code;
    return;
  }
  const char32_t unicode = unicodeOfWindows1252(static_cast<unsigned char>(character));
  if (unicode < 0x20 || (unicode >= 0x7F && unicode <= 0x9F)) {
    shown += "\\x";
    shown += hex[character >> 4];
    shown += hex[character & 0xF];
    return;
  }
  appendUtf8(shown, unicode);
}

std::string shownText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char byte : text) appendShownCharacter(shown, static_cast<unsigned char>(byte));
  return shown;
}

void captureConsole(std::string* sink) {
  captured = sink;
}

namespace {
std::function<bool()> ownWindowForTests;
std::function<void()> waitForTests;
}  // namespace

bool consoleIsOwnWindow() {
  if (ownWindowForTests) return ownWindowForTests();
  // The player's (or a test's) own answer, for a console host that answers
  // wrongly.
  if (const char* forced = std::getenv("ARMSMITH_OWN_WINDOW"); forced != nullptr) {
    if (std::string(forced) == "1") return true;
    if (std::string(forced) == "0") return false;
  }
#if defined(_WIN32)
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
#else
  return false;
#endif
}

void waitForEnter() {
  if (waitForTests) {
    waitForTests();
    return;
  }
  for (int character = std::getchar(); character != '\n' && character != EOF; character = std::getchar()) {
  }
}

bool readLine(std::string& line) {
  line.clear();
  std::fflush(stdout);
  int character = std::getchar();
  if (character == EOF) return false;
  for (; character != '\n' && character != EOF; character = std::getchar()) {
    if (character != '\r') line += static_cast<char>(character);
  }
  return true;
}

void setConsoleWindowForTests(std::function<bool()> ownWindow, std::function<void()> wait) {
  ownWindowForTests = std::move(ownWindow);
  waitForTests = std::move(wait);
}

}  // namespace platform
