// The cells of an edited stats grid, checked and stored. Both readers, of
// the tab-delimited text and of the workbook, hand each cell they read to
// these functions, so that every check and every message exists once: a
// record number within its table, a text within its field and the game's
// character set, a whole number that fits its stat.
//
// Each check that fails sets the target's failure to "Error <place>: ..."
// naming the cell, and returns false; the caller then stops reading, and
// no file has been written. <place> is "on line 14" for the text file, "in
// cell O14" for the workbook.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/fields.h"
#include "catalogue/versions.h"
#include "game/exe_image.h"
#include "platform/status.h"
#include "platform/textstream.h"
#include "statsfile/columns.h"
#include "stores/attachments.h"
#include "stores/descriptions.h"

namespace statsfile {

// The records a file names, each once, in the order they first appear.
struct RecordOrder {
  struct Record {
    char letter;  // 'I', 'A' or 'S'
    int number;
  };
  std::vector<Record> records;
  bool seen[catalogue::itemCount + catalogue::aNameCount + catalogue::sTextCount] = {};
};

// What a mod holds beyond the cells stored as they are read. A mod is a
// stats grid whose header starts with `modMark` in place of "Offset"; it
// fills only the cells it changes. An empty cell leaves its value as the
// game holds it, and a text cell holding `emptyTextMark` empties the text.
inline constexpr const char* modMark = "Mod";
// Whether a header's first cell (its Windows-1252 bytes) is the mark.
bool isModMark(const std::string& heading);
inline constexpr const char* emptyTextMark = "<empty>";
struct ModEdits {
  bool isMod = false;  // set by a reader from the header
};

// The attachment cells the file fills, as edits of the table: a flag that
// agrees with the table changes nothing, a 1 adds the pair, a 0 removes it,
// and pairs no cell shows stay. A pair's cell given twice (a weapon's line
// repeated) is decided as a stat's byte is: the flag that differs from what
// the table held wins. One edit per pair, in the order of each weapon's
// first line, its kinds in column order.
struct PairWrites {
  std::vector<stores::PairEdit> edits;
  std::vector<std::int32_t> editAt;  // per (item, kind): the index of its edit, or -1
  std::vector<bool> held;            // per (item, kind): whether the table held the pair
};

// The bytes of the executable that the file's stat cells have written.
// Two cells may name the same byte: the categories' records overlap, and a
// record's line may be given twice. Which value a byte keeps is then
// decided by the edit, not by the order of the rows: the value that differs
// from what the game held wins, and two different edits are refused.
struct StatWrites {
  // A stat cell the file wrote, and what its bytes held before it did.
  struct Place {
    std::int32_t line = 0;     // 0: the cell was not written
    std::int16_t column = -1;
    std::uint8_t original[2] = {};
  };
  std::vector<std::uint64_t> written;  // a bit per byte of the executable
  std::vector<Place> places;           // per stat cell (item, stat column)
};

// The texts the file's cells have written. A text given twice (a record's
// line repeated) is decided as a stat's byte is: the text that differs
// from what the game held wins, and two different edits are refused.
struct TextWrites {
  struct Place {
    std::int32_t line = 0;  // 0: the text was not written
    std::int16_t column = -1;
    std::uint16_t originalLength = 0;  // of what the game held, kept in `originals`
    std::uint32_t originalAt = 0;
  };
  std::vector<Place> places;  // per text, as textIndex numbers them
  // What the game held in each text the file writes, its stored bytes one
  // after another (one per character), kept as the text is first written.
  std::vector<std::uint8_t> originals;
  std::vector<std::uint8_t> again;  // a text given again, read aside until it is decided
};

// Where each record's line or row stands in the file, for the refusal of
// a pasted row: a record given twice while another of its kind is missing.
struct RecordLines {
  struct Record {
    std::int32_t first = 0;   // the line or row first giving it; 0: none
    std::int32_t again = 0;   // the first that gives it again; 0: none
    std::int32_t before = -1;  // the number of the record on the line before `again`, if of its kind
    std::int32_t after = -2;   // the same for the line after it; -2: another kind's, or none
  };
  Record records[catalogue::itemCount + catalogue::aNameCount + catalogue::sTextCount];
  int linesOfKind[3] = {};  // the lines of I, A and S records
  char lastLetter = 0;  // the record read last
  int lastNumber = -1;
  int againBefore = -1;  // the record just given again, for its `after`
  bool workbook = false;  // rows and cells rather than lines
};

// Where the read values go.
struct RecordTarget {
  ExeImage& image;
  stores::DescriptionStore& store;
  RecordOrder* order;  // may be nullptr
  platform::Status failure = {};  // why reading stopped, once a check has failed
  ModEdits mod = {};
  std::unique_ptr<StatWrites> writes = {};  // made by the readers as they start
  std::unique_ptr<TextWrites> textWrites = {};
  PairWrites pairs = {};
  std::unique_ptr<RecordLines> lines = {};
};

// Keeps the executable as it is, before a reader stores the first cell.
void startStatWrites(RecordTarget& target);

// Whether the cells read so far changed a byte of the executable or of the
// description buffers: each written stat against its original bytes, each
// written text against what the game held. The attachment cells' edits are
// not in the image yet, and are not counted.
bool cellsChangedGame(RecordTarget& target);

// Where a cell is, for messages: a line of the text file, or a cell of the
// workbook by its row and column.
struct CellPlace {
  long line = 0;     // the text file's line, or the workbook's row
  int column = -1;   // the workbook's column, 0 for A; -1 for the text file
};
std::string describePlace(const CellPlace& place);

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
  std::string shown() const;
};

