#include "statstext/reader.h"

#include <cstdint>
#include <memory>

#include "backup/backup.h"
#include "catalogue/fields.h"
#include "driver/run.h"
#include "platform/charset.h"
#include "platform/console.h"

namespace statstext {
namespace {

using platform::endOfInput;

constexpr int headerTabs = catalogue::columnCount - 1;

// What a record's reading led to.
enum class Outcome { next, inputEnded, failed };

// A cell shown in a message: what was read of it, cut short when long.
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
    if (character == endOfInput) return;
    if (length < capacity) {
      text[length++] = character;
    } else {
      cut = true;
    }
  }
  std::string shown() const {
    std::string result;
    for (std::size_t index = 0; index < length; ++index) platform::appendShownCharacter(result, text[index]);
    if (cut) result += "...";
    return result;
  }
};

struct Reader {
  platform::TextReader& in;
  ExeImage& image;
  stores::DescriptionStore& store;
  stores::AttachmentCollector& collector;
  RecordOrder* order;
  Echo echo;
  long leadingSpaces = 0;  // spaces read after a record number that belong to its first text
};

void noteRecord(Reader& reader, char letter, int number) {
  if (reader.order == nullptr) return;
  const int index = letter == 'I'   ? number
                    : letter == 'A' ? catalogue::itemCount + number
                                    : catalogue::itemCount + catalogue::aNameCount + number;
  if (reader.order->seen[index]) return;
  reader.order->seen[index] = true;
  reader.order->records.push_back({letter, number});
}

bool isCellEnd(int character) {
  return character == '\t' || character == '\n' || character == endOfInput;
}

// Reads the rest of a cell into the echo, for a message about it; the
// closing quote of a quoted cell is not shown.
void echoRestOfCell(Reader& reader, bool quoted = false) {
  while (!isCellEnd(platform::peekChar(reader.in))) reader.echo.add(platform::nextChar(reader.in));
  if (quoted && reader.echo.length > 0 && !reader.echo.cut && reader.echo.text[reader.echo.length - 1] == '"') {
    --reader.echo.length;
  }
}

void skipSpaces(Reader& reader) {
  while (platform::peekChar(reader.in) == ' ') reader.echo.add(platform::nextChar(reader.in));
}

enum class NumberStatus { ok, none, tooLarge };

