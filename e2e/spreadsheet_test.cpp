// The round trip through real spreadsheet programs: make, open and save the
// file as a player would, patch, and compare with patching the file as make
// wrote it.
#include <algorithm>
#include <cstdlib>

#include "catalogue/versions.h"
#include "platform/charset.h"
#include "e2e/harness.h"

namespace e2e {
namespace {

// LibreOffice Calc's CSV filter: tab separated, double quote as string
// delimiter, ISO-8859-1 (12), from line 1, columns 1 to 6 as Text (2), trim
// spaces off. On export the seventh token is "quote all text cells".
const std::string importFilter = "Text - txt - csv (StarCalc):9,34,12,1,1/2/2/2/3/2/4/2/5/2/6/2,0,false,false,true,false,false";
std::string exportFilter(bool quoteAllTextCells) {
  return std::string("Text - txt - csv (StarCalc):9,34,12,1,,0,") + (quoteAllTextCells ? "true" : "false") +
         ",true,true,false,false";
}

// The commands below are written for a POSIX shell, so on Windows every
// program counts as missing and its test is skipped.
bool commandExists([[maybe_unused]] const std::string& name) {
#if defined(_WIN32)
  return false;
#else
  return runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
#endif
}

class Spreadsheet : public GameFolderTest {
 protected:
  struct GameBytes {
    Bytes executable, itemTexts, shopTexts;
    bool operator==(const GameBytes& other) const {
      return executable == other.executable && itemTexts == other.itemTexts && shopTexts == other.shopTexts;
    }
  };

  // Writes a fresh demo game, patches it with `textFile` and returns the
  // three game files.
  GameBytes patchFresh(const demo::DemoGame& demoGame, const std::filesystem::path& textFile) {
    EXPECT_TRUE(demo::writeDemoGame(demoGame, game));
    const RunResult result = runTool({"GAME.EXE", textFile.string(), "patch"});
    EXPECT_EQ(result.status, 0) << result.output;
    return {readBytes(exe()), readBytes(itemTexts()), readBytes(shopTexts())};
  }

  // Runs the check of `convert` on the demo games of two builds.
  void roundTrip(const std::function<std::filesystem::path(const std::filesystem::path&, const std::string&)>& convert) {
    demo::DemoOptions options;
    options.awkwardTexts = true;
    options.carriageReturns = false;  // a spreadsheet turns a CR in a cell into LF
    for (const int version : {1, 4}) {
      SCOPED_TRACE(catalogue::versionLayouts[version].label);
      const demo::DemoGame demoGame = installDemo(version, options);
      ASSERT_EQ(runTool({"GAME.EXE", (root / "made.txt").string(), "make"}).status, 0);
      const GameBytes expected = patchFresh(demoGame, root / "made.txt");
      const std::string tag = std::to_string(version);
      const std::filesystem::path converted = convert(root / "made.txt", tag);
      ASSERT_TRUE(std::filesystem::exists(converted));
      EXPECT_NE(readText(converted), readText(root / "made.txt")) << "the program rewrote the file";
      EXPECT_TRUE(patchFresh(demoGame, converted) == expected);
    }
  }

  // The same for a workbook, on every build: make writes made.xlsx,
  // `convert` opens and saves it in a program, and the result must patch
  // the game as the text file make writes does, apart from what
  // `expectedText` changes in that text first (what the program is known
  // to change).
  void workbookRoundTrip(
      const std::function<std::filesystem::path(const std::filesystem::path&, const std::string&)>& convert,
      const std::function<std::string(std::string)>& expectedText = [](std::string text) { return text; }) {
    demo::DemoOptions options;
    options.awkwardTexts = true;
    options.carriageReturns = false;  // a spreadsheet turns a CR LF in a cell into LF
    for (int version = 0; version < catalogue::versionCount; ++version) {
      SCOPED_TRACE(catalogue::versionLayouts[version].label);
      const demo::DemoGame demoGame = installDemo(version, options);
      ASSERT_EQ(runTool({"GAME.EXE", (root / "made.txt").string(), "make"}).status, 0);
      ASSERT_EQ(runTool({"GAME.EXE", (root / "made.xlsx").string(), "make"}).status, 0);
      writeText(root / "expected.txt", expectedText(readText(root / "made.txt")));
      const GameBytes expected = patchFresh(demoGame, root / "expected.txt");
      const std::filesystem::path converted = convert(root / "made.xlsx", std::to_string(version));
      ASSERT_TRUE(std::filesystem::exists(converted));
      EXPECT_NE(readBytes(converted), readBytes(root / "made.xlsx")) << "the program rewrote the file";
      EXPECT_TRUE(patchFresh(demoGame, converted) == expected);
    }
  }