// Reading numbers the way the text file's cells hold them, from any text
// stream; what is read goes into the echo.
enum class NumberStatus { ok, none, tooLarge };
enum class CellStatus { ok, empty, notInteger, tooLarge };

bool isCellEnd(int character);
void skipSpaces(platform::TextReader& in, Echo& echo);
// Reads the rest of a cell into the echo; the closing quote of a quoted
// cell is not shown.
void echoRestOfCell(platform::TextReader& in, Echo& echo, bool quoted = false);
// An optional sign and decimal digits.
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
// input) has been read into `end`.
CellStatus readNumberCell(platform::TextReader& in, Echo& echo, std::int32_t& value, int& end);

// Refuses a character that no game text can hold: one outside Windows-1252
// (from a file in UTF-8 or UTF-16, or a workbook), or U+FFFD, which a
// spreadsheet puts in place of a character it could not read. Returns the
// refusal, or ok for a character of Windows-1252.
platform::Status refuseForeignCharacter(const CellPlace& place, const std::string& what, int character,
                                        const Echo& echo);

// The header: nothing but its count of headings is examined, as tabs
// between them (72 for the 73 headings).
platform::Status checkHeadings(int tabs);

// Why a text file's first line (its Windows-1252 characters, a character
// the code page lacks as ?) is no stats file's header, as one line naming
// the cause and the fix: make's headings separated by commas or semicolons
// (a CSV), or no heading of make's at all. Empty when the cause is not
// recognised. `shownName` is the file as messages show it.
std::string headerProblem(const std::string& firstLine, const std::string& shownName);
// A text file's header of `tabs` tabs: make's 73 headings, followed only
// by empty cells (`emptyBeyond`: spreadsheets pad every row to the widest)
// if by any. Else refused with the count as checkHeadings gives it, then
// headerProblem's line in place of the two about an older version when it
// has one.
// `cause`, if given, gets headerProblem's line of a refused header.
platform::Status checkHeaderLine(int tabs, bool emptyBeyond, const std::string& firstLine,
                                 const std::string& shownName, std::string* cause = nullptr);

// The refusal of a cell beyond a row's last: `cell` is its number (74 for
// the first after an item's 73) in a text file, `place` names it in a
// workbook; `held` is what it holds as messages show it.
platform::Status refuseCellBeyond(const CellPlace& place, char letter, int number, int cell, const std::string& held);

// A pasted row: a record given twice while another record of its kind is
// missing, refused naming both lines or rows, the missing record and the
// fix. Ok for a file that holds every record, or none twice.
platform::Status checkPastedRows(const RecordTarget& target);

