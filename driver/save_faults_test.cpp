// A patch's saving under failure: every step of it fails in turn, and a
// patch is killed before each of its steps. The game must never be left
// with a file cut short, and a failure must leave the game as it was, or,
// once one of its files is replaced, for the next run to finish the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <set>

#include "backup/backup.h"
#include "demo/demo_game.h"
#include "driver/run.h"
#include "platform/textstream.h"
#include "statsfile/text_writer.h"
#include "testkit/faulty_file_system.h"
#include "testkit/test_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include "platform/reading.h"
#include "testkit/forgetful_disk.h"
#endif

namespace {

using platform::FileStep;

#if !defined(_WIN32)
bool isSync(FileStep step) {
  return step == FileStep::syncFile || step == FileStep::syncFolder;
}

// How many steps, or with `syncsAlone` syncs, a run with `arguments` asks
// of the file system; the run must succeed.
int stepsOfRun(const std::vector<std::string>& arguments, bool syncsAlone) {
  int steps = 0;
  testkit::FaultyFileSystem counting(platform::realFileSystem(), [&](FileStep step, const platform::Path&) {
    steps += !syncsAlone || isSync(step) ? 1 : 0;
    return false;
  });
  EXPECT_EQ(run(arguments, counting), 0);
  return steps;
}

// In a child: runs `arguments` killed just before its step number
// `killedAt` (from 0); a run with fewer steps ends the child with its
// status.
[[noreturn]] void runKilledAtStep(const std::vector<std::string>& arguments, int killedAt) {
  int step = 0;
  testkit::FaultyFileSystem killing(platform::realFileSystem(), [&](FileStep, const platform::Path&) {
    if (step++ == killedAt) std::raise(SIGKILL);
    return false;
  });
  _exit(run(arguments, killing));
}

// In a child: runs `arguments` on a disk below `folder` that forgets what
// was not made durable. The power goes just before sync number `lostAt`
// (from 0, a file's or a folder's), and the child ends with 3; a run with
// fewer syncs loses the power once it has ended, and the child ends with 4
// after a run that succeeded, 5 after one that failed.
[[noreturn]] void runLosingPowerAtSync(const std::vector<std::string>& arguments, const platform::Path& folder,
                                       int lostAt) {
  testkit::ForgetfulDisk disk(platform::realFileSystem(), folder);
  testkit::FaultyFileSystem losing(disk, [&disk, lostAt, sync = 0](FileStep step, const platform::Path&) mutable {
    if (isSync(step) && sync++ == lostAt) {
      disk.losePower();
      _exit(3);
    }
    return false;
  });
  const int status = run(arguments, losing);
  disk.losePower();
  _exit(status == 0 ? 4 : 5);
}
#endif

// A file that a mode writes whole, beside the game.
struct WrittenFile {
  const char* mode;    // make or changes
  const char* name;    // the file it writes
  bool patchedBefore;  // the game is patched first (a mod needs the backup)
};

struct GameFiles {
  std::vector<std::uint8_t> executable, itemTexts, shopTexts;
};

class SaveFaults : public testkit::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    if (!inChild) return;  // every test runs in a child started in the folder, which sets up the game
    game = demo::makeDemoGame(4);
    // The edited file changes all three game files.
    platform::TextWriter writer;
    statsfile::writeStats(writer, ExeImage{imageBytes(game.executable), "", game.version}, stores::DescriptionStore{game.itemTexts, game.shopTexts});
    std::string text = writer.buffer;
    const auto replace = [&](const std::string& from, const std::string& to) {
      text.replace(text.find(from), from.size(), to);
    };
    replace("\r\nI 3\tGun 3\t", "\r\nI 3\tEdited gun\t");
    replace("\tShop item 4\t", "\tEdited shop item\t");
    replace("\r\nS 7\tMessage 7 of the demo.", "\r\nS 7\tEdited message");
    stats.assign(text.begin(), text.end());
    installOld();
    ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
    patched = current();
    installOld();
    output.clear();
  }

  void installOld() {
    std::filesystem::remove_all("armsmith-backup");
    ASSERT_TRUE(demo::writeDemoGame(game, folder));
    writeFile("stats.txt", stats);
  }
  GameFiles current() const {
    return {readFile(demo::demoExecutableName), readFile(stores::itemTextsPath), readFile(stores::shopTextsPath)};
  }
  GameFiles old() const { return {game.executable, game.itemTexts, game.shopTexts}; }
  // Patches with the shop texts' rename failing after the others were
  // made, and the item texts' undo failing too: the run ends leaving the
  // journal and the new files' temporaries. Returns its exit status.
  int patchLeavingTheSaveUnfinished() {
    int itemRenames = 0;
    testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path& path) {
      if (step != FileStep::rename || path.parent_path().filename() == "armsmith-backup") return false;
      if (path.filename() == "itemdesc.edt") return ++itemRenames == 2;
      return path.filename() == "kestdesc.edt";
    });
    return run({"GAME.EXE", "stats.txt", "patch"}, faulty);
  }
  // The three files now are `expected`'s.
  void expectFiles(const GameFiles& expected) const {
    const GameFiles now = current();
    EXPECT_EQ(now.executable, expected.executable);
    EXPECT_EQ(now.itemTexts, expected.itemTexts);
    EXPECT_EQ(now.shopTexts, expected.shopTexts);
  }

  // Each file whole: its old or its new contents.
  void expectEachFileWhole() const {
    const GameFiles now = current();
    EXPECT_TRUE(now.executable == game.executable || now.executable == patched.executable);
    EXPECT_TRUE(now.itemTexts == game.itemTexts || now.itemTexts == patched.itemTexts);
    EXPECT_TRUE(now.shopTexts == game.shopTexts || now.shopTexts == patched.shopTexts);
  }
  // The backup folder's files but the record of the last save, which is
  // there once a save was done.
  static std::vector<std::string> backupFiles() {
    std::vector<std::string> names = filesIn("armsmith-backup");
    names.erase(std::remove(names.begin(), names.end(), "armsmith-last-save.txt"), names.end());
    return names;
  }
  // Nothing left beside the game's files but, if `backup`, the backup of
  // all three, holding the old ones.
  void expectNoTemporary(bool backup = false) const {
    const std::vector<std::string> expected =
        backup ? std::vector<std::string>{"GAME.EXE", "armsmith-backup", "data", "stats.txt"}
               : std::vector<std::string>{"GAME.EXE", "data", "stats.txt"};
    EXPECT_EQ(filesIn("."), expected);
    EXPECT_EQ(filesIn("data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
    if (backup) {
      EXPECT_EQ(backupFiles(),
                (std::vector<std::string>{"GAME.EXE", "armsmith-manifest.txt", "itemdesc.edt", "kestdesc.edt"}));
      EXPECT_TRUE(readFile("armsmith-backup/GAME.EXE") == game.executable);
      EXPECT_TRUE(readFile("armsmith-backup/itemdesc.edt") == game.itemTexts);
      EXPECT_TRUE(readFile("armsmith-backup/kestdesc.edt") == game.shopTexts);
    }
  }
  // Each backup copy whole, holding the old file, or absent.
  void expectEachBackupWholeOrAbsent() const {
    const std::pair<const char*, const std::vector<std::uint8_t>*> copies[] = {
        {"armsmith-backup/GAME.EXE", &game.executable},
        {"armsmith-backup/itemdesc.edt", &game.itemTexts},
        {"armsmith-backup/kestdesc.edt", &game.shopTexts}};
    for (const auto& [path, original] : copies) {
      if (std::filesystem::exists(path)) {
        EXPECT_TRUE(readFile(path) == *original) << path;
      }
    }
  }

#if !defined(_WIN32)
  // Runs `arguments` in a child killed just before each of its steps in
  // turn, and once to its end, each time after `prepare`; `recovered` then
  // checks what the next runs make of what the child left.
  void killAtEveryStep(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                       const std::function<void()>& recovered) {
    prepare();
    const int steps = stepsOfRun(arguments, false);
    ASSERT_GT(steps, 15);
    for (int killedAt = 0; killedAt <= steps; ++killedAt) {
      SCOPED_TRACE("killed before step " + std::to_string(killedAt));
      prepare();
      std::fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) runKilledAtStep(arguments, killedAt);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (killedAt < steps) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      recovered();
    }
  }

  // Runs `arguments` in a child on a disk that forgets what was not made
  // durable, losing the power just before each of its `syncs` syncs in
  // turn and once after its end, each time after `prepare`; `recovered`
  // then checks what is left, told whether the run had ended.
  void loseThePowerAtEverySync(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                               int syncs, const std::function<void(bool ended)>& recovered) {
    for (int lostAt = 0; lostAt <= syncs; ++lostAt) {
      SCOPED_TRACE("the power lost before sync " + std::to_string(lostAt) + " of " + std::to_string(syncs));
      prepare();
      std::fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) runLosingPowerAtSync(arguments, folder, lostAt);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), lostAt < syncs ? 3 : 4);
      recovered(lostAt == syncs);
    }
  }

  void expectOldOrNewAfterPowerLoss(const WrittenFile& written);
