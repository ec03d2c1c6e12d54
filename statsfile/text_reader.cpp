#include "statsfile/text_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "catalogue/fields.h"
#include "platform/charset.h"
#include "statsfile/columns.h"
#include "statsfile/row_reader.h"

namespace statsfile {
namespace {

using platform::endOfInput;
using platform::failure;

// How the fast paths over the buffer take each byte: a cell ends at a tab
// or a line break; CR and 0x1A are left to the text stream; a text stops
// at those and at a double quote or a zero byte, and a description at
// 0xFF as well, for the character loops to apply their rules.
enum : std::uint8_t { endsCell = 1, streamByte = 2, stopsText = 4, stopsDescription = 8 };
constexpr std::array<std::uint8_t, 256> byteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  classes['\t'] = classes['\n'] = endsCell | stopsText;
  classes['\r'] = classes[0x1A] = streamByte | stopsText;
  classes['"'] = classes[0] = stopsText;
  classes[0xFF] = stopsDescription;
  return classes;
}();

struct Reader {
  platform::TextReader& in;
  RecordTarget& target;
  Echo echo;
  long leadingSpaces = 0;  // spaces read after a record number that belong to its first text
};

CellPlace onLine(long line) {
  CellPlace place;
  place.line = line;
  return place;
}

// The common case, read straight from the buffer: at most nine digits, an
// optional minus sign, and the tab or line break that ends the cell.
bool readPlainNumberCell(platform::TextReader& in, std::int32_t& value, int& end) {
  if (!platform::plainBuffer(in)) return false;
  const unsigned char* const limit = in.data + in.available;
  std::int32_t read = 0;
  const unsigned char* cursor = scanPlainInteger(in.data + in.position, limit, read);
  if (cursor == nullptr || cursor == limit || (*cursor != '\t' && *cursor != '\n')) return false;
  end = *cursor++;
  if (end == '\n') ++in.line;
  in.position = static_cast<std::size_t>(cursor - in.data);
  value = read;
  return true;
}

// The record cell after its letter: the number, checked against its table,
// then the one character that separates it from the first text. A line
// break or the end of the input is left for the record to meet.
bool readRecordNumber(Reader& reader, char letter, bool quoted, int count, int& number) {
  const CellPlace place = onLine(reader.in.line);
  reader.echo.clear();
  reader.echo.add(letter);
  skipSpaces(reader.in, reader.echo);
  std::int32_t value = 0;
  const NumberStatus status = readInteger(reader.in, reader.echo, value);
  if (!recordNumberFits(status, value, count)) echoRestOfCell(reader.in, reader.echo, quoted);
  if (!checkRecordNumber(reader.target, place, letter, status, value, count, reader.echo)) return false;
  number = value;
  long spaces = 0;
  for (; platform::peekChar(reader.in) == ' '; ++spaces) platform::nextChar(reader.in);
  if (quoted && platform::peekChar(reader.in) == '"') {
    platform::nextChar(reader.in);
    for (spaces = 0; platform::peekChar(reader.in) == ' '; ++spaces) platform::nextChar(reader.in);
  }
  const int separator = platform::peekChar(reader.in);
  if (separator == '\n' || separator == endOfInput) return true;
  if (separator == '\t') {
    platform::nextChar(reader.in);
  } else if (spaces > 0) {
    // A space in place of the tab was the separator; any further spaces
    // begin the first text.
    reader.leadingSpaces = spaces - 1;
  } else {
    platform::nextChar(reader.in);
  }
  return true;
}

// Stores the bytes that follow in the buffer, as storing them one at a
// time would, up to the first one that a text's rules treat otherwise
// (a tab, a line break, a double quote, CR, 0x1A, a zero byte, 0xFF in a
// description) or until the field is full; the character loops go on from
// there. Texts are most of a stats file's bytes.
void storePlainRun(platform::TextReader& in, TextField& text) {
  if (!platform::plainBuffer(in)) return;
  const std::size_t room = static_cast<std::size_t>(text.limit - text.length);
  const unsigned char* cursor = in.data + in.position;
  const unsigned char* const limit = in.data + std::min(in.available, in.position + room);
  std::uint8_t* out = text.first + text.length * text.stride;
  const unsigned char* const start = cursor;
  const bool description = text.kind == TextField::Kind::description;
  const int stride = text.stride;
  // A loop of each kind, as most of a file's bytes pass here.
  if (description) {
    for (; cursor < limit && (byteClasses[*cursor] & (stopsText | stopsDescription)) == 0; ++cursor, out += stride) {
      *out = stores::encodeDescChar(*cursor);
    }
  } else {
    for (; cursor < limit && (byteClasses[*cursor] & stopsText) == 0; ++cursor, out += stride) *out = *cursor;
  }
  text.length += static_cast<int>(cursor - start);
  in.position = static_cast<std::size_t>(cursor - in.data);
}

// Returned in place of a character when a text could not be stored (the
// reason is in the target's failure).
constexpr int textFailed = endOfInput - 1;

// Reads a quoted cell after its opening double quote, up to its closing
// one: two double quotes are one, tabs and line breaks are text. Each
// character goes to `store`, which returns false to stop. Returns the
// character after the closing quote, for the rules of the cell's kind to go
// on with; or the end of the input or a zero byte met inside the quotes,
// which end the text under those rules too; or textFailed.
template <typename Store>
int readQuotedText(platform::TextReader& in, Store&& store) {
  for (;;) {
    const int character = platform::nextChar(in);
    if (character == endOfInput || character == 0) return character;
    if (character == '"') {
      if (platform::peekChar(in) != '"') return platform::nextChar(in);
      platform::nextChar(in);
    }
    if (!store(character)) return textFailed;
  }
}

// The start of a text cell: the spaces its record number left for it, or
// else a quoted cell read to its closing quote. Returns the character the
// text goes on with, as readQuotedText does.
template <typename Store>
int readTextStart(Reader& reader, Store&& store) {
  if (reader.leadingSpaces > 0) {
    for (; reader.leadingSpaces > 0; --reader.leadingSpaces) {
      if (!store(' ')) {
        reader.leadingSpaces = 0;
        return textFailed;
      }
    }
    return platform::nextChar(reader.in);
  }
  const int character = platform::nextChar(reader.in);
  return character == '"' ? readQuotedText(reader.in, store) : character;
}

// A read error looks like the end of the input to the reader; it is
// reported as such rather than as a file cut short. Returns whether it was.
bool reportReadError(Reader& reader) {
  if (!platform::readFailed(reader.in)) return false;
  reader.target.failure = failure("Error while parsing! (%d)\n", -1);
  return true;
}

// The stats file's line as the row reader asks for its cells. `cellEnd` is
// the character that ended the previous cell.
struct TextRow {
  Reader& reader;
  int cellEnd = '\t';
  int cellColumn = 0;    // of the cell being read
  bool midText = false;  // a text cell is being read, not yet to its end
  bool refusedBeyond = false;  // a cell beyond the row's last was refused

