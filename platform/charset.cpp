#include "platform/charset.h"

namespace platform {
namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; 0 where it assigns
// none.
constexpr char32_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t unicodeOfWindows1252(unsigned char byte) {
  if (byte < 0x80 || byte > 0x9F) return byte;
  const char32_t character = windows1252High[byte - 0x80];
  return character != 0 ? character : byte;
}

std::string asciiLowered(std::string text) {
  for (char& character : text) {
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  }
  return text;
}

int windows1252Of(char32_t character) {
  if (character <= 0xFF) return static_cast<int>(character);
  // LibreOffice, opening a text as Windows-1252, gives the five bytes that
  // code page leaves undefined the private-use characters U+F100 + byte
  // (measured with Calc 7.4: 0x8F became U+F18F, and so the other four).
  if (character >= 0xF180 && character <= 0xF19F) {
    const int byte = static_cast<int>(character - 0xF100);
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) return byte;
  }
  for (int index = 0; index < 32; ++index) {
    if (windows1252High[index] == character) return 0x80 + index;
  }
  return static_cast<int>(character);
}

int feedUtf8(Utf8Decoder& decoder, unsigned char byte) {
  if (decoder.pending == 0) {
    if (byte < 0x80) return byte;
    if (byte >= 0xC2 && byte <= 0xDF) {
      decoder = {byte & 0x1Fu, 0x80, 1};
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      decoder = {byte & 0x0Fu, 0x800, 2};
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      decoder = {byte & 0x07u, 0x10000, 3};
    } else {
      return utf8Invalid;
    }
    return utf8NeedsMore;
  }
  if ((byte & 0xC0) != 0x80) {
    decoder.pending = 0;
    return utf8InvalidBefore;
  }
  decoder.codePoint = decoder.codePoint << 6 | (byte & 0x3Fu);
  if (--decoder.pending > 0) return utf8NeedsMore;
  const std::uint32_t codePoint = decoder.codePoint;
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  if (codePoint < decoder.lowest || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    return utf8Invalid;
  }
  return static_cast<int>(codePoint);
}

void appendUtf8(std::string& text, char32_t character) {
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xC0 | character >> 6);
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    text += static_cast<char>(0xE0 | character >> 12);
    text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | character >> 18);
    text += static_cast<char>(0x80 | (character >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  }
}

}  // namespace platform
