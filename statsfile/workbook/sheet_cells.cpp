#include "statsfile/workbook/sheet_cells.h"

#include <cstdlib>
#include <iterator>

#include "platform/charset.h"
#include "platform/console.h"
#include "statsfile/workbook/workbook_escape.h"

namespace workbook {
namespace {

// Decodes the text's _xHHHH_ escapes in place: an escape's character
// takes the place of its seven.
void decodeEscapes(std::u32string& text) {
  if (text.find(U"_x") == std::u32string::npos) return;
  std::size_t kept = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (escapeAt(text, index)) {
      char32_t code = 0;
      for (std::size_t digit = index + 2; digit < index + 6; ++digit) {
        const char32_t character = text[digit];
        code = code * 16 + (character <= '9' ? character - '0' : (character | 0x20) - 'a' + 10);
      }
      text[kept++] = code;
      index += 6;
    } else {
      text[kept++] = text[index];
    }
  }
  text.resize(kept);
}

// The UTF-8 `text` as characters into `result`, its escapes decoded; the
// room `result` has is used again.
void decodeText(std::string_view text, std::u32string& result) {
  result.resize(text.size());
  std::size_t length = 0;
  platform::Utf8Decoder decoder;
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80 && decoder.pending == 0) {
      result[length++] = value;  // most texts are ASCII
      continue;
    }
    const int character = platform::feedUtf8(decoder, value);
    if (character >= 0) result[length++] = static_cast<char32_t>(character);
  }
  result.resize(length);
  decodeEscapes(result);
}

// Decimal digits only: their value, no more than `ceiling`, or -1 for an
// empty text or anything but digits.
long digitsValue(std::string_view digits, long ceiling) {
  if (digits.empty()) return -1;
  long number = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return -1;
    number = std::min(number * 10 + (digit - '0'), ceiling);
  }
  return number;
}

// At most nine digits, as a workbook writes an index: their value, or -1.
long plainIndex(std::string_view text) {
  return text.size() <= 9 ? digitsValue(text, 999999999) : -1;
}

// The largest column a sheet may use, as spreadsheets allow (XFD), and
// the last row.
constexpr int columnLimit = 16384;
constexpr long rowLimit = 1048576;

// A row number as the format writes it, decimal digits: from 1 up, and
// rowLimit + 1 for any beyond the last row; -1 for anything else.
long rowNumberOf(std::string_view digits) {
  const long number = digitsValue(digits, rowLimit + 1);
  return number >= 1 ? number : -1;
}

// A cell reference such as "AB12": its 0-based column and its row, or
// false when it is not one.
bool parseReference(std::string_view reference, int& column, long& row) {
  std::size_t letters = 0;
  int number = 0;
  for (; letters < reference.size() && letters < 3 && reference[letters] >= 'A' && reference[letters] <= 'Z'; ++letters) {
    number = number * 26 + (reference[letters] - 'A' + 1);
  }
  if (letters == 0 || number > columnLimit) return false;
  column = number - 1;
  row = rowNumberOf(reference.substr(letters));
  return row > 0 && row <= rowLimit;
}

// What a cell's t attribute says its <v> holds. Any other type, such as
// "d" (a date as text), is read as a number and refused as one.
using CellType = SheetScan::CellType;

CellType cellTypeOf(std::string_view type) {
  if (type == "s") return CellType::shared;
  if (type == "inlineStr") return CellType::inlineText;
  if (type == "str") return CellType::formulaText;
  if (type == "b") return CellType::boolean;
  if (type == "e") return CellType::error;
  return CellType::number;
}

std::string worksheetOf(const SheetScan& scan) { return "Error: the worksheet of " + scan.source.name; }

const char* const resave = " Open it in your spreadsheet and save it again, which stores them in order.\n";

std::string cellName(const SheetScan& scan) { return columnLetters(scan.column) + std::to_string(scan.row); }

void startRow(SheetScan& scan, XmlPart& part, const XML_Char** attributes) {
  const XML_Char* reference = attribute(attributes, "r");
  long number = scan.row + 1;
  if (reference != nullptr) {
    number = rowNumberOf(reference);
    if (number < 0) {
      return stopPart(part, worksheetOf(scan) + " has a row numbered \"" + platform::shownPath(reference) +
                                "\", which is no row a sheet can have.\n");
    }
  }
  // Checked before it is counted on: the rows that follow one without
  // a number are counted from it.
  if (number > rowLimit) {
    return stopPart(part, worksheetOf(scan) + " has a row beyond the last row a sheet can have.\n");
  }
  if (number <= scan.row) {
    return stopPart(part, worksheetOf(scan) + " stores row " + std::to_string(number) + " after row " +
                              std::to_string(scan.row) + ", out of order." + resave);
  }
  if (scan.firstRow == 0) scan.firstRow = number;
  scan.row = number;
  scan.cells.clear();
  scan.beyondColumn = -1;
  scan.column = -1;
}