  RowStep itemStart(int item) {
    const int separator = platform::peekChar(reader.in);
    if (separator != '\n' && separator != endOfInput) return RowStep::more;
    // A mod's line may name the item and nothing else.
    if (reader.target.mod.isMod) {
      platform::nextChar(reader.in);
      return separator == endOfInput ? RowStep::inputEnded : RowStep::next;
    }
    cellEnd = separator;
    reader.target.failure =
        failure("Error on line %ld: the line of I %d ends after its number.\n", reader.in.line, item);
    return RowStep::failed;
  }

  bool text(int column, TextField field) {
    cellColumn = column;
    switch (field.kind) {
      case TextField::Kind::description:
        // The stat cells that follow start after a tab, whatever ended the
        // text.
        if (textCell(field) == textFailed) return false;
        cellEnd = '\t';
        return true;
      case TextField::Kind::secondName:
        if (cellEnd == '\n' || cellEnd == endOfInput) {
          // A line that stops after its first name has an empty second
          // name; the next line is not read as one.
          return finishText(reader.target, field, onLine(reader.in.line - (cellEnd == '\n' ? 1 : 0)));
        }
        break;
      case TextField::Kind::firstName:
      case TextField::Kind::sText:
        break;
    }
    const int ended = textCell(field);
    if (ended == textFailed) return false;
    cellEnd = ended;
    return true;
  }

