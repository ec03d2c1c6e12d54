// Mods: the changes mode writes only what a player changed, and patch and
// check read such a file as changing only the cells it fills, on any build.
#include <set>
#include <sstream>
#include <tuple>

#include "catalogue/fields.h"
#include "catalogue/versions.h"
#include "e2e/harness.h"
#include "statsfile/workbook/workbook.h"
#include "testkit/workbook_builders.h"

namespace e2e {
namespace {

using Cells = std::set<std::tuple<std::string, int, std::string>>;  // record, column, value

// The lines of a tab-delimited file, each as its cells.
std::vector<std::vector<std::string>> rowsOf(const std::string& text) {
  // A blank line in the text gives a row with no cells, which edit has to step over. A line break
  // at the very end gives no extra row, as the loop stops once start reaches the size.
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // A last line without a line break runs to the end of the text; start then moves past the size
    // and the loop ends.
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> cells;
    std::stringstream line(text.substr(start, end - start));
    for (std::string cell; std::getline(line, cell, '\t');) cells.push_back(cell);
    // std::getline yields nothing after a final separator, so "a\tb\t" comes out as two cells. The
    // empty third one is added here; without it a line whose last cell is empty would lose a
    // column when joined writes it back.
    if (text.compare(end - 1, 1, "\t") == 0) cells.emplace_back();
    rows.push_back(cells);
    start = end + 2;
  }
  return rows;
}

// The reverse of rowsOf: tabs between cells, CRLF between rows and none after the last, which is
// how make ends its files too. That lets edit rewrite a whole file and alter nothing but the cells
// it sets.
std::string joined(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (row > 0) text += "\r\n";
    for (std::size_t cell = 0; cell < rows[row].size(); ++cell) text += (cell > 0 ? "\t" : "") + rows[row][cell];
  }
  return text;
}

// A workbook of `rows`, each filled cell an inline text, as a spreadsheet
// stores what was typed as text.
std::string workbookOfRows(const std::vector<std::vector<std::string>>& rows) {
  std::string sheet;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    // Rows count from 1 in a workbook, so rows[1], the first line after the headings, is row 2.
    const std::string number = std::to_string(row + 1);
    sheet += "<row r=\"" + number + "\">";
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      // An empty cell is left out rather than written empty. The cells after it keep their place
      // because each carries its own reference.
      if (rows[row][column].empty()) continue;
      std::string text;
      for (const char character : rows[row][column]) {
        // XML text may not hold a bare & or <, so these two become entities; other characters go
        // in as they are.
        text += character == '&' ? std::string("&amp;") : character == '<' ? std::string("&lt;") : std::string(1, character);
      }
      // Column 14 of rows[1] gets the reference O2, the one the refusal of sign.xlsx has to name.
      // xml:space keeps blanks at either end of the text.
      sheet += "<c r=\"" + workbook::columnLetters(static_cast<int>(column)) + number +
               "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c>";
    }
    sheet += "</row>";
  }
  return testkit::workbookOfSheet("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<sheetData>" + sheet + "</sheetData></worksheet>");
}

// The filled cells of a mod's rows.
Cells filledCells(const std::string& text) {
  // Row 0, the headings, and cell 0, the record's name, are not counted as cells; the name goes
  // into each tuple instead. Being a set, the result does not depend on the order of the rows.
  Cells cells;
  const auto rows = rowsOf(text);
  for (std::size_t row = 1; row < rows.size(); ++row) {
    for (std::size_t cell = 1; cell < rows[row].size(); ++cell) {
      if (!rows[row][cell].empty()) cells.emplace(rows[row][0], static_cast<int>(cell), rows[row][cell]);
    }
  }
  return cells;
}