  std::filesystem::path libreOfficeToWorkbook(const std::filesystem::path& source, const std::string& tag,
                                              const std::string& filter) {
    const std::filesystem::path profile = root / ("profile-" + tag);
    const std::filesystem::path outFolder = root / ("calc-" + tag);
    std::filesystem::create_directories(outFolder);
    const std::string command = "soffice -env:UserInstallation=file://" + profile.string() + " --headless " + filter +
                                " --convert-to 'xlsx:Calc MS Excel 2007 XML' --outdir '" + outFolder.string() + "' '" +
                                source.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(runCommand(command), 0);
    return outFolder / (source.stem().string() + ".xlsx");
  }

  std::filesystem::path throughLibreOffice(const std::filesystem::path& made, const std::string& tag, bool quoteAll) {
    const std::filesystem::path profile = root / ("profile-" + tag);
    const std::filesystem::path outFolder = root / ("calc-" + tag);
    std::filesystem::create_directories(outFolder);
    const std::string command = "soffice -env:UserInstallation=file://" + profile.string() +
                                " --headless --infilter='" + importFilter + "' --convert-to 'txt:" +
                                exportFilter(quoteAll) + "' --outdir '" + outFolder.string() + "' '" + made.string() +
                                "' >/dev/null 2>&1";
    EXPECT_EQ(runCommand(command), 0);
    return outFolder / made.filename();
  }
};

TEST_F(Spreadsheet, LibreOfficeCalcWithDefaultQuoting) {
  if (!commandExists("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  roundTrip([&](const std::filesystem::path& made, const std::string& tag) {
    return throughLibreOffice(made, tag + "-default", false);
  });
}

TEST_F(Spreadsheet, LibreOfficeCalcQuotingAllTextCells) {
  if (!commandExists("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  roundTrip([&](const std::filesystem::path& made, const std::string& tag) {
    const std::filesystem::path converted = throughLibreOffice(made, tag + "-all", true);
    EXPECT_NE(readText(converted).find("\"I 17\""), std::string::npos);
    return converted;
  });
}

TEST_F(Spreadsheet, PythonCsvExcelTabDialect) {
  if (!commandExists("python3")) GTEST_SKIP() << "python3 is not installed";
  roundTrip([&](const std::filesystem::path& made, const std::string& tag) {
    const std::filesystem::path converted = root / ("python-" + tag + ".txt");
    const std::string script =
        "import csv, sys\n"
        "with open(sys.argv[1], encoding='latin-1', newline='') as source, "
        "open(sys.argv[2], 'w', encoding='latin-1', newline='') as target:\n"
        "    csv.writer(target, dialect='excel-tab', quoting=csv.QUOTE_MINIMAL).writerows("
        "csv.reader(source, dialect='excel-tab'))\n";
    writeText(root / "convert.py", script);
    const std::string command = "python3 '" + (root / "convert.py").string() + "' '" + made.string() + "' '" +
                                converted.string() + "'";
    EXPECT_EQ(runCommand(command), 0);
    return converted;
  });
}

TEST_F(Spreadsheet, WorkbookOpenedAndSavedByLibreOfficeCalc) {
  if (!commandExists("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  workbookRoundTrip([&](const std::filesystem::path& made, const std::string& tag) {
    std::filesystem::create_directories(root / ("in-" + tag));
    const std::filesystem::path copy = root / ("in-" + tag) / "stats.xlsx";
    std::filesystem::copy_file(made, copy, std::filesystem::copy_options::overwrite_existing);
    return libreOfficeToWorkbook(copy, "xlsx-" + tag, "");
  });
}

TEST_F(Spreadsheet, WorkbookThatLibreOfficeMadeFromTheTextFile) {
  if (!commandExists("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  workbookRoundTrip([&](const std::filesystem::path&, const std::string& tag) {
    return libreOfficeToWorkbook(root / "made.txt", "text-" + tag, "--infilter='" + importFilter + "'");
  });
}

// Opened as Windows-1252, LibreOffice gives the five bytes that code page
// leaves unassigned private-use characters: they come back as those bytes.
TEST_F(Spreadsheet, WorkbookThatLibreOfficeMadeFromTheTextFileReadAsWindows1252) {
  if (!commandExists("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  std::string windows1252Filter = importFilter;
  windows1252Filter.replace(windows1252Filter.find(":9,34,12,"), 9, ":9,34,1,");
  workbookRoundTrip([&](const std::filesystem::path&, const std::string& tag) {
    return libreOfficeToWorkbook(root / "made.txt", "text1252-" + tag, "--infilter='" + windows1252Filter + "'");
  });
}

// Opens the workbook `from` in Gnumeric and saves it as `to`.
void resaveWithGnumeric(const std::filesystem::path& from, const std::filesystem::path& to) {
  EXPECT_EQ(runCommand("ssconvert '" + from.string() + "' '" + to.string() + "' >/dev/null 2>&1"), 0);
}

TEST_F(Spreadsheet, WorkbookConvertedByGnumeric) {
  if (!commandExists("ssconvert")) GTEST_SKIP() << "Gnumeric (ssconvert) is not installed";
  workbookRoundTrip(
      [&](const std::filesystem::path& made, const std::string& tag) {
        const std::filesystem::path converted = root / ("gnumeric-" + tag + ".xlsx");
        resaveWithGnumeric(made, converted);
        return converted;
      },
      // Gnumeric drops every DEL character.
      [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\x7F'), text.end());
        return text;
      });
}

// Debian's python3-openpyxl serves Debian's own Python, which another
// Python first on the PATH may not see.
const std::string debianPython = "/usr/bin/python3";

bool openpyxlInstalled() {
  return runCommand(debianPython + " -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

// Runs the Python `script` (as the file `scriptFile`) with `arguments`,
// each quoted for the shell; its exit status.
int runPython(const std::filesystem::path& scriptFile, const std::string& script,
              const std::vector<std::string>& arguments) {
  writeText(scriptFile, script);
  std::string command = debianPython + " '" + scriptFile.string() + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  return runCommand(command);
}

// Loads the workbook `from` with openpyxl and saves it as `to`.
void resaveWithOpenpyxl(const std::filesystem::path& from, const std::filesystem::path& to) {
  EXPECT_EQ(runCommand(debianPython + " -c 'import openpyxl, sys; openpyxl.load_workbook(sys.argv[1]).save(sys.argv[2])' '" +
                       from.string() + "' '" + to.string() + "'"),
            0);
}

TEST_F(Spreadsheet, WorkbookLoadedAndSavedByOpenpyxl) {
  if (!openpyxlInstalled()) GTEST_SKIP() << "python3-openpyxl is not installed";
  workbookRoundTrip([&](const std::filesystem::path& made, const std::string& tag) {
    const std::filesystem::path converted = root / ("openpyxl-" + tag + ".xlsx");
    resaveWithOpenpyxl(made, converted);
    return converted;
  });
}

TEST_F(Spreadsheet, WorkbookEditedWithOpenpyxl) {
  if (!openpyxlInstalled()) GTEST_SKIP() << "python3-openpyxl is not installed";
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "make"}).status, 0);
  // Item 12 is row 14: its Damage (column O) becomes 99, its short name a
  // text with an accent, leading zeros and a slash.
  ASSERT_EQ(runPython(root / "edit.py",
                      "import openpyxl, sys\n"
                      "book = openpyxl.load_workbook(sys.argv[1])\n"
                      "sheet = book.worksheets[0]\n"
                      "sheet['O14'] = 99\n"
                      "sheet['B14'] = '\\u00c9p\\u00e9e 007/2'\n"
                      "book.save(sys.argv[1])\n",
                      {(game / "stats.xlsx").string()}),
            0);
  const RunResult checked = runTool({"GAME.EXE", "stats.xlsx", "check"});
  EXPECT_NE(checked.output.find("\nI 12  Short Name: \"Gun 12\" -> \"\xC3\x89p\xC3\xA9" "e 007/2\"\nI 12  Damage: 188 -> 99\n"),
            std::string::npos)
      << checked.output;
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "again.txt", "make"}).status, 0);
  EXPECT_NE(readText(game / "again.txt").find("\r\nI 12\t\xC9p\xE9" "e 007/2\tDemo weapon number 12\t"), std::string::npos);
}

