#include "statsfile/text_reader.h"

#include <cstdint>

#include "catalogue/fields.h"
#include "platform/charset.h"
#include "statsfile/columns.h"

namespace statsfile {
namespace {

using platform::endOfInput;
using platform::failure;

// What a record's reading led to.
enum class Outcome { next, inputEnded, failed };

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

// Passes over a cell whose content is not used ("n/a" of an item outside a
// category), up to its tab or line break whatever it holds: a stray double
// quote does not open a quoted cell here. Returns the character that ended
// it.
int skipCell(platform::TextReader& in) {
  // Plain bytes up to the tab or line break are passed over in the buffer.
  if (platform::plainBuffer(in)) {
    std::size_t position = in.position;
    while (position < in.available) {
      const unsigned char byte = in.data[position];
      if (byte == '\r' || byte == 0x1A) break;
      ++position;
      if (byte == '\t' || byte == '\n') {
        if (byte == '\n') ++in.line;
        in.position = position;
        return byte;
      }
    }
    in.position = position;
  }
  int character = platform::nextChar(in);
  while (!isCellEnd(character)) character = platform::nextChar(in);
  return character;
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

// One of an item's five texts, into its field of the description store.
Outcome readDescriptionText(Reader& reader, const stores::DescriptionText& field, int item) {
  const CellPlace place = onLine(reader.in.line);
  TextField text = descriptionField(reader.target, field, item);
  const auto store = [&](int character) { return putTextCharacter(text, place, character, reader.target.failure); };
  int character = readTextStart(reader, store);
  if (character == textFailed) return Outcome::failed;
  for (;;) {
    if (character == '"') character = platform::nextChar(reader.in);
    if (character == endOfInput) {
      if (!reportReadError(reader)) {
        reader.target.failure =
            failure("Error on line %ld: the file ends inside %s.\n", place.line, nameOf(text).c_str());
      }
      return Outcome::failed;
    }
    if (character == '\t' || character == 0) return finishText(reader.target, text, place) ? Outcome::next : Outcome::failed;
    if (!store(character)) return Outcome::failed;
    character = platform::nextChar(reader.in);
  }
}

// The stat and attachment cells of an item line, up to its line break.
Outcome readItemCells(Reader& reader, int item) {
  int end = '\t';  // what ended the previous cell
  // Attachment headings are their kind's label and a question mark.
  const auto missing = [&](const char* heading, bool attachment) {
    const char* suffix = attachment ? "?" : "";
    // A mod's line may stop once its last filled cell is read.
    if (reader.target.mod.isMod) {
      if (reportReadError(reader)) return Outcome::failed;
      return end == endOfInput ? Outcome::inputEnded : Outcome::next;
    }
    if (end == endOfInput && attachment) return Outcome::inputEnded;
    if (end == endOfInput && reportReadError(reader)) return Outcome::failed;
    if (end == endOfInput) {
      reader.target.failure = failure("Error on line %ld: the file ends before the \"%s%s\" cell of I %d.\n",
                                      reader.in.line, heading, suffix, item);
    } else {
      reader.target.failure = failure("Error on line %ld: the line of I %d ends before its \"%s%s\" cell.\n",
                                      reader.in.line - 1, item, heading, suffix);
    }
    return Outcome::failed;
  };
  // The next numeric cell; `place` is where it starts.
  const auto number = [&](CellPlace& place, std::int32_t& value) {
    place = onLine(reader.in.line);
    return readPlainNumberCell(reader.in, value, end) ? CellStatus::ok
                                                       : readNumberCell(reader.in, reader.echo, value, end);
  };

  bool inRange[catalogue::categoryCount];
  for (int category = 0; category < catalogue::categoryCount; ++category) {
    inRange[category] = catalogue::inRange(reader.target.image.version, category, item);
  }
  const bool carries = catalogue::canCarryAttachments(reader.target.image.version, item);
  for (int at = firstStatColumn; at < columnCount; ++at) {
    const Column& column = gridColumns[at];
    const bool attachment = column.kind == ColumnKind::attachment;
    if (end == '\t' && platform::peekChar(reader.in) == endOfInput) end = endOfInput;
    if (end != '\t') return missing(column.heading, attachment);
    if (attachment ? !carries : !inRange[column.category]) {
      if (!reader.target.mod.isMod) {
        end = skipCell(reader.in);
        continue;
      }
      // A mod may leave such a cell empty or n/a, and nothing else.
      const CellPlace place = onLine(reader.in.line);
      reader.echo.clear();
      echoRestOfCell(reader.in, reader.echo);
      end = platform::nextChar(reader.in);
      if (!isEmptyOrNotApplicable(reader.echo)) {
        reader.target.failure =
            refuseModCellOutOfRange(place, item, column.heading, attachment ? "?" : "", reader.echo);
        return Outcome::failed;
      }
      continue;
    }
    CellPlace place;
    std::int32_t value = 0;
    const CellStatus status = number(place, value);
    const bool stored =
        attachment ? storeAttachment(reader.target, place, item, *column.attachment, status, value, reader.echo)
                   : storeStat(reader.target, place, item, column.category, *column.field, status, value, reader.echo);
    if (!stored) return Outcome::failed;
  }
  // The character that ended the last cell was the line's break; anything
  // else (a trailing tab) has been passed over like it, and what follows
  // meets the record loop.
  return end == endOfInput ? Outcome::inputEnded : Outcome::next;
}

Outcome readItemRecord(Reader& reader, bool quoted, char letter) {
  int item = 0;
  if (!readRecordNumber(reader, letter, quoted, catalogue::itemCount, item)) return Outcome::failed;
  const int separator = platform::peekChar(reader.in);
  if ((separator == '\n' || separator == endOfInput) && reader.target.mod.isMod) {
    platform::nextChar(reader.in);
    return separator == endOfInput ? Outcome::inputEnded : Outcome::next;
  }
  if (separator == '\n' || separator == endOfInput) {
    reader.target.failure =
        failure("Error on line %ld: the line of I %d ends after its number.\n", reader.in.line, item);
    return Outcome::failed;
  }
  for (int at = 1; at < firstStatColumn; ++at) {
    if (readDescriptionText(reader, *gridColumns[at].text, item) == Outcome::failed) return Outcome::failed;
  }
  return readItemCells(reader, item);
}

// An A name into its 16-bit units; returns the character that ended it, or
// textFailed.
int readAName(Reader& reader, bool second, int number) {
  const CellPlace place = onLine(reader.in.line);
  TextField text = aNameField(reader.target, second, number);
  const auto store = [&](int character) { return putTextCharacter(text, place, character, reader.target.failure); };
  int character = readTextStart(reader, store);
  if (character == textFailed) return textFailed;
  for (;;) {
    if (character == '"') character = platform::nextChar(reader.in);
    if (character == '\t' || character == '\n' || character == 0 || character == endOfInput) {
      return finishText(reader.target, text, place) ? character : textFailed;
    }
    if (!store(character)) return textFailed;
    character = platform::nextChar(reader.in);
  }
}

// Spreadsheets pad every row to the widest one: the empty cells after an A
// line's names are passed over, up to and including the line break.
void skipEmptyCells(Reader& reader) {
  for (;;) {
    const int character = platform::peekChar(reader.in);
    if (character == '\t') {
      platform::nextChar(reader.in);
    } else if (character == '"') {
      platform::nextChar(reader.in);
      if (platform::peekChar(reader.in) != '"') {
        platform::unreadChar(reader.in, '"');
        return;
      }
      platform::nextChar(reader.in);
    } else {
      if (character == '\n') platform::nextChar(reader.in);
      return;
    }
  }
}

Outcome readARecord(Reader& reader, bool quoted, char letter) {
  int number = 0;
  if (!readRecordNumber(reader, letter, quoted, catalogue::aNameCount, number)) return Outcome::failed;
  int end = readAName(reader, false, number);
  if (end == textFailed) return Outcome::failed;
  if (end == '\n' || end == endOfInput) {
    // A line that stops after its first name has an empty second name; the
    // next line is not read as one.
    TextField second = aNameField(reader.target, true, number);
    if (!finishText(reader.target, second, onLine(reader.in.line - (end == '\n' ? 1 : 0)))) return Outcome::failed;
  } else {
    end = readAName(reader, true, number);
    if (end == textFailed) return Outcome::failed;
    if (end == '\t') skipEmptyCells(reader);
  }
  return end == endOfInput ? Outcome::inputEnded : Outcome::next;
}

Outcome readSRecord(Reader& reader, bool quoted, char letter) {
  int number = 0;
  if (!readRecordNumber(reader, letter, quoted, catalogue::sTextCount, number)) return Outcome::failed;
  const CellPlace place = onLine(reader.in.line);
  TextField text = sTextField(reader.target, number);
  const auto store = [&](int character) { return putTextCharacter(text, place, character, reader.target.failure); };
  int character = readTextStart(reader, store);
  if (character == textFailed) return Outcome::failed;
  for (;; character = platform::nextChar(reader.in)) {
    if (character == endOfInput || character == '\n' || character == 0) {
      if (!finishText(reader.target, text, place)) return Outcome::failed;
      return character == endOfInput ? Outcome::inputEnded : Outcome::next;
    }
    if (character == '\t' || character == '"') continue;
    if (!store(character)) return Outcome::failed;
  }
}

// The header: its headings counted, and each looked at: a record there, or
// another column's heading, is refused. Its first cell "Mod" (in any letter
// case, quoted or not) makes the file a mod.
platform::Status readHeader(platform::TextReader& in, bool& isMod) {
  int tabs = 0;
  std::string heading;
  std::string first;
  platform::Status refusal;
  const auto endHeading = [&] {
    if (tabs == 0) first = heading;
    CellPlace place;
    place.line = 1;
    if (refusal.ok()) refusal = checkHeading(place, tabs, heading, false);
    heading.clear();
  };
  for (int character = platform::nextChar(in); character != '\n'; character = platform::nextChar(in)) {
    if (character == endOfInput || platform::readFailed(in)) return failure("Error while parsing headings!\n");
    if (character == '\t') {
      endHeading();
      ++tabs;
    } else if (character != '"' && character != '\r' && heading.size() < 64) {
      heading += static_cast<char>(character > 0xFF ? '?' : character);
    }
  }
  endHeading();
  isMod = isModMark(first);
  const platform::Status count = checkHeadings(tabs);
  return count.ok() ? refusal : count;
}

}  // namespace

platform::Status readStats(platform::TextReader& in, ExeImage& image, stores::DescriptionStore& store,
                           stores::AttachmentCollector& collector, RecordOrder* order) {
  RecordTarget target{image, store, collector, order};
  return readStats(in, target);
}

platform::Status readStats(platform::TextReader& in, RecordTarget& target) {
  startStatWrites(target);
  platform::Status header = readHeader(in, target.mod.isMod);
  if (!header.ok()) return header;
  Reader reader{in, target, {}};
  for (;;) {
    int character = platform::nextChar(in);
    if (character == endOfInput) break;
    // Spreadsheets told to quote every text cell write "I 17".
    const bool quoted = character == '"';
    if (quoted) character = platform::nextChar(in);
    const char letter = static_cast<char>(character);
    Outcome outcome = Outcome::failed;
    switch (character) {
      case 'I':
      case 'i':
        outcome = readItemRecord(reader, quoted, letter);
        break;
      case 'A':
      case 'a':
        outcome = readARecord(reader, quoted, letter);
        break;
      case 'S':
      case 's':
        outcome = readSRecord(reader, quoted, letter);
        break;
      default:
        if (character > 0xFF) {
          Echo echo;
          echo.add(character);
          return refuseForeignCharacter(onLine(in.line), "the first cell of the line", character, echo);
        }
        // The code of the record's first character as a signed byte; -1
        // for a read error.
        return failure("Error while parsing! (%d)\n", platform::readFailed(in) ? -1
                                                       : quoted                 ? '"'
                                                                                : static_cast<signed char>(character));
    }
    if (outcome == Outcome::failed) return reader.target.failure;
    if (outcome == Outcome::inputEnded) break;
  }
  reportReadError(reader);
  return reader.target.failure;
}

}  // namespace statsfile