// The distinct words of a build's attachment table.
std::set<std::uint32_t> tablePairs(const Bytes& executable, int version) {
  // The offsets come from this version's layout, so the executable must be of the same build. A
  // set drops order and repeats, which suits comparing what the table holds before and after a
  // patch that sorts it.
  const catalogue::VersionLayout& layout = catalogue::versionLayouts[version];
  std::set<std::uint32_t> pairs;
  for (std::uint32_t offset = layout.attachStart; offset < layout.attachEnd; offset += 4) {
    // Words are stored low byte first. The first three bytes still fit an int after their shifts;
    // the fourth is cast beforehand, since a byte of 0x80 or more shifted by 24 would reach the
    // sign bit.
    const std::uint32_t word = executable[offset] | executable[offset + 1] << 8 | executable[offset + 2] << 16 |
                               static_cast<std::uint32_t>(executable[offset + 3]) << 24;
    // A zero word counts as no pair, so the number of unused slots does not enter the comparison.
    if (word != 0) pairs.insert(word);
  }
  return pairs;
}

// The host takes the upper 16 bits and the attachment's item number the lower ones: host 5 with
// item 300 is 0x0005012C.
std::uint32_t pairWord(int host, int attachment) {
  return static_cast<std::uint32_t>(host) << 16 | static_cast<std::uint32_t>(attachment);
}

// Columns of the stats grid: I 12's Damage is column 14, the attachment
// kinds the last eight, Silencer first.
constexpr int shortName = 1, longName = 2, damage = 14, silencer = 65;

// A kind the demo's weapon 12 has and one it lacks.
int kindOfWeapon12(bool has) {
  // The search runs up from kind 0 without a bound, so weapon 12 must have one kind and lack
  // another. Its made line starts its eight flags with 1 and 0, which makes removedKind 0 and
  // addedKind 1.
  int kind = 0;
  while (demo::demoHasPair(12, kind) != has) ++kind;
  return kind;
}
// This constant and the next are set at start-up, before fiveCells, which is built from them.
// Objects at namespace scope in one file are initialised in the order they are declared, so they
// must stay above it.
const int addedKind = kindOfWeapon12(false);
const int removedKind = kindOfWeapon12(true);

// Two kinds of input are made here: edit and editFive alter a full file that make wrote, while
// writeMod puts together a sparse one from a few lines.
class Mod : public GameFolderTest {
 protected:
  // Sets cells of `record`'s row in the stats file at `path`.
  void edit(const std::filesystem::path& path, const std::string& record,
            const std::vector<std::pair<int, std::string>>& cells) const {
    auto rows = rowsOf(readText(path));
    bool found = false;
    for (auto& row : rows) {
      if (row.empty() || row[0] != record) continue;
      // The row must already reach the column, as the assignment adds no cells. A weapon's line
      // has 73 (the last eight start at 65), an S line two.
      for (const auto& [column, value] : cells) row[static_cast<std::size_t>(column)] = value;
      found = true;
    }
    // A fatal assertion leaves only this helper: the file stays as it was and the calling test
    // goes on, already marked as failed.
    ASSERT_TRUE(found) << record;
    writeText(path, joined(rows));
  }
  // A mod by hand: the header with its mark, then `lines`.
  void writeMod(const std::filesystem::path& path, const std::vector<std::string>& lines) const {
    // The headings come from made.txt, so the test must have run make into that name first.
    const std::string made = readText(game / "made.txt");
    // "Offset" is six bytes long, so the copy starts at the tab after it and stops before the
    // first line break. The new first heading is what marks the file as a mod.
    std::string text = "Mod" + made.substr(6, made.find("\r\n") - 6);  // in place of "Offset"
    for (const std::string& line : lines) text += "\r\n" + line;
    writeText(path, text);
  }
  // The five edits: a stat, a text, a text with accents, a pair added and
  // a pair removed.
  void editFive(const std::filesystem::path& path) const {
    // The removed pair is written as "0", not as an empty cell: the mod has to state the removal,
    // since an empty cell there means "leave as it is".
    edit(path, "I 12", {{damage, "99"}, {shortName, "Big gun"}, {silencer + addedKind, "1"}, {silencer + removedKind, "0"}});
    // 0xC9 and 0xE9 are É and é in Windows-1252. The literal is split because a hex escape takes
    // in all hex digits that follow, and the "e" of "e 007" is one.
    edit(path, "I 9", {{longName, "\xC9p\xE9" "e 007"}});
  }
  Bytes exeNow() const { return readBytes(exe()); }
};