// A cell of the text file make wrote, replaced: the same edit as a
// player's in a spreadsheet, for comparison.
std::string withCell(std::string text, const std::string& record, int column, const std::string& value) {
  std::size_t at = text.find("\r\n" + record + "\t");
  EXPECT_NE(at, std::string::npos) << record;
  at += 2;
  for (int cell = 0; cell < column; ++cell) at = text.find('\t', at) + 1;
  text.replace(at, text.find_first_of("\t\r", at) - at, value);
  return text;
}

bool unoInstalled() {
  return commandExists("soffice") && runCommand(debianPython + " -c 'import uno' >/dev/null 2>&1") == 0;
}

// What a player does in LibreOffice Calc itself, and with openpyxl: each
// ends with the game holding what the same edit in the text file gives it,
// or with a refusal naming the cell and nothing written.
TEST_F(Spreadsheet, PlayerHabitsInCalcAndOpenpyxlReachTheGameOrAreRefused) {
  if (!unoInstalled() || !openpyxlInstalled()) {
    GTEST_SKIP() << "LibreOffice with python3-uno, or python3-openpyxl, is not installed";
  }
  const demo::DemoGame demoGame = installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", (root / "made.xlsx").string(), "make"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", (root / "made.txt").string(), "make"}).status, 0);
  const std::string made = readText(root / "made.txt");
  std::filesystem::create_directories(root / "habits");
  ASSERT_EQ(runCommand(debianPython + " '" + std::string(ARMSMITH_SOURCE_DIR) + "/e2e/calc_habits.py' '" +
                       (root / "made.xlsx").string() + "' '" + (root / "habits").string() + "' '" +
                       (root / "uno-profile").string() + "'"),
            0);
  // openpyxl: a formula saved without its value, and an error value, in a
  // text column (the Long Name of I 12, C14).
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"formula", "=\"Big\"&\" gun\""},
                                    {"error_value", "#N/A"}}) {
    ASSERT_EQ(runPython(root / "edit.py",
                        "import openpyxl, sys\nbook = openpyxl.load_workbook(sys.argv[1])\n"
                        "book['Stats']['C14'] = sys.argv[3]\nbook.save(sys.argv[2])\n",
                        {(root / "made.xlsx").string(), (root / "habits" / (name + ".xlsx")).string(), value}),
              0);
  }

  const std::string textOf12 = "the \"Short Name\" text of I 12";
  const struct {
    const char* habit;
    std::string sameEditInText;  // empty: refused with `refusal`
    std::string refusal;
  } cases[] = {
      {"typed_name", withCell(made, "I 12", 1, "007"), ""},
      {"typed_name_in_general", "",
       "Error in cell B14: " + textOf12 + " holds the number 7, not a text: the spreadsheet took what was typed for a "
       "number. Format the cell as Text and type it again.\n"},
      {"copied_sheet", withCell(made, "I 12", 14, "99"), ""},
      {"sorted_rows", withCell(made, "I 198", 55, "77"), ""},
      {"deleted_header", "",
       "Error in cell A1: the row of headings holds the record \"I 0\": the headings were deleted or moved. Copy the "
       "row of headings back from a stats file make wrote.\n"},
      {"moved_column", "",
       "Error in cell G1: the heading \"Damage\" is another column's; make writes \"Class1\" here. A column was "
       "moved: put it back where make wrote it.\n"},
      {"empty_formula", withCell(made, "I 12", 2, ""), ""},
      {"typed_percentage", "",
       "Error in cell O14: the \"Damage\" cell of I 12 is shown as a percentage, so what the sheet shows is not the "
       "number it holds (1). Format the cell as a number and type the value again.\n"},
      {"formula", "",
       "Error in cell C14: the \"Long Name\" text of I 12 holds a formula with no saved value. Open the workbook in a "
       "spreadsheet and save it again, so that the value is saved with it.\n"},
      {"error_value", "",
       "Error in cell C14: the \"Long Name\" text of I 12 holds the error value #N/A, not a text: a formula there "
       "fails. Type the text itself.\n"},
      {"pasted_row", "",
       "Error in cell A15: I 12 is given twice (rows 14 and 15) and I 13 is missing: a pasted row probably carried its "
       "Offset cell. Put \"I 13\" back in cell A15.\n"},
      {"number_in_na_cell", "",
       "Error in cell O72: the \"Damage\" cell of I 70 holds \"50\", but I 70 has no weapon record in this build, so "
       "the game cannot store it. Leave it n/a.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.habit);
    const std::filesystem::path workbook = root / "habits" / (std::string(entry.habit) + ".xlsx");
    ASSERT_TRUE(std::filesystem::exists(workbook));
    if (entry.sameEditInText.empty()) {
      ASSERT_TRUE(demo::writeDemoGame(demoGame, game));
      std::filesystem::remove_all(game / "armsmith-backup");
      const RunResult result = runTool({"GAME.EXE", workbook.string(), "patch"});
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.output.find("\nConverting text file..." + entry.refusal), std::string::npos) << result.output;
      EXPECT_EQ(readBytes(exe()), demoGame.executable);
      EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
    } else {
      EXPECT_NE(readText(workbook), made);
      writeText(root / "edited.txt", entry.sameEditInText);
      const GameBytes expected = patchFresh(demoGame, root / "edited.txt");
      std::filesystem::remove_all(game / "armsmith-backup");
      const GameBytes patched = patchFresh(demoGame, workbook);
      if (std::string(entry.habit) == "sorted_rows") {
        // The table keeps each kind's pairs in the order of the rows, and
        // repeats the last to its end: the same pairs, sorted with them.
        const catalogue::VersionLayout& layout = catalogue::versionLayouts[1];
        const auto pairsOf = [&](const Bytes& executable) {
          std::vector<std::uint32_t> pairs;
          for (std::size_t at = layout.attachStart; at < layout.attachEnd; at += 4) {
            pairs.push_back(static_cast<std::uint32_t>(executable[at]) | static_cast<std::uint32_t>(executable[at + 1]) << 8 |
                            static_cast<std::uint32_t>(executable[at + 2]) << 16 |
                            static_cast<std::uint32_t>(executable[at + 3]) << 24);
          }
          std::sort(pairs.begin(), pairs.end());
          pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());  // the filler repeats one
          return pairs;
        };
        EXPECT_EQ(pairsOf(patched.executable), pairsOf(expected.executable));
        GameBytes unordered = patched;
        std::copy(expected.executable.begin() + layout.attachStart, expected.executable.begin() + layout.attachEnd,
                  unordered.executable.begin() + layout.attachStart);
        EXPECT_TRUE(unordered == expected);
      } else {
        EXPECT_TRUE(patched == expected);
      }
      EXPECT_FALSE(expected.executable == demoGame.executable && expected.itemTexts == demoGame.itemTexts)
          << "the edit changes the game";
    }
  }
}