#endif

  demo::DemoGame game;
  std::vector<std::uint8_t> stats;
  GameFiles patched;
};

TEST_F(SaveFaults, EveryFailingStepLeavesTheGameAsItWas) {
  if (runInFolder()) return;
  const std::string reading =
      "\nIronhedge Weapon Editor V1.41 QZE\n\nV1.02r version of executable detected\n\nReading binary data..."
      "\nReading item descriptions...\nConverting text file...\nKeeping the original files in armsmith-backup..."
      "\nSaving descriptions...";
  // The table holds the demo's pairs and its pair of no kind, which stays.
  int pairs = 1;
  for (int weapon = 0; weapon <= 65; ++weapon) {
    for (int kind = 0; kind < 8; ++kind) pairs += demo::demoHasPair(weapon, kind) ? 1 : 0;
  }
  const std::string sorted = "\nSorting attachments...\n" + std::to_string(pairs) + " of 182 attachments added...";
  const std::string items = "Error writing item descriptions.\n";
  const std::string itemsWrite = "Error while writting item descriptions (Wrote 0 of 280800 bytes).\n";
  const std::string shop = "Error writing Kestrel's item descriptions.\n";
  const std::string shopWrite = "Error while writting Kestrel's item descriptions (Wrote 0 of 280800 bytes).\n";
  const std::string exe = "Error writing GAME.EXE!\n";
  const std::string saving = "\nSaving binary data...";
  const std::string journal = "Error writing armsmith-journal.txt!\n";
  const std::string unchanged =
      "Nothing was changed: the file could not be replaced, perhaps because another program holds it (the game, an "
      "editor or a virus scanner). Close that program and try again.\n";
  const struct {
    FileStep step;
    const char* file;
    std::string after;  // what follows the reading
  } cases[] = {
      {FileStep::checkTarget, "itemdesc.edt", items},
      {FileStep::createTemporary, "itemdesc.edt", items},
      {FileStep::write, "itemdesc.edt", itemsWrite},
      {FileStep::flush, "itemdesc.edt", itemsWrite},
      {FileStep::close, "itemdesc.edt", itemsWrite},
      {FileStep::checkTarget, "kestdesc.edt", shop},
      {FileStep::createTemporary, "kestdesc.edt", shop},
      {FileStep::write, "kestdesc.edt", shopWrite},
      {FileStep::flush, "kestdesc.edt", shopWrite},
      {FileStep::close, "kestdesc.edt", shopWrite},
      {FileStep::checkTarget, "GAME.EXE", sorted + exe},
      {FileStep::createTemporary, "GAME.EXE", sorted + exe},
      {FileStep::write, "GAME.EXE", sorted + saving + exe},
      {FileStep::flush, "GAME.EXE", sorted + saving + exe},
      {FileStep::close, "GAME.EXE", sorted + saving + exe},
      {FileStep::createTemporary, "armsmith-journal.txt", sorted + saving + journal},
      {FileStep::write, "armsmith-journal.txt", sorted + saving + journal},
      {FileStep::flush, "armsmith-journal.txt", sorted + saving + journal},
      {FileStep::rename, "armsmith-journal.txt", sorted + saving + journal},
      {FileStep::checkReplace, "GAME.EXE", sorted + saving + exe + unchanged},
      {FileStep::checkReplace, "itemdesc.edt", sorted + saving + items + unchanged},
      {FileStep::checkReplace, "kestdesc.edt", sorted + saving + shop + unchanged},
      // The renames made before are undone.
      {FileStep::rename, "GAME.EXE", sorted + saving + exe + unchanged},
      {FileStep::rename, "itemdesc.edt", sorted + saving + items + unchanged},
      {FileStep::rename, "kestdesc.edt", sorted + saving + shop + unchanged},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string(entry.file) + " step " + std::to_string(static_cast<int>(entry.step)));
    installOld();
    output.clear();
    // The journal is written twice: for the backup, then for the renames.
    int journalWrites = 0;
    testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path& path) {
      if (step != entry.step || path.filename() != entry.file) return false;
      if (path.filename() == "armsmith-journal.txt") return ++journalWrites == 2;
      return path.parent_path().filename() != "armsmith-backup";
    });
    EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, faulty), 1);
    EXPECT_EQ(output, reading + entry.after);
    expectFiles(old());
    expectNoTemporary();
  }
}