// What filledCells must find in the mod after editFive: four cells of I 12 and one of I 9, the "2
// records, 5 cells" that the changes mode reports.
const Cells fiveCells = {{"I 12", damage, "99"},
                         {"I 12", shortName, "Big gun"},
                         {"I 12", silencer + addedKind, "1"},
                         {"I 12", silencer + removedKind, "0"},
                         {"I 9", longName, "\xC9p\xE9" "e 007"}};

// check's lines for the pairs, in column order.
std::string pairLines() {
  const std::string added = std::string("\nI 12  ") + catalogue::attachmentKinds[addedKind].label + "?: added";
  const std::string removed = std::string("\nI 12  ") + catalogue::attachmentKinds[removedKind].label + "?: removed";
  // The kinds are numbered in column order, so the lower one is listed first. With removedKind 0
  // and addedKind 1, the removal comes before the addition.
  return addedKind < removedKind ? added + removed : removed + added;
}

// A round trip: the edits are patched in, written out as a mod, undone by restore and brought back
// by the mod alone. edited.txt, made while the game holds the edits, is what the last make must
// reproduce.
TEST_F(Mod, ChangesHoldsExactlyWhatWasEditedAndPatchGivesItBack) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "made.txt", "make"}).status, 0);
  std::filesystem::copy_file(game / "made.txt", game / "stats.txt");
  editFive(game / "stats.txt");
  // This first patch also keeps the original files in armsmith-backup. The changes mode compares
  // the game with them, so it has to come after.
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "edited.txt", "make"}).status, 0);

  // The name's extension picks the format. Both mods are made here, while the game still holds the
  // edits, because the next loop restores it.
  for (const char* name : {"mod.txt", "mod.xlsx"}) {
    SCOPED_TRACE(name);
    const RunResult made = runTool({"GAME.EXE", name, "changes"});
    EXPECT_EQ(made.output, std::string(banner) +
                               "V1.05 version of executable detected\n\nReading binary data...\nReading item "
                               "descriptions...\nReading the original files from armsmith-backup...\nWriting the "
                               "changes as a mod...\nThe mod holds 2 records, 5 cells.\nDone!\n");
    EXPECT_EQ(made.status, 0);
  }
  // Equality of the sets catches an edited cell that is missing as well as an unedited one that
  // was written.
  EXPECT_EQ(filledCells(readText(game / "mod.txt")), fiveCells);
  // A search backwards from position 0 can match only at the start, so this tests the beginning of
  // the header.
  EXPECT_EQ(readText(game / "mod.txt").rfind("Mod\tShort Name\tLong Name\t", 0), 0u);

  for (const char* name : {"mod.txt", "mod.xlsx"}) {
    SCOPED_TRACE(name);
    // Back to the original files before each format, or the second mod would find its changes
    // already in the game and prove nothing.
    ASSERT_EQ(runTool({"GAME.EXE", "x", "restore"}).status, 0);
    const RunResult checked = runTool({"GAME.EXE", name, "check"});
    // The tool prints UTF-8, so É appears as C3 89 here although the mod file holds the single
    // byte C9. I 9 comes before I 12, the order of the records in the mod and not that of the
    // edits.
    EXPECT_NE(checked.output.find("\nConverting text file...\nI 9  Long Name: \"Demo weapon number 9\" -> "
                                  "\"\xC3\x89p\xC3\xA9" "e 007\"\nI 12  Short Name: \"Gun 12\" -> \"Big gun\"\nI 12  "
                                  "Damage: 188 -> 99" + pairLines() + "\n5 changes;"),
              std::string::npos)
        << checked.output;
    const RunResult patched = runTool({"GAME.EXE", name, "patch"});
    // No line about keeping the original files stands between these: the backup from the first
    // patch is still there.
    EXPECT_NE(patched.output.find("\nConverting text file...\nReading a mod: it changes 5 cells.\nSaving "
                                  "descriptions...\nSorting attachments..."),
              std::string::npos)
        << patched.output;
    ASSERT_EQ(runTool({"GAME.EXE", "after.txt", "make"}).status, 0);
    EXPECT_EQ(readText(game / "after.txt"), readText(game / "edited.txt"));
  }
}