// LibreOffice's Text Import with its default separators (Tab, comma and
// semicolon) splits texts at their commas and semicolons and pads every row
// to the widest on saving: each case is refused naming its line, and
// nothing is written. So are CSV files and a file that is no stats file.
TEST_F(Spreadsheet, TextSplitAtCommasOrSemicolonsIsRefusedNamingTheLine) {
  if (!commandExists("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const demo::DemoGame demoGame = installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", (root / "made.txt").string(), "make"}).status, 0);
  const std::string made = readText(root / "made.txt");
  const std::string cause =
      ". A text was probably split at its commas or semicolons when the file was opened: open it again with Tab as "
      "the only separator, or use stats.xlsx.\n";
  // Line numbers: the header is line 1, I n line n + 2, A n line 353 + n,
  // S n line 370 + n (the demo's texts hold no line break).
  const struct {
    const char* name;
    std::string record;
    int cell;
    std::string text;
    std::string refusal;
  } cases[] = {
      {"commas only in S texts", "S 7", 1, "Hello, commander; welcome back.",
       "Error on line 377: the line of S 7 has a cell after its last one (cell 3): \" commander\"" + cause},
      {"a comma in an A name", "A 3", 1, "Foo, bar", ""},
      {"a comma in an item text", "I 12", 2, "Big, loud gun", ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const std::string edited = withCell(made, entry.record, entry.cell, entry.text);
    std::filesystem::create_directories(root / "in-split");
    writeText(root / "in-split" / "stats.txt", edited);
    std::string separators = importFilter;
    separators.replace(separators.find(":9,"), 3, ":9/44/59,");
    const std::filesystem::path outFolder = root / "calc-split";
    std::filesystem::create_directories(outFolder);
    ASSERT_EQ(runCommand("soffice -env:UserInstallation=file://" + (root / "profile-split").string() +
                         " --headless --infilter='" + separators + "' --convert-to 'txt:" + exportFilter(false) +
                         "' --outdir '" + outFolder.string() + "' '" + (root / "in-split" / "stats.txt").string() +
                         "' >/dev/null 2>&1"),
              0);
    const std::string saved = readText(outFolder / "stats.txt");
    // Calc pads every row to the widest: an S line to the 73 cells of an
    // item's.
    ASSERT_NE(saved.find("\nS 290\t"), std::string::npos);
    EXPECT_NE(saved.substr(saved.find("\nS 290\t")).find("\t\t\t\t"), std::string::npos);
    ASSERT_TRUE(demo::writeDemoGame(demoGame, game));
    std::filesystem::remove_all(game / "armsmith-backup");
    const RunResult result = runTool({"GAME.EXE", (outFolder / "stats.txt").string(), "patch"});
    EXPECT_EQ(result.status, 1);
    std::string expected = entry.refusal;
    if (entry.record == "A 3") {
      // The A line's second name, now its fourth cell.
      const std::size_t start = made.find("\nA 3\t") + 1;
      const std::string aLine = made.substr(start, made.find('\r', start) - start);
      expected = "Error on line 356: the line of A 3 has a cell after its last one (cell 4): \"" +
                 aLine.substr(aLine.rfind('\t') + 1) + "\"" + cause;
    } else if (entry.record == "I 12") {
      const std::size_t start = made.find("\nI 12\t") + 1;
      const std::string itemLine = made.substr(start, made.find('\r', start) - start);
      expected = "Error on line 14: the line of I 12 has a cell after its last one (cell 74): \"" +
                 itemLine.substr(itemLine.rfind('\t') + 1) + "\"" + cause;
    }
    EXPECT_NE(result.output.find("\nConverting text file..." + expected), std::string::npos) << result.output;
    EXPECT_EQ(readBytes(exe()), demoGame.executable);
    EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
  }

  // A comma CSV and a semicolon CSV as Calc saves them, and a readme.
  for (const auto& [name, separator] : {std::pair<std::string, std::string>{"commas", "44"}, {"semicolons", "59"}}) {
    SCOPED_TRACE(name);
    const std::filesystem::path outFolder = root / ("csv-" + separator);
    std::filesystem::create_directories(outFolder);
    std::string exportCsv = exportFilter(false);
    exportCsv.replace(exportCsv.find(":9,"), 3, ":" + separator + ",");
    ASSERT_EQ(runCommand("soffice -env:UserInstallation=file://" + (root / "profile-csv").string() +
                         " --headless --infilter='" + importFilter + "' --convert-to 'txt:" + exportCsv +
                         "' --outdir '" + outFolder.string() + "' '" + (root / "made.txt").string() + "' >/dev/null 2>&1"),
              0);
    const std::filesystem::path csv = outFolder / "made.txt";
    const RunResult result = runTool({"GAME.EXE", csv.string(), "patch"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("\nConverting text file...Error while parsing!  (0 Headings)\n" + csv.string() +
                                 " is a CSV file: its headings are separated by " + name +
                                 ", not tabs. Save it again as Text CSV with Tab as the separator, or use stats.xlsx.\n"),
              std::string::npos)
        << result.output;
  }
  writeText(game / "readme.txt", "Armsmith demo\r\nRead me first.\r\n");
  const RunResult readme = runTool({"GAME.EXE", "readme.txt", "patch"});
  EXPECT_EQ(readme.status, 1);
  EXPECT_NE(readme.output.find("\nConverting text file...Error while parsing!  (0 Headings)\nreadme.txt is not a stats "
                               "file: its first line is not the headings make writes.\n"),
            std::string::npos)
      << readme.output;
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
}

// Gnumeric's own workbook, saved under a text file's name, is named for
// what it is, with the advice to save it as .xlsx.
TEST_F(Spreadsheet, AGnumericWorkbookUnderATextNameIsNamed) {
  if (!commandExists("ssconvert")) GTEST_SKIP() << "Gnumeric (ssconvert) is not installed";
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", (root / "made.txt").string(), "make"}).status, 0);
  ASSERT_EQ(runCommand("ssconvert '" + (root / "made.txt").string() + "' '" + (root / "made.gnumeric").string() +
                       "' >/dev/null 2>&1"),
            0);
  std::filesystem::copy_file(root / "made.gnumeric", game / "stats.txt");
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("\nConverting text file...Error: stats.txt is a Gnumeric workbook (.gnumeric), not an "
                               ".xlsx workbook. Open it in your spreadsheet and save it as an Excel 2007-365 workbook "
                               "(.xlsx).\n"),
            std::string::npos)
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
}

