#include "statsfile/cells.h"

#include <algorithm>
#include <cstdio>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/workbook.h"

namespace statsfile {

using platform::endOfInput;

using platform::failure;

std::string describePlace(const CellPlace& place) {
  if (place.column >= 0) return "in cell " + platform::columnLetters(place.column) + std::to_string(place.line);
  return "on line " + std::to_string(place.line);
}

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
  if (quoted && echo.length > 0 && !echo.cut && echo.text[echo.length - 1] == '"') --echo.length;
}

NumberStatus readInteger(platform::TextReader& in, Echo& echo, std::int32_t& value) {
  bool negative = false;
  int character = platform::peekChar(in);
  if (character == '+' || character == '-' || character == static_cast<int>(platform::minusSign)) {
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
  const NumberStatus number = readInteger(in, echo, value);
  skipSpaces(in, echo);
  bool closed = !quoted;
  if (quoted && platform::peekChar(in) == '"') {
    echo.add(platform::nextChar(in));
    closed = true;
    skipSpaces(in, echo);
  }
  const bool clean = closed && isCellEnd(platform::peekChar(in));
  echoRestOfCell(in, echo);
  end = platform::nextChar(in);
  // Nothing but spaces, or a pair of double quotes: an empty cell.
  if (number == NumberStatus::none) return clean ? CellStatus::empty : CellStatus::notInteger;
  if (!clean) return CellStatus::notInteger;
  return number == NumberStatus::tooLarge ? CellStatus::tooLarge : CellStatus::ok;
}

namespace {

int recordIndex(char letter, int number) {
  return letter == 'I'   ? number
         : letter == 'A' ? catalogue::itemCount + number
                         : catalogue::itemCount + catalogue::aNameCount + number;
}

void noteLine(RecordTarget& target, const CellPlace& place, char letter, int number) {
  RecordLines* lines = target.lines.get();
  if (lines == nullptr) return;
  const int index = recordIndex(letter, number);
  RecordLines::Record& record = lines->records[index];
  const auto line = static_cast<std::int32_t>(place.line);
  ++lines->linesOfKind[letter == 'I' ? 0 : letter == 'A' ? 1 : 2];
  if (lines->againBefore >= 0) {
    if (lines->lastLetter == letter) lines->records[lines->againBefore].after = number;
    lines->againBefore = -1;
  }
  if (record.first == 0) {
    record.first = line;
  } else if (record.again == 0) {
    record.again = line;
    record.before = lines->lastLetter == letter ? lines->lastNumber : -1;
    lines->againBefore = index;
  }
  lines->lastLetter = letter;
  lines->lastNumber = number;
  lines->workbook = place.column >= 0;
}

void noteRecord(RecordTarget& target, char letter, int number) {
  if (target.order == nullptr) return;
  const int index = recordIndex(letter, number);
  if (target.order->seen[index]) return;
  target.order->seen[index] = true;
  target.order->records.push_back({letter, number});
}

std::uint8_t storedCharacter(const TextField& field, int index) {
  const std::uint8_t byte = field.first[index * field.stride];
  return field.kind == TextField::Kind::description ? stores::decodeDescChar(byte) : byte;
}

}  // namespace

platform::Status refuseForeignCharacter(const CellPlace& place, const std::string& what, int character,
                                        const Echo& echo) {
  if (character <= 0xFF) return platform::Status();
  if (character == static_cast<int>(platform::replacementCharacter)) {
    return failure("Error %s: %s holds U+FFFD, which stands for a character lost when the file was opened "
                    "with the wrong character set: \"%s\". Open the file that make wrote again choosing Western "
                    "Europe (Windows-1252 or ISO-8859-1); see docs/spreadsheets.md.\n",
                    describePlace(place).c_str(), what.c_str(), echo.shown().c_str());
  }
  return failure("Error %s: %s holds the character U+%04X, which is not in the Windows-1252 character set "
              "of the game's texts: \"%s\".\n",
              describePlace(place).c_str(), what.c_str(), static_cast<unsigned>(character), echo.shown().c_str());
}

platform::Status checkHeadings(int tabs) {
  if (tabs == catalogue::columnCount - 1) return platform::Status();
  return failure("Error while parsing!  (%d Headings)\nIf you are using a textfile from an older version, you\n"
              "use MAKE to create a new textfile.  See documentation.\n",
              tabs);
}

namespace {

std::string headingOf(int column) {
  const Column& entry = gridColumns[static_cast<std::size_t>(column)];
  return std::string(entry.heading) + (entry.kind == ColumnKind::attachment ? "?" : "");
}

// The cells of a line split at `separator`, their double quotes left out
// and their spaces around trimmed.
std::vector<std::string> splitAt(const std::string& line, char separator) {
  std::vector<std::string> cells(1);
  for (const char character : line) {
    if (character == separator) {
      cells.emplace_back();
    } else if (character != '"') {
      cells.back() += character;
    }
  }
  for (std::string& cell : cells) {
    const std::size_t first = cell.find_first_not_of(' ');
    cell = first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1);
  }
  return cells;
}

bool isMakesHeading(const std::string& text) {
  if (isModMark(text)) return true;
  for (int column = 0; column < columnCount; ++column) {
    if (headingOf(column) == text) return true;
  }
  return false;
}

// A record cell, as a row starts: I, A or S, spaces, digits.
bool looksLikeRecord(const std::string& text) {
  std::size_t at = 0;
  if (text.empty() || std::string("IASias").find(text[0]) == std::string::npos) return false;
  for (at = 1; at < text.size() && text[at] == ' '; ++at) {
  }
  if (at == text.size() || text[at] < '0' || text[at] > '9') return false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at == text.size();
}

// An Excel table's headings all differ: a table made of make's rows
// renames the second and later of a repeated heading, a number after it
// (Clip Size, then Clip Size2). How many columns make heads `expected`
// when `heading` is such a name of it, or 0.
int columnsRenamedByTable(const std::string& heading, const std::string& expected) {
  if (heading.size() <= expected.size() || heading.compare(0, expected.size(), expected) != 0 ||
      heading.find_first_not_of("0123456789", expected.size()) != std::string::npos) {
    return 0;
  }
  int columns = 0;
  for (int column = 1; column < columnCount; ++column) columns += headingOf(column) == expected ? 1 : 0;
  return columns >= 2 ? columns : 0;
}

}  // namespace

