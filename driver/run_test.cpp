/*
 * Checks whole runs and saves on a demo game by making chosen file steps fail, then comparing the
 * transcript, the exit status and the bytes on disk. Tests of reading call run with a faulty file
 * system, while tests of saving go through saveChangedGame, which loads normally and lets faults
 * reach only the save. A test first calls installDemo, because the expected bytes come from the
 * copy it leaves in the fixture. The last test replaces the console hooks instead and follows run
 * with finishRun, as main does.
 */
#include "driver/run.h"
#include "game/exe_image.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "demo/demo_game.h"
#include "modes/steps.h"
#include "platform/reading.h"
#include "platform/save_set.h"
#include "recovery/journal.h"
#include "stores/descriptions.h"
#include "testkit/faulty_file_system.h"
#include "testkit/test_folder.h"

namespace {

using platform::FileStep;

class Driver : public testkit::WorkingFolderTest {
 protected:
  // Writes a fresh game over whatever the previous case left, so loops call it once per case when
  // their saves could alter the files.
  void installDemo() {
    game = demo::makeDemoGame(4);
    ASSERT_TRUE(demo::writeDemoGame(game, folder));
  }
  // Compares with the bytes installDemo kept, so it must run after it. The two folder listings are
  // exact: a leftover temporary, journal or backup fails the test even when the three game files
  // are intact.
  void expectGameUnchanged() {
    EXPECT_EQ(readFile(demo::demoExecutableName), game.executable);
    EXPECT_EQ(readFile(stores::itemTextsPath), game.itemTexts);
    EXPECT_EQ(readFile(stores::shopTextsPath), game.shopTexts);
    EXPECT_EQ(filesIn("."), (std::vector<std::string>{"GAME.EXE", "data"}));
    EXPECT_EQ(filesIn("data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
  }
  // Loads the game as a patch does and saves it changed, through a file
  // system that fails the steps `fails` names.
  int saveChangedGame(testkit::FaultyFileSystem::Fails fails) {
    ExeImage image{imageBytes(readFile(demo::demoExecutableName)), demo::demoExecutableName, game.version};
    stores::DescriptionStore store;
    // Loading uses the plain file system, so `fails` cannot stop it. The -1 keeps a failed setup
    // apart from a failed save, which the tests expect as 1.
    if (!stores::loadDescriptions(files, store, gameFolderOf(demo::demoExecutableName)).ok()) return -1;
    // One byte changes in each of the three files, so each has new content to save. XOR with 0xFF
    // flips all eight bits, so the byte differs whatever it held, and a test rebuilds the expected
    // file with the same operation.
    image.bytes[100] ^= 0xFF;
    store.itemTexts[5] ^= 0xFF;
    store.shopTexts[7] ^= 0xFF;
    testkit::FaultyFileSystem faulty(files, std::move(fails));
    platform::SaveSet saveSet(faulty);
    const platform::Status status = modes::saveGame(gameFolderOf(image.path), image, store, nullptr, saveSet);
    return status.ok() ? 0 : modes::failed(status);
  }

  // The game as installed, the baseline for comparisons. Tests that need changed bytes copy a
  // member and alter the copy.
  demo::DemoGame game;
};

TEST_F(Driver, ReportsAShortReadOfTheExecutable) {
  if (runInFolder()) return;
  installDemo();
  // The fault names no file, so the first read to fail decides the message; the transcript shows
  // that this is the executable's, after its version has been announced.
  testkit::FaultyFileSystem faulty(files,
                                   [](FileStep step, const platform::Path&) { return step == FileStep::readInput; });
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "make"}, faulty), 1);
  EXPECT_EQ(output,
            "\nIronhedge Weapon Editor V1.41 QZE\n\nV1.02r version of executable detected\n\nReading binary data..."
            "Error while reading executable (Read 0 of 2439168 bytes).\n");
}

TEST_F(Driver, ReportsABufferThatCannotBeAllocated) {
  if (runInFolder()) return;
  installDemo();
  const struct {
    const char* file;
    std::string tail;
  } cases[] = {
      {"GAME.EXE", "Unable to allocate 2439168 bytes.\n"},
      {"itemdesc.edt", "\nReading binary data...\nReading item descriptions...Unable to allocate 280800 bytes.\n"},
      {"kestdesc.edt", "\nReading binary data...\nReading item descriptions...Unable to allocate 280800 bytes.\n"},
  };
  // The executable's buffer is requested before its reading is announced, so its tail lacks that
  // line. Both description files ask for 280800 bytes under one heading, so their expected
  // messages are identical and only the trace tells the cases apart.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.file);
    output.clear();
    testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path& path) {
      return step == FileStep::allocate && path.filename() == entry.file;
    });
    EXPECT_EQ(run({"GAME.EXE", "stats.txt", "make"}, faulty), 1);
    EXPECT_EQ(output, "\nIronhedge Weapon Editor V1.41 QZE\n\nV1.02r version of executable detected\n" + entry.tail);
    expectGameUnchanged();
  }
}

