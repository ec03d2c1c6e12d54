/*
 * Pins the exact wording of the refusals as well as when they are given, so a changed message in
 * checks.cpp has to be changed here too. Several tests run a table of cases through one function,
 * with an empty message standing for an accepted case and SCOPED_TRACE naming the case at fault.
 * Small helpers build the places, echoes and header lines passed in. The tables count on
 * particular columns and table sizes, such as "Class1" in column 6 and 17 A records, so a change
 * to the grid can upset them.
 */
#include "statsfile/checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statsfile/columns.h"

namespace statsfile {
namespace {

// Leaves `column` at its default of -1, which is what makes this a place in a text file.
CellPlace onLine(long line) {
  CellPlace place;
  place.line = line;
  return place;
}

// Takes the column first, counted from 0, and then the row: inCell(14, 6) is O6.
CellPlace inCell(int column, long row) {
  CellPlace place;
  place.line = row;
  place.column = column;
  return place;
}

Echo echoOf(const std::string& text) {
  Echo echo;
  // The cast keeps bytes from 0x80 up positive where char is signed; without it they would reach
  // the echo as negative numbers.
  for (const char character : text) echo.add(static_cast<unsigned char>(character));
  return echo;
}

// make's header line, its headings joined by `separator`.
std::string makesHeadings(char separator) {
  std::string line;
  for (int column = 0; column < columnCount; ++column) {
    if (column > 0) line += separator;
    line += gridColumns[static_cast<std::size_t>(column)].heading;
    // The mark is written out here instead of being taken from catalogue::headingMark, so that a
    // change to it makes a test fail.
    if (gridColumns[static_cast<std::size_t>(column)].kind == ColumnKind::attachment) line += '?';
  }
  return line;
}

// Covers the first column, one further along, and the step to two letters: Z is column 25, so 26
// is AA.
TEST(DescribePlace, NamesALineOrACell) {
  EXPECT_EQ(describePlace(onLine(14)), "on line 14");
  EXPECT_EQ(describePlace(inCell(0, 2)), "in cell A2");
  EXPECT_EQ(describePlace(inCell(14, 14)), "in cell O14");
  EXPECT_EQ(describePlace(inCell(26, 300)), "in cell AA300");
}

TEST(CheckHeading, RefusesDeletedMovedAndChangedHeadingsNamingTheFix) {
  const struct {
    const char* name;
    int column;
    std::string heading;
    bool strict;
    std::string message;  // empty: accepted
  } cases[] = {
      {"make's heading", 6, "Class1", true, ""},
      {"the record column's", 0, "Offset", true, ""},
      {"the mark of a mod", 0, "Mod", true, ""},
      {"beyond the last column", columnCount, "Notes", true, ""},
      {"an attachment's with its ?", columnCount - 1, makesHeadings('\t').substr(makesHeadings('\t').rfind('\t') + 1),
       true, ""},
      {"a record in the header row", 3, "I 12", false,
       "Error in cell D1: the row of headings holds the record \"I 12\": the headings were deleted or moved. Copy the "
       "row of headings back from a stats file make wrote.\n"},
      {"a record in the first column", 0, "s 3", true,
       "Error in cell D1: the row of headings holds the record \"s 3\": the headings were deleted or moved. Copy the "
       "row of headings back from a stats file make wrote.\n"},
      {"another column's heading", 6, "Class2", false,
       "Error in cell D1: the heading \"Class2\" is another column's; make writes \"Class1\" here. A column was moved: "
       "put it back where make wrote it.\n"},
      {"another heading in a text file", 6, "Kind", false, ""},
      {"another heading in a workbook", 6, "Kind", true,
       "Error in cell D1: the heading is \"Kind\" where make writes \"Class1\". Put make's heading back.\n"},
      {"a name given to an unknown field", 13, "Recoil", true, ""},
      {"a heading an Excel table renamed", 17, "Clip Size2", true,
       "Error in cell D1: the heading is \"Clip Size2\" where make writes \"Clip Size\": a table renamed it, as make "
       "writes that heading in 2 columns and a table's headings all differ. Convert the table to a range first (in "
       "Excel: Table Design > Convert to Range; LibreOffice has no tables), then put make's heading back.\n"},
  };
  // The cases give their columns as numbers. These two stop the test if the grid has shifted and
  // columns 13 and 17 no longer have the headings the cases count on.
  ASSERT_STREQ(gridColumns[13].field->label, "Unknown");
  ASSERT_STREQ(gridColumns[17].field->label, "Clip Size");
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The place is D1 for each case and only feeds the message, while `entry.column` decides which
    // heading is expected. That is why the heading of column 6 is reported in cell D1.
    const platform::Status status = checkHeading(inCell(3, 1), entry.column, entry.heading, entry.strict);
    EXPECT_EQ(status.ok() ? "" : status.message(), entry.message);
  }
}

// The count of tabs is passed apart from the line and not derived from it, so a new case has to
// keep the two in step. Make's header has 72 tabs; the padded one adds five, which is columnCount
// + 4, or 77. In the last case "Offset" alone is enough for the line to count as partly make's, so
// the cause is empty and the older message appears.
TEST(CheckHeaderLine, TakesMakesHeadingsAndNamesWhatElseTheFirstLineIs) {
  const std::string tabs = makesHeadings('\t');
  const struct {
    const char* name;
    int tabs;
    bool emptyBeyond;
    std::string line;
    std::string message;  // empty: accepted
    std::string cause;
  } cases[] = {
      {"make's header", columnCount - 1, false, tabs, "", ""},
      {"padded with empty cells", columnCount + 4, true, tabs + "\t\t\t\t\t", "", ""},
      {"one heading too many", columnCount, false, tabs + "\tNotes",
       "Error while parsing!  (73 Headings)\nIf you are using a textfile from an older version, you\nuse MAKE to "
       "create a new textfile.  See documentation.\n",
       ""},
      {"a CSV of commas", 0, false, makesHeadings(','),
       "Error while parsing!  (0 Headings)\nstats.txt is a CSV file: its headings are separated by commas, not tabs. "
       "Save it again as Text CSV with Tab as the separator, or use stats.xlsx.\n",
       "stats.txt is a CSV file: its headings are separated by commas, not tabs. Save it again as Text CSV with Tab as "
       "the separator, or use stats.xlsx.\n"},
      {"a CSV of semicolons in quotes", 0, false, "\"Offset\";\"Short Name\";\"Long Name\"",
       "Error while parsing!  (0 Headings)\nstats.txt is a CSV file: its headings are separated by semicolons, not "
       "tabs. Save it again as Text CSV with Tab as the separator, or use stats.xlsx.\n",
       "stats.txt is a CSV file: its headings are separated by semicolons, not tabs. Save it again as Text CSV with "
       "Tab as the separator, or use stats.xlsx.\n"},
      {"no heading of make's", 2, false, "When\tWho\tWhere",
       "Error while parsing!  (2 Headings)\nstats.txt is not a stats file: its first line is not the headings make "
       "writes.\n",
       "stats.txt is not a stats file: its first line is not the headings make writes.\n"},
      {"some of make's headings", 2, false, "Offset\tName\tDamage",
       "Error while parsing!  (2 Headings)\nIf you are using a textfile from an older version, you\nuse MAKE to create "
       "a new textfile.  See documentation.\n",
       ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // A value that no case expects, so an empty cause after a refusal shows that the string was
    // really overwritten.
    std::string cause = "unset";
    const platform::Status status = checkHeaderLine(entry.tabs, entry.emptyBeyond, entry.line, "stats.txt", &cause);
    EXPECT_EQ(status.ok() ? "" : status.message(), entry.message);
    // An accepted header leaves `cause` as it was, so there is nothing to compare.
    if (status.ok()) continue;
    EXPECT_EQ(cause, entry.cause);
    EXPECT_EQ(headerProblem(entry.line, "stats.txt"), entry.cause);
  }
}

TEST(CheckPastedRows, RefusesARecordGivenTwiceInThePlaceOfAMissingOne) {
  const struct {
    const char* name;
    std::vector<int> aRecords;  // the A records, line after line, below the header
    bool workbook;
    bool isMod;
    std::string message;  // empty: accepted
  } cases[] = {
      {"every record once", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false, false, ""},
      {"a row pasted over the next",
       {0, 1, 2, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       false,
       false,
       "Error on line 7: A 4 is given twice (lines 6 and 7) and A 5 is missing: a pasted row probably carried its "
       "Offset cell. Put \"A 5\" back in the first cell of line 7.\n"},
      {"in a workbook",
       {0, 1, 2, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       true,
       false,
       "Error in cell A7: A 4 is given twice (rows 6 and 7) and A 5 is missing: a pasted row probably carried its "
       "Offset cell. Put \"A 5\" back in cell A7.\n"},
      {"the last record's place", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}, false, false,
       "Error on line 18: A 15 is given twice (lines 17 and 18) and A 16 is missing: a pasted row probably carried "
       "its Offset cell. Put \"A 16\" back in the first cell of line 18.\n"},
      {"some records, one repeated in another's place", {2, 3, 3, 5}, false, false,
       "Error on line 4: A 3 is given twice (lines 3 and 4) and A 4 is missing: a pasted row probably carried its "
       "Offset cell. Put \"A 4\" back in the first cell of line 4.\n"},
      {"some records, one repeated", {2, 3, 3, 4}, false, false, ""},
      {"a mod", {0, 1, 2, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false, true, ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Made anew for each case, because noteLine carries counts and the last record from one call
    // to the next.
    RecordLines lines;
    long line = 1;
    for (const int number : entry.aRecords) {
      ++line;
      noteLine(&lines, entry.workbook ? inCell(0, line) : onLine(line), 'A', number);
    }
    const platform::Status status = checkPastedRows(&lines, entry.isMod);
    EXPECT_EQ(status.ok() ? "" : status.message(), entry.message);
  }
  // Without a record of lines there is nothing to judge, and the check passes.
  EXPECT_TRUE(checkPastedRows(nullptr, false).ok());
}

// The sizes are written as plain numbers so that a change to a table shows here. Both cases of a
// letter give the same size, and a letter or blank that names no table gives 0.
TEST(RecordNumbers, EachLetterNumbersItsOwnTable) {
  const struct {
    int letter;
    int count;
  } letters[] = {{'I', 351}, {'i', 351}, {'A', 17}, {'a', 17}, {'S', 291}, {'s', 291}, {'X', 0}, {' ', 0}};
  for (const auto& entry : letters) {
    SCOPED_TRACE(static_cast<char>(entry.letter));
    EXPECT_EQ(recordCount(entry.letter), entry.count);
  }
  // 0 and 16 are the two ends of a table of 17; 17 and -1 lie just outside it.
  EXPECT_TRUE(recordNumberFits(NumberStatus::ok, 0, 17));
  EXPECT_TRUE(recordNumberFits(NumberStatus::ok, 16, 17));
  EXPECT_FALSE(recordNumberFits(NumberStatus::ok, 17, 17));
  EXPECT_FALSE(recordNumberFits(NumberStatus::ok, -1, 17));
  // The number 0 would fit, so it is the status alone that refuses it.
  EXPECT_FALSE(recordNumberFits(NumberStatus::tooLarge, 0, 17));
  EXPECT_EQ(recordIndex('I', 350), 350);
  EXPECT_EQ(recordIndex('A', 0), 351);
  EXPECT_EQ(recordIndex('S', 290), recordSlots - 1);
}

// The echo "x1" is handed over in each case, even for an ok or an empty cell, which shows that
// neither of those makes use of it.
TEST(RefuseNumberCell, SaysWhyACellHoldsNoUsableNumber) {
  const struct {
    CellStatus status;
    const char* suffix;
    std::string message;  // empty: accepted
  } cases[] = {
      {CellStatus::ok, "", ""},
      {CellStatus::empty, "", "Error on line 9: the \"Damage\" cell of I 4 is empty.\n"},
      {CellStatus::notInteger, "?", "Error on line 9: the \"Damage?\" cell of I 4 is not a whole number: \"x1\".\n"},
      {CellStatus::tooLarge, "",
       "Error on line 9: the \"Damage\" cell of I 4 holds a number too large to store: \"x1\".\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.message);
    const platform::Status status = refuseNumberCell(onLine(9), "Damage", entry.suffix, 4, entry.status, echoOf("x1"));
    EXPECT_EQ(status.ok() ? "" : status.message(), entry.message);
  }
  // A whole number that does not fit its field.
  const catalogue::StatField& damage = *gridColumns[14].field;
  // Makes sure that column 14 is still "Damage" before its range is relied on.
  ASSERT_STREQ(damage.label, "Damage");
  // 256 is the first number above the accepted range. Its status is ok because it was read as a
  // whole number, so the refusal comes from the range and not from refuseNumberCell.
  EXPECT_EQ(refuseStat(inCell(14, 6), 4, damage, CellStatus::ok, 256, echoOf("256")).message(),
            "Error in cell O6: the \"Damage\" cell of I 4 holds 256, which does not fit (-128 to 255).\n");
}

// Each field is set up so that one reason applies: the description and the name have room left,
// and the S text is full.
TEST(RefuseTextCharacter, NamesTheTextTheCharacterAndWhatWasStored) {
  std::uint8_t units[8] = {'A', 0, 'b', 0};
  TextField description;
  description.kind = TextField::Kind::description;
  description.number = 12;
  description.label = "Long Name";
  description.first = units;
  description.stride = 2;
  description.limit = 3;
  // One character still fits within the limit of 3, so the refusal of 0xFF cannot be put down to
  // length.
  description.length = 2;
  // Descriptions are stored encoded, here two bytes apart as `stride` says. The "Ab" in the
  // expected message shows that they are decoded again for display.
  units[0] = stores::encodeDescChar('A');
  units[2] = stores::encodeDescChar('b');
  std::uint8_t bytes[4] = {'x', 'y', 'z', 0};
  TextField sText;
  // The kind is left unset, so the expected "the text of S 40" also rests on the default kind
  // being that of an S text.
  sText.number = 40;
  sText.first = bytes;
  sText.limit = 3;
  // Equal to the limit, so the next character is the one too many; it is still shown, as "xyzw".
  sText.length = 3;
  // The copy keeps the pointer to the same bytes, and with its length set to 1 below only the x is
  // echoed.
  TextField aName = sText;
  aName.kind = TextField::Kind::secondName;
  aName.number = 3;
  aName.limit = 20;
  aName.length = 1;
  const struct {
    const char* name;
    const TextField* field;
    int character;
    std::string message;
  } cases[] = {
      {"0xFF in a description", &description, 0xFF,
       "Error on line 5: the \"Long Name\" text of I 12 holds the byte 0xFF, which the description files cannot "
       "store: \"Ab\xC3\xBF\".\n"},
      {"one outside Windows-1252", &aName, 0x0100,
       "Error on line 5: the second name of A 3 holds the character U+0100, which is not in the Windows-1252 "
       "character set of the game's texts: \"x\\u{0100}\".\n"},
      {"the replacement character", &aName, 0xFFFD,
       "Error on line 5: the second name of A 3 holds U+FFFD, which stands for a character lost when the file was "
       "opened with the wrong character set: \"x\\u{FFFD}\". Open the file that make wrote again choosing Western "
       "Europe (Windows-1252 or ISO-8859-1); see docs/spreadsheets.md.\n"},
      {"one too many for an S text", &sText, 'w',
       "Error on line 5: the text of S 40 is longer than 3 bytes: \"xyzw\".\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(refuseTextCharacter(*entry.field, onLine(5), entry.character).message(), entry.message);
  }
  EXPECT_EQ(nameOf(description), "the \"Long Name\" text of I 12");
  // Covers the kind the table leaves out, with the number kept at 3.
  aName.kind = TextField::Kind::firstName;
  EXPECT_EQ(nameOf(aName), "the first name of A 3");
}

TEST(RefuseNotApplicableCell, SaysWhyTheItemCannotStoreTheCell) {
  const int silencer = firstAttachmentColumn;
  // The heading is read from the grid, so the test holds whichever attachment comes first; the
  // mark after it is written out.
  EXPECT_EQ(refuseNotApplicableCell(onLine(80), 200, silencer, echoOf("1")).message(),
            std::string("Error on line 80: the \"") + gridColumns[silencer].heading +
                "?\" cell of I 200 holds \"1\", but I 200 cannot carry attachments in this build, so the game cannot "
                "store it. Leave it n/a.\n");
  // "weapon" is not passed in: it is worked out from the label of the column's category.
  EXPECT_EQ(refuseNotApplicableCell(onLine(80), 200, 6, echoOf("3")).message(),
            "Error on line 80: the \"Class1\" cell of I 200 holds \"3\", but I 200 has no weapon record in this build, "
            "so the game cannot store it. Leave it n/a.\n");
  // This one takes the heading from the caller, so "Class1" is passed beside column 6, which the
  // place shows as G.
  EXPECT_EQ(refuseModCellOutOfRange(inCell(6, 3), 200, "Class1", "", echoOf("3")).message(),
            "Error in cell G3: the \"Class1\" cell of I 200 holds \"3\", but I 200 has no such field in this build (a "
            "stats file shows n/a there). Leave the cell empty.\n");
}

// Both calls mean the same cell, the third of its row: `cell` counts from 1 and gives 3, the
// column counts from 0 and gives 2, or C. Only the text file's message shows the count.
TEST(RefuseCellBeyond, BlamesATextSplitAtItsCommas) {
  EXPECT_EQ(refuseCellBeyond(onLine(4), 'S', 7, 3, " and more").message(),
            "Error on line 4: the line of S 7 has a cell after its last one (cell 3): \" and more\". A text was "
            "probably split at its commas or semicolons when the file was opened: open it again with Tab as the only "
            "separator, or use stats.xlsx.\n");
  EXPECT_EQ(refuseCellBeyond(inCell(2, 4), 'S', 7, 3, " and more").message(),
            "Error in cell C4: the row of S 7 has a cell after its last one: \" and more\". A text was probably split "
            "at its commas or semicolons when the file was opened: open it again with Tab as the only separator, or "
            "use stats.xlsx.\n");
}

}  // namespace
}  // namespace statsfile
