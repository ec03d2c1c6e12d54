#include <algorithm>
#include <cstdint>

#include "platform/charset.h"
#include "platform/console.h"
#include "statsfile/columns.h"
#include "statsfile/row_reader.h"
#include "statsfile/stats_workbook.h"
#include "statsfile/workbook/workbook.h"

namespace statsfile {
namespace {

using workbook::SheetCell;
using platform::failure;

CellPlace placeOf(int column, long row) {
  CellPlace place;
  place.line = row;
  place.column = column;
  return place;
}

// A number as a sheet shows it, for messages: a decimal number without
// the zeros that end its fraction, nor its point when nothing is left
// after it (7.0 shows as 7, 12.50 as 12.5), as a program that writes them
// (Google Sheets) leaves them. Any other form stands as the file writes it.
std::string shownNumber(const std::string& value) {
  const std::size_t point = value.find('.');
  const std::size_t firstDigit = !value.empty() && value[0] == '-' ? 1 : 0;
  const char* const digits = "0123456789";
  if (point == std::string::npos || point == firstDigit ||
      value.find_first_not_of(digits, firstDigit) != point ||
      value.find_first_not_of(digits, point + 1) != std::string::npos) {
    return value;
  }
  const std::size_t last = value.find_last_not_of('0');
  return value.substr(0, last == point ? point : last + 1);
}

// A cell's characters as the game's: Windows-1252 bytes, or code points
// above 0xFF for those it lacks. A number stands as the sheet shows it, a
// boolean or error as the file writes it.
std::vector<int> charactersOf(const SheetCell& cell) {
  std::vector<int> characters;
  characters.reserve(cell.kind == SheetCell::Kind::text ? cell.text.size() : cell.value.size());
  if (cell.kind == SheetCell::Kind::text) {
    for (const char32_t character : cell.text) characters.push_back(platform::windows1252Of(character));
  } else {
    const std::string value = cell.kind == SheetCell::Kind::number ? shownNumber(cell.value) : cell.value;
    for (const char byte : value) characters.push_back(static_cast<unsigned char>(byte));
  }
  return characters;
}

// A heading cell's text as Windows-1252 bytes, a character the code page
// lacks as ?.
std::string headingOf(const SheetCell& cell) {
  std::string heading;
  for (const int character : charactersOf(cell)) heading += static_cast<char>(character > 0xFF ? '?' : character);
  return heading;
}

Echo echoOf(const std::vector<int>& characters) {
  Echo echo;
  for (const int character : characters) echo.add(character);
  return echo;
}

// The echo of a cell, as echoOf(charactersOf(cell)) makes it; a text's
// without a copy of its characters, as most cells of a sheet are texts.
Echo echoOf(const SheetCell& cell) {
  if (cell.kind != SheetCell::Kind::text) return echoOf(charactersOf(cell));
  Echo echo;
  for (const char32_t character : cell.text) {
    if (echo.cut) break;  // what follows is not shown
    echo.add(platform::windows1252Of(character));
  }
  return echo;
}

// A number cell as spreadsheets nearly always write it: an optional minus
// and at most nine digits, read without the cost of strtod.
bool plainInteger(const std::string& text, std::int32_t& value) {
  const auto* const first = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const limit = first + text.size();
  std::int32_t read = 0;
  if (scanPlainInteger(first, limit, read) != limit) return false;
  value = read;
  return true;
}

// A number as a workbook writes one ("12", "-3", "1.2E1", "1.5E-3"), read
// exactly: it is whole only if no digit other than 0 stands after its
// point once its exponent is applied, however far or near, and nothing but
// such a decimal number is a number (no hexadecimal, no spaces, no
// infinity).
CellStatus decimalWholeNumber(const std::string& text, std::int32_t& value) {
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::string digits;  // of the mantissa, its point left out
  long exponent = 0;   // of the last digit
  bool point = false;
  for (; at < text.size(); ++at) {
    const char character = text[at];
    if (character >= '0' && character <= '9') {
      digits += character;
      if (point) --exponent;
    } else if (character == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return CellStatus::notInteger;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool negativeExponent = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t first = at;
    long written = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      written = std::min(written * 10 + (text[at] - '0'), 1000000L);  // far past any digit count
    }
    if (at == first) return CellStatus::notInteger;
    exponent += negativeExponent ? -written : written;
  }
  if (at != text.size()) return CellStatus::notInteger;
  // Trailing zeros move into the exponent, leading ones go.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  const std::size_t firstDigit = digits.find_first_not_of('0');
  if (firstDigit == std::string::npos) {
    value = 0;
    return CellStatus::ok;
  }
  digits.erase(0, firstDigit);
  if (exponent < 0) return CellStatus::notInteger;
  if (static_cast<long>(digits.size()) + exponent > 10) return CellStatus::tooLarge;
  std::int64_t magnitude = 0;
  for (const char digit : digits) magnitude = magnitude * 10 + (digit - '0');
  for (long power = 0; power < exponent; ++power) magnitude *= 10;
  const std::int64_t number = negative ? -magnitude : magnitude;
  if (number < INT32_MIN || number > INT32_MAX) return CellStatus::tooLarge;
  value = static_cast<std::int32_t>(number);
  return CellStatus::ok;
}

// Whether a sheet's row 1 is make's headings as the reader takes them,
// its first the record column's heading or a mod's mark.
bool isHeadingRow(const std::vector<SheetCell>& cells) {
  if (cells.size() != static_cast<std::size_t>(columnCount)) return false;
  const std::string first = headingOf(cells[0]);
  if (first != gridColumns[0].heading && !isModMark(first)) return false;
  for (int column = 1; column < columnCount; ++column) {
    const std::string heading = headingOf(cells[static_cast<std::size_t>(column)]);
    if (!checkHeading(placeOf(column, 1), column, heading, true).ok()) return false;
  }
  return true;
}

struct SheetReader {
  RecordTarget& target;
  const workbook::SheetChoice* choice = nullptr;  // the sheet being read, known before its rows
  long expectedRow = 1;    // the row that should come next if none is missing
  long firstGap = 0;       // the first empty row met after the header, if any
  bool headerRead = false;

