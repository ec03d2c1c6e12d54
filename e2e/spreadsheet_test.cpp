// The round trip through real spreadsheet programs: make, open and save the
// file as a player would, patch, and compare with patching the file as make
// wrote it.
#include <cstdlib>

#include "catalogue/versions.h"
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

bool commandExists(const std::string& name) {
#if defined(_WIN32)
  return runCommand("where " + name + " >NUL 2>&1") == 0;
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

}  // namespace
}  // namespace e2e