// An optional sign and decimal digits, kept in the echo.
NumberStatus readInteger(Reader& reader, std::int32_t& value) {
  bool negative = false;
  int character = platform::peekChar(reader.in);
  if (character == '+' || character == '-') {
    negative = character == '-';
    reader.echo.add(platform::nextChar(reader.in));
    character = platform::peekChar(reader.in);
  }
  if (character < '0' || character > '9') return NumberStatus::none;
  std::int64_t magnitude = 0;
  bool tooLarge = false;
  while (character >= '0' && character <= '9') {
    reader.echo.add(platform::nextChar(reader.in));
    magnitude = magnitude * 10 + (character - '0');
    if (magnitude > 2147483648LL) {
      tooLarge = true;
      magnitude = 2147483648LL;
    }
    character = platform::peekChar(reader.in);
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (tooLarge || signedValue > INT32_MAX) return NumberStatus::tooLarge;
  value = static_cast<std::int32_t>(signedValue);
  return NumberStatus::ok;
}

enum class CellStatus { ok, empty, notInteger, tooLarge };

// The common case, read straight from the buffer: at most nine digits, an
// optional minus sign, and the tab or line break that ends the cell.
bool readPlainNumberCell(platform::TextReader& in, std::int32_t& value, int& end) {
  if (!platform::plainBuffer(in)) return false;
  const unsigned char* cursor = in.data + in.position;
  const unsigned char* const limit = in.data + in.available;
  const bool negative = cursor < limit && *cursor == '-';
  if (negative) ++cursor;
  const unsigned char* const digits = cursor;
  std::int32_t magnitude = 0;
  while (cursor < limit && cursor - digits < 9 && *cursor >= '0' && *cursor <= '9') magnitude = magnitude * 10 + (*cursor++ - '0');
  if (cursor == digits || cursor == limit || (*cursor != '\t' && *cursor != '\n')) return false;
  end = *cursor++;
  if (end == '\n') ++in.line;
  in.position = static_cast<std::size_t>(cursor - in.data);
  value = negative ? -magnitude : magnitude;
  return true;
}

// A numeric cell: an integer, optionally in double quotes, with spaces
// around it. The character that ends the cell has been read into `end`.
CellStatus readNumberCell(Reader& reader, std::int32_t& value, int& end) {
  if (readPlainNumberCell(reader.in, value, end)) return CellStatus::ok;
  reader.echo.clear();
  skipSpaces(reader);
  const bool quoted = platform::peekChar(reader.in) == '"';
  if (quoted) {
    reader.echo.add(platform::nextChar(reader.in));
    skipSpaces(reader);
  }
  const NumberStatus number = readInteger(reader, value);
  skipSpaces(reader);
  bool closed = !quoted;
  if (quoted && platform::peekChar(reader.in) == '"') {
    reader.echo.add(platform::nextChar(reader.in));
    closed = true;
    skipSpaces(reader);
  }
  const bool clean = closed && isCellEnd(platform::peekChar(reader.in));
  echoRestOfCell(reader);
  end = platform::nextChar(reader.in);
  // Nothing but spaces, or a pair of double quotes: an empty cell.
  if (number == NumberStatus::none) return clean ? CellStatus::empty : CellStatus::notInteger;
  if (!clean) return CellStatus::notInteger;
  return number == NumberStatus::tooLarge ? CellStatus::tooLarge : CellStatus::ok;
}

// Passes over a cell whose content is not used ("n/a" of an item outside a
// category), up to its tab or line break whatever it holds: a stray double
// quote does not open a quoted cell here. Returns the character that ended
// it.
int skipCell(Reader& reader) {
  platform::TextReader& in = reader.in;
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
  int character = platform::nextChar(reader.in);
  while (!isCellEnd(character)) character = platform::nextChar(reader.in);
  return character;
}

// The record cell after its letter: the number, checked against its table,
// then the one character that separates it from the first text. A line
// break or the end of the input is left for the record to meet.
bool readRecordNumber(Reader& reader, char letter, bool quoted, int count, int& number) {
  const long line = reader.in.line;
  reader.echo.clear();
  reader.echo.add(letter);
  skipSpaces(reader);
  std::int32_t value = 0;
  const NumberStatus status = readInteger(reader, value);
  if (status == NumberStatus::none) {
    echoRestOfCell(reader, quoted);
    platform::print("Error on line %ld: the record \"%s\" has no number.\n", line, reader.echo.shown().c_str());
    return false;
  }
  if (status == NumberStatus::tooLarge || value < 0 || value >= count) {
    echoRestOfCell(reader, quoted);
    platform::print("Error on line %ld: the record \"%s\" is out of range (%c 0 to %c %d).\n", line,
                    reader.echo.shown().c_str(), letter, letter, count - 1);
    return false;
  }
  number = value;
  noteRecord(reader, static_cast<char>(letter & ~0x20), number);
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
// message has been printed).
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
bool reportReadError(const platform::TextReader& in) {
  if (!platform::readFailed(in)) return false;
  platform::print("Error while parsing! (%d)\n", -1);
  return true;
}

void printTextTooLong(long line, const char* what, int limit, const char* unit, Echo& echo) {
  platform::print("Error on line %ld: %s is longer than %d %s: \"%s\".\n", line, what, limit, unit, echo.shown().c_str());
}

// Refuses a character that no game text can hold: one outside Windows-1252
// (from a file in UTF-8 or UTF-16), or U+FFFD, which a spreadsheet puts in
// place of a character it could not read. Returns whether it refused.
bool refuseForeignCharacter(long line, const char* what, int character, const Echo& echo) {
  if (character <= 0xFF) return false;
  if (character == static_cast<int>(platform::replacementCharacter)) {
    platform::print("Error on line %ld: %s holds U+FFFD, which stands for a character lost when the file was opened "
                    "with the wrong character set: \"%s\". Open the file that make wrote again choosing Western "
                    "Europe (Windows-1252 or ISO-8859-1); see docs/spreadsheets.md.\n",
                    line, what, echo.shown().c_str());
  } else {
    platform::print("Error on line %ld: %s holds the character U+%04X, which is not in the Windows-1252 character set "
                    "of the game's texts: \"%s\".\n",
                    line, what, static_cast<unsigned>(character), echo.shown().c_str());
  }
  return true;
}

// One of an item's five texts, into its field of the description store.
Outcome readDescriptionText(Reader& reader, const stores::DescriptionText& field, int item) {
  const long line = reader.in.line;
  std::vector<std::uint8_t>& buffer = stores::bufferOf(reader.store, field.file);
  const std::size_t start = stores::textAt(item, field.offset);
  int length = 0;
  reader.echo.clear();
  // Named only when a message needs it: this runs for every text.
  char what[64];
  const auto name = [&]() {
    std::snprintf(what, sizeof what, "the \"%s\" text of I %d", field.label, item);
    return what;
  };

  // The echo is filled only for a message: the text as stored so far, then
  // the character that could not be stored.
  const auto echoStored = [&](int character) {
    for (int index = 0; index < length; ++index) {
      reader.echo.add(stores::decodeDescChar(buffer[start + static_cast<std::size_t>(index) * 2]));
    }
    reader.echo.add(character);
  };
  const auto store = [&](int character) {
    if (character > 0xFF) {
      echoStored(character);
      refuseForeignCharacter(line, name(), character, reader.echo);
      return false;
    }
    if (character == 0xFF) {
      echoStored(character);
      platform::print("Error on line %ld: %s holds the byte 0xFF, which the description files cannot store: \"%s\".\n",
                      line, name(), reader.echo.shown().c_str());
      return false;
    }
    if (length == field.units) {
      echoStored(character);
      printTextTooLong(line, name(), field.units, "characters", reader.echo);
      return false;
    }
    buffer[start + static_cast<std::size_t>(length) * 2] = stores::encodeDescChar(static_cast<std::uint8_t>(character));
    ++length;
    return true;
  };
  const auto endsInside = [&]() {
    if (!reportReadError(reader.in)) platform::print("Error on line %ld: the file ends inside %s.\n", line, name());
    return Outcome::failed;
  };
  const auto terminate = [&]() {
    if (length < field.units) buffer[start + static_cast<std::size_t>(length) * 2] = 0;
    return Outcome::next;
  };

  int character = readTextStart(reader, store);
  if (character == textFailed) return Outcome::failed;
  for (;;) {
    if (character == '"') character = platform::nextChar(reader.in);
    if (character == endOfInput) return endsInside();
    if (character == '\t' || character == 0) return terminate();
    if (!store(character)) return Outcome::failed;
    character = platform::nextChar(reader.in);
  }
}

// The stat and attachment cells of an item line, up to its line break.
Outcome readItemCells(Reader& reader, int item) {
  using catalogue::statCategories;
  int end = '\t';  // what ended the previous cell
  // Attachment headings are their kind's label and a question mark.
  const auto missing = [&](const char* heading, bool attachment) {
    const char* suffix = attachment ? "?" : "";
    if (end == endOfInput && attachment) return Outcome::inputEnded;
    if (end == endOfInput && reportReadError(reader.in)) return Outcome::failed;
    if (end == endOfInput) {
      platform::print("Error on line %ld: the file ends before the \"%s%s\" cell of I %d.\n", reader.in.line, heading,
                      suffix, item);
    } else {
      platform::print("Error on line %ld: the line of I %d ends before its \"%s%s\" cell.\n", reader.in.line - 1, item,
                      heading, suffix);
    }
    return Outcome::failed;
  };
  const auto number = [&](const char* heading, const char* suffix, std::int32_t& value) {
    const long line = reader.in.line;
    const CellStatus status = readNumberCell(reader, value, end);
    switch (status) {
      case CellStatus::ok:
        return true;
      case CellStatus::empty:
        platform::print("Error on line %ld: the \"%s%s\" cell of I %d is empty.\n", line, heading, suffix, item);
        break;
      case CellStatus::notInteger:
        platform::print("Error on line %ld: the \"%s%s\" cell of I %d is not a whole number: \"%s\".\n", line, heading,
                        suffix, item, reader.echo.shown().c_str());
        break;
      case CellStatus::tooLarge:
        platform::print("Error on line %ld: the \"%s%s\" cell of I %d holds a number too large to store: \"%s\".\n",
                        line, heading, suffix, item, reader.echo.shown().c_str());
        break;
    }
    return false;
  };

  for (int category = 0; category < catalogue::categoryCount; ++category) {
    const bool inRange = catalogue::inRange(category, item);
    for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index) {
      const catalogue::StatField& field = statCategories[category].fields[index];
      if (end == '\t' && platform::peekChar(reader.in) == endOfInput) end = endOfInput;
      if (end != '\t') return missing(field.label, false);
      if (!inRange) {
        end = skipCell(reader);
        continue;
      }
      const long line = reader.in.line;
      std::int32_t value = 0;
      if (!number(field.label, "", value)) return Outcome::failed;
      const bool wide = field.type == catalogue::FieldType::u16 || field.type == catalogue::FieldType::s16;
      const std::int32_t lowest = wide ? -32768 : -128;
      const std::int32_t highest = wide ? 65535 : 255;
      if (value < lowest || value > highest) {
        platform::print("Error on line %ld: the \"%s\" cell of I %d holds %d, which does not fit (%d to %d).\n", line,
                        field.label, item, value, lowest, highest);
        return Outcome::failed;
      }
      catalogue::writeField(reader.image, catalogue::fieldAddress(category, field, item), field.type, value);
    }
  }
  const bool carries = catalogue::canCarryAttachments(item);
  for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) {
    const char* heading = kind.label;
    if (end == '\t' && platform::peekChar(reader.in) == endOfInput) end = endOfInput;
    if (end != '\t') return missing(heading, true);
    if (!carries) {
      end = skipCell(reader);
      continue;
    }
    std::int32_t value = 0;
    if (!number(heading, "?", value)) return Outcome::failed;
    if (value != 0) stores::addAttachment(reader.collector, item, kind.item);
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
  if (separator == '\n' || separator == endOfInput) {
    platform::print("Error on line %ld: the line of I %d ends after its number.\n", reader.in.line, item);
    return Outcome::failed;
  }
  for (const stores::DescriptionText& field : stores::descriptionTexts) {
    if (readDescriptionText(reader, field, item) == Outcome::failed) return Outcome::failed;
  }
  return readItemCells(reader, item);
}

// An A name into its 16-bit units; returns the character that ended it, or
// textFailed.

int readAName(Reader& reader, std::uint32_t offset, const char* what) {
  const long line = reader.in.line;
  int length = 0;
  reader.echo.clear();
  const auto store = [&](int character) {
    reader.echo.add(character);
    if (refuseForeignCharacter(line, what, character, reader.echo)) return false;
    if (length == catalogue::aNameUnits) {
      printTextTooLong(line, what, catalogue::aNameUnits, "characters", reader.echo);
      return false;
    }
    reader.image.bytes[offset + static_cast<std::uint32_t>(length) * 2] = static_cast<std::uint8_t>(character);
    ++length;
    return true;
  };
  const auto terminate = [&](int character) {
    if (length < catalogue::aNameUnits) reader.image.bytes[offset + static_cast<std::uint32_t>(length) * 2] = 0;
    return character;
  };
  int character = readTextStart(reader, store);
  if (character == textFailed) return textFailed;
  for (;;) {
    if (character == '"') character = platform::nextChar(reader.in);
    if (character == '\t' || character == '\n' || character == 0 || character == endOfInput) return terminate(character);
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
  const catalogue::VersionLayout& layout = catalogue::currentLayout();
  const std::uint32_t offset = static_cast<std::uint32_t>(number) * catalogue::aNameBytes;
  char what[48];
  std::snprintf(what, sizeof what, "the first name of A %d", number);
  int end = readAName(reader, layout.aFirst + offset, what);
  if (end == textFailed) return Outcome::failed;
  if (end == '\n' || end == endOfInput) {
    // A line that stops after its first name has an empty second name; the
    // next line is not read as one.
    reader.image.bytes[layout.aSecond + offset] = 0;
  } else {
    std::snprintf(what, sizeof what, "the second name of A %d", number);
    end = readAName(reader, layout.aSecond + offset, what);
    if (end == textFailed) return Outcome::failed;
    if (end == '\t') skipEmptyCells(reader);
  }
  return end == endOfInput ? Outcome::inputEnded : Outcome::next;
}

Outcome readSRecord(Reader& reader, bool quoted, char letter) {
  int number = 0;
  if (!readRecordNumber(reader, letter, quoted, catalogue::sTextCount, number)) return Outcome::failed;
  const long line = reader.in.line;
  std::uint8_t* text = reader.image.bytes.data() + catalogue::currentLayout().sTexts +
                       static_cast<std::size_t>(number) * catalogue::sTextBytes;
  int length = 0;
  reader.echo.clear();
  const auto store = [&](int character) {
    reader.echo.add(character);
    if (character > 0xFF || length == catalogue::sTextBytes) {
      char what[32];
      std::snprintf(what, sizeof what, "the text of S %d", number);
      if (!refuseForeignCharacter(line, what, character, reader.echo)) {
        printTextTooLong(line, what, catalogue::sTextBytes, "bytes", reader.echo);
      }
      return false;
    }
    text[length++] = static_cast<std::uint8_t>(character);
    return true;
  };
  const auto terminate = [&](int character) {
    if (length < catalogue::sTextBytes) text[length] = 0;
    return character == endOfInput ? Outcome::inputEnded : Outcome::next;
  };
  int character = readTextStart(reader, store);
  if (character == textFailed) return Outcome::failed;
  for (;; character = platform::nextChar(reader.in)) {
    if (character == endOfInput || character == '\n' || character == 0) return terminate(character);
    if (character == '\t' || character == '"') continue;
    if (!store(character)) return Outcome::failed;
  }
}

int readHeader(platform::TextReader& in) {
  int tabs = 0;
  for (int character = platform::nextChar(in); character != '\n'; character = platform::nextChar(in)) {
    if (character == endOfInput || platform::readFailed(in)) {
      platform::print("Error while parsing headings!\n");
      return 1;
    }
    if (character == '\t') ++tabs;
  }
  if (tabs != headerTabs) {
    platform::print("Error while parsing!  (%d Headings)\n", tabs);
    platform::print("If you are using a textfile from an older version, you\n");
    platform::print("use MAKE to create a new textfile.  See documentation.\n");
    return 1;
  }
  return 0;
}

}  // namespace

int readStats(platform::TextReader& in, ExeImage& image, stores::DescriptionStore& store,
              stores::AttachmentCollector& collector, RecordOrder* order) {
  if (readHeader(in) != 0) return 1;
  Reader reader{in, image, store, collector, order, {}};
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
          refuseForeignCharacter(in.line, "the first cell of the line", character, echo);
          return 1;
        }
        // The code of the record's first character as a signed byte; -1
        // for a read error.
        platform::print("Error while parsing! (%d)\n", platform::readFailed(in) ? -1
                                                        : quoted                 ? '"'
                                                                                 : static_cast<signed char>(character));
        return 1;
    }
    if (outcome == Outcome::failed) return 1;
    if (outcome == Outcome::inputEnded) break;
  }
  return reportReadError(in) ? 1 : 0;
}