void startCell(SheetScan& scan, XmlPart& part, const XML_Char** attributes) {
  // The attributes in one pass over them, the first of each name.
  const XML_Char* reference = nullptr;
  const XML_Char* typeName = nullptr;
  const XML_Char* style = nullptr;
  for (int index = 0; attributes[index] != nullptr; index += 2) {
    const std::string_view attributeName = localName(attributes[index]);
    if (attributeName == "r" && reference == nullptr) reference = attributes[index + 1];
    if (attributeName == "t" && typeName == nullptr) typeName = attributes[index + 1];
    if (attributeName == "s" && style == nullptr) style = attributes[index + 1];
  }
  long format = 0;
  if (style != nullptr) {
    format = plainIndex(style);
    if (format < 0) format = std::strtol(style, nullptr, 10);
  }
  const std::vector<SheetCell::Shown>& formats = scan.source.formats;
  scan.shown = format >= 0 && static_cast<std::size_t>(format) < formats.size()
                   ? formats[static_cast<std::size_t>(format)]
                   : SheetCell::Shown::asItIs;
  int at = scan.column + 1;
  if (reference != nullptr) {
    long referenceRow = 0;
    if (!parseReference(reference, at, referenceRow)) {
      return stopPart(part, worksheetOf(scan) + " has a cell named \"" + platform::shownPath(reference) + "\" in row " +
                                std::to_string(scan.row) + ", which is no cell a sheet can have.\n");
    }
    if (referenceRow != scan.row) {
      return stopPart(part, worksheetOf(scan) + " stores the cell " + columnLetters(at) + std::to_string(referenceRow) +
                                " in row " + std::to_string(scan.row) + "." + resave);
    }
    if (at <= scan.column) {
      return stopPart(part, worksheetOf(scan) + " stores the cell " + columnLetters(at) + std::to_string(scan.row) +
                                " after " + columnLetters(scan.column) + std::to_string(scan.row) + ", out of order." +
                                resave);
    }
  }
  if (at >= columnLimit) {
    return stopPart(part, worksheetOf(scan) + " has a cell beyond the last column a sheet can have.\n");
  }
  scan.column = at;
  scan.type = typeName == nullptr ? CellType::number : cellTypeOf(typeName);
  scan.value.clear();
  scan.inlineText.clear();
  scan.characters = 0;
  scan.hasValue = scan.hasFormula = false;
}

void startElement(SheetScan& scan, XmlPart& part, std::string_view element, const XML_Char** attributes) {
  if (element == "row") {
    startRow(scan, part, attributes);
  } else if (element == "c") {
    startCell(scan, part, attributes);
  } else if (element == "v") {
    if (scan.hasValue) {
      return stopPart(part, worksheetOf(scan) + " holds two values in the cell " + cellName(scan) + ".\n");
    }
    scan.collect = SheetScan::Collect::cellValue;
    scan.hasValue = true;
  } else if (element == "f") {
    scan.hasFormula = true;
  } else if (element == "rPh") {
    ++scan.phonetic;
  } else if (element == "t" && scan.phonetic == 0) {
    scan.collect = SheetScan::Collect::cellText;  // runs of rich text are joined
  }
}

void endCell(SheetScan& scan, XmlPart& part) {
  using Kind = SheetCell::Kind;
  // What the cell holds, checked before it is kept or let go.
  Kind kind = Kind::empty;
  std::size_t shared = 0;  // the index of a shared text
  if (scan.type == CellType::inlineText) {
    kind = Kind::text;
  } else if (scan.type == CellType::formulaText && scan.hasValue && scan.value.empty()) {
    // A formula whose result is the empty text (="" or IF(...;"";...)), as
    // spreadsheets save one: its value is saved, and empty.
    kind = Kind::text;
  } else if (scan.hasFormula && (!scan.hasValue || scan.value.empty())) {
    // A formula whose value was never saved, as a program that cannot
    // compute it leaves one (<v></v> with no type, or no <v>).
    kind = Kind::formulaWithoutValue;
  } else if (!scan.hasValue) {
    return;  // an empty cell
  } else if (scan.type == CellType::shared) {
    const long plain = plainIndex(scan.value);
    if (plain < 0) {
      return stopPart(part, worksheetOf(scan) + " refers to a shared text by \"" + platform::shownPath(scan.value) +
                                "\", which is no number (cell " + cellName(scan) + ").\n");
    }
    shared = static_cast<std::size_t>(plain);
    if (shared >= scan.source.shared.count()) {
      return stopPart(part, worksheetOf(scan) + " refers to a shared text that is not there (cell " + cellName(scan) +
                                ").\n");
    }
    kind = Kind::text;
  } else if (scan.type == CellType::formulaText) {
    kind = Kind::text;
  } else if (scan.type == CellType::boolean) {
    kind = Kind::boolean;
  } else if (scan.type == CellType::error) {
    kind = Kind::error;
  } else {
    kind = Kind::number;
  }
  const bool beyond = scan.column >= scan.source.keptColumns;
  // Of the cells beyond the kept columns, the first that holds anything.
  if (beyond && scan.beyondColumn >= 0) return;
  std::vector<SheetCell>& cells = scan.cells;
  if (!beyond && cells.size() <= static_cast<std::size_t>(scan.column)) {
    cells.resize(static_cast<std::size_t>(scan.column) + 1);
  }
  // Made in its place, the room of its texts used again.
  SheetCell& done = beyond ? scan.beyond : cells[static_cast<std::size_t>(scan.column)];
  done.kind = kind;
  done.shown = SheetCell::Shown::asItIs;
  done.text.clear();
  done.value.clear();
  if (scan.type == CellType::inlineText) {
    decodeText(scan.inlineText, done.text);
  } else if (kind == Kind::text && scan.type == CellType::shared) {
    done.text = scan.decodedShared.at(shared);
  } else if (kind == Kind::text) {
    decodeText(scan.value, done.text);  // a formula's text, or its empty one
  } else if (kind == Kind::boolean) {
    done.value = scan.value == "1" ? "TRUE" : "FALSE";
  } else if (kind == Kind::error) {
    done.value = scan.value;
  } else if (kind == Kind::number) {
    done.value.swap(scan.value);
    done.shown = scan.shown;
  }
  // An empty text is an empty cell.
  if (beyond && !(kind == Kind::text && done.text.empty())) scan.beyondColumn = scan.column;
}