// A heading of the header row at `column` (0 for the record column): a
// record there means the headings were deleted, another column's heading a
// moved column; with `strict` (a workbook) any other heading than make's is
// refused too, but in the columns make heads "Unknown", and a heading that
// an Excel table renamed (make's repeated heading with a number after it)
// is refused saying so. `heading` holds Windows-1252 bytes.
platform::Status checkHeading(const CellPlace& place, int column, const std::string& heading, bool strict);

// A record's number, read after its letter, within its table of `count`
// records; `echo` holds the record cell as read. Notes the record in the
// target's order.
// The size of the table a record letter (either case) numbers into, or 0
// for a letter that is no record's.
int recordCount(int letter);
bool recordNumberFits(NumberStatus status, std::int32_t value, int count);
bool checkRecordNumber(RecordTarget& target, const CellPlace& place, char letter, NumberStatus status,
                       std::int32_t value, int count, const Echo& echo);

// A text being stored into its field, a character at a time.
struct TextField {
  enum class Kind { description, firstName, secondName, sText };
  Kind kind = Kind::sText;
  int number = 0;                 // the record's number
  const char* label = nullptr;    // a description text's heading
  std::uint8_t* first = nullptr;  // the byte of its first character
  int stride = 1;                 // 2 for texts of 16-bit units
  int limit = 0;                  // characters the field holds
  int length = 0;                 // characters stored so far
  // In a mod, the bytes the first characters overwrite, put back when the
  // cell turns out to be the empty-text mark.
  bool mod = false;
  std::uint8_t saved[16] = {};
  int index = 0;                        // among all texts, for the target's text writes
  // An earlier cell wrote the text: `first` is then the text writes'
  // `again`, and `target` the field, which holds what the earlier cell wrote.
  bool repeated = false;
  std::uint8_t* target = nullptr;
};
TextField descriptionField(RecordTarget& target, const stores::DescriptionText& field, int item);
TextField aNameField(RecordTarget& target, bool second, int number);
TextField sTextField(RecordTarget& target, int number);
// The text as messages name it: "the \"Long Name\" text of I 12", "the
// first name of A 3", "the text of S 40".
std::string nameOf(const TextField& field);

// Replaces the text's last character with its composition (NFC) with the
// combining mark `character`, when Windows-1252 holds one; false if not.
bool composeWithLast(TextField& field, int character);

// The refusal of a character putTextCharacter cannot store.
platform::Status refuseTextCharacter(const TextField& field, const CellPlace& place, int character);

// Stores the next character, or sets `failure` to why it cannot be and
// returns false: a character outside Windows-1252, 0xFF in a description,
// a text longer than its field. Inline, since it runs for every character
// of every text.
inline bool putTextCharacter(TextField& field, const CellPlace& place, int character, platform::Status& failure) {
  const bool description = field.kind == TextField::Kind::description;
  if (character > 0xFF || (character == 0xFF && description) || field.length == field.limit) {
    // A combining mark after its letter, as pasted from a web page: the
    // one character Windows-1252 holds for the two.
    if (character > 0xFF && composeWithLast(field, character)) return true;
    failure = refuseTextCharacter(field, place, character);
    return false;
  }
  const auto byte = static_cast<std::uint8_t>(character);
  field.first[field.length * field.stride] = description ? stores::encodeDescChar(byte) : byte;
  ++field.length;
  return true;
}
// Ends the text: its terminator, unless it fills its field. In a mod an
// empty cell leaves the text as it was, and the empty-text mark empties it.
// A text an earlier cell wrote keeps the edit of the two; false, the
// target's failure set naming both cells, for two different edits.
bool finishText(RecordTarget& target, TextField& field, const CellPlace& place);

// A stat cell of an item in its category's range: checked against the
// field's width and stored.
// The refusal of a stat cell storeStat cannot store.
platform::Status refuseStat(const CellPlace& place, int item, const catalogue::StatField& field, CellStatus status,
                            std::int32_t value, const Echo& echo);