  RowStep atCell(int column, int item) {
    if (cellEnd == '\t') {
      // A character that is delivered as it stands is no end of input.
      if (platform::plainByteNext(reader.in) || platform::peekChar(reader.in) != endOfInput) return RowStep::more;
      cellEnd = endOfInput;
    }
    const Column& cell = gridColumns[static_cast<std::size_t>(column)];
    const bool attachment = cell.kind == ColumnKind::attachment;
    // A mod's line may stop once its last filled cell is read.
    if (reader.target.mod.isMod) {
      if (reportReadError(reader)) return RowStep::failed;
      return cellEnd == endOfInput ? RowStep::inputEnded : RowStep::next;
    }
    if (cellEnd == endOfInput && attachment) return RowStep::inputEnded;
    if (cellEnd == endOfInput && reportReadError(reader)) return RowStep::failed;
    // Attachment headings are their kind's label and the mark.
    const char* suffix = catalogue::headingMark(attachment);
    if (cellEnd == endOfInput) {
      reader.target.failure = failure("Error on line %ld: the file ends before the \"%s%s\" cell of I %d.\n",
                                      reader.in.line, cell.heading, suffix, item);
    } else {
      reader.target.failure = failure("Error on line %ld: the line of I %d ends before its \"%s%s\" cell.\n",
                                      reader.in.line - 1, item, cell.heading, suffix);
    }
    return RowStep::failed;
  }

  bool skip(int column, int item) {
    cellColumn = column;
    if (!reader.target.mod.isMod && skipNotApplicable()) return true;
    // A cell of a field the item does not have holds n/a, or nothing.
    const CellPlace place = onLine(reader.in.line);
    reader.echo.clear();
    echoRestOfCell(reader.in, reader.echo);
    cellEnd = platform::nextChar(reader.in);
    if (isEmptyOrNotApplicable(reader.echo)) return true;
    if (reportReadError(reader)) return false;
    if (!reader.target.mod.isMod) {
      reader.target.failure = refuseNotApplicableCell(place, item, column, reader.echo);
      return false;
    }
    const Column& cell = gridColumns[static_cast<std::size_t>(column)];
    reader.target.failure = refuseModCellOutOfRange(
        place, item, cell.heading, catalogue::headingMark(cell.kind == ColumnKind::attachment), reader.echo);
    return false;
  }

  // The common case, read straight from the buffer: "n/a" as make writes
  // it, and the tab or line break that ends it.
  bool skipNotApplicable() {
    platform::TextReader& in = reader.in;
    if (!platform::plainBuffer(in) || in.available - in.position < 4) return false;
    const unsigned char* cell = in.data + in.position;
    // The four bytes compared at once, as most cells of most lines are these.
    static constexpr unsigned char endedByTab[4] = {'n', '/', 'a', '\t'};
    static constexpr unsigned char endedByLine[4] = {'n', '/', 'a', '\n'};
    if (std::memcmp(cell, endedByTab, 4) != 0 && std::memcmp(cell, endedByLine, 4) != 0) return false;
    cellEnd = cell[3];
    if (cellEnd == '\n') ++in.line;
    in.position += 4;
    return true;
  }

  bool number(int column, int /*item*/, NumberCell& read) {
    cellColumn = column;
    read.place = onLine(reader.in.line);
    read.status = readPlainNumberCell(reader.in, read.value, cellEnd)
                      ? CellStatus::ok
                      : readNumberCell(reader.in, reader.echo, read.value, cellEnd);
    read.echo = &reader.echo;
    return true;
  }

