// Characters: the game's texts are bytes in Windows-1252; files that
// spreadsheets save may be UTF-8 or UTF-16, and messages are shown in
// UTF-8. These conversions never fail: a code point with no Windows-1252
// byte stays itself, for the caller to refuse.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode character a Windows-1252 byte stands for. The five bytes the
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number, as ISO-8859-1 reads them.
char32_t unicodeOfWindows1252(unsigned char byte);

// The Windows-1252 byte of a Unicode character: U+0000 to U+00FF are their
// own byte (so U+0080 to U+009F, what a file read as ISO-8859-1 holds, give
// 0x80 to 0x9F), and the 27 further characters of the code page (the euro
// sign, curly quotes, ...) give theirs; so do U+F181, U+F18D, U+F18F,
// U+F190 and U+F19D, the private-use characters LibreOffice gives the five
// unassigned bytes. Any other character is returned as its code point,
// which is above 0xFF.
int windows1252Of(char32_t character);

constexpr char32_t replacementCharacter = 0xFFFD;
// U+2212, the minus sign that some programs write in place of a hyphen
// before a negative number.
constexpr char32_t minusSign = 0x2212;

// The Windows-1252 byte of the character that `base` (a Windows-1252 byte)
// followed by the combining mark `mark` composes to (Unicode NFC): 'e' and
// U+0301 give 0xE9 (é). -1 when the code page holds no such character.
int composedWindows1252(int base, char32_t mark);

// The text with its ASCII capitals made small, for names and keywords
// compared without regard to case; other bytes stay as they are.
std::string asciiLowered(std::string text);

// UTF-8 read a byte at a time. `feedUtf8` takes the next byte and returns a
// code point once one is complete, or one of the values below.
struct Utf8Decoder {
  std::uint32_t codePoint = 0;
  std::uint32_t lowest = 0;  // the smallest code point the sequence may encode
  int pending = 0;           // continuation bytes still to come
};
constexpr int utf8NeedsMore = -2;
constexpr int utf8Invalid = -3;         // the byte was taken and ends a bad sequence
constexpr int utf8InvalidBefore = -4;   // the sequence before the byte was cut short; the byte was not taken
int feedUtf8(Utf8Decoder& decoder, unsigned char byte);

void appendUtf8(std::string& text, char32_t character);

}  // namespace platform