// A rename failing after others succeeded, whose undo fails too: the
// journal stays, and the next run finishes the save from it.
TEST_F(SaveFaults, ASaveThatCanBeNeitherFinishedNorUndoneIsFinishedByTheNextRun) {
  if (runInFolder()) return;
  EXPECT_EQ(patchLeavingTheSaveUnfinished(), 1);
  EXPECT_EQ(output.substr(output.find("\nSaving binary data...")),
            "\nSaving binary data...Error writing Kestrel's item descriptions.\nThe files already replaced could not "
            "be put back, so the game's files are not all from one version until the next run of armsmith finishes "
            "this save or puts the originals back. Close any program that may hold them (the game, an editor or a "
            "virus scanner), then run armsmith again (check is enough).\n");
  const GameFiles now = current();
  EXPECT_EQ(now.executable, patched.executable);
  EXPECT_EQ(now.itemTexts, patched.itemTexts);
  EXPECT_EQ(now.shopTexts, game.shopTexts);
  // Once a game file is replaced, the backup holds its original, and the
  // next run finishes the save from the journal.
  EXPECT_TRUE(std::filesystem::exists("armsmith-journal.txt"));
  output.clear();
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "check"}, files), 0);
  EXPECT_EQ(output.substr(0, output.find("V1.02r")),
            "\nIronhedge Weapon Editor V1.41 QZE\n\nAn earlier run was cut short while saving; its save is now "
            "finished, and the game's files are all from it.\n");
  expectFiles(patched);
  expectNoTemporary(true);
}

