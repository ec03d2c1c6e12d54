// make, run on demo game folders of every build.
#include <set>

#include "catalogue/fields.h"
#include "e2e/harness.h"

namespace e2e {
namespace {

// 73 headings, as many as the cells of an item row. Several are called "Unknown", so the tests
// address cells by position: 0 is Offset, 1 to 5 are the texts and 6 is Class1.
const std::string expectedHeader =
    "Offset\tShort Name\tLong Name\tDescription\tKestrel's Name\tKestrel's Description\tClass1\tClass2\tAmmo "
    "Type\tDraw Cost\tFire Rate\tBurst Size\tBurst Pen\tUnknown\tDamage\tPrestige\tUnknown\tClip "
    "Size\tRange\tUnknown\tUnknown\tLoudness\tUnknown\tFire Sound\tUnknown\tBurst Sound "
    "(Unused)\tUnknown\tClass3\tUnknown\tClass4\tUnknown\tAttack Type\tUsage\tUnknown\tUnknown\tSpecial "
    "Offset\tUnknown\tUnknown\tGraphic1\tGraphic2\tWeight\tSize\tUnknown\tPrice\tProgress\tDurability\tRepair\tUnknown\t"
    "Hands\tAvailability\tClip Type\tClip Size\tClip Kind\tArmour Type\tArmour Strength\tArmour Durabilty\tExp "
    "Type\tExp Damage\tExp Breath\tUnknown (Light?)\tUnknown (Sound?)\tStability\tAnimation\tKestrel's Stock\tKL's Used "
    "Stock\tSilencer?\tLaser Scope?\tSniper Scope?\tBipod?\tTalon?\tDuckbill?\tRod & Spring?\tBarrel Extender?";

const std::string makeTranscriptTail =
    " version of executable detected\n\nReading binary data...\nReading item descriptions...\nDumping weapon "
    "stats...\nDone!\n";

// The file's lines with CR LF folded; false if any LF stands without its CR.
bool splitLines(const std::string& file, std::vector<std::string>& lines) {
  // Starting with one empty line means the last line needs no line break after it. A file that did
  // end in CR LF would yield one more, empty line.
  lines.assign(1, "");
  for (std::size_t index = 0; index < file.size(); ++index) {
    // A CR without an LF after it is kept as part of the line's text.
    if (file[index] == '\r' && index + 1 < file.size() && file[index + 1] == '\n') {
      lines.emplace_back();
      // Steps over the LF, which the next pass would otherwise take for one without its CR.
      ++index;
    } else if (file[index] == '\n') {
      return false;
    } else {
      lines.back() += file[index];
    }
  }
  return true;
}

// Splits at every tab and ignores quotes, so it suits only rows whose texts hold no tab. Empty
// cells are kept: two tabs in a row give an empty cell between them, and an empty line gives one
// cell.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> result(1);
  for (const char character : line) {
    if (character == '\t') {
      result.emplace_back();
    } else {
      result.back() += character;
    }
  }
  return result;
}

// The stat categories an item has a record in: weapons 0 to 65, every item,
// ammo clips 71 to 118, armour 161 to 198, explosives 131 to 160, the shop.
bool hasRecord(int category, int item) {
  switch (category) {
    case 0: return item <= 65;
    case 2: return item >= 71 && item <= 118;
    case 3: return item >= 161 && item <= 198;
    case 4: return item >= 131 && item <= 160;
    default: return true;
  }
}

// Builds the row in heading order: the label, five texts, the fields of each stat category, then a
// flag for each kind. It uses default DemoOptions, so it matches only a game installed without
// options. Item 70, for example, lies in none of the ranges of hasRecord and shows numbers only
// for category 1 and the shop.
std::vector<std::string> expectedItemCells(int item) {
  const demo::DemoOptions plain;
  std::vector<std::string> expected = {"I " + std::to_string(item)};
  for (int column = 0; column < 5; ++column) expected.push_back(demo::demoText(column, item, plain));
  for (int category = 0; category < catalogue::categoryCount; ++category) {
    for (int index = 0; index < catalogue::fieldCount(category); ++index) {
      expected.push_back(hasRecord(category, item) ? std::to_string(demo::demoStatValue(category, index, item)) : "n/a");
    }
  }
  for (int kind = 0; kind < catalogue::kindCount; ++kind) {
    expected.push_back(item > 65 ? "n/a" : demo::demoHasPair(item, kind) ? "1" : "0");
  }
  return expected;
}

// item is the item number and cell the position in its row, counted from 0 at Offset. The first
// pair names the cell whose own value was overwritten, the second the cell whose value both show.
struct SharedByte {
  int item, cell, otherItem, otherCell;
};

// Cells whose byte another category's record also holds: the fixture wrote
// the later category last, so both show that value.
std::vector<SharedByte> sharedBytes(int version) {
  // Cell 55 of item 198 is the last armour field of the last armour item, and cell 56 of item 131
  // is the first explosives field of the first explosive.
  if (version == 0) return {{198, 55, 131, 56}};
  // In this build the last clips also share bytes with the first armour: cell 52 of item 117 (Clip
  // Kind) is cell 53 of item 161 (Armour Type).
  if (version == 3) return {{198, 55, 131, 56}, {117, 52, 161, 53}, {118, 50, 161, 54}, {118, 51, 161, 55}, {118, 52, 162, 53}};
  return {{198, 54, 131, 56}, {198, 55, 131, 57}};
}

// The length is compared first, because the unsigned subtraction would wrap for a text shorter
// than the suffix and compare would throw.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class Make : public GameFolderTest {};

TEST_F(Make, WritesTheWholeFileForEveryBuild) {
  // Every build is installed into the same folder, over the files and the stats.txt of the one
  // before.
  for (int version = 0; version < catalogue::versionCount; ++version) {
    SCOPED_TRACE(catalogue::versionLayouts[version].label);
    const demo::DemoGame demoGame = installDemo(version);
    const RunResult result = runTool({"GAME.EXE", "stats.txt", "make"});
    EXPECT_EQ(result.output, banner + std::string(catalogue::versionLayouts[version].label) + makeTranscriptTail);
    EXPECT_EQ(result.status, 0);
    const std::string file = readText(game / "stats.txt");
    std::vector<std::string> lines;
    ASSERT_TRUE(splitLines(file, lines)) << "a line break without its CR";
    // 660 lines: the headings, items 0 to 350, 17 A lines from index 352 and 291 S lines from
    // index 369. ASSERT, because the code below indexes into them.
    ASSERT_EQ(lines.size(), 1u + 351u + 17u + 291u);
    EXPECT_EQ(lines[0], expectedHeader);
    EXPECT_EQ(file.rfind("Offset\t", 0), 0u);

    std::set<std::pair<int, int>> shared;
    for (const SharedByte& byte : sharedBytes(version)) {
      // Only the overwritten cell is left out of the comparison below. The other cell of each pair
      // belongs to item 131, 161 or 162, which the loop does check, so the shared value is still
      // pinned.
      shared.insert({byte.item, byte.cell});
      EXPECT_EQ(cells(lines[1 + byte.item])[byte.cell], cells(lines[1 + byte.otherItem])[byte.otherCell])
          << "item " << byte.item << " cell " << byte.cell;
    }
    // These items sit at or near the edges of the ranges in hasRecord, such as 65 and 66, 70 and
    // 71, 198 and 199, and at both ends of the item list.
    for (int item : {0, 1, 12, 65, 66, 70, 71, 117, 118, 131, 150, 161, 162, 198, 199, 350}) {
      SCOPED_TRACE(item);
      const std::vector<std::string> actual = cells(lines[1 + item]);
      const std::vector<std::string> expected = expectedItemCells(item);
      ASSERT_EQ(actual.size(), 73u);
      for (std::size_t cell = 0; cell < actual.size(); ++cell) {
        if (shared.count({item, static_cast<int>(cell)}) == 0) {
          EXPECT_EQ(actual[cell], expected[cell]) << "cell " << cell;
        }
      }
    }
    for (int number = 0; number < 17; ++number) {
      EXPECT_EQ(lines[352 + number], "A " + std::to_string(number) + "\tAlpha " + std::to_string(number) + "\tOmega " +
                                         std::to_string(number));
    }
    for (int number = 0; number < 291; ++number) {
      EXPECT_EQ(lines[369 + number], "S " + std::to_string(number) + "\tMessage " + std::to_string(number) + " of the demo.");
    }
    // The last row has no line break after it.
    EXPECT_TRUE(endsWith(file, "\r\nS 290\tMessage 290 of the demo."));

    // make only reads the game: its three files must still hold the bytes the fixture wrote.
    EXPECT_EQ(readBytes(exe()), demoGame.executable);
    EXPECT_EQ(readBytes(itemTexts()), demoGame.itemTexts);
    EXPECT_EQ(readBytes(shopTexts()), demoGame.shopTexts);
    // A second make replaces the existing stats.txt without asking and must give the same bytes.
    const RunResult again = runTool({"GAME.EXE", "stats.txt", "make"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(readText(game / "stats.txt"), file);
  }
}

TEST_F(Make, AnEmptyLastSTextEndsTheFileWithItsTab) {
  demo::DemoOptions options;
  options.emptyLastSText = true;
  installDemo(2, options);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string file = readText(game / "stats.txt");
  EXPECT_TRUE(endsWith(file, "\r\nS 289\tMessage 289 of the demo.\r\nS 290\t"));
}

TEST_F(Make, QuotesTextsThatWouldBreakTheirCellAndPrintsFullFields) {
  demo::DemoOptions options;
  options.awkwardTexts = true;
  installDemo(1, options);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string file = readText(game / "stats.txt");
  // Returns the row from its label up to the next CR LF, or an empty string if no row starts so. A
  // row with a line break inside a quoted cell would be cut there, which is why I 1 and S 3 are
  // searched for in the whole file instead.
  const auto lineStarting = [&](const std::string& start) {
    const std::size_t begin = file.find("\r\n" + start);
    return begin == std::string::npos ? std::string() : file.substr(begin + 2, file.find("\r\n", begin + 2 + start.size()) - begin - 2);
  };
  // Equal positions mean that the row found under this label begins with exactly this text. A
  // quote inside a text is doubled and the cell enclosed, so 5" Barrel becomes "5"" Barrel";
  // spaces alone cause no quoting.
  EXPECT_EQ(file.find("\r\nI 1\t\"5\"\" Barrel\"\t\"Tab\there\"\t\"Line one\r\nLine two\r\r\nLine three\"\t  spaced  \t"
                      "\"Say \"\"hi\"\" and \"\"bye\"\"\"\t7\t"),
            file.find("\r\nI 1\t"));
  // Texts that look like numbers, dates or formulas are written as they are. rfind with position 0
  // tests only the start of the row.
  EXPECT_EQ(lineStarting("I 2\t").rfind("I 2\t007\t1e5\t=1+1\t12/3\t+10\t14\t27\t", 0), 0u);
  // Control and high bytes pass through unquoted; of these texts only the one ending in CR is
  // quoted.
  EXPECT_EQ(lineStarting("I 3\t").rfind("I 3\tCaf\xE9 \xC0\xFE\x80\t\x7F\x81\x9F\tEnd\x1Amark\t\x01\x02ware\t\"ends in CR\r\"\t", 0), 0u);
  const std::vector<std::string> full = cells(lineStarting("I 4\t"));
  EXPECT_EQ(full[1], std::string(demo::demoText(0, 4, options)));
  EXPECT_EQ(full[1].size(), 80u);
  EXPECT_EQ(full[3].size(), 240u);
  EXPECT_EQ(full[5].size(), 320u);
  // Six tabs: one after the label and one after each of the five empty texts.
  EXPECT_EQ(lineStarting("I 5\t").rfind("I 5\t\t\t\t\t\t35\t", 0), 0u);
  // A text of a single quote becomes four: the quote doubled, within an enclosing pair.
  EXPECT_EQ(lineStarting("I 66\t").rfind("I 66\t\"\"\"\"\t", 0), 0u);
  EXPECT_EQ(lineStarting("A 1\t"), "A 1\t\"Q\"\"uote\"\t\"Tab\tName\"");
  EXPECT_EQ(lineStarting("A 2\t"), "A 2\tABCDEFGHIJKLMNOPQRST\t\xE9t\xE9");
  EXPECT_EQ(lineStarting("S 1\t"), "S 1\t\"He said \"\"go\"\"\"");
  EXPECT_EQ(lineStarting("S 2\t"), "S 2\t\"Tab\tinside\"");
  EXPECT_EQ(file.find("\r\nS 3\t\"Two\r\nlines and\r\r\na CR LF\"\r\nS 4\t\xE9\xFF high\r\n"), file.find("\r\nS 3\t"));
  // 6 is the length of the label "S 100" with its tab, 255 that of the text.
  EXPECT_EQ(lineStarting("S 100\t").size(), 6u + 255u);
}

TEST_F(Make, WriteFailuresKeepTheEarlierFile) {
  installDemo(4);
  writeText(game / "stats.txt", "earlier file");
  // Each failure comes only once the dump begins, so the transcript up to there is the same for
  // all cases and the message follows on the same line.
  const std::string detected = banner + std::string("V1.02r") +
                               " version of executable detected\n\nReading binary data...\nReading item "
                               "descriptions...\nDumping weapon stats...";
  // Paths are relative to game, the working folder of the run. The executable is named in two
  // ways, so comparing the path as typed would not be enough to recognise it.
  const struct {
    const char* name;
    std::string textPath;
    std::string message;
  } cases[] = {
#if !defined(_WIN32)
      {"full disk", "/dev/full", "Error writing /dev/full!\nThe disk is full: make room on it and try again.\n"},
#endif
      {"the executable itself", "GAME.EXE", "Unable to create GAME.EXE!\nIt is one of the game's own files.\n"},
      {"the executable by another name", "./data/../GAME.EXE",
       "Unable to create ./data/../GAME.EXE!\nIt is one of the game's own files.\n"},
      {"a description file", "data/binarydata/kestdesc.edt",
       "Unable to create data/binarydata/kestdesc.edt!\nIt is one of the game's own files.\n"},
      {"a missing folder", "no/such/folder/stats.txt", "Unable to create no/such/folder/stats.txt!\n"},
      // No cause a player can act on: the message alone.
      {"a folder where the file should be", "folder.txt", "Unable to create folder.txt!\n"},
      {"a folder where the workbook should be", "folder.xlsx", "Unable to create folder.xlsx!\n"},
  };
  // These folders take the names of the output files, so the last two cases can't create them.
  std::filesystem::create_directory(game / "folder.txt");
  std::filesystem::create_directory(game / "folder.xlsx");
  const Bytes executable = readBytes(exe());
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const RunResult result = runTool({"GAME.EXE", entry.textPath, "make"});
    EXPECT_EQ(result.output, detected + entry.message);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readText(game / "stats.txt"), "earlier file");
    EXPECT_EQ(readBytes(exe()), executable);
  }
  // Removed before the listing, so that anything a failed run left behind shows up as an extra
  // name.
  std::filesystem::remove(game / "folder.txt");
  std::filesystem::remove(game / "folder.xlsx");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game)) names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GAME.EXE", "data", "stats.txt"}));
}

}  // namespace
}  // namespace e2e