  // After the row's last cell: the line's break, or empty cells up to it
  // (spreadsheets pad every row to the widest one).
  RowStep end(char letter, int number) {
    if (!cellsBeyond(letter, number, letter == 'I' ? columnCount + 1 : letter == 'A' ? 4 : 3)) return RowStep::failed;
    return cellEnd == endOfInput ? RowStep::inputEnded : RowStep::next;
  }

  // The cells after the one that ended with a tab, up to the line's end;
  // `next` is the number (from 1) of the first of them. The first that
  // holds anything beyond the cells of the row's kind is refused.
  bool cellsBeyond(char letter, int number, int next) {
    const int cells = letter == 'I' ? columnCount : letter == 'A' ? 3 : 2;
    for (; cellEnd == '\t'; ++next) {
      const CellPlace place = onLine(reader.in.line);
      reader.echo.clear();
      bool filled = false;
      // An item's text may hold line breaks; any other cell ends at one.
      const bool description = letter == 'I' && next >= 2 && next <= 1 + catalogue::descriptionColumns;
      int character = platform::nextChar(reader.in);
      if (character == '"') {
        character = readQuotedText(reader.in, [&](int quoted) {
          reader.echo.add(quoted);
          filled = true;
          return true;
        });
      }
      for (; character != '\t' && character != endOfInput && (character != '\n' || description);
           character = platform::nextChar(reader.in)) {
        reader.echo.add(character);
        filled = true;
      }
      cellEnd = character;
      if (filled && next > cells) {
        reader.target.failure = refuseCellBeyond(place, letter, number, next, reader.echo.shown());
        refusedBeyond = true;
        return false;
      }
    }
    return true;
  }

  // After a refusal in the row: a row with more cells than its kind is
  // refused for that instead, as the cells were then read out of place.
  void refuseIfLonger(char letter, int number) {
    if (refusedBeyond || platform::readFailed(reader.in)) return;
    if (midText) {
      // The rest of the text that could not be stored, by its kind's rules.
      const bool description = letter == 'I';
      int character = platform::nextChar(reader.in);
      while (character != '\t' && character != endOfInput && (character != '\n' || description)) {
        character = platform::nextChar(reader.in);
      }
      cellEnd = character;
    }
    if (cellEnd != '\t') return;
    platform::Status refusal = reader.target.failure;
    reader.target.failure = platform::Status();
    if (cellsBeyond(letter, number, cellColumn + 2)) reader.target.failure = refusal;
  }