  // Sets the target's failure; always false, for the caller to return.
  bool refuse(platform::Status failure) {
    target.failure = std::move(failure);
    return false;
  }

  bool formulaWithoutValue(const CellPlace& place, const std::string& what) {
    return refuse(failure("Error %s: %s holds a formula with no saved value. Open the workbook in a spreadsheet and "
                          "save it again, so that the value is saved with it.\n",
                          describePlace(place).c_str(), what.c_str()));
  }

  // A text cell into its field; a cell that holds anything but a text is
  // refused.
  bool text(const std::vector<SheetCell>& cells, int column, long row, TextField field) {
    const CellPlace place = placeOf(column, row);
    const SheetCell empty;
    const SheetCell& cell = static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : empty;
    if (cell.kind == SheetCell::Kind::formulaWithoutValue) return formulaWithoutValue(place, nameOf(field));
    // A text column's cell is a text: anything else is what a spreadsheet
    // made of what was typed, and not what the player sees.
    switch (cell.kind) {
      case SheetCell::Kind::number:
        return refuse(failure("Error %s: %s holds the number %s, not a text: the spreadsheet took what was typed for a "
                              "number. Format the cell as Text and type it again.\n",
                              describePlace(place).c_str(), nameOf(field).c_str(),
                              platform::shownPath(shownNumber(cell.value)).c_str()));
      case SheetCell::Kind::boolean:
        return refuse(failure("Error %s: %s holds the value %s, not a text. Format the cell as Text and type it "
                              "again.\n",
                              describePlace(place).c_str(), nameOf(field).c_str(),
                              platform::shownPath(cell.value).c_str()));
      case SheetCell::Kind::error:
        return refuse(failure("Error %s: %s holds the error value %s, not a text: a formula there fails. Type the "
                              "text itself.\n",
                              describePlace(place).c_str(), nameOf(field).c_str(), echoOf(cell).shown().c_str()));
      default:
        break;
    }
    // What is left is a text or an empty cell.
    for (const char32_t code : cell.text) {
      const int character = platform::windows1252Of(code);
      // A zero character ends a game text, as it does in the text file.
      if (character == 0) break;
      if (!putTextCharacter(field, place, character, target.failure)) return false;
    }
    return finishText(target, field, place);
  }