TEST_F(Mod, AModMadeOnOneBuildChangesExactlyItsCellsOnAnother) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "made.txt", "make"}).status, 0);
  std::filesystem::copy_file(game / "made.txt", game / "stats.txt");
  editFive(game / "stats.txt");
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "mod.xlsx", "changes"}).status, 0);
  // The mod is kept outside the game folder, which the loop below deletes for each build.
  const std::filesystem::path mod = root / "mod.xlsx";
  std::filesystem::copy_file(game / "mod.xlsx", mod);

  for (const int version : {0, 4}) {
    SCOPED_TRACE(catalogue::versionLayouts[version].label);
    std::filesystem::remove_all(game);
    installDemo(version);
    ASSERT_EQ(runTool({"GAME.EXE", "before.txt", "make"}).status, 0);
    // Taken before the patch, as the table comparison at the end starts from what this build held.
    const Bytes before = exeNow();
    const RunResult checked = runTool({"GAME.EXE", mod.string(), "check"});
    // The match starts at I 12's Damage line and ends with the total, so the two text changes are
    // covered by the count of 5.
    EXPECT_NE(checked.output.find("\nI 12  Damage: 188 -> 99" + pairLines() + "\n5 changes;"),
              std::string::npos)
        << checked.output;
    ASSERT_EQ(runTool({"GAME.EXE", mod.string(), "patch"}).status, 0);
    ASSERT_EQ(runTool({"GAME.EXE", "after.txt", "make"}).status, 0);
    // make shows the five cells changed and nothing else.
    std::filesystem::copy_file(game / "before.txt", game / "expected.txt");
    // The same five edits are made by hand in this build's own file, so whatever differs between
    // the builds is the same on both sides of the comparison.
    editFive(game / "expected.txt");
    EXPECT_EQ(readText(game / "after.txt"), readText(game / "expected.txt"));
    // Every pair the table held stays, those no column shows included.
    std::set<std::uint32_t> expected = tablePairs(before, version);
    // The two edits to the pairs are applied to the old set. A pair without a column, such as host
    // 5 with item 300, would be missed by the comparison of the text files if it got lost; here it
    // would show.
    expected.insert(pairWord(12, catalogue::attachmentKinds[addedKind].item));
    expected.erase(pairWord(12, catalogue::attachmentKinds[removedKind].item));
    EXPECT_EQ(tablePairs(exeNow(), version), expected);
  }
}

// A line as make wrote it changes nothing, in a mod as in a stats file
// that holds only that line: the other weapons keep their attachments.
TEST_F(Mod, AnUnchangedLineChangesNothingInAModOrAStatsFile) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "made.txt", "make"}).status, 0);
  // Row 0 is the header and row 1 is I 0, so row 13 is I 12.
  const std::string line = joined({rowsOf(readText(game / "made.txt"))[13]});
  writeMod(game / "mod.txt", {line});
  std::string text = readText(game / "made.txt");
  // The same line under make's own header, with its "Offset" heading: this one is read as a stats
  // file and not as a mod.
  writeText(game / "partial.txt", text.substr(0, text.find("\r\n")) + "\r\n" + line);
  // Taken once the input files are written, so that they belong to the expected state. It covers
  // all four runs below.
  const FolderSnapshot before = snapshotFolder(game);
  for (const char* file : {"mod.txt", "partial.txt"}) {
    SCOPED_TRACE(file);
    const RunResult checked = runTool({"GAME.EXE", file, "check"});
    // 97 is the 96 pairs the demo's columns show and the one of no kind. A smaller number would
    // mean that weapons absent from the file had lost theirs.
    EXPECT_NE(checked.output.find("\nConverting text file...\n0 changes; the attachment table would hold 97 of 182 "
                                  "pairs.\nNo backup yet"),
              std::string::npos)
        << checked.output;
    EXPECT_EQ(checked.output.find("WARNING"), std::string::npos) << checked.output;
    const RunResult patched = runTool({"GAME.EXE", file, "patch"});
    EXPECT_EQ(patched.output, std::string(banner) +
                                  "V1.05 version of executable detected\n\nReading binary data...\nReading item "
                                  "descriptions...\nConverting text file...\nNothing to patch: every value in " +
                                  file + " is already in the game.\n");
    EXPECT_EQ(patched.status, 0);
  }
  expectFolderUnchanged(game, before);
}