platform::Status checkHeading(const CellPlace& place, int column, const std::string& heading, bool strict) {
  const std::string where = describePlace(place);
  if (looksLikeRecord(heading)) {
    return failure("Error %s: the row of headings holds the record \"%s\": the headings were deleted or moved. Copy "
                   "the row of headings back from a stats file make wrote.\n",
                   where.c_str(), platform::shownText(heading).c_str());
  }
  if (column == 0 || column >= columnCount) return platform::Status();
  const std::string expected = headingOf(column);
  if (heading == expected) return platform::Status();
  for (int other = 1; other < columnCount; ++other) {
    if (headingOf(other) != heading) continue;
    return failure("Error %s: the heading \"%s\" is another column's; make writes \"%s\" here. A column was moved: "
                   "put it back where make wrote it.\n",
                   where.c_str(), platform::shownText(heading).c_str(), expected.c_str());
  }
  // Modders name the unknown fields they find out about.
  if (!strict || expected.rfind("Unknown", 0) == 0) return platform::Status();
  if (const int columns = columnsRenamedByTable(heading, expected); columns > 0) {
    return failure("Error %s: the heading is \"%s\" where make writes \"%s\": a table renamed it, as make writes that "
                   "heading in %d columns and a table's headings all differ. Convert the table to a range first (in "
                   "Excel: Table Design > Convert to Range; LibreOffice has no tables), then put make's heading "
                   "back.\n",
                   where.c_str(), platform::shownText(heading).c_str(), expected.c_str(), columns);
  }
  return failure("Error %s: the heading is \"%s\" where make writes \"%s\". Put make's heading back.\n",
                 where.c_str(), platform::shownText(heading).c_str(), expected.c_str());
}

std::string headerProblem(const std::string& firstLine, const std::string& shownName) {
  for (const char separator : {',', ';'}) {
    // make's headings in their places, but for the tabs.
    const std::vector<std::string> cells = splitAt(firstLine, separator);
    int inPlace = 0;
    for (std::size_t column = 0; column < cells.size() && column < static_cast<std::size_t>(columnCount); ++column) {
      const bool makes = column == 0 ? cells[0] == gridColumns[0].heading || isModMark(cells[0])
                                     : cells[column] == headingOf(static_cast<int>(column));
      inPlace += makes ? 1 : 0;
    }
    if (inPlace >= 2) {
      return platform::formatted("%s is a CSV file: its headings are separated by %s, not tabs. Save it again as "
                                 "Text CSV with Tab as the separator, or use stats.xlsx.\n",
                                 shownName.c_str(), separator == ',' ? "commas" : "semicolons");
    }
  }
  for (const char separator : {'\t', ',', ';'}) {
    for (const std::string& cell : splitAt(firstLine, separator)) {
      if (isMakesHeading(cell)) return "";
    }
  }
  return platform::formatted("%s is not a stats file: its first line is not the headings make writes.\n",
                             shownName.c_str());
}

