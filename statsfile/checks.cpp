/*
 * Turns what a reader found in a stats grid into an ok status or a failed one with a finished
 * message. Apart from pasted rows nothing is kept between calls. For those, noteLine has to be
 * called once per record in the file's order to fill a RecordLines, which checkPastedRows reads
 * after the last record. Several refusals take it as given that storing a value has already failed
 * and only work out why, so they return a failure whatever their arguments hold.
 */
#include "statsfile/checks.h"

#include <cstdio>
#include <vector>

#include "platform/charset.h"
#include "platform/console.h"
#include "statsfile/columns.h"
#include "statsfile/workbook/workbook.h"

namespace statsfile {

using platform::failure;

std::string describePlace(const CellPlace& place) {
  if (place.column >= 0) return "in cell " + workbook::columnLetters(place.column) + std::to_string(place.line);
  return "on line " + std::to_string(place.line);
}

// The number is used as an index unchecked, so it must have passed recordNumberFits, and the
// letter must be upper case: a lower-case 'a' would be filed among the S records. The line must
// not be 0, which in `first` and `again` means not seen.
void noteLine(RecordLines* lines, const CellPlace& place, char letter, int number) {
  if (lines == nullptr) return;
  const int index = recordIndex(letter, number);
  RecordLines::Record& record = lines->records[index];
  const auto line = static_cast<std::int32_t>(place.line);
  ++lines->linesOfKind[letter == 'I' ? 0 : letter == 'A' ? 1 : 2];
  // The line after a repeat is known only on the next call, so `againBefore` holds the repeat
  // until then. This has to run before the branches below, which may set it anew, and before
  // `lastLetter` is overwritten. For A 2, 3, 3, 5 the fourth call sets `after` of A 3 to 5; a
  // record of another kind would leave it at -2.
  if (lines->againBefore >= 0) {
    if (lines->lastLetter == letter) lines->records[lines->againBefore].after = number;
    lines->againBefore = -1;
  }
  if (record.first == 0) {
    record.first = line;
  } else if (record.again == 0) {
    // Only the first repeat is kept; a third occurrence changes neither `again` nor the neighbours
    // noted with it. `before` is the record's own number when the row stands directly under its
    // first copy.
    record.again = line;
    record.before = lines->lastLetter == letter ? lines->lastNumber : -1;
    lines->againBefore = index;
  }
  lines->lastLetter = letter;
  lines->lastNumber = number;
  lines->workbook = place.column >= 0;
}

platform::Status refuseForeignCharacter(const CellPlace& place, const std::string& what, int character,
                                        const Echo& echo) {
  if (character <= 0xFF) return platform::Status();
  // U+FFFD is above 0xFF like the characters refused below, so it has to be picked out first to
  // get the advice on opening the file again.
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

// The comparisons of headings go through here, so an attachment's heading without its mark does
// not match. `column` must lie within gridColumns.
std::string headingOf(int column) {
  const Column& entry = gridColumns[static_cast<std::size_t>(column)];
  return std::string(entry.heading) + catalogue::headingMark(entry.kind == ColumnKind::attachment);
}

// The cells of a line split at `separator`, their double quotes left out
// and their spaces around trimmed.
std::vector<std::string> splitAt(const std::string& line, char separator) {
  // Starting with one cell gives a line of n separators n + 1 cells, so an index into them is a
  // column number, and an empty line gives one empty cell. Quotes are dropped without being
  // paired, so a separator inside quotes still splits.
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
    // A cell of nothing but spaces has no first character to cut from and becomes empty. With two
    // spaces before "a b" and one after it, the first is at 2 and the last at 4, which gives a
    // length of 3.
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
  // At least one digit has to follow the letter, so "Sight" is no record while "I12" and "I 12"
  // are. The size of the number is not looked at.
  if (at == text.size() || text[at] < '0' || text[at] > '9') return false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at == text.size();
}

// An Excel table's headings all differ: a table made of make's rows
// renames the second and later of a repeated heading, a number after it
// (Clip Size, then Clip Size2). How many columns make heads `expected`
// when `heading` is such a name of it, or 0.
int columnsRenamedByTable(const std::string& heading, const std::string& expected) {
  // The size test comes first: it rules out a heading equal to `expected` and makes the search for
  // digits start inside `heading`. "Clip Size2" passes, being longer than "Clip Size", beginning
  // with it and holding digits alone from position 9 on.
  if (heading.size() <= expected.size() || heading.compare(0, expected.size(), expected) != 0 ||
      heading.find_first_not_of("0123456789", expected.size()) != std::string::npos) {
    return 0;
  }
  int columns = 0;
  for (int column = 1; column < columnCount; ++column) columns += headingOf(column) == expected ? 1 : 0;
  // A heading that stands over one column only gives a table no reason to rename it, so a number
  // after it counts as an ordinary change.
  return columns >= 2 ? columns : 0;
}

}  // namespace

// The order of the tests decides what is refused. Records and moved columns are refused with or
// without `strict`, so both come before the test on it. A renamed heading is looked for only when
// no other column's heading matches exactly.
platform::Status checkHeading(const CellPlace& place, int column, const std::string& heading, bool strict) {
  const std::string where = describePlace(place);
  // Runs before the column is looked at, so that a record in the first column or past the last one
  // is caught too.
  if (looksLikeRecord(heading)) {
    return failure("Error %s: the row of headings holds the record \"%s\": the headings were deleted or moved. Copy "
                   "the row of headings back from a stats file make wrote.\n",
                   where.c_str(), platform::shownText(heading).c_str());
  }
  // Keeps headingOf from indexing past the grid as well. Text other than a record is accepted in
  // column 0 and beyond make's columns.
  if (column == 0 || column >= columnCount) return platform::Status();
  const std::string expected = headingOf(column);
  if (heading == expected) return platform::Status();
  // The column itself needs no exclusion, as its own heading has already returned.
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

// Looks for a CSV first, then for a single heading of make's anywhere in the line. The other way
// round, a CSV would end as a cause not recognised, since it holds make's headings too.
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
    // One match proves no separator: a line of just "Offset" is a single cell at either split and
    // matches column 0. A second match needs a split at `separator`.
    if (inPlace >= 2) {
      return platform::formatted("%s is a CSV file: its headings are separated by %s, not tabs. Save it again as "
                                 "Text CSV with Tab as the separator, or use stats.xlsx.\n",
                                 shownName.c_str(), separator == ',' ? "commas" : "semicolons");
    }
  }
  for (const char separator : {'\t', ',', ';'}) {
    for (const std::string& cell : splitAt(firstLine, separator)) {
      // One heading is enough to leave the cause open, and checkHeaderLine then reports the count
      // alone.
      if (isMakesHeading(cell)) return "";
    }
  }
  return platform::formatted("%s is not a stats file: its first line is not the headings make writes.\n",
                             shownName.c_str());
}