TEST_F(Mod, ALaterModWinsAndCheckShowsWhereItReplacesAnEarlierOne) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "made.txt", "make"}).status, 0);
  // Builds an item line with one filled cell. 73 cells are the record's name, the columns up to 64
  // and the eight attachment flags from 65 to 72.
  const auto itemLine = [&](const std::string& record, int column, const std::string& value) {
    std::vector<std::string> cells(73);
    cells[0] = record;
    cells[static_cast<std::size_t>(column)] = value;
    return joined({cells});
  };
  // An S record has a single text, so its line needs no more than two cells.
  writeMod(game / "a.txt", {itemLine("I 12", damage, "99"), "S 7\tFirst mod"});
  // "<empty>" asks for a text to be emptied; a cell left empty would keep the long name of I 3 as
  // it is.
  writeMod(game / "b.txt", {itemLine("I 12", damage, "77"), itemLine("I 3", longName, "<empty>")});
  ASSERT_EQ(runTool({"GAME.EXE", "a.txt", "patch"}).status, 0);
  // Three values meet here: 99 is what a.txt put in the game, 77 what b.txt brings and 188 what
  // the backup holds. I 3 was untouched by a.txt, so its line has no such remark.
  const RunResult checked = runTool({"GAME.EXE", "b.txt", "check"});
  EXPECT_NE(checked.output.find("\nI 12  Damage: 99 -> 77 (replaces an earlier change; originally 188)\nI 3  Long "
                                "Name: \"Demo weapon number 3\" -> \"\"\n2 changes;"),
            std::string::npos)
      << checked.output;
  ASSERT_EQ(runTool({"GAME.EXE", "b.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "after.txt", "make"}).status, 0);
  // Starting from the unpatched file, the expected result takes Damage from the later mod and
  // keeps S 7 from the earlier one, which b.txt does not mention.
  std::filesystem::copy_file(game / "made.txt", game / "expected.txt");
  edit(game / "expected.txt", "I 12", {{damage, "77"}});
  // In a stats file an emptied text is simply an empty cell; the "<empty>" mark belongs to the
  // mod.
  edit(game / "expected.txt", "I 3", {{longName, ""}});
  edit(game / "expected.txt", "S 7", {{1, "First mod"}});
  EXPECT_EQ(readText(game / "after.txt"), readText(game / "expected.txt"));

  // The same mod again changes nothing, says so and writes nothing.
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult again = runTool({"GAME.EXE", "b.txt", "patch"});
  EXPECT_EQ(again.output, std::string(banner) +
                              "V1.05 version of executable detected\n\nReading binary data...\nReading item "
                              "descriptions...\nConverting text file...\nNothing to patch: every value in b.txt is "
                              "already in the game.\n");
  EXPECT_EQ(again.status, 0);
  expectFolderUnchanged(game, before);
}

TEST_F(Mod, ABadCellOrAFilledCellOutsideItsRangeIsRefusedWithNothingWritten) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "made.txt", "make"}).status, 0);
  std::vector<std::string> cells(73);
  cells[0] = "I 12";
  cells[damage] = "lots";
  writeMod(game / "bad.txt", {joined({cells})});
  // Item 300 is no weapon: it has no attachment cells.
  std::vector<std::string> outside(73);
  // The filled flag is what gets refused. The other cells of this line are empty, and empty cells
  // ask for nothing.
  outside[0] = "I 300";
  outside[silencer] = "1";
  writeMod(game / "outside.txt", {joined({outside})});
  // A sign alone is no empty cell, which a mod leaves as it is: it is no
  // number either.
  std::vector<std::string> sign(73);
  sign[0] = "I 12";
  sign[damage] = "-";
  writeMod(game / "sign.txt", {joined({sign})});
  // The same rows as a workbook, where the message has to name the cell instead of the line:
  // column 14 in row 2 is O2.
  writeText(game / "sign.xlsx", workbookOfRows(rowsOf(readText(game / "sign.txt"))));
  const FolderSnapshot before = snapshotFolder(game);
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"bad.txt", "Error on line 2: the \"Damage\" cell of I 12 is not a whole number: \"lots\".\n"},
      {"outside.txt",
       "Error on line 2: the \"Silencer?\" cell of I 300 holds \"1\", but I 300 has no such field in this build (a "
       "stats file shows n/a there). Leave the cell empty.\n"},
      {"sign.txt", "Error on line 2: the \"Damage\" cell of I 12 is not a whole number: \"-\".\n"},
      {"sign.xlsx", "Error in cell O2: the \"Damage\" cell of I 12 is not a whole number: \"-\".\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.file);
    // Both modes must refuse the file with the same words, so that check foretells what patch
    // would say.
    for (const char* mode : {"check", "patch"}) {
      const RunResult result = runTool({"GAME.EXE", entry.file, mode});
      // "Converting text file..." is 23 characters long. The rest of the output is compared whole,
      // so nothing may follow the message.
      EXPECT_EQ(result.output.substr(result.output.find("Converting text file...") + 23), entry.message);
      EXPECT_EQ(result.status, 1);
    }
  }
  expectFolderUnchanged(game, before);
}