platform::Status checkHeaderLine(int tabs, bool emptyBeyond, const std::string& firstLine,
                                 const std::string& shownName, std::string* cause) {
  if (tabs == columnCount - 1 || (tabs > columnCount - 1 && emptyBeyond)) return platform::Status();
  const std::string problem = headerProblem(firstLine, shownName);
  if (cause != nullptr) *cause = problem;
  if (problem.empty()) return checkHeadings(tabs);
  return failure("Error while parsing!  (%d Headings)\n%s", tabs, problem.c_str());
}

platform::Status refuseCellBeyond(const CellPlace& place, char letter, int number, int cell, const std::string& held) {
  // The likely cause: a spreadsheet that split a text at its commas or
  // semicolons, which then stand as cells of their own.
  if (place.column >= 0) {
    return failure("Error %s: the row of %c %d has a cell after its last one: \"%s\". A text was probably split at "
                   "its commas or semicolons when the file was opened: open it again with Tab as the only separator, "
                   "or use stats.xlsx.\n",
                   describePlace(place).c_str(), letter, number, held.c_str());
  }
  return failure("Error %s: the line of %c %d has a cell after its last one (cell %d): \"%s\". A text was probably "
                 "split at its commas or semicolons when the file was opened: open it again with Tab as the only "
                 "separator, or use stats.xlsx.\n",
                 describePlace(place).c_str(), letter, number, cell, held.c_str());
}

platform::Status checkPastedRows(const RecordTarget& target) {
  const RecordLines* lines = target.lines.get();
  if (lines == nullptr || target.mod.isMod) return platform::Status();
  const struct {
    char letter;
    int first;
    int count;
  } kinds[] = {{'I', 0, catalogue::itemCount},
               {'A', catalogue::itemCount, catalogue::aNameCount},
               {'S', catalogue::itemCount + catalogue::aNameCount, catalogue::sTextCount}};
  const char* rows = lines->workbook ? "rows" : "lines";
  for (const auto& kind : kinds) {
    const RecordLines::Record* records = lines->records + kind.first;
    // A row pasted over the next keeps the file's count of rows: every
    // record missing has a repeat in its place. In a file of some records
    // only, the repeat must stand where the missing one belongs, between
    // the records before and after it.
    const bool everyRow = lines->linesOfKind[&kind - kinds] >= kind.count;
    int firstMissing = -1;
    int repeated = -1;  // the record given again earliest in the file
    int missing = -1;   // the record whose place it took
    for (int number = 0; number < kind.count; ++number) {
      if (records[number].first == 0 && firstMissing < 0) firstMissing = number;
      const RecordLines::Record& record = records[number];
      if (record.again == 0 || (repeated >= 0 && record.again >= records[repeated].again)) continue;
      const int between = record.before + 1;
      const bool inPlace = between < kind.count && records[between].first == 0 &&
                           (record.after == between + 1 || (record.after == -2 && between == kind.count - 1));
      if (inPlace || everyRow) {
        repeated = number;
        missing = inPlace ? between : -1;
      }
    }
    if (firstMissing < 0 || repeated < 0) continue;
    if (missing < 0) missing = firstMissing;
    const RecordLines::Record& twice = records[repeated];
    CellPlace place;
    place.line = twice.again;
    place.column = lines->workbook ? 0 : -1;
    const std::string where = lines->workbook ? "cell A" + std::to_string(twice.again)
                                              : "the first cell of line " + std::to_string(twice.again);
    return failure("Error %s: %c %d is given twice (%s %d and %d) and %c %d is missing: a pasted row probably "
                   "carried its Offset cell. Put \"%c %d\" back in %s.\n",
                   describePlace(place).c_str(), kind.letter, repeated, rows, static_cast<int>(twice.first),
                   static_cast<int>(twice.again), kind.letter, missing, kind.letter, missing, where.c_str());
  }
  return platform::Status();
}

int recordCount(int letter) {
  switch (letter) {
    case 'I':
    case 'i':
      return catalogue::itemCount;
    case 'A':
    case 'a':
      return catalogue::aNameCount;
    case 'S':
    case 's':
      return catalogue::sTextCount;
    default:
      return 0;
  }
}

