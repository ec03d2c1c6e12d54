// The numbers of an edited stats grid's cells, read from any text stream:
// an integer with an optional sign, a numeric cell with its spaces and
// double quotes around it, and the echo of what was read, which every
// message about the cell shows.
//
// Nothing here fails with a message: each reader returns what it found (a
// number, none, one too large, a cell that is no whole number) and leaves
// the refusal to the checks, which name the cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/textstream.h"

namespace statsfile {

// A cell shown in a message: what was read of it, cut short when long.
// Characters are Windows-1252 bytes or, above 0xFF, Unicode code points.
struct Echo {
  static constexpr std::size_t capacity = 48;
  int text[capacity] = {};
  std::size_t length = 0;
  bool cut = false;

  void clear() {
    length = 0;
    cut = false;
  }
  void add(int character) {
    if (character == platform::endOfInput) return;
    if (length < capacity) {
      text[length++] = character;
    } else {
      cut = true;
    }
  }
  // The characters as messages show them, "..." after a cut one.
  std::string shown() const;
};

// Reading numbers the way the text file's cells hold them, from any text
// stream; what is read goes into the echo.
enum class NumberStatus { ok, none, tooLarge };
enum class CellStatus { ok, empty, notInteger, tooLarge };

// A tab, a line break or the end of input.
bool isCellEnd(int character);
// A sign that may begin a number: +, - or U+2212.
bool isSign(int character);
void skipSpaces(platform::TextReader& in, Echo& echo);
// Reads the rest of a cell into the echo; the closing quote of a quoted
// cell is not shown.
void echoRestOfCell(platform::TextReader& in, Echo& echo, bool quoted = false);
// An optional sign (+, - or U+2212) and decimal digits: ok with `value`
// set, none without a digit, tooLarge beyond 32 bits (`value` untouched).
NumberStatus readInteger(platform::TextReader& in, Echo& echo, std::int32_t& value);
// The common case of a number, read without the cost of the general
// reader: an optional minus and one to nine digits from `cursor`. Returns
// where they end, `value` set, or nullptr when there are none.
inline const unsigned char* scanPlainInteger(const unsigned char* cursor, const unsigned char* limit,
                                             std::int32_t& value) {
  const bool negative = cursor < limit && *cursor == '-';
  if (negative) ++cursor;
  const unsigned char* const digits = cursor;
  std::int32_t magnitude = 0;
  while (cursor < limit && cursor - digits < 9 && *cursor >= '0' && *cursor <= '9') {
    magnitude = magnitude * 10 + (*cursor++ - '0');
  }
  if (cursor == digits) return nullptr;
  value = negative ? -magnitude : magnitude;
  return cursor;
}

// A numeric cell: an integer, optionally in double quotes, with spaces
// around it. The character that ends the cell (tab, line break or end of
// input) has been read into `end`. Empty for nothing but spaces or a pair
// of double quotes; notInteger for anything else around the number, and
// for a sign without digits ("-", " + ", "\"-\"").
CellStatus readNumberCell(platform::TextReader& in, Echo& echo, std::int32_t& value, int& end);

// Whether a cell as read holds nothing, or n/a (any letter case), with
// spaces around it and within one pair of double quotes.
bool isEmptyOrNotApplicable(const Echo& echo);

}  // namespace statsfile