TEST_F(Mod, ChangesWithoutABackupWritesNothing) {
  installDemo(1);
  const FolderSnapshot before = snapshotFolder(game);
  // The mode is given in capitals here and must be understood all the same.
  const RunResult result = runTool({"GAME.EXE", "mod.xlsx", "CHANGES"});
  EXPECT_EQ(result.output, std::string(banner) +
                               "V1.05 version of executable detected\n\nReading binary data...\nReading item "
                               "descriptions...\nReading the original files from armsmith-backup...Error: "
                               "armsmith-backup holds no backup of the game's original files to compare the game "
                               "with; nothing was written. The first patch keeps them there.\n");
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);

  // With a backup and nothing changed since (an edit patched, then the file
  // make wrote patched back), the mod holds no rows.
  ASSERT_EQ(runTool({"GAME.EXE", "made.txt", "make"}).status, 0);
  std::filesystem::copy_file(game / "made.txt", game / "edited.txt");
  edit(game / "edited.txt", "S 7", {{1, "Edited"}});
  // This patch makes the backup; the one after it puts the old text back, leaving a game that has
  // a backup but equals it.
  ASSERT_EQ(runTool({"GAME.EXE", "edited.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "made.txt", "patch"}).status, 0);
  const RunResult none = runTool({"GAME.EXE", "mod.txt", "changes"});
  EXPECT_NE(none.output.find("\nThe game holds nothing changed since the first patch: the mod holds no "
                             "records.\nDone!\n"),
            std::string::npos)
      << none.output;
  // One row is the header alone.
  EXPECT_EQ(rowsOf(readText(game / "mod.txt")).size(), 1u);
  // A mod without records is still a valid file: patching it succeeds in saying there is nothing
  // to do.
  const RunResult empty = runTool({"GAME.EXE", "mod.txt", "patch"});
  EXPECT_NE(empty.output.find("\nConverting text file...\nNothing to patch: every value in mod.txt is already in "
                              "the game.\n"),
            std::string::npos)
      << empty.output;
  // Nor does it write over a game file.
  EXPECT_EQ(runTool({"GAME.EXE", "GAME.EXE", "changes"}).status, 1);
}

}  // namespace
}  // namespace e2e