bool recordNumberFits(NumberStatus status, std::int32_t value, int count) {
  return status == NumberStatus::ok && value >= 0 && value < count;
}

bool checkRecordNumber(RecordTarget& target, const CellPlace& place, char letter, NumberStatus status,
                       std::int32_t value, int count, const Echo& echo) {
  if (status == NumberStatus::none) {
    target.failure =
        failure("Error %s: the record \"%s\" has no number.\n", describePlace(place).c_str(), echo.shown().c_str());
    return false;
  }
  if (!recordNumberFits(status, value, count)) {
    target.failure = failure("Error %s: the record \"%s\" is out of range (%c 0 to %c %d).\n",
                          describePlace(place).c_str(), echo.shown().c_str(), letter, letter, count - 1);
    return false;
  }
  noteRecord(target, static_cast<char>(letter & ~0x20), value);
  noteLine(target, place, static_cast<char>(letter & ~0x20), value);
  return true;
}

namespace {

constexpr int emptyMarkLength = 7;

// Keeps what the game holds in a text the file writes for the first time,
// for a later cell that gives it again, and what the first characters of a
// mod's text overwrite. `index` numbers the text among all (the five of
// each item, then the A names, then the S texts).
void saveStart(TextField& text, RecordTarget& target, int index) {
  text.mod = target.mod.isMod;
  if (TextWrites* writes = target.textWrites.get(); writes != nullptr) {
    text.index = index;
    TextWrites::Place& place = writes->places[static_cast<std::size_t>(index)];
    if (place.line != 0) {
      // Given again: the text is read aside, and what the earlier cell
      // wrote stays in place until the two are decided.
      text.repeated = true;
      text.target = text.first;
      text.first = writes->again.data();
    } else {
      place.originalAt = static_cast<std::uint32_t>(writes->originals.size());
      int length = 0;
      for (; length < text.limit && text.first[length * text.stride] != 0; ++length) {
        writes->originals.push_back(text.first[length * text.stride]);
      }
      place.originalLength = static_cast<std::uint16_t>(length);
    }
  }
  if (!text.mod) return;
  const int bytes = std::min(emptyMarkLength, text.limit) * text.stride;
  const std::uint8_t* held = text.repeated ? text.target : text.first;
  std::copy(held, held + bytes, text.saved);
}

constexpr int aTextsFirst = catalogue::itemCount * 5;
// The most bytes a text field takes: Kestrel's Description, 320 units.
constexpr std::size_t largestTextBytes = 640;
static_assert(largestTextBytes >= catalogue::sTextBytes && largestTextBytes >= catalogue::aNameBytes &&
                  [] {
                    for (const stores::DescriptionText& text : stores::descriptionTexts) {
                      if (static_cast<std::size_t>(text.units) * 2 > largestTextBytes) return false;
                    }
                    return true;
                  }(),
              "every text fits the buffer a text given again is read into");
constexpr int sTextsFirst = aTextsFirst + catalogue::aNameCount * 2;

// Whether a text of the field's shape is the same characters as the one
// the game held, up to their terminators.
bool sameAsOriginal(const TextField& field, const std::uint8_t* text, const TextWrites& writes) {
  const TextWrites::Place& place = writes.places[static_cast<std::size_t>(field.index)];
  const std::uint8_t* original = writes.originals.data() + place.originalAt;
  for (int index = 0; index < field.limit; ++index) {
    const std::uint8_t held = index < place.originalLength ? original[index] : 0;
    const std::uint8_t stored = text[index * field.stride];
    if (stored != held) return false;
    if (stored == 0) return true;
  }
  return true;
}

// Whether two texts of the field's shape are the same characters, up to
// their terminators.
bool sameText(const TextField& field, const std::uint8_t* a, const std::uint8_t* b) {
  for (int index = 0; index < field.limit; ++index) {
    const std::uint8_t left = a[index * field.stride];
    if (left != b[index * field.stride]) return false;
    if (left == 0) return true;
  }
  return true;
}

}  // namespace

