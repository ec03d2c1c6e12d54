// The menu and drag and drop, run as a player's double click starts
// armsmith: each job prints the command's own transcript and leaves the
// same game files as the command run in a twin folder.
#include "e2e/harness.h"
#include "stores/descriptions.h"

#include <chrono>

#include "catalogue/versions.h"
#include "testkit/workbook_builders.h"

namespace e2e {
namespace {

const std::string closing = "\nPress Enter to close this window.";

// Copies over an earlier file. (MinGW's copy_file takes two files on one
// drive for the same and will not overwrite.)
void copyOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove(to);
  std::filesystem::copy_file(from, to);
}

class Menu : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    twin = root / "twin";
  }
  // The same demo game in `game` and in the twin folder.
  void installBoth() {
    const demo::DemoGame demoGame = installDemo(1);
    ASSERT_TRUE(demo::writeDemoGame(demoGame, twin));
  }
  // Runs a command in the twin folder.
  RunResult inTwin(const std::vector<std::string>& arguments) {
    std::swap(game, twin);
    const RunResult result = runTool(arguments);
    std::swap(game, twin);
    return result;
  }
  void expectSameGameFiles() const {
    for (const char* file : {"GAME.EXE", "data/binarydata/itemdesc.edt", "data/binarydata/kestdesc.edt"}) {
      EXPECT_TRUE(readBytes(game / file) == readBytes(twin / file)) << file;
    }
  }
  // The menu run in the game folder, as a double click starts it there.
  RunResult menu(const std::string& keys) const {
    PlayerRun run;
    run.input = keys;
#if defined(_WIN32)
    // Started from Explorer the working folder is elsewhere: the menu works
    // in the folder that holds armsmith.exe.
    copyOver(hostPath(ARMSMITH_EXECUTABLE), game / "armsmith.exe");
    run.program = game / "armsmith.exe";
    run.folder = root;
#endif
    return runAsPlayer({}, run);
  }
  RunResult drop(const std::filesystem::path& file, const std::string& keys) const {
    PlayerRun run;
    run.input = keys;
    run.folder = root;
    return runAsPlayer({file.u8string()}, run);
  }
  // Edits the twin's and the game's stats.xlsx the same way: make both,
  // then copy the game's over the twin's, and give it a change to patch.
  void makeBoth() {
    ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "make"}).status, 0);
    copyOver(game / "stats.xlsx", twin / "stats.xlsx");
    changeBothGames();
  }
  // Item 7's short name changed in both games after stats.xlsx was made,
  // so that the workbook holds a change: "Gun 7" where the games hold "Run 7".
  void changeBothGames() const {
    for (const std::filesystem::path& folder : {game, twin}) {
      const std::filesystem::path file = folder / "data/binarydata/itemdesc.edt";
      Bytes bytes = readBytes(file);
      bytes[stores::textAt(7, 0)] = stores::encodeDescChar('R');
      writeText(file, std::string(bytes.begin(), bytes.end()));
    }
  }

  std::filesystem::path twin;
};

