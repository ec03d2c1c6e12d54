/*
 * Checks the path arithmetic of gameFolderOf and the two questions asked of its result,
 * isArmsmithFile and isInsideBackup. Each test walks a table of cases and names the current one in
 * a trace, so a failure tells which row broke. The first test needs no files, while the others
 * create folders first because their answers depend on resolving paths against the disk.
 */
#include "game/game_folder.h"

#include <gtest/gtest.h>

#include "testkit/test_folder.h"

namespace {

// Every path of a run follows the executable's folder.
TEST(GameFolderOf, DerivesEveryPathFromTheExecutablesFolder) {
  // The three rows cover an executable in the working folder, one in a subfolder and one reached
  // through "..". The last keeps its "..", since deriving the paths resolves nothing.
  const struct {
    const char* executable;
    const char* folder;
    const char* itemTexts;
    const char* shopTexts;
    const char* backup;
    const char* journal;
  } cases[] = {
      {"GAME.EXE", "", "data/binarydata/itemdesc.edt", "data/binarydata/kestdesc.edt", "armsmith-backup",
       "armsmith-journal.txt"},
      {"bin/GAME.EXE", "bin", "bin/data/binarydata/itemdesc.edt", "bin/data/binarydata/kestdesc.edt",
       "bin/armsmith-backup", "bin/armsmith-journal.txt"},
      {"../B/game.exe", "../B", "../B/data/binarydata/itemdesc.edt", "../B/data/binarydata/kestdesc.edt",
       "../B/armsmith-backup", "../B/armsmith-journal.txt"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.executable);
    const GameFolder game = gameFolderOf(entry.executable);
    EXPECT_EQ(game.executableArgument, entry.executable);
    EXPECT_EQ(game.executable, platform::Path(entry.executable));
    EXPECT_EQ(game.folder, platform::Path(entry.folder));
    EXPECT_EQ(game.itemTexts, platform::Path(entry.itemTexts));
    EXPECT_EQ(game.shopTexts, platform::Path(entry.shopTexts));
    EXPECT_EQ(game.backupFolder, platform::Path(entry.backup));
    EXPECT_EQ(game.journal, platform::Path(entry.journal));
  }
}

// The fixture adds nothing of its own; it gives the tests below a working folder, against which
// their relative paths are resolved.
class ArmsmithFiles : public testkit::WorkingFolderTest {};

TEST_F(ArmsmithFiles, TheJournalTheLockTemporariesAndTheBackupAreArmsmiths) {
  if (runInFolder()) return;
  // Only the backup under "bin" is created here. The rows that name a backup beside "GAME.EXE"
  // therefore also cover paths whose last parts don't exist.
  std::filesystem::create_directories("bin/armsmith-backup/previous");
  const struct {
    const char* executable;
    const char* path;
    bool armsmiths;
  } cases[] = {
      {"GAME.EXE", "armsmith-journal.txt", true},
      {"GAME.EXE", "./armsmith-journal.txt", true},
      {"GAME.EXE", "armsmith.lock", true},
      {"GAME.EXE", "stats.txt.armsmith-12-new", true},
      {"GAME.EXE", "elsewhere/x.armsmith-1-3-new", true},
      {"GAME.EXE", "armsmith-backup/stats.txt", true},
      {"GAME.EXE", "armsmith-backup", true},
      {"bin/GAME.EXE", "bin/armsmith-journal.txt", true},
      {"bin/GAME.EXE", "bin/armsmith-backup/previous/stats.txt", true},
      {"bin/GAME.EXE", "bin/../bin/armsmith-backup/new.xlsx", true},
      // Beside another game's executable, or a near name: a stats file.
      {"bin/GAME.EXE", "armsmith-journal.txt", false},
      {"bin/GAME.EXE", "armsmith-backup/stats.txt", false},
      {"GAME.EXE", "bin/armsmith-journal.txt", false},
      {"GAME.EXE", "armsmith-journal.txt.txt", false},
      {"GAME.EXE", "x.armsmith-new.txt", false},
      {"GAME.EXE", "armsmith-backup.txt", false},
      {"GAME.EXE", "stats.txt", false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string(entry.executable) + " " + entry.path);
    // The same path can get either answer, depending on the game: "armsmith-journal.txt" belongs
    // to "GAME.EXE" but not to "bin/GAME.EXE", whose journal lies in "bin".
    EXPECT_EQ(isArmsmithFile(gameFolderOf(entry.executable), entry.path), entry.armsmiths);
  }
}

TEST_F(ArmsmithFiles, AnExecutableInsideTheBackupIsNoGame) {
  if (runInFolder()) return;
  // No executable is created, as only its folder is examined. The "data/.." row names a folder not
  // made here, so its ".." has to cancel out by name.
  std::filesystem::create_directories("armsmith-backup/previous-V1.05");
  const struct {
    const char* executable;
    bool inside;
  } cases[] = {
      {"GAME.EXE", false},
      {"bin/GAME.EXE", false},
      {"armsmith-backup/GAME.EXE", true},
      {"armsmith-backup/previous-V1.05/GAME.EXE", true},
      {"data/../armsmith-backup/GAME.EXE", true},
      {"armsmith-backup-old/GAME.EXE", false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.executable);
    EXPECT_EQ(isInsideBackup(gameFolderOf(entry.executable)), entry.inside);
  }
}

}  // namespace