// Gnumeric's text export writes negative numbers with U+2212; text pasted
// from a web page holds a decomposed é. Both read as typed.
TEST_F(Spreadsheet, DecomposedLettersAndGnumericsMinusSignReadAsTyped) {
  const demo::DemoGame demoGame = installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", (root / "made.txt").string(), "make"}).status, 0);
  const std::string made = readText(root / "made.txt");
  // The same edits as Windows-1252 bytes, for comparison.
  writeText(root / "expected.txt", withCell(withCell(made, "I 12", 1, "Caf\xE9"), "I 12", 14, "-5"));
  const GameBytes expected = patchFresh(demoGame, root / "expected.txt");
  // The file in UTF-8, é as e and U+0301, the minus as U+2212.
  std::string utf8;
  for (const char byte : withCell(withCell(made, "I 12", 1, "CafeACUTE"), "I 12", 14, "MINUS5")) {
    platform::appendUtf8(utf8, static_cast<unsigned char>(byte));
  }
  utf8.replace(utf8.find("ACUTE"), 5, "\xCC\x81");
  utf8.replace(utf8.find("MINUS"), 5, "\xE2\x88\x92");
  writeText(root / "utf8.txt", utf8);
  std::filesystem::remove_all(game / "armsmith-backup");
  EXPECT_TRUE(patchFresh(demoGame, root / "utf8.txt") == expected);
}