void endRow(SheetScan& scan, XmlPart& part) {
  std::vector<SheetCell>& cells = scan.cells;
  if (scan.beyondColumn >= 0) {
    cells.resize(static_cast<std::size_t>(scan.beyondColumn) + 1);
    cells.back() = std::move(scan.beyond);
  }
  // Empty cells at the end of a row are no cells.
  while (!cells.empty() && cells.back().kind == SheetCell::Kind::empty) cells.pop_back();
  if (scan.handler == nullptr) {
    // Kept at its size, while `cells` keeps its room for the next row.
    scan.rows->push_back(SheetRow{scan.row, std::vector<SheetCell>(std::make_move_iterator(cells.begin()),
                                                                   std::make_move_iterator(cells.end()))});
    cells.clear();
    return;
  }
  scan.handlerStatus = (*scan.handler)(scan.row, cells);
  if (!scan.handlerStatus.ok()) XML_StopParser(part.parser, XML_FALSE);
}

void endElement(SheetScan& scan, XmlPart& part, std::string_view element) {
  if (element == "v" || element == "t") {
    scan.collect = SheetScan::Collect::nothing;
  } else if (element == "rPh") {
    --scan.phonetic;
  } else if (element == "c") {
    endCell(scan, part);
  } else if (element == "row") {
    endRow(scan, part);
  }
}

void collectText(SheetScan& scan, XmlPart& part, const XML_Char* text, int length) {
  std::string* const target = scan.collect == SheetScan::Collect::cellValue  ? &scan.value
                              : scan.collect == SheetScan::Collect::cellText ? &scan.inlineText
                                                                             : nullptr;
  if (target == nullptr || appendBounded(*target, scan.characters, text, length)) return;
  stopPart(part, "Error in cell " + cellName(scan) + ": the cell holds more than " + std::to_string(longestCellText) +
                     " characters, more than a spreadsheet's cell holds: \"" + beginningOf(*target) + "\".\n");
}

}  // namespace

// The first characters of a long text, as a message shows them.
std::string beginningOf(std::string_view text) {
  std::size_t end = std::min<std::size_t>(text.size(), 48);
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return platform::shownPath(std::string(text.substr(0, end))) + "...";
}

// Appends a piece of a text being collected; false once the text holds
// more than longestCellText characters.
bool appendBounded(std::string& text, std::size_t& characters, const XML_Char* piece, int length) {
  for (int index = 0; index < length; ++index) {
    if ((static_cast<unsigned char>(piece[index]) & 0xC0) != 0x80) ++characters;
  }
  if (characters > longestCellText) {
    // Enough of its beginning for the message.
    if (text.size() < 64) text.append(piece, std::min<std::size_t>(static_cast<std::size_t>(length), 64 - text.size()));
    return false;
  }
  text.append(piece, static_cast<std::size_t>(length));
  return true;
}

const std::u32string& DecodedTexts::at(std::size_t index) {
  const std::size_t slot = index % slotCount;
  if (indexes_[slot] == index) return texts_[slot];
  decodeText(shared_.at(index), decoded_);
  if (decoded_.size() > longestKept) return decoded_;
  indexes_[slot] = index;
  texts_[slot] = decoded_;
  return texts_[slot];
}

SheetScan::SheetScan(const SheetSource& sheetSource) : source(sheetSource), decodedShared(sheetSource.shared) {}

void scanSheet(SheetScan& scan, XmlPart& part) {
  part.start = [&](std::string_view element, const XML_Char** attributes) {
    startElement(scan, part, element, attributes);
  };
  part.end = [&](std::string_view element) { endElement(scan, part, element); };
  part.text = [&](const XML_Char* text, int length) { collectText(scan, part, text, length); };
}

}  // namespace workbook