platform::Status checkHeaderLine(int tabs, bool emptyBeyond, const std::string& firstLine,
                                 const std::string& shownName, std::string* cause) {
  // With the right count the text of the line is not read; names are checkHeading's concern.
  // `cause` stays untouched for an accepted header.
  if (tabs == columnCount - 1 || (tabs > columnCount - 1 && emptyBeyond)) return platform::Status();
  const std::string problem = headerProblem(firstLine, shownName);
  if (cause != nullptr) *cause = problem;
  // Relies on catalogue::columnCount being the same number as `columnCount`: the right count has
  // returned above, so checkHeadings refuses here.
  if (problem.empty()) return checkHeadings(tabs);
  return failure("Error while parsing!  (%d Headings)\n%s", tabs, problem.c_str());
}

// `cell` goes into the text file's message only, where a line has no column letters to tell which
// cell is meant.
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

// Goes through the kinds in turn and refuses at the first that has both a missing record and a
// repeat to account for it. Gaps without a repeat pass, and so do repeats with nothing missing.
platform::Status checkPastedRows(const RecordLines* lines, bool isMod) {
  if (lines == nullptr || isMod) return platform::Status();
  // `first` has to follow the layout of recordIndex, and the order of the entries that of
  // `linesOfKind` in noteLine, since an entry's position serves as the index into it.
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
      // The loop runs by record number, not by line, so the earliest repeat in the file is found
      // by comparing `again`.
      if (record.again == 0 || (repeated >= 0 && record.again >= records[repeated].again)) continue;
      // The number that belongs under the line above the repeat, or 0 if that line is another
      // kind's. For A 2, 3, 3, 5 it is 4, which is absent and followed by 5, so the repeat took
      // its place. For A 2, 3, 3, 4 it is 4 again, but that record is present.
      const int between = record.before + 1;
      // The bound has to be tested first: after A 16 `between` is 17, and records[17] would be the
      // first S record. The last record of a kind has no successor, so there an `after` of -2
      // fits.
      const bool inPlace = between < kind.count && records[between].first == 0 &&
                           (record.after == between + 1 || (record.after == -2 && between == kind.count - 1));
      if (inPlace || everyRow) {
        repeated = number;
        missing = inPlace ? between : -1;
      }
    }
    if (firstMissing < 0 || repeated < 0) continue;
    // Reached when the count of lines is full but the repeat stands elsewhere. With A 5 left out
    // and A 4 repeated after A 16, `between` is 17 and the lowest absent number, 5, is named.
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