  // A stat or attachment cell read as the text file's reading of the same
  // cell reads it; false, the refusal set, for a formula without its
  // value or a number shown as something else.
  bool number(const SheetCell& cell, const CellPlace& place, const char* heading, const char* suffix, int item,
              NumberCell& read, Echo& echo) {
    if (cell.kind == SheetCell::Kind::formulaWithoutValue) {
      return formulaWithoutValue(place, "the \"" + std::string(heading) + suffix + "\" cell of I " + std::to_string(item));
    }

    if (cell.kind == SheetCell::Kind::number && cell.shown != SheetCell::Shown::asItIs) {
      return refuse(failure("Error %s: the \"%s%s\" cell of I %d is shown as a %s, so what the sheet shows is not "
                            "the number it holds (%s). Format the cell as a number and type the value again.\n",
                            describePlace(place).c_str(), heading, suffix, item,
                            cell.shown == SheetCell::Shown::percentage ? "percentage" : "date or time",
                            platform::shownPath(shownNumber(cell.value)).c_str()));
    }
    read.place = place;
    read.status = numberOf(cell, read.value);
    // The echo is made only for a message about the cell.
    echo.clear();
    if (read.status != CellStatus::ok) echo = echoOf(cell);
    read.echo = &echo;
    return true;
  }

  CellStatus numberOf(const SheetCell& cell, std::int32_t& value) {
    switch (cell.kind) {
      case SheetCell::Kind::empty:
        return CellStatus::empty;
      case SheetCell::Kind::number: {
        if (plainInteger(cell.value, value)) return CellStatus::ok;
        return decimalWholeNumber(cell.value, value);
      }
      case SheetCell::Kind::text: {
        // A number typed as text is read as the text file's cell would be.
        std::string bytes;
        for (int character : charactersOf(cell)) {
          if (character == static_cast<int>(platform::minusSign)) character = '-';
          if (character > 0xFF || character == '\t' || character == '\n') return CellStatus::notInteger;
          bytes += static_cast<char>(character);
        }
        platform::TextReader in = platform::bytesReader(bytes);
        Echo read;
        int end = 0;
        const CellStatus status = readNumberCell(in, read, value, end);
        return end == platform::endOfInput ? status : CellStatus::notInteger;
      }
      default:
        return CellStatus::notInteger;
    }
  }

  // A cell outside its item's range, which a stats file shows as n/a: it
  // may be empty or n/a, and nothing else.
  bool cellOutOfRange(const SheetCell& cell, const CellPlace& place, int item, int column) {
    if (cell.kind == SheetCell::Kind::empty) return true;
    // As make writes it, which most cells of a sheet are.
    if (cell.kind == SheetCell::Kind::text && cell.text == U"n/a") return true;
    const Echo echo = echoOf(cell);
    if (cell.kind == SheetCell::Kind::text && isEmptyOrNotApplicable(echo)) return true;
    if (!target.mod.isMod) return refuse(refuseNotApplicableCell(place, item, column, echo));
    const Column& heading = gridColumns[static_cast<std::size_t>(column)];
    return refuse(refuseModCellOutOfRange(place, item, heading.heading,
                                          catalogue::headingMark(heading.kind == ColumnKind::attachment), echo));
  }

  // The first cell after the `used` cells of a row's kind that holds
  // anything (an empty text is an empty cell) is refused, before any cell
  // of the row is read.
  bool cellsBeyond(const std::vector<SheetCell>& cells, std::size_t used, long row, char letter, int number) {
    for (std::size_t column = used; column < cells.size(); ++column) {
      const SheetCell& cell = cells[column];
      if (cell.kind == SheetCell::Kind::empty || (cell.kind == SheetCell::Kind::text && cell.text.empty())) continue;
      return refuse(refuseCellBeyond(placeOf(static_cast<int>(column), row), letter, number,
                                     static_cast<int>(column) + 1, echoOf(cell).shown()));
    }
    return true;
  }