// Another program holding the executable (the running game) keeps it from
// being replaced: the restore that meets it changes nothing, as the
// executable is renamed first.
TEST_F(SaveFaults, ARestoreThatCannotReplaceTheExecutableChangesNothing) {
  if (runInFolder()) return;
  ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
  output.clear();
  testkit::FaultyFileSystem faulty(files, [](FileStep step, const platform::Path& path) {
    return step == FileStep::rename && path.filename() == "GAME.EXE";
  });
  EXPECT_EQ(run({"GAME.EXE", "x", "restore"}, faulty), 1);
  const std::string tail =
      "\nSaving binary data...Error writing GAME.EXE!\nNothing was changed: the file could not be replaced, perhaps "
      "because another program holds it (the game, an editor or a virus scanner). Close that program and try "
      "again.\n";
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
  expectFiles(patched);
  expectNoTemporary(true);
}

#if defined(_WIN32)
// A file another program holds open without letting it be deleted (an
// editor, a scanner, a second copy of the game): the patch finds it before
// its first rename and changes nothing; once it is closed the patch goes
// through. A first patch and a later one, for each of the three files.
TEST_F(SaveFaults, AFileHeldByAnotherProgramIsFoundBeforeAnythingChanges) {
  if (runInFolder()) return;
  const struct {
    const char* path;
    std::string message;
  } cases[] = {
      {"GAME.EXE",
       "Error writing GAME.EXE!\nGAME.EXE is in use, probably by the running game: close the game and patch again.\n"},
      {"data/binarydata/itemdesc.edt",
       "Error writing item descriptions.\nitemdesc.edt is open in another program: close it there and try again.\n"},
      {"data/binarydata/kestdesc.edt",
       "Error writing Kestrel's item descriptions.\nkestdesc.edt is open in another program: close it there and try "
       "again.\n"},
  };
  for (const bool later : {false, true}) {
    for (const auto& entry : cases) {
      SCOPED_TRACE(std::string(entry.path) + (later ? ", a later patch" : ", the first patch"));
      installOld();
      if (later) {
        // Patched and restored: the next patch writes again, beside a backup.
        ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
        ASSERT_EQ(run({"GAME.EXE", "x", "restore"}, files), 0) << output;
      }
      const GameFiles before = current();
      output.clear();
      const HANDLE held = CreateFileA(entry.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 1);
      CloseHandle(held);
      // The system tells the cause: the line after the message says it.
      const std::string tail = entry.message + "Nothing was changed.\n";
      ASSERT_GE(output.size(), tail.size());
      EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
      expectFiles(before);
      expectNoTemporary(later);
      output.clear();
      EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
      expectFiles(patched);
      expectNoTemporary(true);
    }
  }
}

// Recovery meets a held file too: the save a run left cannot be finished
// while another program holds the shop texts, so nothing changes, the
// journal stays and the message names the file; once it is closed the
// next run finishes the save.
TEST_F(SaveFaults, RecoveryWithAHeldFileKeepsTheJournalAndNamesTheFile) {
  if (runInFolder()) return;
  EXPECT_EQ(patchLeavingTheSaveUnfinished(), 1);
  ASSERT_TRUE(std::filesystem::exists("armsmith-journal.txt"));
  const GameFiles left = current();
  const HANDLE held = CreateFileA("data/binarydata/kestdesc.edt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  output.clear();
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "check"}, files), 1);
  CloseHandle(held);
  EXPECT_EQ(output,
            "\nIronhedge Weapon Editor V1.41 QZE\n\nError: an earlier run was cut short while saving, and its save can "
            "be neither finished nor undone while data/binarydata/kestdesc.edt cannot be replaced (another program may "
            "hold it: the game, an editor or a virus scanner); nothing was changed. Close that program and run "
            "armsmith again.\n");
  expectFiles(left);
  EXPECT_TRUE(std::filesystem::exists("armsmith-journal.txt"));
  output.clear();
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "check"}, files), 0);
  EXPECT_EQ(output.substr(0, output.find("V1.02r")),
            "\nIronhedge Weapon Editor V1.41 QZE\n\nAn earlier run was cut short while saving; its save is now "
            "finished, and the game's files are all from it.\n");
  expectFiles(patched);
  expectNoTemporary(true);
}
#endif