int readStatsFile(const std::string& textPath, ExeImage& image, stores::DescriptionStore& store,
                  stores::AttachmentCollector& collector, RecordOrder* order) {
  platform::print("\nReading item descriptions...");
  if (stores::loadDescriptions(store) != 0) return 1;
  platform::InputFile file;
  if (!platform::openInput(platform::pathFromArgument(textPath), file)) {
    platform::print("Unable to read %s!\n", platform::shownPath(textPath).c_str());
    return 1;
  }
  platform::print("\nConverting text file...");
  platform::TextReader reader = platform::fileReader(file);
  if (reader.encoding != platform::TextEncoding::windows1252) {
    platform::print("\nThe text file is in %s: its characters are converted to Windows-1252.",
                    platform::encodingName(reader.encoding));
  }
  const int status = readStats(reader, image, store, collector, order);
  platform::closeInput(file);
  return status;
}

int applyStatsText(ExeImage& image, const std::string& textPath) {
  stores::DescriptionStore store;
  auto collector = std::make_unique<stores::AttachmentCollector>();
  if (readStatsFile(textPath, image, store, *collector) != 0) return 1;
  backup::BackupRun backupRun;
  if (backup::keepOriginals(image.path, backupRun) != 0) return 1;
  platform::SaveSet saveSet;
  int status = stores::saveDescriptions(store, saveSet);
  if (status == 0) {
    stores::packAttachments(image, *collector);
    status = saveImage(image, saveSet);
  }
  // Until a game file has been replaced the game is as it was, and so is
  // its folder; once one has, the backup holds its original.
  if (status != 0 && saveSet.renamed == 0) backup::undoBackup(backupRun);
  return status;
}

}  // namespace statstext