namespace {

// Where each text lies and how it is stored, before anything is kept of it.
TextField descriptionShape(RecordTarget& target, const stores::DescriptionText& field, int item) {
  TextField text;
  text.kind = TextField::Kind::description;
  text.number = item;
  text.label = field.label;
  const std::size_t offset = stores::textAt(item, field.offset);
  text.first = stores::bufferOf(target.store, field.file).data() + offset;
  text.stride = 2;
  text.limit = field.units;
  return text;
}

TextField aNameShape(RecordTarget& target, bool second, int number) {
  const catalogue::VersionLayout& layout = layoutOf(target.image);
  TextField text;
  text.kind = second ? TextField::Kind::secondName : TextField::Kind::firstName;
  text.number = number;
  const std::size_t offset = static_cast<std::size_t>(number) * catalogue::aNameBytes;
  text.first = target.image.bytes.data() + (second ? layout.aSecond : layout.aFirst) + offset;
  text.stride = 2;
  text.limit = catalogue::aNameUnits;
  return text;
}

TextField sTextShape(RecordTarget& target, int number) {
  TextField text;
  text.number = number;
  const std::size_t offset = static_cast<std::size_t>(number) * catalogue::sTextBytes;
  text.first = target.image.bytes.data() + layoutOf(target.image).sTexts + offset;
  text.limit = catalogue::sTextBytes;
  return text;
}

}  // namespace

TextField descriptionField(RecordTarget& target, const stores::DescriptionText& field, int item) {
  TextField text = descriptionShape(target, field, item);
  const int column = static_cast<int>(&field - stores::descriptionTexts);
  saveStart(text, target, item * 5 + column);
  return text;
}

TextField aNameField(RecordTarget& target, bool second, int number) {
  TextField text = aNameShape(target, second, number);
  saveStart(text, target, aTextsFirst + number * 2 + (second ? 1 : 0));
  return text;
}

TextField sTextField(RecordTarget& target, int number) {
  TextField text = sTextShape(target, number);
  saveStart(text, target, sTextsFirst + number);
  return text;
}

std::string nameOf(const TextField& field) {
  char what[64];
  switch (field.kind) {
    case TextField::Kind::description:
      std::snprintf(what, sizeof what, "the \"%s\" text of I %d", field.label, field.number);
      break;
    case TextField::Kind::firstName:
    case TextField::Kind::secondName:
      std::snprintf(what, sizeof what, "the %s name of A %d",
                    field.kind == TextField::Kind::firstName ? "first" : "second", field.number);
      break;
    case TextField::Kind::sText:
      std::snprintf(what, sizeof what, "the text of S %d", field.number);
      break;
  }
  return what;
}

bool composeWithLast(TextField& field, int character) {
  if (field.length == 0) return false;
  const int composed = platform::composedWindows1252(storedCharacter(field, field.length - 1),
                                                     static_cast<char32_t>(character));
  if (composed < 0 || (composed == 0xFF && field.kind == TextField::Kind::description)) return false;
  const auto byte = static_cast<std::uint8_t>(composed);
  field.first[(field.length - 1) * field.stride] =
      field.kind == TextField::Kind::description ? stores::encodeDescChar(byte) : byte;
  return true;
}

platform::Status refuseTextCharacter(const TextField& field, const CellPlace& place, int character) {
  const bool description = field.kind == TextField::Kind::description;
  // The message shows the text as stored so far and the character that
  // could not be.
  Echo echo;
  for (int index = 0; index < field.length; ++index) echo.add(storedCharacter(field, index));
  echo.add(character);
  const std::string what = nameOf(field);
  platform::Status foreign = refuseForeignCharacter(place, what, character, echo);
  if (!foreign.ok()) return foreign;
  if (character == 0xFF && description) {
    return failure("Error %s: %s holds the byte 0xFF, which the description files cannot store: \"%s\".\n",
                describePlace(place).c_str(), what.c_str(), echo.shown().c_str());
  }
  return failure("Error %s: %s is longer than %d %s: \"%s\".\n", describePlace(place).c_str(), what.c_str(), field.limit,
              field.kind == TextField::Kind::sText ? "bytes" : "characters", echo.shown().c_str());
}

namespace {

void endText(TextField& field) {
  if (field.mod) {
    if (field.length == 0) return;
    bool mark = field.length == emptyMarkLength;
    for (int index = 0; mark && index < emptyMarkLength; ++index) {
      const std::uint8_t stored = field.first[index * field.stride];
      const std::uint8_t typed = field.kind == TextField::Kind::description ? stores::decodeDescChar(stored) : stored;
      mark = typed == static_cast<std::uint8_t>(emptyTextMark[index]);
    }
    if (mark) {
      std::copy(field.saved, field.saved + emptyMarkLength * field.stride, field.first);
      field.length = 0;
    }
  }
  if (field.length < field.limit) field.first[field.length * field.stride] = 0;
}

// The text as messages show it, from its stored bytes.
std::string shownStored(const TextField& field, const std::uint8_t* bytes) {
  Echo echo;
  for (int index = 0; index < field.limit && bytes[index * field.stride] != 0; ++index) {
    const std::uint8_t stored = bytes[index * field.stride];
    echo.add(field.kind == TextField::Kind::description ? stores::decodeDescChar(stored) : stored);
  }
  return echo.shown();
}

}  // namespace