  // A text cell into its field, by its kind's rules: a description ends at
  // a tab or a zero byte, and the input's end inside it is refused; an A
  // name ends at a tab, a line break, a zero byte or the input's end; an S
  // text the same, its double quotes left out.
  // Elsewhere a double quote is dropped and the character after it taken
  // as it is. Returns the character that ended the text, or textFailed.
  int textCell(TextField& text) {
    const CellPlace place = onLine(reader.in.line);
    const auto store = [&](int character) { return putTextCharacter(text, place, character, reader.target.failure); };
    const bool description = text.kind == TextField::Kind::description;
    const bool sText = text.kind == TextField::Kind::sText;
    midText = true;
    int character = readTextStart(reader, store);
    if (character == textFailed) return textFailed;
    for (;; character = platform::nextChar(reader.in)) {
      if (character == '"') {
        if (sText) continue;
        character = platform::nextChar(reader.in);
      }
      if (character == endOfInput && description) {
        if (!reportReadError(reader)) {
          reader.target.failure =
              failure("Error on line %ld: the file ends inside %s.\n", place.line, nameOf(text).c_str());
        }
        return textFailed;
      }
      if (character == 0 || character == endOfInput || character == '\t' || (character == '\n' && !description)) {
        midText = false;
        cellEnd = character;
        return finishText(reader.target, text, place) ? character : textFailed;
      }
      if (!store(character)) return textFailed;
      storePlainRun(reader.in, text);
    }
  }
};

// The header: its headings counted, and each looked at: a record there, or
// another column's heading, is refused. Its first cell "Mod" (in any letter
// case, quoted or not) makes the file a mod. Empty cells after make's 73
// are padding.
platform::Status readHeader(platform::TextReader& in, bool& isMod, const std::string& shownName,
                            std::string* cause = nullptr) {
  int tabs = 0;
  std::string heading;
  std::string first;
  std::string line;  // the first characters of the line, for a refusal to tell what it holds
  bool emptyBeyond = true;
  platform::Status refusal;
  const auto endHeading = [&] {
    if (tabs == 0) first = heading;
    if (tabs >= columnCount && !heading.empty()) emptyBeyond = false;
    CellPlace place;
    place.line = 1;
    if (refusal.ok()) refusal = checkHeading(place, tabs, heading, false);
    heading.clear();
  };
  for (int character = platform::nextChar(in); character != '\n'; character = platform::nextChar(in)) {
    if (character == endOfInput || platform::readFailed(in)) return failure("Error while parsing headings!\n");
    if (line.size() < 8192) line += static_cast<char>(character > 0xFF ? '?' : character);
    if (character == '\t') {
      endHeading();
      ++tabs;
    } else if (character != '"' && character != '\r' && heading.size() < 64) {
      heading += static_cast<char>(character > 0xFF ? '?' : character);
    }
  }
  endHeading();
  isMod = isModMark(first);
  const platform::Status count = checkHeaderLine(tabs, emptyBeyond, line, shownName, cause);
  return count.ok() ? refusal : count;
}

}  // namespace

platform::Status checkHeader(platform::TextReader& in, const std::string& shownName, std::string& cause) {
  bool isMod = false;
  cause.clear();
  return readHeader(in, isMod, shownName, &cause);
}

platform::Status readStats(platform::TextReader& in, ExeImage& image, stores::DescriptionStore& store,
                           std::vector<stores::PairEdit>& pairEdits, RecordOrder* order) {
  RecordTarget target{image, store, order};
  const platform::Status status = readStats(in, target);
  pairEdits = std::move(target.pairs.edits);
  return status;
}

platform::Status readStats(platform::TextReader& in, RecordTarget& target, const std::string& shownName) {
  startStatWrites(target);
  platform::Status header = readHeader(in, target.mod.isMod, shownName);
  if (!header.ok()) return header;
  Reader reader{in, target, {}};
  for (;;) {
    int character = platform::nextChar(in);
    if (character == endOfInput) break;
    // Spreadsheets told to quote every text cell write "I 17".
    const bool quoted = character == '"';
    if (quoted) character = platform::nextChar(in);
    const char letter = static_cast<char>(character);
    const int count = recordCount(character);
    if (count == 0) {
      if (character > 0xFF) {
        Echo echo;
        echo.add(character);
        return refuseForeignCharacter(onLine(in.line), "the first cell of the line", character, echo);
      }
      // The code of the record's first character as a signed byte; -1 for
      // a read error.
      return failure("Error while parsing! (%d)\n", platform::readFailed(in) ? -1
                                                     : quoted                 ? '"'
                                                                              : static_cast<signed char>(character));
    }
    int number = 0;
    if (!readRecordNumber(reader, letter, quoted, count, number)) return reader.target.failure;
    TextRow row{reader};
    const RowStep step = readRecordRow(row, target, letter, number);
    if (step == RowStep::failed) {
      row.refuseIfLonger(static_cast<char>(letter & ~0x20), number);
      return reader.target.failure;
    }
    if (step == RowStep::inputEnded) break;
  }
  if (!reportReadError(reader) && reader.target.failure.ok()) {
    reader.target.failure = checkPastedRows(target.lines.get(), target.mod.isMod);
  }
  return reader.target.failure;
}

}  // namespace statsfile