// Where each category's fields start among the stat columns.
inline constexpr std::array<int, catalogue::categoryCount> categoryColumnStarts = [] {
  std::array<int, catalogue::categoryCount> starts{};
  for (int category = 1; category < catalogue::categoryCount; ++category) {
    starts[static_cast<std::size_t>(category)] =
        starts[static_cast<std::size_t>(category - 1)] + catalogue::categoryFieldCounts[category - 1];
  }
  return starts;
}();

// A stat cell's index among all (item, stat column).
inline std::size_t statCellIndex(int item, int category, const catalogue::StatField& field) {
  const auto index = static_cast<std::size_t>(&field - catalogue::statCategories[category].fields);
  return static_cast<std::size_t>(item) * catalogue::statColumnCount() +
         static_cast<std::size_t>(categoryColumnStarts[static_cast<std::size_t>(category)]) + index;
}

// The rare case of storeStat: a byte of the field already written by an
// earlier cell of the file.
bool storeOverlappingStat(RecordTarget& target, const CellPlace& place, int item, int category,
                          const catalogue::StatField& field, std::int32_t value, std::uint32_t address);

// `address` is the field's in the executable, as fieldAddress gives it.
// Inline, since it runs for every stat cell.
inline bool storeStat(RecordTarget& target, const CellPlace& place, int item, int category,
                      const catalogue::StatField& field, std::uint32_t address, CellStatus status, std::int32_t value,
                      const Echo& echo) {
  if (status == CellStatus::empty && target.mod.isMod) return true;
  const ValueRange accepted = acceptedRange(field.type);
  if (status != CellStatus::ok || value < accepted.lowest || value > accepted.highest) {
    target.failure = refuseStat(place, item, field, status, value, echo);
    return false;
  }
  if (StatWrites* writes = target.writes.get(); writes != nullptr) {
    const bool wide = catalogue::fieldBytes(field.type) == 2;
    const std::uint64_t mask = (wide ? 3ull : 1ull) << (address % 64);
    const bool straddles = wide && address % 64 == 63;
    std::uint64_t& bits = writes->written[address / 64];
    if ((bits & mask) != 0 || straddles) {
      // The same value again (a repeated line, or cells that share a byte
      // in any file make writes) leaves nothing to decide.
      const std::uint8_t* held = target.image.bytes.data() + address;
      if (!straddles && held[0] == static_cast<std::uint8_t>(value) &&
          (!wide || held[1] == static_cast<std::uint8_t>(value >> 8))) {
        return true;
      }
      return storeOverlappingStat(target, place, item, category, field, value, address);
    }
    bits |= mask;
    StatWrites::Place& written = writes->places[statCellIndex(item, category, field)];
    written.line = static_cast<std::int32_t>(place.line);
    written.column = static_cast<std::int16_t>(place.column);
    written.original[0] = target.image.bytes[address];
    if (wide) written.original[1] = target.image.bytes[address + 1];
  }
  catalogue::writeField(target.image.bytes, address, field.type, value);
  return true;
}
// Whether a cell as read holds nothing, or n/a (any letter case), with
// spaces around it and within one pair of double quotes.
bool isEmptyOrNotApplicable(const Echo& echo);

// A stat or attachment cell of a stats file outside its item's range in
// this build, which make writes as n/a: refused unless it is empty or n/a.
platform::Status refuseNotApplicableCell(const CellPlace& place, int item, int column, const Echo& echo);

// A stat or attachment cell of a mod outside its item's range in this
// build ("n/a" in a stats file): refused unless it is empty or n/a.
platform::Status refuseModCellOutOfRange(const CellPlace& place, int item, const char* heading, const char* suffix,
                                         const Echo& echo);

// An attachment cell of a weapon: any whole number but 0 marks the pair,
// 0 unmarks it; either becomes the pair's edit in the target's pair
// writes. In a mod an empty cell is no edit.
bool storeAttachment(RecordTarget& target, const CellPlace& place, int item, const catalogue::AttachmentKind& kind,
                     CellStatus status, std::int32_t value, const Echo& echo);

}  // namespace statsfile
