/*
 * Converts between Windows-1252 bytes, Unicode characters and UTF-8. Two constant tables serve the
 * Windows-1252 side: one is read by index from byte to character and searched for the way back,
 * the other is searched for a letter and its combining mark. UTF-8 is decoded one byte at a time,
 * with all state between calls in the caller's Utf8Decoder, and encoded in one step.
 */
#include "platform/charset.h"

namespace platform {
namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; 0 where it assigns
// none.
constexpr char32_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Every character of Windows-1252 that Unicode decomposes into a letter
// and a combining mark: the mark, the letter, the composed byte.
struct Composition {
  char32_t mark;
  char base;
  // Unsigned, so that 0xFF (y with U+0308) is returned as 255 and can't be taken for the -1 that
  // means no match.
  unsigned char composed;
};
// Searched from the front, and no pair of mark and letter occurs twice, so the order of the rows
// doesn't affect the result.
constexpr Composition compositions[] = {
    {0x0300, 'A', 0xC0}, {0x0300, 'E', 0xC8}, {0x0300, 'I', 0xCC}, {0x0300, 'O', 0xD2}, {0x0300, 'U', 0xD9},
    {0x0300, 'a', 0xE0}, {0x0300, 'e', 0xE8}, {0x0300, 'i', 0xEC}, {0x0300, 'o', 0xF2}, {0x0300, 'u', 0xF9},
    {0x0301, 'A', 0xC1}, {0x0301, 'E', 0xC9}, {0x0301, 'I', 0xCD}, {0x0301, 'O', 0xD3}, {0x0301, 'U', 0xDA},
    {0x0301, 'Y', 0xDD}, {0x0301, 'a', 0xE1}, {0x0301, 'e', 0xE9}, {0x0301, 'i', 0xED}, {0x0301, 'o', 0xF3},
    {0x0301, 'u', 0xFA}, {0x0301, 'y', 0xFD}, {0x0302, 'A', 0xC2}, {0x0302, 'E', 0xCA}, {0x0302, 'I', 0xCE},
    {0x0302, 'O', 0xD4}, {0x0302, 'U', 0xDB}, {0x0302, 'a', 0xE2}, {0x0302, 'e', 0xEA}, {0x0302, 'i', 0xEE},
    {0x0302, 'o', 0xF4}, {0x0302, 'u', 0xFB}, {0x0303, 'A', 0xC3}, {0x0303, 'N', 0xD1}, {0x0303, 'O', 0xD5},
    {0x0303, 'a', 0xE3}, {0x0303, 'n', 0xF1}, {0x0303, 'o', 0xF5}, {0x0308, 'A', 0xC4}, {0x0308, 'E', 0xCB},
    {0x0308, 'I', 0xCF}, {0x0308, 'O', 0xD6}, {0x0308, 'U', 0xDC}, {0x0308, 'Y', 0x9F}, {0x0308, 'a', 0xE4},
    {0x0308, 'e', 0xEB}, {0x0308, 'i', 0xEF}, {0x0308, 'o', 0xF6}, {0x0308, 'u', 0xFC}, {0x0308, 'y', 0xFF},
    {0x030A, 'A', 0xC5}, {0x030A, 'a', 0xE5}, {0x030C, 'S', 0x8A}, {0x030C, 'Z', 0x8E}, {0x030C, 's', 0x9A},
    {0x030C, 'z', 0x9E}, {0x0327, 'C', 0xC7}, {0x0327, 'c', 0xE7}};

}  // namespace

int composedWindows1252(int base, char32_t mark) {
  for (const Composition& entry : compositions) {
    if (entry.mark == mark && entry.base == base) return entry.composed;
  }
  return -1;
}

char32_t unicodeOfWindows1252(unsigned char byte) {
  if (byte < 0x80 || byte > 0x9F) return byte;
  const char32_t character = windows1252High[byte - 0x80];
  // Byte 0x80 gives U+20AC; 0x81 finds a 0 in the table and gives U+0081.
  return character != 0 ? character : byte;
}

std::string asciiLowered(std::string text) {
  for (char& character : text) {
    // Compared by range rather than with tolower, so the locale has no say and a byte such as 0xC9
    // is left alone.
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  }
  return text;
}

int windows1252Of(char32_t character) {
  // Returning here also keeps U+0000 away from the search below, where it would match the table's
  // 0 entries.
  if (character <= 0xFF) return static_cast<int>(character);
  // LibreOffice, opening a text as Windows-1252, gives the five bytes that
  // code page leaves undefined the private-use characters U+F100 + byte
  // (measured with Calc 7.4: 0x8F became U+F18F, and so the other four).
  if (character >= 0xF180 && character <= 0xF19F) {
    const int byte = static_cast<int>(character - 0xF100);
    // The range also holds characters that stand for no byte: U+F182 fails this test, matches
    // nothing in the table and comes back as 0xF182.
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
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (byte >= 0xC2 && byte <= 0xDF) {
      decoder = {byte & 0x1Fu, 0x80, 1};
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      decoder = {byte & 0x0Fu, 0x800, 2};
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      decoder = {byte & 0x07u, 0x10000, 3};
    } else {
      // A stray continuation byte or an impossible lead. `pending` is still 0, so the next byte
      // starts afresh.
      return utf8Invalid;
    }
    return utf8NeedsMore;
  }
  if ((byte & 0xC0) != 0x80) {
    // Makes the decoder ready for the same byte again: the caller must feed it a second time, or
    // the character it starts is lost.
    decoder.pending = 0;
    return utf8InvalidBefore;
  }
  // Each continuation byte adds six bits: E2 98 BA goes from 0x2 to 0x98 to 0x263A.
  decoder.codePoint = decoder.codePoint << 6 | (byte & 0x3Fu);
  if (--decoder.pending > 0) return utf8NeedsMore;
  const std::uint32_t codePoint = decoder.codePoint;
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  if (codePoint < decoder.lowest || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    // E0 80 80 fails the first test, ED A0 80 (0xD800) the second, F4 90 80 80 (0x110000) the
    // third. `pending` has already reached 0, so no reset is needed.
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
    // U+20AC becomes E2 82 AC: the top four bits, then six, then six.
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
