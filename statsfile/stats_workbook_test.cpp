/*
 * Checks that a stats grid survives the trip through a workbook and that a refusal says what is
 * wrong and where. The fixture makes a demo game and collects the cells make writes for it into a
 * grid. A test copies that grid, changes some cells, turns it into worksheet XML inside a workbook
 * and hands the bytes to readBytes. That call leaves its message in output and the line about the
 * sheet in notice, so both have to be looked at before the next read. Accepted workbooks are
 * mainly compared with what the text reader makes of the same game's text file.
 */
#include "statsfile/stats_workbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "demo/demo_game.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/reading.h"
#include "statsfile/grid.h"
#include "statsfile/stats_file.h"
#include "statsfile/text_reader.h"
#include "statsfile/text_writer.h"
#include "statsfile/workbook/workbook.h"
#include "statsfile/workbook/zip_archive.h"
#include "testkit/test_folder.h"
#include "testkit/workbook_builders.h"

namespace statsfile {
namespace {

// A cell of the sheet as the tests write it: a text (Windows-1252 bytes)
// or a number as the file would hold it ("12", "1.2E1").
struct Cell {
  // A number is written as a bare value with no cell type; anything else becomes an inline string.
  bool number = false;
  // Kept as a string even for a number, so that a spelling such as 12.0 or 1E+400 reaches the file
  // unchanged. An empty text means that no cell is written.
  std::string value;
  // Wins over the two fields above. It begins right after the closing quote of the reference, so
  // it can add attributes, and it has to close the cell itself. It may even open another cell
  // after that, as the case of one reference stored twice does.
  std::string raw = {};  // when set, the cell's XML after its reference: ` t="b"><v>1</v></c>`
};
using Grid = std::vector<std::vector<Cell>>;

// Collects the grid make writes, cell for cell.
struct GridCollector {
  // Row 0 holds the headings, so I 12 is at index 13 here and in row 14 of the sheet.
  Grid grid;
  // Has to come before the first cell of a row: the methods below append to grid.back(), which
  // needs a row to exist.
  void startRow(char, int) { grid.emplace_back(); }
  // The question mark belongs to an attachment's heading, which is why messages name the column
  // "Silencer?".
  void heading(const char* label, bool attachment) { grid.back().push_back({false, std::string(label) + (attachment ? "?" : "")}); }
  void record(char letter, int number) { grid.back().push_back({false, std::string(1, letter) + " " + std::to_string(number)}); }
  // Copies by length and does not look for a zero byte, so the text arrives with the bytes it was
  // given.
  void text(const TextBytes& text) { grid.back().push_back({false, std::string(text.bytes, text.length)}); }
  // The column index is ignored: a cell's column is its place in the row. The walk therefore has
  // to make one call for each column, in order.
  void stat(int, const catalogue::StatField&, std::int32_t value) { grid.back().push_back({true, std::to_string(value)}); }
  void attachment(bool attached) { grid.back().push_back({true, attached ? "1" : "0"}); }
  // An n/a cell still takes up its place, so that the cells to its right keep their columns.
  void notApplicable(ColumnKind) { grid.back().push_back({false, "n/a"}); }
};

// A text as the sheet's XML holds it: UTF-8, markup escaped, control
// characters and literal escapes in the _xHHHH_ form.
std::string xmlText(const std::string& bytes) {
  std::string result;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    // Unsigned, because a byte from 0x80 up would be negative where char is signed and would then
    // pass for a control character below 0x20.
    const auto byte = static_cast<unsigned char>(bytes[index]);
    char escape[16];
    // A carriage return becomes _x000D_, while tab and line feed stay as they are. An underscore
    // is escaped just before an x: the literal text _x0041_ is written _x005F_x0041_, and so reads
    // back as itself and not as the letter A.
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || (byte == '_' && bytes.compare(index, 2, "_x") == 0)) {
      std::snprintf(escape, sizeof escape, "_x%04X_", byte);
      result += escape;
    } else if (byte == '<') {
      result += "&lt;";
    } else if (byte == '&') {
      // Quotes and the greater-than sign can stay, because the result is placed in element text
      // and not in an attribute.
      result += "&amp;";
    } else {
      // The byte is first turned into its Unicode number and then into UTF-8: 0x80 is the euro
      // sign in Windows-1252, so it becomes U+20AC and three bytes in the file.
      platform::appendUtf8(result, platform::unicodeOfWindows1252(byte));
    }
  }
  return result;
}

std::string worksheetOf(const Grid& grid);

std::string workbookOf(const Grid& grid) { return testkit::workbookOfSheet(worksheetOf(grid)); }