  // The record cell: a letter and a number, as the text file's first cell;
  // then the row of the record.
  bool record(const std::vector<SheetCell>& cells, long row);

  platform::Status row(long number, const std::vector<SheetCell>& cells) {
    if (!headerRead) {
      headerRead = true;
      const std::string sheet = platform::shownPath(choice != nullptr ? choice->name : "");
      if (number != 1 || cells.empty()) {
        if (number == 1) {
          return failure("Error: row 1 of the sheet \"%s\" is empty, where make's headings belong.\n", sheet.c_str());
        }
        return failure("Error: row 1 of the sheet \"%s\" is empty, where make's headings belong; the sheet's first "
                       "row that holds anything is row %ld. Delete the rows above the headings.\n",
                       sheet.c_str(), number);
      }
      if (cells.size() < static_cast<std::size_t>(columnCount)) {
        const std::string first = headingOf(cells[0]);
        return failure("Error: row 1 of the sheet \"%s\" holds only %d of the %d headings make writes, beginning with "
                       "\"%s\". Row 1 must be make's headings, with nothing above them.\n",
                       sheet.c_str(), static_cast<int>(cells.size()), columnCount, platform::shownText(first).c_str());
      }
      expectedRow = 2;
      if (cells.size() > static_cast<std::size_t>(columnCount)) {
        // The reader keeps only the last of the cells past the grid.
        const std::string heading = headingOf(cells.back());
        const CellPlace place = placeOf(static_cast<int>(cells.size()) - 1, number);
        return failure("Error %s: a column after the last one, headed \"%s\": a stats sheet holds the columns make "
                       "writes and no more. Put notes on another sheet, or delete the column.\n",
                       describePlace(place).c_str(), platform::shownText(heading).c_str());
      }
      for (std::size_t column = 0; column < cells.size(); ++column) {
        const std::string heading = headingOf(cells[column]);
        if (column == 0) target.mod.isMod = isModMark(heading);
        const CellPlace place = placeOf(static_cast<int>(column), number);
        const platform::Status headingStatus = checkHeading(place, static_cast<int>(column), heading, true);
        if (!headingStatus.ok()) return headingStatus;
      }
      // The headings counted as the tabs between them in the text file.
      return checkHeadings(static_cast<int>(cells.size()) - 1);
    }
    if (cells.empty()) return platform::Status();  // an empty row: a gap, unless nothing follows it
    if (number > expectedRow && firstGap == 0) firstGap = expectedRow;
    if (firstGap != 0) {
      return failure("Error in row %ld: the row is empty. Delete it, or the rows after it are not read.\n", firstGap);
    }
    expectedRow = number + 1;
    return record(cells, number) ? platform::Status() : target.failure;
  }
};

// A sheet's row as the row reader asks for its cells.
struct WorkbookRow {
  SheetReader& sheet;
  const std::vector<SheetCell>& cells;
  long row;
  Echo echo = {};

  const SheetCell& cellAt(int column) const {
    static const SheetCell empty;
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : empty;
  }

  RowStep itemStart(int /*item*/) { return RowStep::more; }
  bool text(int column, TextField field) { return sheet.text(cells, column, row, field); }
  RowStep atCell(int /*column*/, int /*item*/) { return RowStep::more; }

  bool skip(int column, int item) { return sheet.cellOutOfRange(cellAt(column), placeOf(column, row), item, column); }

  bool number(int column, int item, NumberCell& read) {
    const Column& cell = gridColumns[static_cast<std::size_t>(column)];
    return sheet.number(cellAt(column), placeOf(column, row), cell.heading,
                        catalogue::headingMark(cell.kind == ColumnKind::attachment), item, read, echo);
  }