bool finishText(RecordTarget& target, TextField& field, const CellPlace& place) {
  endText(field);
  TextWrites* writes = target.textWrites.get();
  if (writes == nullptr) return true;
  TextWrites::Place& written = writes->places[static_cast<std::size_t>(field.index)];
  const auto record = [&] {
    written.line = static_cast<std::int32_t>(place.line);
    written.column = static_cast<std::int16_t>(place.column);
  };
  if (!field.repeated) {
    record();
    return true;
  }
  // An empty cell of a mod leaves the text as it is.
  if (field.mod && field.length == 0) return true;
  const std::uint8_t* again = field.first;
  const std::uint8_t* previous = field.target;
  // The same text again, or the game's own where the earlier cell made an
  // edit, which stands; else the earlier cell left the game's own, and this
  // edit is stored.
  if (sameText(field, again, previous) || sameAsOriginal(field, again, *writes)) return true;
  if (sameAsOriginal(field, previous, *writes)) {
    // The characters and the terminator, as storing the text in place
    // writes them: the high bytes of 16-bit units stay as they are.
    const int stored = std::min(field.length + 1, field.limit);
    for (int index = 0; index < stored; ++index) field.target[index * field.stride] = again[index * field.stride];
    record();
    return true;
  }
  CellPlace earlier;
  earlier.line = written.line;
  earlier.column = written.column;
  target.failure = failure("Error %s: %s is given twice, and both change it: to \"%s\" here and to \"%s\" %s. Keep "
                           "one of the two edits.\n",
                           describePlace(place).c_str(), nameOf(field).c_str(), shownStored(field, again).c_str(),
                           shownStored(field, previous).c_str(), describePlace(earlier).c_str());
  return false;
}

namespace {

// Why a numeric cell holds no usable number, or ok; `suffix` is "?" for an
// attachment's heading.
platform::Status reportNumberCell(const CellPlace& place, const char* heading, const char* suffix, int item,
                                  CellStatus status, const Echo& echo) {
  // The common case, with no message to compose.
  if (status == CellStatus::ok) return platform::Status();
  const std::string where = describePlace(place);
  switch (status) {
    case CellStatus::ok:
      break;
    case CellStatus::empty:
      return failure("Error %s: the \"%s%s\" cell of I %d is empty.\n", where.c_str(), heading, suffix, item);
    case CellStatus::notInteger:
      return failure("Error %s: the \"%s%s\" cell of I %d is not a whole number: \"%s\".\n", where.c_str(), heading,
                  suffix, item, echo.shown().c_str());
    case CellStatus::tooLarge:
      return failure("Error %s: the \"%s%s\" cell of I %d holds a number too large to store: \"%s\".\n", where.c_str(),
                  heading, suffix, item, echo.shown().c_str());
  }
  return platform::Status();
}

}  // namespace

void startStatWrites(RecordTarget& target) {
  auto writes = std::make_unique<StatWrites>();
  writes->written.assign(target.image.bytes.size() / 64 + 1, 0);
  writes->places.resize(static_cast<std::size_t>(catalogue::itemCount) * catalogue::statColumnCount());
  target.writes = std::move(writes);
  auto texts = std::make_unique<TextWrites>();
  texts->places.resize(static_cast<std::size_t>(sTextsFirst + catalogue::sTextCount));
  texts->again.resize(largestTextBytes);
  // Room for what most games hold, so that it is seldom moved.
  texts->originals.reserve(1 << 17);
  target.textWrites = std::move(texts);
  target.lines = std::make_unique<RecordLines>();
  PairWrites& pairs = target.pairs;
  pairs.edits.clear();
  pairs.editAt.assign(static_cast<std::size_t>(catalogue::itemCount) * catalogue::kindCount, -1);
  pairs.held.assign(pairs.editAt.size(), false);
  for (int item = 0; catalogue::canCarryAttachments(target.image.version, item); ++item) {
    for (int kind = 0; kind < catalogue::kindCount; ++kind) {
      pairs.held[static_cast<std::size_t>(item * catalogue::kindCount + kind)] =
          stores::hasAttachment(target.image, item, catalogue::attachmentKinds[kind].item);
    }
  }
}