// Whether `output` holds `transcript` whole.
::testing::AssertionResult holds(const std::string& output, const std::string& transcript) {
  if (output.find(transcript) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the menu's output\n" << output << "\nlacks the command's\n" << transcript;
}

TEST_F(Menu, EachChoiceRunsTheCommandsJob) {
  installBoth();
  RunResult result = menu("m\nq\n");
  EXPECT_TRUE(holds(result.output, inTwin({"GAME.EXE", "stats.xlsx", "make"}).output));
  EXPECT_NE(result.output.find("== armsmith: GAME.EXE, the V1.05 build ==\nstats.xlsx is not made yet.\nNo backup yet"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.substr(result.output.size() - closing.size()), closing);
  copyOver(game / "stats.xlsx", twin / "stats.xlsx");
  changeBothGames();

  result = menu("c\nq\n");
  EXPECT_TRUE(holds(result.output, inTwin({"GAME.EXE", "stats.xlsx", "check"}).output));

  // Patch asks first: Enter goes back, Y patches.
  result = menu("p\n\nq\n");
  EXPECT_NE(result.output.find("\nPatch the game with this change? Press Y and Enter to patch, or Enter to go back. "),
            std::string::npos)
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
  expectSameGameFiles();
  result = menu("p\ny\nq\n");
  const RunResult checked = inTwin({"GAME.EXE", "stats.xlsx", "check"});
  const RunResult patched = inTwin({"GAME.EXE", "stats.xlsx", "patch"});
  EXPECT_TRUE(holds(result.output, checked.output + "\nPatch the game with this change? Press Y and Enter to patch, "
                                                     "or Enter to go back. " + patched.output));
  expectSameGameFiles();

  result = menu("w\nq\n");
  EXPECT_TRUE(holds(result.output, inTwin({"GAME.EXE", "mymod.xlsx", "changes"}).output));

  result = menu("r\ny\nq\n");
  EXPECT_TRUE(holds(result.output, inTwin({"GAME.EXE", "stats.xlsx", "restore"}).output));
  expectSameGameFiles();

  // make asks before it writes over stats.xlsx.
  const Bytes workbook = readBytes(game / "stats.xlsx");
  result = menu("m\n\nq\n");
  EXPECT_NE(result.output.find("\nstats.xlsx is already here. Press Y and Enter to write over it, or Enter to go "
                               "back. "),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(readBytes(game / "stats.xlsx") == workbook);

  result = menu("x\nq\n");
  EXPECT_NE(result.output.find("\nChoose one of the letters M, C, P, W, R and Q.\n"), std::string::npos);
}

TEST_F(Menu, TheEndOfInputAtAnyPromptEndsTheRunWithNothingWritten) {
  installBoth();
  makeBoth();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "mymod.xlsx", "changes"}).status, 0);
  const FolderSnapshot before = snapshotFolder(game);
  for (const char* keys : {"", "p\n", "r\n", "m\n", "w\n"}) {
    SCOPED_TRACE(keys);
    const RunResult result = menu(keys);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.substr(result.output.size() - closing.size()), closing);
  }
#if defined(_WIN32)
  std::filesystem::remove(game / "armsmith.exe");
#endif
  expectFolderUnchanged(game, before);
}