  RowStep end(char /*letter*/, int /*number*/) { return RowStep::next; }
};

bool SheetReader::record(const std::vector<SheetCell>& cells, long row) {
  const CellPlace place = placeOf(0, row);
  const std::vector<int> characters = cells.empty() ? std::vector<int>{} : charactersOf(cells[0]);
  const int letter = characters.empty() ? 0 : characters[0];
  const int count = recordCount(letter);
  Echo echo = echoOf(characters);
  if (count == 0 || cells[0].kind != SheetCell::Kind::text) {
    return refuse(failure("Error %s: the row starts with \"%s\", not with a record such as I 17, A 3 or S 40.\n",
                          describePlace(place).c_str(), echo.shown().c_str()));
  }
  std::string rest;
  for (std::size_t index = 1; index < characters.size(); ++index) {
    rest += characters[index] > 0xFF ? '?' : static_cast<char>(characters[index]);
  }
  platform::TextReader in = platform::bytesReader(rest);
  Echo ignored;
  skipSpaces(in, ignored);
  std::int32_t number = 0;
  const NumberStatus status = readInteger(in, ignored, number);
  skipSpaces(in, ignored);
  if (!checkRecordNumber(target, place, static_cast<char>(letter), status, number, count, echo)) return false;
  if (platform::peekChar(in) != platform::endOfInput) {
    return refuse(failure("Error %s: the record \"%s\" holds more than its letter and number.\n",
                          describePlace(place).c_str(), echo.shown().c_str()));
  }
  // The cells a row of its record holds: an item's every column, an A
  // record's two names, an S record's text.
  const char upper = static_cast<char>(letter & ~0x20);
  const std::size_t used = upper == 'I' ? static_cast<std::size_t>(columnCount) : upper == 'A' ? 3 : 2;
  if (!cellsBeyond(cells, used, row, upper, number)) return false;
  WorkbookRow cellsOfRow{*this, cells, row};
  return readRecordRow(cellsOfRow, target, static_cast<char>(letter), number) != RowStep::failed;
}

}  // namespace

platform::Status readStatsWorkbook(std::string_view bytes, const std::string& shownName, RecordTarget& target,
                                   std::string& notice) {
  notice.clear();
  startStatWrites(target);
  workbook::SheetChoice choice;
  SheetReader reader{target, &choice};
  bool headerRefused = false;
  const platform::Status read = workbook::readWorkbook(
      bytes, shownName,
      [&](long row, const std::vector<SheetCell>& cells) {
        const bool header = !reader.headerRead;
        platform::Status status = reader.row(row, cells);
        headerRefused = header && !status.ok();
        return status;
      },
      &choice, columnCount, isHeadingRow);
  const std::string sheet = platform::shownPath(choice.name);
  if (choice.reason == workbook::SheetChoice::Reason::firstRow) {
    notice = platform::formatted("\n%s has no sheet named Stats: its sheet \"%s\", whose row 1 is make's headings, is "
                                 "read.",
                                 shownName.c_str(), sheet.c_str());
  } else if (choice.reason == workbook::SheetChoice::Reason::first && !choice.name.empty()) {
    notice = platform::formatted("\n%s has no sheet named Stats: its first sheet, \"%s\", is read.",
                                 shownName.c_str(), sheet.c_str());
  }
  // Row 1 of the first sheet is not make's headings: the stats may well be
  // on another.
  const bool otherSheets = choice.reason == workbook::SheetChoice::Reason::first && choice.sheets > 1;
  const std::string otherSheet = platform::formatted(
      "The sheet read is \"%s\", the first of the workbook's %d sheets: if the stats are on another, name that "
      "sheet Stats.\n",
      sheet.c_str(), choice.sheets);
  if (!read.ok()) return headerRefused && otherSheets ? platform::Status::failure(read.message() + otherSheet) : read;
  if (!reader.headerRead) {
    return failure("Error while parsing headings!\n%s", otherSheets ? otherSheet.c_str() : "");
  }
  return checkPastedRows(target.lines.get(), target.mod.isMod);
}

platform::Status readStatsWorkbook(std::string_view bytes, const std::string& shownName, RecordTarget& target) {
  std::string notice;
  return readStatsWorkbook(bytes, shownName, target, notice);
}

}  // namespace statsfile
