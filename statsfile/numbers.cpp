/*
 * Parses the cells of a tab-delimited stream with one character of lookahead: a character is
 * peeked at, judged, and then consumed into the caller's Echo. readNumberCell takes a cell in a
 * fixed order: opening quote, integer, closing quote, then whatever is left before the tab, line
 * break or end of input. That remainder is read even after a bad number, so the stream stands at
 * the next cell whatever the status. isEmptyOrNotApplicable reads no stream and judges an Echo
 * already filled.
 */
#include "statsfile/numbers.h"

#include <cstdint>

#include "platform/charset.h"
#include "platform/console.h"

namespace statsfile {

using platform::endOfInput;

std::string Echo::shown() const {
  std::string result;
  for (std::size_t index = 0; index < length; ++index) platform::appendShownCharacter(result, text[index]);
  if (cut) result += "...";
  return result;
}

bool isCellEnd(int character) {
  return character == '\t' || character == '\n' || character == endOfInput;
}

void skipSpaces(platform::TextReader& in, Echo& echo) {
  while (platform::peekChar(in) == ' ') echo.add(platform::nextChar(in));
}

void echoRestOfCell(platform::TextReader& in, Echo& echo, bool quoted) {
  while (!isCellEnd(platform::peekChar(in))) echo.add(platform::nextChar(in));
  // Once the echo is cut, its last character is the 48th and not the cell's last, so a quote there
  // is kept.
  if (quoted && echo.length > 0 && !echo.cut && echo.text[echo.length - 1] == '"') --echo.length;
}

bool isSign(int character) {
  return character == '+' || character == '-' || character == static_cast<int>(platform::minusSign);
}

NumberStatus readInteger(platform::TextReader& in, Echo& echo, std::int32_t& value) {
  bool negative = false;
  int character = platform::peekChar(in);
  if (isSign(character)) {
    negative = character != '+';
    echo.add(platform::nextChar(in));
    character = platform::peekChar(in);
  }
  if (character < '0' || character > '9') return NumberStatus::none;
  std::int64_t magnitude = 0;
  bool tooLarge = false;
  while (character >= '0' && character <= '9') {
    echo.add(platform::nextChar(in));
    magnitude = magnitude * 10 + (character - '0');
    // Clamping here keeps the 64-bit magnitude from overflowing, however many digits follow.
    // 2147483648 itself passes, since -2147483648 is valid; without the minus, the INT32_MAX check
    // below refuses it.
    if (magnitude > 2147483648LL) {
      tooLarge = true;
      magnitude = 2147483648LL;
    }
    character = platform::peekChar(in);
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (tooLarge || signedValue > INT32_MAX) return NumberStatus::tooLarge;
  value = static_cast<std::int32_t>(signedValue);
  return NumberStatus::ok;
}

CellStatus readNumberCell(platform::TextReader& in, Echo& echo, std::int32_t& value, int& end) {
  echo.clear();
  skipSpaces(in, echo);
  const bool quoted = platform::peekChar(in) == '"';
  if (quoted) {
    echo.add(platform::nextChar(in));
    skipSpaces(in, echo);
  }
  // Peeked at before readInteger consumes the sign: its status none is the same for "-" and for an
  // empty cell.
  const bool hasSign = isSign(platform::peekChar(in));
  const NumberStatus number = readInteger(in, echo, value);
  skipSpaces(in, echo);
  bool closed = !quoted;
  if (quoted && platform::peekChar(in) == '"') {
    echo.add(platform::nextChar(in));
    closed = true;
    skipSpaces(in, echo);
  }
  // Must come before echoRestOfCell, which consumes the evidence: in "12a" the next character here
  // is still the a.
  const bool clean = closed && isCellEnd(platform::peekChar(in));
  echoRestOfCell(in, echo);
  end = platform::nextChar(in);
  // Nothing but spaces, or a pair of double quotes: an empty cell. A sign
  // without digits was typed, so the cell is not empty but no number.
  if (number == NumberStatus::none) return clean && !hasSign ? CellStatus::empty : CellStatus::notInteger;
  if (!clean) return CellStatus::notInteger;
  return number == NumberStatus::tooLarge ? CellStatus::tooLarge : CellStatus::ok;
}

bool isEmptyOrNotApplicable(const Echo& echo) {
  if (echo.cut) return false;
  std::size_t first = 0, last = echo.length;
  const auto trim = [&] {
    while (first < last && echo.text[first] == ' ') ++first;
    while (last > first && echo.text[last - 1] == ' ') --last;
  };
  trim();
  if (last - first >= 2 && echo.text[first] == '"' && echo.text[last - 1] == '"') {
    ++first;
    --last;
    trim();
  }
  if (first == last) return true;
  if (last - first != 3) return false;
  const int slash = echo.text[first + 1];
  // Setting bit 0x20 folds ASCII capitals: N (0x4E) becomes n (0x6E).
  return (echo.text[first] | 0x20) == 'n' && slash == '/' && (echo.text[first + 2] | 0x20) == 'a';
}

}  // namespace statsfile