TEST_F(Menu, NoGameOrSeveralGamesInTheFolder) {
  installDemo(1);
  std::filesystem::rename(exe(), game / "GAME.BIN");
  RunResult result = menu("q\n");
  EXPECT_NE(result.output.find("\nThere is no game executable in this folder. Put armsmith.exe in the game's folder, "
                               "beside the game's executable and its data folder, and start it again.\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.status, 1);

  std::filesystem::copy_file(game / "GAME.BIN", game / "GAME.EXE");
  std::filesystem::copy_file(game / "GAME.BIN", game / "OTHER.EXE");
  result = menu("3\n2\nq\n");
  EXPECT_NE(result.output.find("\nThis folder holds several game executables:\n  1  GAME.EXE (V1.05)\n  2  OTHER.EXE "
                               "(V1.05)\nType the number of the game's executable and press Enter: Choose a number "
                               "from 1 to 2.\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("== armsmith: OTHER.EXE, the V1.05 build =="), std::string::npos);
  result = menu("");
  EXPECT_EQ(result.status, 1) << "input ended before a game was chosen";
}

TEST_F(Menu, ADroppedFileIsCheckedThenPatchedOrMadeOrExplained) {
  installBoth();
  makeBoth();
  // A workbook: its check, then the patch once Y is pressed.
  RunResult result = drop(game / "stats.xlsx", "y\n");
  const RunResult checked = inTwin({"GAME.EXE", "stats.xlsx", "check"});
  const RunResult patched = inTwin({"GAME.EXE", "stats.xlsx", "patch"});
  EXPECT_TRUE(holds(result.output, checked.output + "\nPatch the game with this change? Press Y and Enter to patch, "
                                                     "or Enter to go back. " + patched.output));
  expectSameGameFiles();

  // A mod.
  ASSERT_EQ(runTool({"GAME.EXE", "edited.txt", "make"}).status, 0);
  std::string text = readText(game / "edited.txt");
  text.replace(text.find("\tGun 7\t"), 7, "\tDropped\t");
  writeText(game / "edited.txt", text);
  ASSERT_EQ(runTool({"GAME.EXE", "edited.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", (root / "mod.xlsx").u8string(), "changes"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "x", "restore"}).status, 0);
  std::filesystem::copy_file(root / "mod.xlsx", game / "mod.xlsx");
  result = drop(game / "mod.xlsx", "y\n");
  // The backup holds the game as it was before the first patch: "Run 7".
  EXPECT_NE(result.output.find("\nI 7  Short Name: \"Run 7\" -> \"Dropped\"\n1 change;"), std::string::npos)
      << result.output;
  ASSERT_EQ(inTwin({"GAME.EXE", "x", "restore"}).status, 0);
  const RunResult modChecked = inTwin({"GAME.EXE", (root / "mod.xlsx").u8string(), "check"});
  const RunResult modPatched = inTwin({"GAME.EXE", (root / "mod.xlsx").u8string(), "patch"});
  EXPECT_TRUE(holds(result.output, modChecked.output + "\nPatch the game with this change? Press Y and Enter to "
                                                        "patch, or Enter to go back. " + modPatched.output));
  expectSameGameFiles();

  // The game's executable: stats.xlsx beside it.
  std::filesystem::remove(game / "stats.xlsx");
  result = drop(exe(), "");
  EXPECT_TRUE(holds(result.output, inTwin({"GAME.EXE", "stats.xlsx", "make"}).output));
  EXPECT_TRUE(std::filesystem::exists(game / "stats.xlsx"));
  EXPECT_NE(result.output.find("\nOpen stats.xlsx in your spreadsheet, edit it and save it, then drop it on "
                               "armsmith.exe.\n"),
            std::string::npos);

  // Anything else.
  writeText(root / "notes.doc", "x");
  result = drop(root / "notes.doc", "");
  EXPECT_NE(result.output.find("notes.doc is neither a stats file (.xlsx or .txt), a mod nor the game's executable. "
                               "Drop the stats workbook, a stats text file, a mod or the game's executable on "
                               "armsmith.exe.\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.status, 1);
}

TEST_F(Menu, YesInAnyLetterCaseIsYesAndAnyOtherAnswerChangesNothing) {
  installBoth();
  makeBoth();
  const std::string question =
      "\nPatch the game with this change? Press Y and Enter to patch, or Enter to go back. ";
  const std::string nothing = "\nNothing was changed.\n";
  const struct {
    const char* answer;
    bool yes;
  } answers[] = {{"", false}, {"n", false}, {"no", false}, {"yep", false}, {"x", false}, {"y", true},
                 {"Y", true}, {"yes", true}, {"YES", true}, {"Yes", true}, {" yes ", true}};
  for (const auto& entry : answers) {
    SCOPED_TRACE(std::string("answer \"") + entry.answer + "\"");
    const FolderSnapshot before = snapshotFolder(game);
    const RunResult result = menu(std::string("p\n") + entry.answer + "\nq\n");
    EXPECT_EQ(result.status, 0);
    if (entry.yes) {
      const RunResult patched = inTwin({"GAME.EXE", "stats.xlsx", "patch"});
      EXPECT_TRUE(holds(result.output, question + patched.output));
      EXPECT_EQ(result.output.find(nothing), std::string::npos) << result.output;
      expectSameGameFiles();
      // Back to the game before the patch, for the next answer.
      ASSERT_EQ(runTool({"GAME.EXE", "x", "restore"}).status, 0);
      ASSERT_EQ(inTwin({"GAME.EXE", "x", "restore"}).status, 0);
    } else {
      EXPECT_TRUE(holds(result.output, question + nothing + "\n== armsmith: GAME.EXE"));
#if defined(_WIN32)
      std::filesystem::remove(game / "armsmith.exe");
#endif
      expectFolderUnchanged(game, before);
    }
  }
  // The questions of make and restore alike.
  RunResult result = menu("m\nno\nq\n");
  EXPECT_TRUE(holds(result.output, "\nstats.xlsx is already here. Press Y and Enter to write over it, or Enter to go "
                                   "back. " + nothing));
  result = menu("r\n\nq\n");
  EXPECT_TRUE(holds(result.output, "\nPut back the game's files as they were before the first patch? Press Y and Enter "
                                   "to restore, or Enter to go back. " + nothing));
}

// The line for an executable of another size than the five builds'.
std::string unknownBuild(const std::string& name, std::uint64_t size) {
  return name + " is not a build armsmith knows: it is " + std::to_string(size) +
         " bytes, and armsmith knows V1.12.11 QZ (2793503 bytes), V1.05 (2826240), V1.05r (2818048), V1.02 Dutch "
         "(2703360) and V1.02r (2439168).";
}

TEST_F(Menu, AnExecutableOfAnUnknownBuildIsNamedWithTheBuildsArmsmithKnows) {
  installDemo(1);
  const std::uint64_t size = catalogue::versionLayouts[1].fileSize + 1;
  Bytes executable = readBytes(exe());
  executable.push_back(0);
  writeBytes(exe(), executable);
  const FolderSnapshot before = snapshotFolder(game);
  RunResult result = menu("q\n");
  EXPECT_NE(result.output.find("\n" + unknownBuild("GAME.EXE", size) + "\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("There is no game executable"), std::string::npos) << result.output;
  EXPECT_EQ(result.status, 1);
  result = drop(exe(), "");
  EXPECT_EQ(result.output, "\n" + unknownBuild("GAME.EXE", size) + "\n" + closing);
  EXPECT_EQ(result.status, 1);
#if defined(_WIN32)
  std::filesystem::remove(game / "armsmith.exe");
#endif
  expectFolderUnchanged(game, before);

  // Without the game's data beside it, an executable is no game's.
  std::filesystem::remove_all(game / "data");
  result = menu("q\n");
  EXPECT_NE(result.output.find("\nThere is no game executable in this folder."), std::string::npos) << result.output;
}

TEST_F(Menu, ADroppedFileTheReadersRefuseGetsTheirReason) {
  installBoth();
  std::string compound(2048, '\0');
  compound.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  const std::string saveAs = " Open it in your spreadsheet and save it as an Excel 2007-365 workbook (.xlsx).\n";
  const struct {
    const char* file;
    std::string bytes;
    std::string refusal;  // the reader's line, after the file's path
  } cases[] = {
      {"sheet.ods",
       testkit::zipArchive({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}}),
       "Error: %s is an OpenDocument spreadsheet (.ods), not an .xlsx workbook." + saveAs},
      {"sheet.xls", compound, "Error: %s is an Excel 97-2003 workbook (.xls), not an .xlsx workbook." + saveAs},
      {"sheet.gnumeric",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">\n"
       "</gnm:Workbook>\n",
       "Error: %s is a Gnumeric workbook (.gnumeric), not an .xlsx workbook." + saveAs},
      // A text file that is no stats file: the text reader's own line.
      {"readme.txt", "armsmith 1.41\r\n==============\r\n\r\narmsmith lets you edit...\r\n",
       "%s is not a stats file: its first line is not the headings make writes.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.file);
    const std::filesystem::path file = game / entry.file;
    writeText(file, entry.bytes);
    const FolderSnapshot before = snapshotFolder(game);
    const RunResult result = drop(file, "y\n");
    std::string refusal = entry.refusal;
    refusal.replace(refusal.find("%s"), 2, platform::shownPath(file.u8string()));
    EXPECT_EQ(result.output, "\n" + refusal + closing);
    EXPECT_EQ(result.status, 1);
    // The command line's check says the same.
    const RunResult checked = inTwin({"GAME.EXE", file.u8string(), "check"});
    EXPECT_NE(checked.output.find(refusal), std::string::npos) << checked.output;
    EXPECT_EQ(checked.status, 1);
    expectFolderUnchanged(game, before);
    std::filesystem::remove(file);
  }
}

TEST_F(Menu, SaysWhatComesNextAfterAMakeAndAMod) {
  installBoth();
  RunResult result = menu("m\nq\n");
  const std::string made = inTwin({"GAME.EXE", "stats.xlsx", "make"}).output;
  EXPECT_TRUE(holds(result.output,
                    made + "\nNext: open stats.xlsx in your spreadsheet, edit it and save it, keeping the .xlsx "
                           "format; then choose C to see what a patch would change and P to patch the game with "
                           "it.\n\n== armsmith"));
  // A patch that changes the game keeps the backup a mod is made against.
  changeBothGames();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "patch"}).status, 0);
  result = menu("w\nq\n");
  EXPECT_TRUE(holds(result.output, "\nThe mod is " + platform::shownPath((game / "mymod.xlsx").u8string()) +
                                       ". To apply it, a friend puts it in their game's folder and drops it on "
                                       "armsmith.exe there.\n"));
  EXPECT_TRUE(std::filesystem::exists(game / "mymod.xlsx"));
}

TEST_F(Menu, AStatsWorkbookOlderThanTheGamesLastChangeIsCalledSo) {
  installBoth();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "make"}).status, 0);
  const std::string older =
      "\nstats.xlsx is here, but it is older than the game's last change: choose M to make it again before you edit "
      "it.\n";
  RunResult result = menu("q\n");
  EXPECT_TRUE(holds(result.output, "==\nstats.xlsx is here.\nNo backup yet"));
  // The game changed since stats.xlsx was made: a patch with it would undo that.
  changeBothGames();
  result = menu("q\n");
  EXPECT_TRUE(holds(result.output, "==" + older + "No backup yet"));
  // Patched with it, the game holds what it holds: nothing to undo.
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "patch"}).status, 0);
  const auto anHourAgo = std::filesystem::last_write_time(exe()) - std::chrono::hours(1);
  std::filesystem::last_write_time(game / "stats.xlsx", anHourAgo);
  result = menu("q\n");
  EXPECT_TRUE(holds(result.output, "==\nstats.xlsx is here.\n"));
  // Another file patched the game since: a patch with stats.xlsx would undo it.
  ASSERT_EQ(runTool({"GAME.EXE", "edited.txt", "make"}).status, 0);
  std::string text = readText(game / "edited.txt");
  text.replace(text.find("\tGun 7\t"), 7, "\tModded\t");
  writeText(game / "edited.txt", text);
  ASSERT_EQ(runTool({"GAME.EXE", "edited.txt", "patch"}).status, 0);
  std::filesystem::last_write_time(game / "stats.xlsx", anHourAgo);
#if defined(_WIN32)
  std::filesystem::remove(game / "armsmith.exe");
#endif
  const FolderSnapshot before = snapshotFolder(game);
  result = menu("q\n");
  EXPECT_TRUE(holds(result.output, "==" + older + "The original files are kept in armsmith-backup.\n"));
#if defined(_WIN32)
  std::filesystem::remove(game / "armsmith.exe");
#endif
  expectFolderUnchanged(game, before);
  // Made again, it is the game's.
  result = menu("m\ny\nq\n");
  EXPECT_TRUE(holds(result.output, "== armsmith: GAME.EXE, the V1.05 build ==\nstats.xlsx is here.\n"));
}

}  // namespace
}  // namespace e2e