// A patch after an update that cannot save puts the old backup back where
// it was: the folder is as before the run.
TEST_F(SaveFaults, APatchAfterAnUpdateThatCannotSaveLeavesTheOldBackupWhereItWas) {
  if (runInFolder()) return;
  ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
  demo::DemoGame updated = game;
  updated.shopTexts[800 * 3 + 1] ^= 0x08;
  ASSERT_TRUE(demo::writeDemoGame(updated, folder));
  for (const FileStep failing : {FileStep::checkReplace, FileStep::rename}) {
    SCOPED_TRACE(static_cast<int>(failing));
    const testkit::FolderSnapshot before = testkit::snapshotFolder(folder);
    testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path& path) {
      return step == failing && path.filename() == "kestdesc.edt" &&
             path.parent_path().filename() != "armsmith-backup";
    });
    output.clear();
    EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, faulty), 1);
    EXPECT_NE(output.find("they are kept in armsmith-backup/previous-V1.02r"), std::string::npos) << output;
    testkit::expectFolderUnchanged(folder, before);
  }
}

TEST_F(SaveFaults, AFailingBackupStepLeavesTheFolderAsItWas) {
  if (runInFolder()) return;
  const std::string keeping =
      "\nIronhedge Weapon Editor V1.41 QZE\n\nV1.02r version of executable detected\n\nReading binary data..."
      "\nReading item descriptions...\nConverting text file...\nKeeping the original files in armsmith-backup...";
  const struct {
    FileStep step;
    const char* file;  // in the backup folder, or the folder itself
  } cases[] = {
      {FileStep::createFolder, ""},
      {FileStep::createTemporary, "GAME.EXE"},
      {FileStep::write, "GAME.EXE"},
      {FileStep::flush, "GAME.EXE"},
      {FileStep::close, "GAME.EXE"},
      {FileStep::rename, "GAME.EXE"},
      {FileStep::createTemporary, "itemdesc.edt"},
      {FileStep::write, "kestdesc.edt"},
      {FileStep::rename, "kestdesc.edt"},
      {FileStep::write, "armsmith-manifest.txt"},
      {FileStep::flush, "armsmith-manifest.txt"},
      {FileStep::rename, "armsmith-manifest.txt"},
  };
  // Only what the run itself created goes.
  {
    for (const auto& entry : cases) {
      SCOPED_TRACE(std::string(entry.file) + " step " + std::to_string(static_cast<int>(entry.step)));
      installOld();
      const std::string target = std::string("armsmith-backup/") + entry.file;
      const testkit::FolderSnapshot before = testkit::snapshotFolder(folder);
      output.clear();
      testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path& path) {
        const bool inBackup = path.parent_path().filename() == "armsmith-backup";
        return step == entry.step && (entry.step == FileStep::createFolder ? path.filename() == "armsmith-backup"
                                                                           : inBackup && path.filename() == entry.file);
      });
      EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, faulty), 1);
      EXPECT_EQ(output, keeping + (entry.step == FileStep::createFolder ? "Unable to create armsmith-backup!\n"
                                                                         : "Error writing " + target + "!\n"));
      testkit::expectFolderUnchanged(folder, before);
    }
  }
}

TEST_F(SaveFaults, ARunThatCannotTakeTheLockWritesNothing) {
  if (runInFolder()) return;
  const testkit::FolderSnapshot before = testkit::snapshotFolder(folder);
  testkit::FaultyFileSystem faulty(files, [](FileStep step, const platform::Path&) { return step == FileStep::lock; });
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, faulty), 1);
  EXPECT_EQ(output, "\nIronhedge Weapon Editor V1.41 QZE\n\nAnother armsmith is working on this game (GAME.EXE); "
                    "nothing was changed.\n");
  testkit::expectFolderUnchanged(folder, before);
}

TEST_F(SaveFaults, AFailedJournalWhileKeepingTheOriginalsWritesNothing) {
  if (runInFolder()) return;
  const testkit::FolderSnapshot before = testkit::snapshotFolder(folder);
  testkit::FaultyFileSystem faulty(files, [](FileStep step, const platform::Path& path) {
    return step == FileStep::write && path.filename() == "armsmith-journal.txt";
  });
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, faulty), 1);
  EXPECT_EQ(output.substr(output.find("\nKeeping")),
            "\nKeeping the original files in armsmith-backup...Error writing armsmith-journal.txt!\n");
  testkit::expectFolderUnchanged(folder, before);
}

TEST_F(SaveFaults, AReadErrorInTheStatsFileWritesNothing) {
  if (runInFolder()) return;
  // The stats file is read in blocks of 64 KiB: the second block fails.
  int reads = 0;
  testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path& path) {
    return step == FileStep::readInput && path.filename() == "stats.txt" && ++reads == 2;
  });
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, faulty), 1);
  EXPECT_EQ(output.substr(output.find("\nConverting text file...")), "\nConverting text file...Error while parsing! (-1)\n");
  const GameFiles now = current();
  EXPECT_TRUE(now.executable == game.executable && now.itemTexts == game.itemTexts && now.shopTexts == game.shopTexts);
  expectNoTemporary();
}