TEST_F(Driver, SavingIsAllOrNothing) {
  if (runInFolder()) return;
  const struct {
    const char* name;
    FileStep step;
    std::string messages;
  } cases[] = {
      {"executable cannot be opened", FileStep::checkTarget, "Error writing GAME.EXE!\n"},
      {"no temporary for the executable", FileStep::createTemporary, "Error writing GAME.EXE!\n"},
      {"executable write fails", FileStep::write, "\nSaving binary data...Error writing GAME.EXE!\n"},
      {"executable does not reach the disk", FileStep::flush, "\nSaving binary data...Error writing GAME.EXE!\n"},
      {"executable close fails", FileStep::close, "\nSaving binary data...Error writing GAME.EXE!\n"},
  };
  // Failures at checkTarget and createTemporary come before the binary data is announced, hence
  // their shorter messages. From write onwards the announcement is already out. Even a failing
  // close, after all bytes were written, must leave the old executable in place.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    installDemo();
    output.clear();
    EXPECT_EQ(saveChangedGame([&](FileStep step, const platform::Path& path) {
                return step == entry.step && path.filename() == demo::demoExecutableName;
              }),
              1);
    EXPECT_EQ(output, "\nSaving descriptions..." + entry.messages);
    expectGameUnchanged();
  }
}

// Follows the error line when a file cannot be replaced; the write failures tested above expect no
// such note.
const std::string unchangedNote =
    "Nothing was changed: the file could not be replaced, perhaps because another program holds it (the game, an "
    "editor or a virus scanner). Close that program and try again.\n";