// A mod written as a workbook after a workbook edit, opened and saved by
// each program: read back as the same mod, it patches the original game
// into the edited one.
TEST_F(Spreadsheet, AModResavedByEachProgramReadsBackTheSame) {
  if (!openpyxlInstalled()) GTEST_SKIP() << "python3-openpyxl is not installed";
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "make"}).status, 0);
  // Item 12 (row 14): Damage (O) 99, an accented short name (B), its
  // Silencer (BN) marked; S 7's text emptied.
  ASSERT_EQ(runPython(root / "edit.py",
                      "import openpyxl, sys\n"
                      "book = openpyxl.load_workbook(sys.argv[1])\n"
                      "sheet = book.worksheets[0]\n"
                      "sheet['O14'] = 99\n"
                      "sheet['B14'] = '\\u00c9p\\u00e9e'\n"
                      "sheet['BN14'] = 1 - sheet['BN14'].value\n"
                      "for row in sheet.iter_rows():\n"
                      "    if row[0].value == 'S 7': row[1].value = ''\n"
                      "book.save(sys.argv[1])\n",
                      {(game / "stats.xlsx").string()}),
            0);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "edited.txt", "make"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", (root / "mod.xlsx").string(), "changes"}).status, 0);
  const std::string edited = readText(game / "edited.txt");

  std::vector<std::pair<std::string, std::filesystem::path>> resaved;
  if (commandExists("soffice")) {
    std::filesystem::create_directories(root / "in-mod");
    std::filesystem::copy_file(root / "mod.xlsx", root / "in-mod" / "mod.xlsx");
    resaved.emplace_back("LibreOffice", libreOfficeToWorkbook(root / "in-mod" / "mod.xlsx", "mod", ""));
  }
  if (commandExists("ssconvert")) {
    resaveWithGnumeric(root / "mod.xlsx", root / "gnumeric-mod.xlsx");
    resaved.emplace_back("Gnumeric", root / "gnumeric-mod.xlsx");
  }
  resaveWithOpenpyxl(root / "mod.xlsx", root / "openpyxl-mod.xlsx");
  resaved.emplace_back("openpyxl", root / "openpyxl-mod.xlsx");
  for (const auto& [program, path] : resaved) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_EQ(runTool({"GAME.EXE", "x", "restore"}).status, 0);
    const RunResult patched = runTool({"GAME.EXE", path.string(), "patch"});
    EXPECT_NE(patched.output.find("\nReading a mod: it changes 4 cells.\n"), std::string::npos) << patched.output;
    ASSERT_EQ(runTool({"GAME.EXE", "after.txt", "make"}).status, 0);
    EXPECT_EQ(readText(game / "after.txt"), edited);
  }
}

}  // namespace
}  // namespace e2e