// The value counts only with an ok status. Numbers run from 0 to count - 1, and a count of 0, as
// recordCount gives for an unknown letter, accepts none.
bool recordNumberFits(NumberStatus status, std::int32_t value, int count) {
  return status == NumberStatus::ok && value >= 0 && value < count;
}

std::string nameOf(const TextField& field) {
  // snprintf cuts the name at 63 characters, so a long label is shortened instead of running over
  // the buffer.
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

// Finds the reason by exclusion: a character outside Windows-1252, then 0xFF in a description, and
// whatever is left is reported as too long. The length is not compared with the limit, so the call
// belongs after a failed store.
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

// Why a numeric cell holds no usable number, or ok; `suffix` is the
// heading's mark.
platform::Status refuseNumberCell(const CellPlace& place, const char* heading, const char* suffix, int item,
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

// The value is not compared with the range here. An ok status is taken to mean that a whole number
// was read and did not fit, so calling this for a number that fits would refuse it too.
platform::Status refuseStat(const CellPlace& place, int item, const catalogue::StatField& field, CellStatus status,
                            std::int32_t value, const Echo& echo) {
  platform::Status cell = refuseNumberCell(place, field.label, "", item, status, echo);
  if (!cell.ok()) return cell;
  const ValueRange accepted = acceptedRange(field.type);
  return failure("Error %s: the \"%s\" cell of I %d holds %d, which does not fit (%d to %d).\n",
                 describePlace(place).c_str(), field.label, item, value, accepted.lowest, accepted.highest);
}

// Both sides are lowered, so "MOD" and "mod" count as the mark; spaces around it are not trimmed.
bool isModMark(const std::string& heading) {
  return platform::asciiLowered(heading) == platform::asciiLowered(modMark);
}

// Refuses without looking at what the cell holds, so an empty or n/a cell has to be let through
// before the call.
platform::Status refuseNotApplicableCell(const CellPlace& place, int item, int column, const Echo& echo) {
  const Column& cell = gridColumns[static_cast<std::size_t>(column)];
  std::string why;
  if (cell.kind == ColumnKind::attachment) {
    why = "cannot carry attachments in this build";
  } else {
    // "Weapons" names a weapon record.
    std::string noun = platform::asciiLowered(catalogue::categoryLayouts[0][cell.category].label);
    // Turns "weapons" into "weapon" for the sentence. The test for an empty label comes first
    // because back() needs a character.
    if (!noun.empty() && noun.back() == 's') noun.pop_back();
    why = "has no " + noun + " record in this build";
  }
  return failure("Error %s: the \"%s%s\" cell of I %d holds \"%s\", but I %d %s, so the game cannot store it. "
                 "Leave it n/a.\n",
                 describePlace(place).c_str(), cell.heading, catalogue::headingMark(cell.kind == ColumnKind::attachment),
                 item, echo.shown().c_str(), item, why.c_str());
}

// Refuses whatever `echo` holds, like refuseNotApplicableCell, but takes the heading and its mark
// from the caller instead of looking them up by column.
platform::Status refuseModCellOutOfRange(const CellPlace& place, int item, const char* heading, const char* suffix,
                                         const Echo& echo) {
  return failure("Error %s: the \"%s%s\" cell of I %d holds \"%s\", but I %d has no such field in this build (a "
                 "stats file shows n/a there). Leave the cell empty.\n",
                 describePlace(place).c_str(), heading, suffix, item, echo.shown().c_str(), item);
}

}  // namespace statsfile