bool cellsChangedGame(RecordTarget& target) {
  // Without the record of what was written, anything may have changed.
  if (target.writes == nullptr || target.textWrites == nullptr) return true;
  const StatWrites& writes = *target.writes;
  const int version = target.image.version;
  for (int item = 0; item < catalogue::itemCount; ++item) {
    for (int category = 0; category < catalogue::categoryCount; ++category) {
      if (!catalogue::inRange(version, category, item)) continue;
      for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index) {
        const catalogue::StatField& field = catalogue::statCategories[category].fields[index];
        const StatWrites::Place& place = writes.places[statCellIndex(item, category, field)];
        if (place.line == 0) continue;
        const std::uint32_t address = catalogue::fieldAddress(version, category, field, item);
        for (int at = 0; at < catalogue::fieldBytes(field.type); ++at) {
          if (target.image.bytes[address + static_cast<std::uint32_t>(at)] != place.original[at]) return true;
        }
      }
    }
  }
  const TextWrites& texts = *target.textWrites;
  for (std::size_t index = 0; index < texts.places.size(); ++index) {
    if (texts.places[index].line == 0) continue;
    const int at = static_cast<int>(index);
    TextField field = at < aTextsFirst   ? descriptionShape(target, stores::descriptionTexts[at % 5], at / 5)
                      : at < sTextsFirst ? aNameShape(target, (at - aTextsFirst) % 2 == 1, (at - aTextsFirst) / 2)
                                         : sTextShape(target, at - sTextsFirst);
    field.index = at;
    if (!sameAsOriginal(field, field.first, texts)) return true;
  }
  return false;
}

namespace {

// Calls `visit(item, category, field, address)` for each written stat cell
// whose bytes meet [address, address + width).
template <typename Visit>
void forWrittenCellsAt(const RecordTarget& target, std::uint32_t address, int width, Visit&& visit) {
  for (int item = 0; item < catalogue::itemCount; ++item) {
    for (int category = 0; category < catalogue::categoryCount; ++category) {
      if (!catalogue::inRange(target.image.version, category, item)) continue;
      for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index) {
        const catalogue::StatField& field = catalogue::statCategories[category].fields[index];
        if (target.writes->places[statCellIndex(item, category, field)].line == 0) continue;
        const std::uint32_t start = catalogue::fieldAddress(target.image.version, category, field, item);
        if (start >= address + static_cast<std::uint32_t>(width) ||
            start + static_cast<std::uint32_t>(catalogue::fieldBytes(field.type)) <= address) {
          continue;
        }
        if (!visit(item, category, field, start)) return;
      }
    }
  }
}

}  // namespace