#if !defined(_WIN32)
TEST_F(SaveFaults, APatchKilledBeforeAnyStepLeavesEveryFileWhole) {
  if (runInFolder()) return;
  killAtEveryStep({"GAME.EXE", "stats.txt", "patch"}, [&] { installOld(); }, [&] {
    expectEachFileWhole();
    expectEachBackupWholeOrAbsent();
    // The next run, holding the lock, first finishes or undoes what the
    // killed one left and says so: the three files are then from one
    // version, the backup there exactly when they are the patched ones, and
    // no temporary is left.
    const bool journalLeft = std::filesystem::exists("armsmith-journal.txt");
    output.clear();
    EXPECT_EQ(run({"GAME.EXE", "stats.txt", "check"}, files), 0) << output;
    const std::string banner = "\nIronhedge Weapon Editor V1.41 QZE\n\n";
    EXPECT_EQ(output.compare(banner.size(), 31, "An earlier run was cut short wh") == 0, journalLeft) << output;
    const GameFiles recovered = current();
    const bool allOld = recovered.executable == game.executable && recovered.itemTexts == game.itemTexts &&
                        recovered.shopTexts == game.shopTexts;
    const bool allNew = recovered.executable == patched.executable && recovered.itemTexts == patched.itemTexts &&
                        recovered.shopTexts == patched.shopTexts;
    EXPECT_TRUE(allOld || allNew);
    expectNoTemporary(allNew);
    // Then a patch does its work as on a game never touched.
    output.clear();
    EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
    const GameFiles now = current();
    EXPECT_TRUE(now.executable == patched.executable && now.itemTexts == patched.itemTexts &&
                now.shopTexts == patched.shopTexts);
    expectNoTemporary(true);
  });
}

// A patch after a game update moves the old backup aside and keeps the
// updated files: killed before any step, the next run leaves the backup
// either as it was or as the new originals with the old beside them, never
// a mix, and a later patch finishes the work.
TEST_F(SaveFaults, APatchAfterAnUpdateKilledBeforeAnyStepLeavesTheBackupWhole) {
  if (runInFolder()) return;
  demo::DemoGame updated = game;
  updated.itemTexts[800 * 7 + 2] ^= 0x04;
  ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0);
  ASSERT_TRUE(demo::writeDemoGame(updated, folder));
  // The folder as the update left it, written back before each round.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> updatedFiles;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    if (entry.is_regular_file()) updatedFiles.emplace_back(entry.path().string(), readFile(entry.path().string()));
  }
  const auto prepare = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    for (const auto& [path, bytes] : updatedFiles) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      writeFile(path, bytes);
    }
    output.clear();
  };
  const std::vector<std::string> copies{"GAME.EXE", "armsmith-manifest.txt", "itemdesc.edt", "kestdesc.edt"};
  killAtEveryStep({"GAME.EXE", "stats.txt", "patch"}, prepare, [&] {
    output.clear();
    EXPECT_EQ(run({"GAME.EXE", "stats.txt", "check"}, files), 0) << output;
    std::vector<std::string> expected = copies;
    const bool movedAside = std::filesystem::exists("armsmith-backup/previous-V1.02r");
    if (movedAside) expected.push_back("previous-V1.02r");
    EXPECT_EQ(backupFiles(), expected);
    EXPECT_TRUE(readFile("armsmith-backup/itemdesc.edt") == (movedAside ? updated.itemTexts : game.itemTexts));
    if (movedAside) {
      EXPECT_EQ(filesIn("armsmith-backup/previous-V1.02r"), copies);
      EXPECT_TRUE(readFile("armsmith-backup/previous-V1.02r/itemdesc.edt") == game.itemTexts);
    }
    // Then a patch does the rest, and a restore gives the updated game.
    output.clear();
    EXPECT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
    output.clear();
    EXPECT_EQ(run({"GAME.EXE", "x", "restore"}, files), 0) << output;
    EXPECT_TRUE(readFile(stores::itemTextsPath) == updated.itemTexts);
    EXPECT_TRUE(readFile("armsmith-backup/previous-V1.02r/itemdesc.edt") == game.itemTexts);
  });
}

