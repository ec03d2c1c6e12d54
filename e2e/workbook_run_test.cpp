// make, patch and check with a workbook (.xlsx) in place of the text file.
#include "catalogue/versions.h"
#include "e2e/harness.h"
#include "statsfile/workbook/workbook.h"
#include "testkit/workbook_builders.h"

namespace e2e {
namespace {

class WorkbookRun : public GameFolderTest {
 protected:
  // The three files that the text run and the workbook run are compared on, byte for byte.
  struct GameBytes {
    Bytes executable, itemTexts, shopTexts;
  };
  // Reads from disk at the moment of the call, so the text run's result must be taken before the
  // game is written back.
  GameBytes current() const { return {readBytes(exe()), readBytes(itemTexts()), readBytes(shopTexts())}; }
};

// For each build, takes the text file's run as the reference: check must print the same from
// either file, and patch must leave the same game bytes.
TEST_F(WorkbookRun, MakePatchAndCheckAsWithTheTextFileOnEveryBuild) {
  demo::DemoOptions options;
  options.awkwardTexts = true;
  for (int version = 0; version < catalogue::versionCount; ++version) {
    const std::string label = catalogue::versionLayouts[version].label;
    SCOPED_TRACE(label);
    const demo::DemoGame demoGame = installDemo(version, options);
    std::filesystem::remove_all(game / "armsmith-backup");
    // Any letter case of the extension names a workbook.
    const std::string workbook = version % 2 == 0 ? "stats.xlsx" : "Stats.XLSX";
    // Taken before make, so that once the workbook is deleted again any difference left is
    // something else make wrote.
    const FolderSnapshot before = snapshotFolder(game);
    const RunResult made = runTool({"GAME.EXE", workbook, "make"});
    EXPECT_EQ(made.output, banner + label +
                               " version of executable detected\n\nReading binary data...\nReading item "
                               "descriptions...\nDumping weapon stats...\nDone!\n");
    EXPECT_EQ(made.status, 0);
    ASSERT_EQ(workbook::identifyFile(std::string(readText(game / workbook))), workbook::FileKind::xlsx);
    std::filesystem::remove(game / workbook);
    expectFolderUnchanged(game, before);  // make wrote the workbook and nothing else

    // The first workbook was deleted for the folder comparison, so it is made again. Both files
    // come from the still unpatched game and hold the same stats.
    ASSERT_EQ(runTool({"GAME.EXE", workbook, "make"}).status, 0);
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
    const RunResult checkedText = runTool({"GAME.EXE", "stats.txt", "check"});
    const RunResult checked = runTool({"GAME.EXE", workbook, "check"});
    // Compared without swapping file names, unlike patch below, so check's transcript must not
    // name the file it read.
    EXPECT_EQ(checked.output, checkedText.output);
    EXPECT_EQ(checked.status, 0);

    const RunResult patchedText = runTool({"GAME.EXE", "stats.txt", "patch"});
    ASSERT_EQ(patchedText.status, 0);
    const GameBytes expected = current();
    // Puts the unpatched game back. Without this the workbook would be applied to a game the text
    // file had already patched, and equal bytes would prove nothing.
    ASSERT_TRUE(demo::writeDemoGame(demoGame, game));
    std::filesystem::remove_all(game / "armsmith-backup");
    const RunResult patched = runTool({"GAME.EXE", workbook, "patch"});
    // The same transcript, but where it names the file.
    std::string expectedOutput = patchedText.output;
    // The transcript need not hold this phrase; if it doesn't, it must match unchanged. For
    // version 1 the phrase becomes "every value in Stats.XLSX ".
    const std::string named = "every value in stats.txt ";
    if (expectedOutput.find(named) != std::string::npos) {
      expectedOutput.replace(expectedOutput.find(named), named.size(), "every value in " + workbook + " ");
    }
    EXPECT_EQ(patched.output, expectedOutput);
    const GameBytes now = current();
    // Compared inside EXPECT_TRUE, so a mismatch reports a false condition instead of printing
    // file contents.
    EXPECT_TRUE(now.executable == expected.executable);
    EXPECT_TRUE(now.itemTexts == expected.itemTexts);
    EXPECT_TRUE(now.shopTexts == expected.shopTexts);
    std::filesystem::remove(game / workbook);
    std::filesystem::remove(game / "stats.txt");
  }
}

TEST_F(WorkbookRun, ABadWorkbookIsRefusedAndNothingIsWritten) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "make"}).status, 0);
  // Kept in memory as the source of the truncated and the misnamed cases; the file itself goes
  // before the snapshot is taken.
  const std::string workbook = readText(game / "stats.xlsx");
  std::filesystem::remove(game / "stats.xlsx");
  // Only the first eight bytes are set and the other 2040 stay zero, so the file must be
  // recognised by how it begins.
  std::string compound(2048, '\0');
  compound.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  // A real zip archive, so being a zip is not enough to pass as .xlsx.
  const std::string ods =
      testkit::zipArchive({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}});
  // Both modes get this far before refusing. It has no line break at its end, so the error follows
  // on the same line.
  const std::string converting =
      banner + std::string("V1.05 version of executable detected\n\nReading binary data...\nReading item "
                           "descriptions...\nConverting text file...");
  const std::string saveAs = " Open it in your spreadsheet and save it as an Excel 2007-365 workbook (.xlsx).\n";
  const struct {
    const char* name;
    std::string path;
    // The cut-short case drops the last 100 bytes, which takes the zip's closing record but leaves
    // its beginning intact. This needs a workbook of at least 100 bytes, or the unsigned
    // subtraction would wrap and nothing would be cut.
    std::string bytes;
    std::string after;
  } cases[] = {
      {"a text file named as a workbook", "stats.xlsx", "Offset\tShort Name\r\n",
       "Error: stats.xlsx is not a workbook (.xlsx): it is not a zip archive." + saveAs},
      {"a workbook cut short", "stats.xlsx", workbook.substr(0, workbook.size() - 100),
       "Error: stats.xlsx is cut short or damaged: it is not a complete zip archive.\n"},
      {"an .xls file", "stats.xlsx", compound,
       "Error: stats.xlsx is an Excel 97-2003 workbook (.xls), not an .xlsx workbook." + saveAs},
      {"an .ods file under its own name", "stats.ods", ods,
       "Error: stats.ods is an OpenDocument spreadsheet (.ods), not an .xlsx workbook." + saveAs},
      {"a Gnumeric workbook's XML", "stats.gnumeric",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">\n"
       "</gnm:Workbook>\n",
       "Error: stats.gnumeric is a Gnumeric workbook (.gnumeric), not an .xlsx workbook." + saveAs},
      {"a workbook under a text file's name", "stats.txt", workbook,
       "Error: stats.txt is a workbook (.xlsx): give its name with .xlsx at the end to read it as one.\n"},
  };
  const FolderSnapshot before = snapshotFolder(game);
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    writeText(game / entry.path, entry.bytes);
    // Both modes read the same written file, so patch must leave it in place for check.
    for (const char* mode : {"patch", "check"}) {
      const RunResult result = runTool({"GAME.EXE", entry.path, mode});
      EXPECT_EQ(result.output, converting + entry.after);
      EXPECT_EQ(result.status, 1);
    }
    std::filesystem::remove(game / entry.path);
    // One comparison covers both modes: neither may leave a backup, a changed game file or any
    // other trace.
    expectFolderUnchanged(game, before);
  }
}

}  // namespace
}  // namespace e2e