bool storeOverlappingStat(RecordTarget& target, const CellPlace& place, int item, int category,
                          const catalogue::StatField& field, std::int32_t value, std::uint32_t address) {
  StatWrites& writes = *target.writes;
  platform::ByteBuffer& bytes = target.image.bytes;
  const int width = catalogue::fieldBytes(field.type);
  const std::uint8_t wanted[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  // The same value again, as every file make writes gives the cells that
  // share a byte, and every repeated line: nothing to decide. (The earlier
  // cell stays the one that kept the original bytes.)
  bool same = true;
  for (int at = 0; at < width; ++at) same = same && wanted[at] == bytes[address + at];
  if (same) return true;
  // What the game held in each byte: a byte no cell wrote yet holds it
  // still; else the cell that wrote it first kept it.
  std::uint8_t original[2] = {};
  for (int at = 0; at < width; ++at) {
    const std::uint32_t byte = address + static_cast<std::uint32_t>(at);
    original[at] = bytes[byte];
    if ((writes.written[byte / 64] >> (byte % 64) & 1) == 0) continue;
    forWrittenCellsAt(target, byte, 1, [&](int other, int otherCategory, const catalogue::StatField& otherField,
                                          std::uint32_t start) {
      original[at] = writes.places[statCellIndex(other, otherCategory, otherField)].original[byte - start];
      return false;
    });
  }
  bool edited = false, editedBefore = false;
  for (int at = 0; at < width; ++at) {
    edited = edited || wanted[at] != original[at];
    editedBefore = editedBefore || bytes[address + at] != original[at];
  }
  const auto record = [&] {
    for (int at = 0; at < width; ++at) writes.written[(address + at) / 64] |= 1ull << ((address + at) % 64);
    StatWrites::Place& own = writes.places[statCellIndex(item, category, field)];
    own.line = static_cast<std::int32_t>(place.line);
    own.column = static_cast<std::int16_t>(place.column);
    own.original[0] = original[0];
    own.original[1] = original[1];
  };
  // The game's own value where an earlier cell made an edit: the byte keeps
  // what it holds.
  if (!edited) {
    record();
    return true;
  }
  if (!editedBefore) {
    record();
    catalogue::writeField(bytes, address, field.type, value);
    return true;
  }
  // Two edits of one byte: name the earlier cell.
  bool named = false;
  forWrittenCellsAt(target, address, width, [&](int other, int otherCategory, const catalogue::StatField& otherField,
                                                std::uint32_t start) {
    CellPlace earlier;
    const StatWrites::Place& written = writes.places[statCellIndex(other, otherCategory, otherField)];
    earlier.line = written.line;
    earlier.column = written.column;
    target.failure = failure(
        "Error %s: the \"%s\" cell of I %d and the \"%s\" cell of I %d (%s) are the same byte of the game, and both "
        "change it, to %d and to %d. Keep one of the two edits.\n",
        describePlace(place).c_str(), field.label, item, otherField.label, other, describePlace(earlier).c_str(), value,
        catalogue::readField(bytes, start, otherField.type));
    named = true;
    return false;
  });
  return !named;
}

platform::Status refuseStat(const CellPlace& place, int item, const catalogue::StatField& field, CellStatus status,
                            std::int32_t value, const Echo& echo) {
  platform::Status cell = reportNumberCell(place, field.label, "", item, status, echo);
  if (!cell.ok()) return cell;
  const ValueRange accepted = acceptedRange(field.type);
  return failure("Error %s: the \"%s\" cell of I %d holds %d, which does not fit (%d to %d).\n",
                 describePlace(place).c_str(), field.label, item, value, accepted.lowest, accepted.highest);
}

bool isModMark(const std::string& heading) {
  return platform::asciiLowered(heading) == platform::asciiLowered(modMark);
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
  return (echo.text[first] | 0x20) == 'n' && slash == '/' && (echo.text[first + 2] | 0x20) == 'a';
}

platform::Status refuseNotApplicableCell(const CellPlace& place, int item, int column, const Echo& echo) {
  const Column& cell = gridColumns[static_cast<std::size_t>(column)];
  std::string why;
  if (cell.kind == ColumnKind::attachment) {
    why = "cannot carry attachments in this build";
  } else {
    // "Weapons" names a weapon record.
    std::string noun = platform::asciiLowered(catalogue::categoryLayouts[0][cell.category].label);
    if (!noun.empty() && noun.back() == 's') noun.pop_back();
    why = "has no " + noun + " record in this build";
  }
  return failure("Error %s: the \"%s%s\" cell of I %d holds \"%s\", but I %d %s, so the game cannot store it. "
                 "Leave it n/a.\n",
                 describePlace(place).c_str(), cell.heading, cell.kind == ColumnKind::attachment ? "?" : "", item,
                 echo.shown().c_str(), item, why.c_str());
}

platform::Status refuseModCellOutOfRange(const CellPlace& place, int item, const char* heading, const char* suffix,
                                         const Echo& echo) {
  return failure("Error %s: the \"%s%s\" cell of I %d holds \"%s\", but I %d has no such field in this build (a "
                 "stats file shows n/a there). Leave the cell empty.\n",
                 describePlace(place).c_str(), heading, suffix, item, echo.shown().c_str(), item);
}

bool storeAttachment(RecordTarget& target, const CellPlace& place, int item, const catalogue::AttachmentKind& kind,
                     CellStatus status, std::int32_t value, const Echo& echo) {
  if (target.mod.isMod && status == CellStatus::empty) return true;
  if (status != CellStatus::ok) {
    target.failure = reportNumberCell(place, kind.label, "?", item, status, echo);
    return false;
  }
  const bool marked = value != 0;
  PairWrites& pairs = target.pairs;
  const auto at = static_cast<std::size_t>(item * catalogue::kindCount + (&kind - catalogue::attachmentKinds));
  std::int32_t& edit = pairs.editAt[at];
  if (edit < 0) {
    edit = static_cast<std::int32_t>(pairs.edits.size());
    pairs.edits.push_back({item, kind.item, marked});
  } else if (marked != pairs.held[at]) {
    // Given again: the flag that differs from the table's is the edit. Two
    // flags cannot be two different edits.
    pairs.edits[static_cast<std::size_t>(edit)].marked = marked;
  }
  return true;
}

}  // namespace statsfile