// A file written whole (make's stats file, a mod) through a loss of power
// before each sync and after the run: the file is the old one or the new
// one, whole, with no temporary beside it, and the game's files are
// untouched.
void SaveFaults::expectOldOrNewAfterPowerLoss(const WrittenFile& written) {
  SCOPED_TRACE(written.name);
  const std::vector<std::uint8_t> before{'o', 'l', 'd'};
  const std::vector<std::string> arguments{"GAME.EXE", written.name, written.mode};
  const auto prepare = [&] {
    installOld();
    if (written.patchedBefore) {
      ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
    }
    writeFile(written.name, before);
    output.clear();
  };
  const GameFiles untouched = written.patchedBefore ? patched : old();
  // A workbook records when it was made, so a new one is told by its
  // being read whole: check lists what it holds.
  const bool workbook = std::string(written.name).find(".xlsx") != std::string::npos;
  const auto readsWhole = [&] {
    output.clear();
    return run({"GAME.EXE", written.name, "check"}, files) == 0;
  };
  std::set<std::string> names{"GAME.EXE", "data", "stats.txt", written.name};
  if (written.patchedBefore) names.insert("armsmith-backup");
  const std::vector<std::string> left(names.begin(), names.end());
  prepare();
  const int syncs = stepsOfRun(arguments, true);
  const std::vector<std::uint8_t> made = readFile(written.name);
  ASSERT_GE(syncs, 2);
  loseThePowerAtEverySync(arguments, prepare, syncs, [&](bool finished) {
    const std::vector<std::uint8_t> now = readFile(written.name);
    const bool isNew = workbook ? now != before && readsWhole() : now == made;
    EXPECT_TRUE(finished ? isNew : now == before || isNew) << output;
    expectFiles(untouched);
    EXPECT_EQ(filesIn("."), left);
    EXPECT_EQ(filesIn("data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
  });
  // The next case finds no file of this one's.
  std::filesystem::remove(written.name);
}

TEST_F(SaveFaults, AMakeThatLosesThePowerLeavesTheOldStatsFileOrTheNew) {
  if (runInFolder()) return;
  for (const WrittenFile& written : {WrittenFile{"make", "stats.txt", false}, WrittenFile{"make", "stats.xlsx", false}}) {
    expectOldOrNewAfterPowerLoss(written);
  }
}

TEST_F(SaveFaults, AModThatLosesThePowerIsTheOldOneOrTheNew) {
  if (runInFolder()) return;
  for (const WrittenFile& written :
       {WrittenFile{"changes", "mymod.txt", true}, WrittenFile{"changes", "mymod.xlsx", true}}) {
    expectOldOrNewAfterPowerLoss(written);
  }
}

// The power lost before each sync of a first patch, a later patch, a
// restore, a patch after an update of the game (which moves the old backup
// aside) and the run that finishes a save cut short, and just after each
// has ended: whatever was not yet made durable is lost. What is durable
// changes only at a sync, so these are all the states a loss of power can
// leave. The next run then leaves the game's three files from one version,
// the one its report names, and the backup whole; a save that said "Done!"
// stays done; and the same command then does its work.
// Which save loses the power: an index of the table of cases below.
enum class Saving { firstPatch, laterPatch, restore, patchAfterUpdate, finishingACutSave };

class PowerLoss : public SaveFaults, public ::testing::WithParamInterface<Saving> {};

TEST_P(PowerLoss, AtAnySyncLeavesTheFilesFromOneVersionAndTheBackupWhole) {
  if (runInFolder()) return;
  std::string laterText(stats.begin(), stats.end());
  laterText.replace(laterText.find("\tEdited gun\t"), 12, "\tGun edited again\t");
  const std::vector<std::uint8_t> laterStats(laterText.begin(), laterText.end());
  installOld();
  ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
  writeFile("stats.txt", laterStats);
  ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
  const GameFiles patchedTwice = current();
  // The game updated after its first patch, and patched again.
  demo::DemoGame updated = game;
  updated.itemTexts[800 * 7 + 2] ^= 0x04;
  const GameFiles updatedFiles{updated.executable, updated.itemTexts, updated.shopTexts};
  const auto update = [&] {
    installOld();
    ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
    ASSERT_TRUE(demo::writeDemoGame(updated, folder));
  };
  update();
  ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
  const GameFiles patchedAfterUpdate = current();
  // A first patch whose renames can be neither finished nor undone leaves
  // its save for the next run to finish.
  const auto cutShort = [&] {
    installOld();
    int itemRenames = 0;
    testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path& path) {
      if (step != FileStep::rename || path.parent_path().filename() == "armsmith-backup") return false;
      if (path.filename() == "itemdesc.edt") return ++itemRenames == 2;
      return path.filename() == "kestdesc.edt";
    });
    ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, faulty), 1) << output;
    ASSERT_TRUE(std::filesystem::exists("armsmith-journal.txt"));
  };

  const struct {
    const char* name;
    std::function<void()> setUp;              // the game as the save finds it
    bool patchedBefore;                       // the game has been patched with the first stats file
    const std::vector<std::uint8_t>* edited;  // the stats file then
    const char* mode;
    GameFiles before, after;
    GameFiles originals;  // what armsmith-backup holds once the save has kept them
    int leastSyncs;
  } cases[] = {
      {"a first patch", [&] { installOld(); }, false, &stats, "patch", old(), patched, old(), 7},
      {"a later patch",
       [&] {
         installOld();
         ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
       },
       true, &laterStats, "patch", patched, patchedTwice, old(), 7},
      {"a restore",
       [&] {
         installOld();
         ASSERT_EQ(run({"GAME.EXE", "stats.txt", "patch"}, files), 0) << output;
       },
       true, &stats, "restore", patched, old(), old(), 7},
      {"a patch after an update", update, true, &stats, "patch", updatedFiles, patchedAfterUpdate, updatedFiles, 7},
      // Only the finished save is one version.
      {"finishing a save cut short", cutShort, true, &stats, "check", patched, patched, old(), 1},
  };
  const std::string banner = "\nIronhedge Weapon Editor V1.41 QZE\n\n";
  const std::string finished =
      "An earlier run was cut short while saving; its save is now finished, and the game's files are all from it.\n";
  const std::string putBack =
      "An earlier run was cut short while saving, and its save could not be finished; the original files are put "
      "back from armsmith-backup.\n";
  const std::string takenAway =
      "An earlier run was cut short while keeping the original files; what it had kept is taken away, and the game's "
      "files are as they were.\n";
  const auto same = [](const GameFiles& one, const GameFiles& other) {
    return one.executable == other.executable && one.itemTexts == other.itemTexts && one.shopTexts == other.shopTexts;
  };
  {
    const auto& entry = cases[static_cast<int>(GetParam())];
    SCOPED_TRACE(entry.name);
    const std::vector<std::string> arguments{"GAME.EXE", "stats.txt", entry.mode};
    const auto prepare = [&] {
      entry.setUp();
      writeFile("stats.txt", *entry.edited);
      output.clear();
    };
    // Nothing beside the game's files but the backup: after an update it
    // holds the old originals, or the updated ones with the old moved
    // aside.
    const auto expectBackupWhole = [&] {
      if (GetParam() == Saving::patchAfterUpdate) {
        const bool moved = std::filesystem::exists("armsmith-backup/previous-V1.02r");
        const std::vector<std::string> copies{"GAME.EXE", "armsmith-manifest.txt", "itemdesc.edt", "kestdesc.edt"};
        std::vector<std::string> kept = copies;
        if (moved) kept.push_back("previous-V1.02r");
        EXPECT_EQ(filesIn("."), (std::vector<std::string>{"GAME.EXE", "armsmith-backup", "data", "stats.txt"}));
        EXPECT_EQ(filesIn("data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
        EXPECT_EQ(backupFiles(), kept);
        EXPECT_TRUE(readFile("armsmith-backup/itemdesc.edt") == (moved ? updated.itemTexts : game.itemTexts));
        if (moved) {
          EXPECT_EQ(filesIn("armsmith-backup/previous-V1.02r"), copies);
          EXPECT_TRUE(readFile("armsmith-backup/previous-V1.02r/itemdesc.edt") == game.itemTexts);
        }
      } else {
        expectNoTemporary(true);
      }
    };
    prepare();
    const int steps = stepsOfRun(arguments, true);
    ASSERT_TRUE(same(current(), entry.after)) << entry.name;
    // Each temporary and the journal flushed, and their folders synced.
    ASSERT_GE(steps, entry.leastSyncs) << entry.name;
    loseThePowerAtEverySync(arguments, prepare, steps, [&](bool done) {
      output.clear();
      EXPECT_EQ(run({"GAME.EXE", "stats.txt", "check"}, files), 0) << output;
      ASSERT_EQ(output.compare(0, banner.size(), banner), 0) << output;
      const std::string report = output.substr(banner.size(), output.find("V1.02r") - banner.size());
      const GameFiles now = current();
      if (report == finished) {
        EXPECT_TRUE(same(now, entry.after));
      } else if (report == putBack) {
        EXPECT_TRUE(same(now, entry.originals));
      } else if (report == takenAway) {
        EXPECT_TRUE(same(now, entry.before));
      } else {
        EXPECT_EQ(report, "");
        EXPECT_TRUE(same(now, entry.before) || same(now, entry.after));
      }
      if (done) {
        EXPECT_TRUE(same(now, entry.after)) << report;
      }
      // The backup holds the originals and verifies; only a first patch
      // that changed nothing may leave none. A backup kept before an
      // update is not restorable over the updated game, but verifies.
      const bool backupLeft = std::filesystem::exists("armsmith-backup");
      EXPECT_TRUE(backupLeft || (!entry.patchedBefore && same(now, old())));
      if (backupLeft) {
        if (same(now, updatedFiles)) {
          EXPECT_EQ(backup::examineBackup(files, gameFolderOf("GAME.EXE"), true).state, backup::BackupState::kept);
        } else {
          EXPECT_TRUE(backup::checkRestorable(files, gameFolderOf("GAME.EXE")).ok());
        }
        expectBackupWhole();
      } else {
        expectNoTemporary(false);
      }

      output.clear();
      EXPECT_EQ(run(arguments, files), 0) << output;
      EXPECT_EQ(output.find("cut short"), std::string::npos) << output;
      EXPECT_TRUE(same(current(), entry.after));
      expectBackupWhole();
    });
  }
}

std::string savingName(const ::testing::TestParamInfo<Saving>& saving) {
  const char* const names[] = {"FirstPatch", "LaterPatch", "Restore", "PatchAfterUpdate", "FinishingACutSave"};
  return names[static_cast<int>(saving.param)];
}

INSTANTIATE_TEST_SUITE_P(SaveFaults, PowerLoss,
                         ::testing::Values(Saving::firstPatch, Saving::laterPatch, Saving::restore,
                                           Saving::patchAfterUpdate, Saving::finishingACutSave),
                         savingName);
#endif

}  // namespace