std::string worksheetOf(const Grid& grid) {
  std::string rows;
  for (std::size_t row = 0; row < grid.size(); ++row) {
    // Sheet rows count from 1 and the grid from 0. A row without cells still gets its element,
    // which the tests of empty rows depend on.
    rows += "<row r=\"" + std::to_string(row + 1) + "\">";
    for (std::size_t column = 0; column < grid[row].size(); ++column) {
      const Cell& cell = grid[row][column];
      // Each cell carries its own reference. Empty texts are left out of the sheet, so counting
      // cells would not give the right column.
      const std::string reference = workbook::columnLetters(static_cast<int>(column)) + std::to_string(row + 1);
      // Looked at first, because the cells that set raw leave value empty and would otherwise be
      // dropped as empty texts.
      if (!cell.raw.empty()) {
        rows += "<c r=\"" + reference + "\"" + cell.raw;
      } else if (cell.number) {
        // The value goes in as spelled, even when it is no number at all, as in the case "12junk".
        rows += "<c r=\"" + reference + "\"><v>" + cell.value + "</v></c>";
      } else if (!cell.value.empty()) {
        // An inline string keeps the text in the cell itself, so no table of shared strings is
        // needed. Preserved space keeps the blanks at both ends, which cells such as " + " and "
        // N/A " are there to test.
        rows += "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlText(cell.value) +
                "</t></is></c>";
      }
    }
    rows += "</row>";
  }
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// Holds one demo game together with its grid. The select method replaces both, and the read
// methods start from the current game, so a grid copied before a call to select belongs to another
// build.
class StatsWorkbook : public testkit::WorkingFolderTest {
 protected:
  // The base class is set up first. Version 1 is then the build for the tests that do not call
  // select, and their fixed rows, columns and messages are those of that build.
  void SetUp() override {
    WorkingFolderTest::SetUp();
    select(1);
  }
  void select(int version) {
    demo::DemoOptions options;
    options.awkwardTexts = true;
    game = demo::makeDemoGame(version, options);
    GridCollector collector;
    // The walk calls the collector's methods cell by cell, so the grid follows this build's own
    // n/a cells and values.
    walkStatsGrid(ExeImage{imageBytes(game.executable), "", version}, stores::DescriptionStore{game.itemTexts, game.shopTexts}, collector);
    grid = collector.grid;
  }

  // What one read left behind. The status is 0 for an accepted file and 1 for a refusal, while the
  // image, store and pairs carry the edits.
  struct Result {
    int status;
    ExeImage image;
    stores::DescriptionStore store;
    std::vector<stores::PairEdit> pairs;
  };
  // Reads a workbook into an image and a store built for this one read from the current game, so
  // that the result can be compared as a whole. The message and the notice of the read before are
  // replaced.
  Result readBytes(const std::string& bytes) {
    Result result{1, ExeImage{imageBytes(game.executable), "GAME.EXE", game.version}, stores::DescriptionStore{game.itemTexts, game.shopTexts},
                  {}};
    // The read edits result's image and store through this target. The attachment edits gather in
    // the target itself and have to be copied out before it goes away.
    RecordTarget target{result.image, result.store, nullptr};
    const platform::Status status = readStatsWorkbook(bytes, "stats.xlsx", target, notice);
    result.pairs = target.pairs.edits;
    // Expected to be empty after an accepted read, which the tests check to be sure that nothing
    // is said about a good file.
    output = status.message();
    result.status = status.ok() ? 0 : 1;
    return result;
  }
  // What the text reader makes of the text file make writes.
  Result readMadeText() {
    Result result{1, ExeImage{imageBytes(game.executable), "GAME.EXE", game.version}, stores::DescriptionStore{game.itemTexts, game.shopTexts},
                  {}};
    platform::TextWriter writer;
    // The text is written from the same image and store it is then read into, with no edit
    // between. The result is what a workbook without changes has to give.
    writeStats(writer, result.image, result.store);
    platform::TextReader reader = platform::memoryReader(writer.buffer);
    result.status = readStats(reader, result.image, result.store, result.pairs).ok() ? 0 : 1;
    return result;
  }
  // Compares the image bytes, both kinds of texts and the attachment edits, and requires that the
  // workbook was accepted.
  static void expectSame(const Result& read, const Result& expected) {
    EXPECT_EQ(read.status, 0);
    EXPECT_TRUE(read.image.bytes == expected.image.bytes);
    EXPECT_TRUE(read.store.itemTexts == expected.store.itemTexts);
    EXPECT_TRUE(read.store.shopTexts == expected.store.shopTexts);
    // With both ends given, std::equal also fails when one list is longer than the other. The
    // order of the edits counts too.
    EXPECT_TRUE(std::equal(read.pairs.begin(), read.pairs.end(), expected.pairs.begin(), expected.pairs.end(),
                           [](const stores::PairEdit& a, const stores::PairEdit& b) {
                             return a.host == b.host && a.attachment == b.attachment && a.marked == b.marked;
                           }))
        << "the same attachment edits";
  }

  // The game of the last select, from which each read builds its image and store.
  demo::DemoGame game;
  // The cells make writes for that game. Tests change copies of it, since many cases start from
  // the same grid.
  Grid grid;
  std::string notice;  // the last read's, saying which sheet was read
};

TEST_F(StatsWorkbook, MakeWritesWhatPatchReadsBackOnEveryBuild) {
  if (runInFolder()) return;
  for (int version = 0; version < catalogue::versionCount; ++version) {
    SCOPED_TRACE(catalogue::versionLayouts[version].label);
    // Has to come before the write, as it replaces the game whose texts are the expected values
    // further down.
    select(version);
    const platform::Status written = writeStatsFile(files, 
        "stats.xlsx", ExeImage{imageBytes(game.executable), "GAME.EXE", game.version},
        stores::DescriptionStore{game.itemTexts, game.shopTexts});
    // Stops the test when the write fails. The file name is the same for each build, so going on
    // could read the workbook of the build before.
    ASSERT_TRUE(written.ok()) << written.message();
    std::string bytes;
    bool tooLarge = false;
    ASSERT_TRUE(platform::readWholeFile(files, "stats.xlsx", bytes, 1 << 24, tooLarge));
    const Result read = readBytes(bytes);
    EXPECT_EQ(output, "");
    // This shows that the workbook and the text file agree with each other. The two checks after
    // it compare with the game itself, so a text that both readers changed in the same way would
    // still be noticed.
    expectSame(read, readMadeText());
    // The texts made of every byte came back as those bytes.
    EXPECT_TRUE(read.store.itemTexts == game.itemTexts);
    EXPECT_TRUE(read.store.shopTexts == game.shopTexts);
  }
}

// Each stat column's rules cover exactly the rows of the items its
// category holds in that build, and each attachment column's exactly the
// weapons' rows: one row too many or too few is a spreadsheet that warns
// where it must not, or does not where it must.
TEST_F(StatsWorkbook, ValidationRulesCoverExactlyTheRowsOfTheirCategory) {
  if (runInFolder()) return;
  for (int version = 0; version < catalogue::versionCount; ++version) {
    SCOPED_TRACE(catalogue::versionLayouts[version].label);
    select(version);
    ASSERT_TRUE(writeStatsFile(files, "rules.xlsx", ExeImage{imageBytes(game.executable), "GAME.EXE", game.version},
                               stores::DescriptionStore{game.itemTexts, game.shopTexts})
                    .ok());
    std::string bytes;
    bool tooLarge = false;
    ASSERT_TRUE(platform::readWholeFile(files, "rules.xlsx", bytes, 1 << 24, tooLarge));
    workbook::Archive archive(bytes);
    std::string sheet;
    // The entry arrives in chunks, and an attribute may be cut between two of them, so the sheet
    // is put together before it is searched. Returning true asks for the next chunk.
    ASSERT_EQ(workbook::readEntry(archive, "xl/worksheets/sheet1.xml",
                                  [&](const char* chunk, std::size_t count, bool) {
                                    sheet.append(chunk, count);
                                    return true;
                                  }),
              workbook::EntryStatus::ok);
    // The rows each column's rules cover, from their sqref="O2:O67".
    std::vector<std::vector<bool>> covered(columnCount, std::vector<bool>(catalogue::itemCount + 2, false));
    // (The panes' selection has an sqref too.)
    sheet = sheet.substr(sheet.find("<dataValidations"));
    for (std::size_t at = sheet.find("sqref=\""); at != std::string::npos; at = sheet.find("sqref=\"", at + 1)) {
      // The 7 is the length of the attribute's name with its equals sign and opening quote. What
      // follows up to the next quote is the range.
      const std::string range = sheet.substr(at + 7, sheet.find('"', at + 7) - at - 7);
      const std::size_t digits = range.find_first_of("0123456789");
      const std::string letters = range.substr(0, digits);
      int column = 0;
      // Letters are digits in base 26 with A as 1: O gives 15, and BN gives 2 * 26 + 14 = 66. The
      // index into the columns is one less, so BN is column 65.
      for (const char letter : letters) column = column * 26 + (letter - 'A' + 1);
      const std::size_t colon = range.find(':');
      const int first = std::stoi(range.substr(digits, colon - digits));
      // A range of one row may stand without a colon, such as O5, and its last row is then its
      // first. With a colon the search for digits starts there, so O2:O67 gives 67 and not 2.
      const int last = colon == std::string::npos ? first : std::stoi(range.substr(range.find_first_of("0123456789", colon)));
      for (int row = first; row <= last; ++row) {
        // Checked before the row is marked, so that two rules that overlap on a cell are reported
        // and not just rows without a rule.
        EXPECT_FALSE(covered[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(row)]) << range;
        covered[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(row)] = true;
      }
    }
    for (int at = 0; at < columnCount; ++at) {
      const Column& column = gridColumns[at];
      for (int item = 0; item < catalogue::itemCount; ++item) {
        // A stat column follows the range of its category and an attachment column the items that
        // can carry attachments. A column of another kind, such as one of texts, must have no
        // rule.
        const bool wanted = column.kind == ColumnKind::stat         ? catalogue::inRange(version, column.category, item)
                            : column.kind == ColumnKind::attachment ? catalogue::canCarryAttachments(version, item)
                                                                    : false;
        // The second index is the sheet row. I 0 is in row 2, below the headings, hence the + 2;
        // the last item, I 350, is in row 352, which is why each list has itemCount + 2 entries.
        EXPECT_EQ(covered[static_cast<std::size_t>(at)][static_cast<std::size_t>(item) + 2], wanted)
            << column.heading << " of I " << item;
      }
      EXPECT_FALSE(covered[static_cast<std::size_t>(at)][1]) << "the headings' row";
    }
  }
}

TEST_F(StatsWorkbook, ReadsNumbersAndTextsHoweverTheSheetHoldsThem) {
  if (runInFolder()) return;
  // The respelled cells below have to leave the game just as make's own text file does, whatever
  // values the demo game holds.
  const Result expected = readMadeText();
  Grid edited = grid;
  // Item 1 (row 3): Damage as 1.2E1 of its own value is no longer its
  // value, so keep whole numbers: 12.0 for 12 and so on.
  std::vector<Cell>& item1 = edited[2];
  item1[14].value += ".0";
  // A value of 7 becomes 7E0, a whole number with an exponent that changes nothing.
  item1[15].value = std::to_string(std::stoi(item1[15].value)) + "E0";
  item1[16] = {false, " " + item1[16].value + " "};  // a number typed as text
  item1[18].value = std::to_string(std::stoi(item1[18].value) * 10) + "E-1";  // 120E-1 is 12
  // The digits are written without their sign: 5 becomes +5.000e+0, and so does -5 until the next
  // line corrects it.
  item1[19].value = "+" + std::to_string(std::abs(std::stoi(item1[19].value))) + ".000e+0";
  // Looks at the untouched grid, because the cell in item1 has just lost its sign. The plus is
  // overwritten in place.
  if (std::stoi(grid[2][19].value) < 0) item1[19].value[0] = '-';
  // n/a cells hold anything, or nothing.
  std::vector<Cell>& item70 = edited[71];
  for (Cell& cell : item70) {
    // An empty text is written as no cell, so these n/a cells are missing from the sheet
    // altogether.
    if (cell.value == "n/a") cell = {false, ""};
  }
  // A formula counts by its saved value.
  item1[17] = {false, "", "><f>1+1</f><v>" + item1[17].value + "</v></c>"};
  // Windows-1252's own characters and, as ISO-8859-1 reads them, the
  // bytes 0x80 to 0x9F.
  std::vector<Cell>& s3 = edited[1 + 351 + 17 + 3];
  ASSERT_EQ(s3[0].value, "S 3");
  // The characters are U+20AC, U+0080, U+009F and U+0178. The first two both have to become the
  // byte 0x80 and the last two the byte 0x9F.
  s3[1] = {false, "", " t=\"inlineStr\"><is><t>\xE2\x82\xAC\xC2\x80\xC2\x9F\xC5\xB8</t></is></c>"};
  // Empty rows after the last one are no rows.
  edited.push_back({});
  edited.push_back({});
  // Not const, because the text of S 3 is put back before the comparison.
  Result read = readBytes(workbookOf(edited));
  EXPECT_EQ(output, "");
  // The S texts lie one after another in slots of sTextBytes, so S 3 begins three slots after the
  // first.
  const std::size_t s3Text = catalogue::versionLayouts[game.version].sTexts + 3 * catalogue::sTextBytes;
  // Five bytes are compared so that the zero ending the text is checked as well. The length is
  // given because the literal itself holds that zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&read.image.bytes[s3Text]), 5), std::string("\x80\x80\x9F\x9F\0", 5));
  // S 3 was changed on purpose. Its slot is overwritten with the expected bytes, so that the
  // comparison below can still cover the rest of the image.
  std::copy(expected.image.bytes.begin() + static_cast<long>(s3Text),
            expected.image.bytes.begin() + static_cast<long>(s3Text + catalogue::sTextBytes),
            read.image.bytes.begin() + static_cast<long>(s3Text));
  expectSame(read, expected);
}

TEST_F(StatsWorkbook, RefusesWhatItCouldOnlyStoreWronglyNamingTheCell) {
  if (runInFolder()) return;
  // Item 12 is in row 14; its Damage in column O.
  const auto with12 = [&](int column, Cell cell) {
    // Each call edits its own copy, so the changes of one case do not reach the next.
    Grid edited = grid;
    // The columns are 0 to 72. The case that puts a note in column BV uses index 73, and the row
    // has to grow before that cell can be set.
    if (edited[13].size() <= static_cast<std::size_t>(column)) edited[13].resize(static_cast<std::size_t>(column) + 1);
    edited[13][static_cast<std::size_t>(column)] = std::move(cell);
    return edited;
  };
  Grid gap = grid;
  gap.insert(gap.begin() + 20, std::vector<Cell>{});
  Grid wideHeader = grid;
  wideHeader[0].push_back({false, "Notes"});
  // Damage (column O) cut and put before Class1 (column G): every row
  // moves its cell with it.
  Grid movedColumn = grid;
  for (auto& row : movedColumn) {
    // Shorter rows, such as those of the A records, have no cell in column O and stay as they are.
    if (row.size() <= 14) continue;
    const Cell damage = row[14];
    row.erase(row.begin() + 14);
    // Index 6 lies before 14, so the erase has not moved it. The old columns G to N each go one to
    // the right, which makes G1 the first heading that is wrong and the one the message names.
    row.insert(row.begin() + 6, damage);
  }
  Grid renamedHeading = grid;
  // Unlike the Unknown column further down, this heading is not one that may be renamed.
  renamedHeading[0][14] = {false, "Hurt"};
  Grid titled = grid;
  // Pushes the headings down to row 2, so that the check of row 1 meets the title.
  titled.insert(titled.begin(), std::vector<Cell>{{false, "My mod"}});
  Grid lowered = grid;
  // Here the empty row 1 still has its element in the sheet. The same sheet without that element
  // is tried after the loop.
  lowered.insert(lowered.begin(), std::vector<Cell>{});
  Grid noHeadings = grid;
  // Moves I 0 up into row 1, where the headings are expected.
  noHeadings.erase(noHeadings.begin());
  // An Unknown column renamed is read as it was.
  Grid renamedUnknown = grid;
  // Not one of the refused cases: it is read after the loop and has to give the same result as the
  // text file.
  renamedUnknown[0][13] = {false, "Burst Spread"};
  Grid record = grid;
  record[5][0] = {false, "I 351"};
  // I 12's row given twice, with two different short names.
  Grid repeatedText = grid;
  repeatedText[13][1] = {false, "One"};
  std::vector<Cell> again = repeatedText[13];
  again[1] = {false, "Two"};
  // Inserted and not written over I 13, so no record is missing and the two different edits are
  // what gets reported. The message stands at the later row, 15, and points back to row 14.
  repeatedText.insert(repeatedText.begin() + 14, again);
  // Row 14 (I 12) copied whole onto row 15, as a spreadsheet pastes a row.
  Grid pasted = grid;
  // Overwrites the row of I 13, so one record is there twice and another is gone. The message has
  // to tell both.
  pasted[14] = pasted[13];
  // A number in the Damage cell of I 70 (row 72), which has no weapon record.
  Grid numberInNa = grid;
  numberInNa[71][14] = {true, "50"};
  // A cell after A 3's two names (row 356), and one cell stored twice.
  Grid aBeyond = grid;
  // The row of A 3 ends at column C, so index 3 is the first cell beyond it, reported as D356.
  aBeyond[355].resize(4);
  aBeyond[355][3] = {false, "Baz"};
  const std::string cause =
      " A text was probably split at its commas or semicolons when the file was opened: open it again with Tab as the "
      "only separator, or use stats.xlsx.\n";
  // Several numbers try the edges of the conversion. As a double, 1e-400 would become 0 and
  // 0.99999999999999999999 would become 1, yet both have to be refused as fractions. Damage
  // accepts -128 to 255, the signed and unsigned ranges of a byte together, so -129 is the first
  // value too low. 999999999 is still said not to fit, while 2147483648, one more than a signed
  // 32-bit number holds, is said to be too large to store.
  const struct {
    const char* name;
    // A whole grid with one thing wrong in it, so that the refusal can be put down to that.
    Grid grid;
    // The message in full with its line end; it is compared exactly, cell reference included.
    std::string output;
  } cases[] = {
      {"a pasted row", pasted,
       "Error in cell A15: I 12 is given twice (rows 14 and 15) and I 13 is missing: a pasted row probably carried its "
       "Offset cell. Put \"I 13\" back in cell A15.\n"},
      {"a number in an n/a cell", numberInNa,
       "Error in cell O72: the \"Damage\" cell of I 70 holds \"50\", but I 70 has no weapon record in this build, so "
       "the game cannot store it. Leave it n/a.\n"},
      {"a cell after an A row's last", aBeyond,
       "Error in cell D356: the row of A 3 has a cell after its last one: \"Baz\"." + cause},
      {"two cells of one reference", with12(1, {false, "", " t=\"inlineStr\"><is><t>A</t></is></c><c r=\"B14\" "
                                                           "t=\"inlineStr\"><is><t>B</t></is></c>"}),
       "Error: the worksheet of stats.xlsx stores the cell B14 after B14, out of order. Open it in your spreadsheet "
       "and save it again, which stores them in order.\n"},
      {"a fraction", with12(14, {true, "12.5"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"12.5\".\n"},
      {"a fraction however small", with12(14, {true, "1e-400"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"1e-400\".\n"},
      {"a fraction however near a whole number", with12(14, {true, "0.99999999999999999999"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"0.99999999999999999999\".\n"},
      {"a hexadecimal number", with12(14, {true, "0x10"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"0x10\".\n"},
      {"a number with junk after it", with12(14, {true, "12junk"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"12junk\".\n"},
      {"a whole number far too large", with12(14, {true, "1E+400"}),
       "Error in cell O14: the \"Damage\" cell of I 12 holds a number too large to store: \"1E+400\".\n"},
      {"an empty cell", with12(14, {false, ""}), "Error in cell O14: the \"Damage\" cell of I 12 is empty.\n"},
      {"a minus sign alone as a text", with12(14, {false, "-"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"-\".\n"},
      {"a plus sign alone with spaces as a text", with12(65, {false, " + "}),
       "Error in cell BN14: the \"Silencer?\" cell of I 12 is not a whole number: \" + \".\n"},
      {"a boolean", with12(14, {false, "", " t=\"b\"><v>1</v></c>"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"TRUE\".\n"},
      {"an error value", with12(70, {false, "", " t=\"e\"><v>#DIV/0!</v></c>"}),
       "Error in cell BS14: the \"Duckbill?\" cell of I 12 is not a whole number: \"#DIV/0!\".\n"},
      {"a formula without its value", with12(14, {false, "", "><f>SUM(A1:A2)</f></c>"}),
       "Error in cell O14: the \"Damage\" cell of I 12 holds a formula with no saved value. Open the workbook in a "
       "spreadsheet and save it again, so that the value is saved with it.\n"},
      {"a text formula without its value", with12(2, {false, "", " t=\"str\"><f>A1</f></c>"}),
       "Error in cell C14: the \"Long Name\" text of I 12 holds a formula with no saved value. Open the workbook in "
       "a spreadsheet and save it again, so that the value is saved with it.\n"},
      {"a character the game lacks", with12(3, {false, "", " t=\"inlineStr\"><is><t>Snow \xE2\x98\x83</t></is></c>"}),
       "Error in cell D14: the \"Description\" text of I 12 holds the character U+2603, which is not in the "
       "Windows-1252 character set of the game's texts: \"Snow \\u{2603}\".\n"},
      {"too large for its byte", with12(14, {true, "300"}),
       "Error in cell O14: the \"Damage\" cell of I 12 holds 300, which does not fit (-128 to 255).\n"},
      {"below its byte", with12(14, {true, "-129"}),
       "Error in cell O14: the \"Damage\" cell of I 12 holds -129, which does not fit (-128 to 255).\n"},
      {"nine digits", with12(14, {true, "999999999"}),
       "Error in cell O14: the \"Damage\" cell of I 12 holds 999999999, which does not fit (-128 to 255).\n"},
      {"ten digits, beyond 32 bits", with12(14, {true, "2147483648"}),
       "Error in cell O14: the \"Damage\" cell of I 12 holds a number too large to store: \"2147483648\".\n"},
      {"beyond 32 bits", with12(65, {true, "1E10"}),
       "Error in cell BN14: the \"Silencer?\" cell of I 12 holds a number too large to store: \"1E10\".\n"},
      {"a word in a stat", with12(14, {false, "lots"}),
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"lots\".\n"},
      {"a number in a text column", with12(1, {true, "7"}),
       "Error in cell B14: the \"Short Name\" text of I 12 holds the number 7, not a text: the spreadsheet took what "
       "was typed for a number. Format the cell as Text and type it again.\n"},
      {"a number of control characters in a text column", with12(1, {false, "", "><v>7&#10;&#x9B;2J</v></c>"}),
       "Error in cell B14: the \"Short Name\" text of I 12 holds the number 7\\n\\u{009B}2J, not a text: the spreadsheet "
       "took what was typed for a number. Format the cell as Text and type it again.\n"},
      {"a boolean in a text column", with12(4, {false, "", " t=\"b\"><v>0</v></c>"}),
       "Error in cell E14: the \"Kestrel's Name\" text of I 12 holds the value FALSE, not a text. Format the cell as "
       "Text and type it again.\n"},
      {"an error value in a text column", with12(2, {false, "", " t=\"e\"><v>#N/A</v></c>"}),
       "Error in cell C14: the \"Long Name\" text of I 12 holds the error value #N/A, not a text: a formula there "
       "fails. Type the text itself.\n"},
      {"a formula saved with an empty value, as openpyxl saves one", with12(2, {false, "", "><f>\"Big\"&amp;\" gun\"</f><v></v></c>"}),
       "Error in cell C14: the \"Long Name\" text of I 12 holds a formula with no saved value. Open the workbook in "
       "a spreadsheet and save it again, so that the value is saved with it.\n"},
      {"a text too long", with12(1, {false, std::string(81, 'x')}),
       "Error in cell B14: the \"Short Name\" text of I 12 is longer than 80 characters: \"" + std::string(48, 'x') +
           "...\".\n"},
      {"a cell after the last column", with12(73, {false, "note"}),
       "Error in cell BV14: the row of I 12 has a cell after its last one: \"note\". A text was probably split at its commas or semicolons when the "
       "file was opened: open it again with Tab as the only separator, or use stats.xlsx.\n"},
      {"a text given twice, edited twice", repeatedText,
       "Error in cell B15: the \"Short Name\" text of I 12 is given twice, and both change it: to \"Two\" here and to "
       "\"One\" in cell B14. Keep one of the two edits.\n"},
      {"a record out of range", record, "Error in cell A6: the record \"I 351\" is out of range (I 0 to I 350).\n"},
      {"an empty row between rows", gap,
       "Error in row 21: the row is empty. Delete it, or the rows after it are not read.\n"},
      {"a heading too many", wideHeader,
       "Error in cell BV1: a column after the last one, headed \"Notes\": a stats sheet holds the columns make "
       "writes and no more. Put notes on another sheet, or delete the column.\n"},
      {"a moved column", movedColumn,
       "Error in cell G1: the heading \"Damage\" is another column's; make writes \"Class1\" here. A column was "
       "moved: put it back where make wrote it.\n"},
      {"a renamed heading", renamedHeading,
       "Error in cell O1: the heading is \"Hurt\" where make writes \"Damage\". Put make's heading back.\n"},
      {"a title row above the headings", titled,
       "Error: row 1 of the sheet \"Stats\" holds only 1 of the 73 headings make writes, beginning with \"My mod\". "
       "Row 1 must be make's headings, with nothing above them.\n"},
      {"an empty row above the headings", lowered,
       "Error: row 1 of the sheet \"Stats\" is empty, where make's headings belong.\n"},
      {"no headings", noHeadings,
       "Error in cell A1: the row of headings holds the record \"I 0\": the headings were deleted or moved. Copy "
       "the row of headings back from a stats file make wrote.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Also sets output, so it has to stand before the comparison of the message.
    EXPECT_EQ(readBytes(workbookOf(entry.grid)).status, 1);
    EXPECT_EQ(output, entry.output);
  }
  // The headings in row 2, and no row 1 at all, as a spreadsheet saves an
  // empty row.
  std::string sheet = worksheetOf(lowered);
  // Takes out the element worksheetOf writes for a row without cells. The text has to match that
  // element to the letter: if it were not found, erase would be given npos and throw.
  sheet.erase(sheet.find("<row r=\"1\"></row>"), std::string("<row r=\"1\"></row>").size());
  // The XML has already been made and edited, so it goes straight into a workbook without passing
  // through workbookOf.
  EXPECT_EQ(readBytes(testkit::workbookOfSheet(sheet)).status, 1);
  EXPECT_EQ(output, "Error: row 1 of the sheet \"Stats\" is empty, where make's headings belong; the sheet's first row "
                    "that holds anything is row 2. Delete the rows above the headings.\n");
  // A renamed Unknown heading is what modders do: read as ever.
  expectSame(readBytes(workbookOf(renamedUnknown)), readMadeText());
  // An empty text after a row's last cell is an empty cell, and an n/a cell
  // may hold n/a in any letter case, or nothing.
  Grid emptyTexts = grid;
  // The row of A 3 has three cells, and the two set next stand after them. They use raw because
  // worksheetOf leaves out an empty text, while here the cell has to exist and be empty.
  emptyTexts[355].resize(5);
  emptyTexts[355][3] = {false, "", " t=\"inlineStr\"><is><t></t></is></c>"};
  emptyTexts[355][4] = {false, "", " t=\"inlineStr\"><is><t></t></is></c>"};
  // Differs from make's n/a in letter case and in the spaces around it. The cell set next is left
  // out of the sheet altogether.
  emptyTexts[71][14] = {false, " N/A "};
  emptyTexts[71][15] = {false, ""};
  expectSame(readBytes(workbookOf(emptyTexts)), readMadeText());
}

// A stat cell whose number format shows it as a percentage or a date holds
// a value other than the one the player sees (100% is 1): refused.
TEST_F(StatsWorkbook, AStatShownAsAPercentageOrADateIsRefused) {
  if (runInFolder()) return;
  // A cell's s attribute counts from 0 into cellXfs, whose entries name a number format. 9 and 14
  // are built-in formats for a percentage and a date; 164 to 167 are defined here. The last two
  // have to pass as plain numbers: the d in [Red] belongs to a colour, and a quoted percent sign
  // is just shown beside the number. If the entry in cellStyleXfs were counted as well, style 0
  // would be taken for a percentage and its case would fail.
  const std::string styles =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"4\">"
      "<numFmt numFmtId=\"164\" formatCode=\"0.0%\"/><numFmt numFmtId=\"165\" formatCode=\"yyyy\\-mm\\-dd\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"[Red]0\"/><numFmt numFmtId=\"167\" formatCode=\"&quot;%&quot;0\"/>"
      "</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"9\"/></cellStyleXfs><cellXfs count=\"7\"><xf numFmtId=\"0\"/>"
      "<xf numFmtId=\"9\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
      "<xf numFmtId=\"167\"/></cellXfs></styleSheet>";
  const struct {
    int style;
    const char* shownAs;  // nullptr: read as the number it is
  } cases[] = {{1, "percentage"}, {2, "date or time"}, {3, "percentage"}, {4, "date or time"}, {5, nullptr},
               {6, nullptr},      {0, nullptr}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.style);
    Grid edited = grid;
    // The stored value is 1 in each case, so the style alone decides whether it is refused.
    edited[13][14] = {false, "", " s=\"" + std::to_string(entry.style) + "\"><v>1</v></c>"};
    const Result read = readBytes(testkit::workbookOf({{"Stats", worksheetOf(edited)}}, styles));
    if (entry.shownAs == nullptr) {
      // The Damage is now 1, so the result cannot be compared with the unedited game; being
      // accepted is what counts here.
      EXPECT_EQ(read.status, 0) << output;
    } else {
      EXPECT_EQ(read.status, 1);
      EXPECT_EQ(output, "Error in cell O14: the \"Damage\" cell of I 12 is shown as a " + std::string(entry.shownAs) +
                            ", so what the sheet shows is not the number it holds (1). Format the cell as a number "
                            "and type the value again.\n");
    }
  }
}

// A copy of the sheet put before it (a player's backup habit) does not hide
// the edits: the sheet named Stats is read wherever it stands.
TEST_F(StatsWorkbook, TheSheetNamedStatsIsReadWhereverItStands) {
  if (runInFolder()) return;
  Grid edited = grid;
  edited[13][14].value = "99";
  const std::string sheets[] = {worksheetOf(grid), worksheetOf(edited)};
  // The unedited copy stands first, so a reader that simply took the first sheet would miss the
  // edit.
  const std::string twoSheets = testkit::workbookOf({{"Original", sheets[0]}, {"Stats", sheets[1]}});
  const Result read = readBytes(twoSheets);
  EXPECT_EQ(read.status, 0) << output;
  const catalogue::StatField& damage = catalogue::statCategories[0].fields[8];
  // Makes sure that field 8 is the one column O shows before its address is used.
  ASSERT_STREQ(damage.label, "Damage");
  // Looks in the image itself: version 1 is the build SetUp selects, 0 is the category the field
  // was taken from, and I 12 is the record in row 14.
  EXPECT_EQ(catalogue::readField(read.image.bytes, catalogue::fieldAddress(1, 0, damage, 12), damage.type), 99);
}

// Workbooks as Excel, Google Sheets and Numbers save them after a
// player's edit, each built part by part: read as the same edit in the
// text file, or refused with a message that says what to do.
TEST_F(StatsWorkbook, WorkbooksAsOtherSpreadsheetsSaveThemAreReadOrRefusedWithAdviceThatWorks) {
  if (runInFolder()) return;
  // I 12's Long Name (C14) emptied in the text file make writes: what a
  // formula whose result is the empty text must give.
  Grid emptied = grid;
  // An empty text leaves C14 out of the sheet, which the reader takes as the text being emptied.
  emptied[13][2] = {false, ""};
  const Result withoutLongName = readBytes(workbookOf(emptied));
  // This result is what later cases are compared with, so it has to come from an accepted read.
  ASSERT_EQ(withoutLongName.status, 0) << output;
  // This and the result above have to live as long as the cases, which hold pointers to them.
  const Result asMade = readMadeText();

  // Gives finished workbook bytes, not a grid, and does not lengthen the row, so the column has to
  // exist already.
  const auto with12 = [&](int column, Cell cell) {
    Grid edited = grid;
    edited[13][static_cast<std::size_t>(column)] = std::move(cell);
    return workbookOf(edited);
  };
  // Excel's Format as Table: every repeated heading after its first gets a
  // number, the Unknown columns' and Clip Size's alike.
  Grid table = grid;
  // Stays at -1 when no heading is given twice under that name, and the check after the loop then
  // stops the test.
  int clipSizeColumn = -1;
  {
    std::map<std::string, int> seen;
    for (std::size_t column = 0; column < table[0].size(); ++column) {
      // Counts the heading as make wrote it, before a number is added. The second Clip Size
      // becomes "Clip Size2", and a third heading of the same name would end in 3.
      const int times = ++seen[table[0][column].value];
      if (times > 1) table[0][column].value += std::to_string(times);
      // Remembered because the expected messages name this column by its letters and the next grid
      // puts its heading back.
      if (table[0][column].value == "Clip Size2") clipSizeColumn = static_cast<int>(column);
    }
  }
  ASSERT_GE(clipSizeColumn, 0);
  // The table converted to a range and Clip Size put back: the Unknown
  // columns keep their numbers.
  Grid range = table;
  range[0][static_cast<std::size_t>(clipSizeColumn)].value = "Clip Size";
  // Numbers exports a sheet of its own before the table's.
  const std::string summary =
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>This document was exported from "
      "Numbers.</t></is></c></row></sheetData></worksheet>";
  Grid titled = grid;
  // The word Stats in a cell does not make this the sheet named Stats, and it pushes the headings
  // out of row 1.
  titled.insert(titled.begin(), std::vector<Cell>{{false, "Stats"}});
  // Ends a refusal over row 1 when the first of several sheets was read for want of one named
  // Stats. The wording fits the cases here that have two sheets, with Export Summary as the first.
  const std::string otherSheet =
      "The sheet read is \"Export Summary\", the first of the workbook's 2 sheets: if the stats are on another, name "
      "that sheet Stats.\n";

  // A formula typed as a string with an empty value gives the empty text, while the same empty
  // value without that type means that no value was saved. Numbers are quoted without needless
  // zeros, so 7.0 appears as 7 and 12.50 as 12.5. With no sheet named Stats, the one sheet with
  // make's headings is read even in second place; when two have them, the first sheet is read.
  const struct {
    const char* name;
    std::string bytes;
    const Result* sameAs;  // nullptr: refused with `output`
    std::string output;
    // Begins with a line break when there is a line at all. It is empty when a sheet is named
    // Stats, and for the binary workbook too.
    std::string notice;
  } cases[] = {
      {"=\"\" saved by LibreOffice and Excel", with12(2, {false, "", " t=\"str\"><f>\"\"</f><v></v></c>"}),
       &withoutLongName, "", ""},
      {"=IF(...;\"\";...) saved as an empty element", with12(2, {false, "", " s=\"0\" t=\"str\"><f>IF(1=1,\"\",\"x\")</f><v/></c>"}),
       &withoutLongName, "", ""},
      {"a formula with no saved value, as openpyxl saves one", with12(2, {false, "", "><f>\"\"</f><v></v></c>"}), nullptr,
       "Error in cell C14: the \"Long Name\" text of I 12 holds a formula with no saved value. Open the workbook in a "
       "spreadsheet and save it again, so that the value is saved with it.\n",
       ""},
      {"a number in a text column, as Google Sheets writes it", with12(1, {true, "7.0"}), nullptr,
       "Error in cell B14: the \"Short Name\" text of I 12 holds the number 7, not a text: the spreadsheet took what "
       "was typed for a number. Format the cell as Text and type it again.\n",
       ""},
      {"a fraction in a text column, as Google Sheets writes it", with12(1, {true, "12.50"}), nullptr,
       "Error in cell B14: the \"Short Name\" text of I 12 holds the number 12.5, not a text: the spreadsheet took "
       "what was typed for a number. Format the cell as Text and type it again.\n",
       ""},
      {"a fraction in a stat, as Google Sheets writes it", with12(14, {true, "12.50"}), nullptr,
       "Error in cell O14: the \"Damage\" cell of I 12 is not a whole number: \"12.5\".\n", ""},
      {"a whole number in a stat, as Google Sheets writes it", with12(14, {true, std::to_string(std::stoi(grid[13][14].value)) + ".0"}),
       &asMade, "", ""},
      {"Format as Table in Excel", workbookOf(table), nullptr,
       "Error in cell " + workbook::columnLetters(clipSizeColumn) +
           "1: the heading is \"Clip Size2\" where make writes \"Clip Size\": a table renamed it, as make writes that "
           "heading in 2 columns and a table's headings all differ. Convert the table to a range first (in Excel: "
           "Table Design > Convert to Range; LibreOffice has no tables), then put make's heading back.\n",
       ""},
      {"the table converted to a range and Clip Size put back", workbookOf(range), &asMade, "", ""},
      {"Numbers' export", testkit::workbookOf({{"Export Summary", summary}, {"Stats - Table 1", worksheetOf(grid)}}),
       &asMade, "", "\nstats.xlsx has no sheet named Stats: its sheet \"Stats - Table 1\", whose row 1 is make's headings, is read."},
      {"Numbers' export of a table with a title row",
       testkit::workbookOf({{"Export Summary", summary}, {"Stats - Table 1", worksheetOf(titled)}}), nullptr,
       "Error: row 1 of the sheet \"Export Summary\" holds only 1 of the 73 headings make writes, beginning with \"This "
       "document was exported from Numbers.\". Row 1 must be make's headings, with nothing above them.\n" + otherSheet,
       "\nstats.xlsx has no sheet named Stats: its first sheet, \"Export Summary\", is read."},
      {"a first sheet with no rows",
       testkit::workbookOf({{"Export Summary", "<worksheet><sheetData/></worksheet>"}, {"Table", worksheetOf(titled)}}),
       nullptr, "Error while parsing headings!\n" + otherSheet,
       "\nstats.xlsx has no sheet named Stats: its first sheet, \"Export Summary\", is read."},
      {"a first sheet whose headings a table renamed",
       testkit::workbookOf({{"Export Summary", worksheetOf(table)}, {"Other", summary}}), nullptr,
       "Error in cell " + workbook::columnLetters(clipSizeColumn) +
           "1: the heading is \"Clip Size2\" where make writes \"Clip Size\": a table renamed it, as make writes that "
           "heading in 2 columns and a table's headings all differ. Convert the table to a range first (in Excel: "
           "Table Design > Convert to Range; LibreOffice has no tables), then put make's heading back.\n" + otherSheet,
       "\nstats.xlsx has no sheet named Stats: its first sheet, \"Export Summary\", is read."},
      {"a sheet not named Stats alone", testkit::workbookOf({{"Sheet1", worksheetOf(grid)}}), &asMade, "",
       "\nstats.xlsx has no sheet named Stats: its first sheet, \"Sheet1\", is read."},
      {"Stats after a copy of it", testkit::workbookOf({{"Copy of Stats", worksheetOf(grid)}, {"Stats", worksheetOf(grid)}}),
       &asMade, "", ""},
      {"two sheets of make's headings, none named Stats",
       testkit::workbookOf({{"Before", worksheetOf(emptied)}, {"After", worksheetOf(grid)}}), &withoutLongName, "",
       "\nstats.xlsx has no sheet named Stats: its first sheet, \"Before\", is read."},
      {"an Excel binary workbook",
       testkit::zipArchive({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.bin", std::string("\x83\x01\x00", 3)}}),
       nullptr,
       "Error: stats.xlsx is an Excel binary workbook (.xlsb), not an .xlsx workbook. Open it in your spreadsheet and "
       "save it as an Excel 2007-365 workbook (.xlsx).\n",
       ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Replaces the message and the notice of the case before, which are checked next.
    const Result read = readBytes(entry.bytes);
    EXPECT_EQ(output, entry.output);
    // Compared for refused workbooks as well, since the choice of sheet is reported whether or not
    // its rows are accepted.
    EXPECT_EQ(notice, entry.notice);
    if (entry.sameAs != nullptr) {
      // Checks for status 0 itself, so just the other branch has to look at the status.
      expectSame(read, *entry.sameAs);
    } else {
      EXPECT_EQ(read.status, 1);
    }
  }
}

}  // namespace
}  // namespace statsfile