// A file another program holds is found before the first rename, and a
// rename failing after others succeeded is undone: either way the game is
// as it was, and the run says so.
TEST_F(Driver, ARenameThatCannotBeMadeLeavesTheGameAsItWas) {
  if (runInFolder()) return;
  const struct {
    const char* name;
    FileStep step;
    const char* file;
    std::string message;
  } cases[] = {
      {"the executable held", FileStep::checkReplace, "GAME.EXE", "Error writing GAME.EXE!\n"},
      {"the shop texts held", FileStep::checkReplace, "kestdesc.edt", "Error writing Kestrel's item descriptions.\n"},
      {"the item texts' rename failing", FileStep::rename, "itemdesc.edt", "Error writing item descriptions.\n"},
      {"the shop texts' rename failing", FileStep::rename, "kestdesc.edt",
       "Error writing Kestrel's item descriptions.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    installDemo();
    output.clear();
    // Counts attempts, including the one that fails, and leaves out the journal's own renames. If
    // the item texts fail: executable, failed item texts, executable back, which makes 3. If the
    // shop texts fail: two successes, one failure and two undos, which makes 5. A held file is
    // found earlier, so the count stays 0.
    int renames = 0;
    EXPECT_EQ(saveChangedGame([&](FileStep step, const platform::Path& path) {
                if (step == FileStep::rename && path.filename() != recovery::journalName) ++renames;
                return step == entry.step && path.filename() == entry.file;
              }),
              1);
    EXPECT_EQ(output, "\nSaving descriptions...\nSaving binary data..." + entry.message + unchangedNote);
    expectGameUnchanged();
    // The renames made before the failure were undone: one back for each.
    EXPECT_EQ(renames, entry.step == FileStep::rename ? (entry.file == std::string("itemdesc.edt") ? 3 : 5) : 0);
    EXPECT_FALSE(std::filesystem::exists(recovery::journalName));
  }
}

// Only when putting back a file already replaced fails too is the save
// left, with its journal, for the next run to finish.
TEST_F(Driver, ARenameThatCanBeNeitherMadeNorUndoneLeavesTheSaveForTheNextRunToFinish) {
  if (runInFolder()) return;
  installDemo();
  int itemRenames = 0;
  // The first rename of the item texts succeeds; the second is their undo, forced by the failing
  // shop texts, and fails as well. That leaves a save that can be neither completed nor taken
  // back.
  EXPECT_EQ(saveChangedGame([&](FileStep step, const platform::Path& path) {
              if (step != FileStep::rename) return false;
              if (path.filename() == "itemdesc.edt") return ++itemRenames == 2;
              return path.filename() == "kestdesc.edt";
            }),
            1);
  EXPECT_EQ(
      output,
      "\nSaving descriptions...\nSaving binary data...Error writing Kestrel's item descriptions.\nThe files already "
      "replaced could not be put back, so the game's files are not all from one version until the next run of "
      "armsmith finishes this save or puts the originals back. Close any program that may hold them (the game, "
      "an editor or a virus scanner), then run armsmith again (check is enough).\n");
  // The executable is renamed first, then the item texts, whose undo
  // failed first; each file is whole.
  auto changedExecutable = game.executable;
  changedExecutable[100] ^= 0xFF;
  auto changedItems = game.itemTexts;
  changedItems[5] ^= 0xFF;
  auto changedShop = game.shopTexts;
  changedShop[7] ^= 0xFF;
  // No fault is set for the executable, yet it keeps its new content: undoing stops at the first
  // file that cannot be put back. The shop texts were never replaced.
  EXPECT_EQ(readFile(demo::demoExecutableName), changedExecutable);
  EXPECT_EQ(readFile(stores::itemTextsPath), changedItems);
  EXPECT_EQ(readFile(stores::shopTextsPath), game.shopTexts);

  std::string report;
  {
    platform::FolderLock lock;
    // Recovery gets the plain file system, as if the program holding the files had been closed. It
    // is called directly so that its report can be compared by itself.
    ASSERT_TRUE(recovery::guardGame(files, gameFolderOf(demo::demoExecutableName), lock, report).ok());
  }
  EXPECT_EQ(report,
            "An earlier run was cut short while saving; its save is now finished, and the game's files are all from "
            "it.\n");
  EXPECT_EQ(readFile(demo::demoExecutableName), changedExecutable);
  EXPECT_EQ(readFile(stores::itemTextsPath), changedItems);
  // Recovery goes forward, not back: the shop texts now hold the new byte too, matching the two
  // files already replaced.
  EXPECT_EQ(readFile(stores::shopTextsPath), changedShop);
  EXPECT_EQ(filesIn("data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
  EXPECT_EQ(filesIn("."), (std::vector<std::string>{"GAME.EXE", "data"}));
}

#if !defined(_WIN32)
TEST_F(Driver, SavingFollowsLinksAndKeepsPermissions) {
  if (runInFolder()) return;
  installDemo();
  std::filesystem::create_directories("real");
  std::filesystem::rename(demo::demoExecutableName, "real/GAME.EXE");
  // The game's name becomes a link to the real file. A rename onto the link itself would replace
  // it with a plain file and leave the real executable old.
  std::filesystem::create_symlink("real/GAME.EXE", demo::demoExecutableName);
  ::chmod("real/GAME.EXE", 0750);
  ::chmod(stores::itemTextsPath, 0604);
  EXPECT_EQ(saveChangedGame(nullptr), 0);
  EXPECT_EQ(output, "\nSaving descriptions...\nSaving binary data...\nDone!\n");
  EXPECT_TRUE(std::filesystem::is_symlink(demo::demoExecutableName));
  auto changed = game.executable;
  changed[100] ^= 0xFF;
  EXPECT_EQ(readFile("real/GAME.EXE"), changed);
  struct stat status {};
  ASSERT_EQ(::stat("real/GAME.EXE", &status), 0);
  // The mask drops the file type and keeps the permission bits. A replacement file has to be given
  // the old file's mode, and 0750 and 0604 are unusual enough to show if it was not.
  EXPECT_EQ(status.st_mode & 07777, 0750u);
  ASSERT_EQ(::stat(stores::itemTextsPath, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  EXPECT_EQ(filesIn("real"), std::vector<std::string>{"GAME.EXE"});
}
#endif

}  // namespace

namespace {

TEST_F(Driver, AWindowOfItsOwnWaitsForEnterBeforeClosing) {
  if (runInFolder()) return;
  installDemo();
  for (const bool ownWindow : {true, false}) {
    SCOPED_TRACE(ownWindow ? "a window of its own" : "a shared console");
    // The lone GAME.EXE takes a different path in each console: in its own window it counts as a
    // dropped file and goes to the menu code, while in a shared one it prints the usage and
    // returns 1. The missing executable covers waiting after a failure.
    for (const auto& arguments : {std::vector<std::string>{"GAME.EXE", "stats.txt", "make"},
                                  std::vector<std::string>{"GAME.EXE"},
                                  std::vector<std::string>{"MISSING.EXE", "stats.txt", "make"}}) {
      int waits = 0;
      // The second hook counts instead of blocking on real input.
      platform::setConsoleWindowForTests([&] { return ownWindow; }, [&] { ++waits; });
      output.clear();
      const int status = run(arguments, files);
      // Copied before finishRun adds its prompt to the same output.
      const std::string ran = output;
      EXPECT_EQ(finishRun(status), status) << "the exit status is the run's";
      // Cleared before the remaining checks, so the hooks, which refer to this loop's locals, do
      // not outlive them.
      platform::setConsoleWindowForTests(nullptr, nullptr);
      EXPECT_EQ(output, ownWindow ? ran + "\nPress Enter to close this window." : ran);
      EXPECT_EQ(waits, ownWindow ? 1 : 0);
    }
  }
}

}  // namespace
