#include "statstext/reader.h"

#include <cstdint>
#include <memory>

#include "backup/backup.h"
#include "catalogue/fields.h"
#include "game/exe_image.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/workbook.h"
#include "statstext/workbook.h"

namespace statstext {
namespace {

// The largest workbook file read: a stats workbook is a few hundred KiB.
constexpr std::uint64_t largestStatsWorkbook = 64u << 20;

using platform::endOfInput;

// What a record's reading led to.
enum class Outcome { next, inputEnded, failed };

struct Reader {
  platform::TextReader& in;
  RecordTarget target;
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

// One of an item's five texts, into its field of the description store.
Outcome readDescriptionText(Reader& reader, const stores::DescriptionText& field, int item) {
  const CellPlace place = onLine(reader.in.line);
  TextField text = descriptionField(reader.target, field, item);
  const auto store = [&](int character) { return putTextCharacter(text, place, character); };
  int character = readTextStart(reader, store);
  if (character == textFailed) return Outcome::failed;
  for (;;) {
    if (character == '"') character = platform::nextChar(reader.in);
    if (character == endOfInput) {
      if (!reportReadError(reader.in)) {
        platform::print("Error on line %ld: the file ends inside %s.\n", place.line, nameOf(text).c_str());
      }
      return Outcome::failed;
    }
    if (character == '\t' || character == 0) {
      finishText(text);
      return Outcome::next;
    }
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
  // The next numeric cell; `place` is where it starts.
  const auto number = [&](CellPlace& place, std::int32_t& value) {
    place = onLine(reader.in.line);
    return readPlainNumberCell(reader.in, value, end) ? CellStatus::ok
                                                       : readNumberCell(reader.in, reader.echo, value, end);
  };

  for (int category = 0; category < catalogue::categoryCount; ++category) {
    const bool inRange = catalogue::inRange(reader.target.image.version, category, item);
    for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index) {
      const catalogue::StatField& field = statCategories[category].fields[index];
      if (end == '\t' && platform::peekChar(reader.in) == endOfInput) end = endOfInput;
      if (end != '\t') return missing(field.label, false);
      if (!inRange) {
        end = skipCell(reader.in);
        continue;
      }
      CellPlace place;
      std::int32_t value = 0;
      const CellStatus status = number(place, value);
      if (!storeStat(reader.target, place, item, category, field, status, value, reader.echo)) return Outcome::failed;
    }
  }
  const bool carries = catalogue::canCarryAttachments(reader.target.image.version, item);
  for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) {
    if (end == '\t' && platform::peekChar(reader.in) == endOfInput) end = endOfInput;
    if (end != '\t') return missing(kind.label, true);
    if (!carries) {
      end = skipCell(reader.in);
      continue;
    }
    CellPlace place;
    std::int32_t value = 0;
    const CellStatus status = number(place, value);
    if (!storeAttachment(reader.target, place, item, kind, status, value, reader.echo)) return Outcome::failed;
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
int readAName(Reader& reader, bool second, int number) {
  const CellPlace place = onLine(reader.in.line);
  TextField text = aNameField(reader.target, second, number);
  const auto store = [&](int character) { return putTextCharacter(text, place, character); };
  int character = readTextStart(reader, store);
  if (character == textFailed) return textFailed;
  for (;;) {
    if (character == '"') character = platform::nextChar(reader.in);
    if (character == '\t' || character == '\n' || character == 0 || character == endOfInput) {
      finishText(text);
      return character;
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
    finishText(second);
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
  const auto store = [&](int character) { return putTextCharacter(text, place, character); };
  int character = readTextStart(reader, store);
  if (character == textFailed) return Outcome::failed;
  for (;; character = platform::nextChar(reader.in)) {
    if (character == endOfInput || character == '\n' || character == 0) {
      finishText(text);
      return character == endOfInput ? Outcome::inputEnded : Outcome::next;
    }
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
  return checkHeadings(tabs) ? 0 : 1;
}

}  // namespace

int readStats(platform::TextReader& in, ExeImage& image, stores::DescriptionStore& store,
              stores::AttachmentCollector& collector, RecordOrder* order) {
  if (readHeader(in) != 0) return 1;
  Reader reader{in, RecordTarget{image, store, collector, order}, {}};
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
          refuseForeignCharacter(onLine(in.line), "the first cell of the line", character, echo);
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
  const platform::Path path = platform::pathFromArgument(textPath);
  const std::string shown = platform::shownPath(textPath);
  RecordTarget target{image, store, collector, order};
  if (isWorkbookPath(textPath)) {
    std::string bytes;
    bool tooLarge = false;
    if (!platform::readWholeFile(path, bytes, largestStatsWorkbook, tooLarge)) {
      if (tooLarge) {
        platform::print("Error: %s is larger than %d MiB, far more than a stats workbook.\n", shown.c_str(),
                        static_cast<int>(largestStatsWorkbook >> 20));
      } else {
        platform::print("Unable to read %s!\n", shown.c_str());
      }
      return 1;
    }
    platform::print("\nConverting text file...");
    return readStatsWorkbook(bytes, shown, target);
  }
  platform::InputFile file;
  if (!platform::openInput(path, file)) {
    platform::print("Unable to read %s!\n", shown.c_str());
    return 1;
  }
  platform::print("\nConverting text file...");
  platform::TextReader reader = platform::fileReader(file);
  if (platform::startsLikeSpreadsheet(std::string_view(reinterpret_cast<const char*>(reader.data), reader.available))) {
    // A spreadsheet's own file under a text file's name: say what it is.
    platform::closeInput(file);
    std::string bytes;
    bool tooLarge = false;
    const platform::FileKind kind = platform::readWholeFile(path, bytes, largestStatsWorkbook, tooLarge)
                                        ? platform::identifyFile(bytes)
                                        : platform::FileKind::otherZip;
    if (kind == platform::FileKind::xlsx) {
      platform::print("Error: %s is a workbook (.xlsx): give its name with .xlsx at the end to read it as one.\n",
                      shown.c_str());
    } else {
      platform::print("%s", platform::refusalOf(kind, shown).c_str());
    }
    return 1;
  }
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
