// The backup that the first patch makes, and the restore mode that puts it
// back.
#include "e2e/harness.h"

namespace e2e {
namespace {

class Backup : public GameFolderTest {
 protected:
  // Makes the stats file and edits it: item 3's short name, S 7's text.
  void makeEdited(const std::string& executable = "GAME.EXE") {
    ASSERT_EQ(runTool({executable, "stats.txt", "make"}).status, 0);
    std::string text = readText(game / "stats.txt");
    const auto replace = [&](const std::string& from, const std::string& to) {
      ASSERT_NE(text.find(from), std::string::npos) << from;
      text.replace(text.find(from), from.size(), to);
    };
    replace("\r\nI 3\tGun 3\t", "\r\nI 3\tEdited gun\t");
    replace("\r\nS 7\tMessage 7 of the demo.", "\r\nS 7\tEdited message");
    writeText(game / "stats.txt", text);
  }
  std::filesystem::path kept(const char* name) const { return game / "armsmith-backup" / name; }
  void expectGameIs(const demo::DemoGame& original) const {
    EXPECT_TRUE(readBytes(exe()) == original.executable);
    EXPECT_TRUE(readBytes(itemTexts()) == original.itemTexts);
    EXPECT_TRUE(readBytes(shopTexts()) == original.shopTexts);
  }
  void expectBackupIs(const demo::DemoGame& original) const {
    EXPECT_TRUE(readBytes(kept("GAME.EXE")) == original.executable);
    EXPECT_TRUE(readBytes(kept("itemdesc.edt")) == original.itemTexts);
    EXPECT_TRUE(readBytes(kept("kestdesc.edt")) == original.shopTexts);
  }
};

const std::string restoreTranscript =
    std::string(banner) +
    "V1.05 version of executable detected\n\nReading binary data...\nReading item descriptions...\nRestoring the "
    "original files from armsmith-backup...\nSaving descriptions...\nSaving binary data...\nDone!\n";

TEST_F(Backup, TheFirstPatchKeepsTheOriginalsAndLaterOnesKeepThemToo) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  const RunResult first = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.output.find("\nConverting text file...\nKeeping the original files in armsmith-backup...\nSaving "
                              "descriptions..."),
            std::string::npos)
      << first.output;
  expectBackupIs(original);
  EXPECT_FALSE(readBytes(exe()) == original.executable) << "the patch changed the game";
#if !defined(_WIN32)
  EXPECT_EQ(std::filesystem::status(kept("GAME.EXE")).permissions(), std::filesystem::status(exe()).permissions());
#endif

  const FolderSnapshot backup = snapshotFolder(game / "armsmith-backup");
  const RunResult second = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.output.find("Keeping"), std::string::npos) << second.output;
  expectFolderUnchanged(game / "armsmith-backup", backup);

  const RunResult checked = runTool({"GAME.EXE", "stats.txt", "check"});
  EXPECT_EQ(checked.output.substr(checked.output.rfind("pairs.\n")),
            "pairs.\nThe files from before the first patch are kept in armsmith-backup.\n");
}

TEST_F(Backup, RestorePutsBackTheOriginalsAndKeepsTheBackup) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  // The text file is not read: it need not exist.
  for (const char* mode : {"restore", "RESTORE", "Restore"}) {
    SCOPED_TRACE(mode);
    const RunResult restored = runTool({"GAME.EXE", "missing.txt", mode});
    EXPECT_EQ(restored.output, restoreTranscript);
    EXPECT_EQ(restored.status, 0);
    expectGameIs(original);
    expectBackupIs(original);
    // Patch again and restore again.
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(game / "missing.txt"));
}

TEST_F(Backup, RestoreWithoutACompleteBackupChangesNothing) {
  installDemo(1);
  const std::string noBackup = std::string(banner) +
                               "Error: armsmith-backup holds no complete backup to restore (the executable, "
                               "itemdesc.edt and kestdesc.edt); nothing was changed.\n";
  FolderSnapshot before = snapshotFolder(game);
  RunResult result = runTool({"GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(result.output, noBackup);
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);

  std::filesystem::create_directory(game / "armsmith-backup");
  std::filesystem::copy_file(exe(), kept("GAME.EXE"));
  std::filesystem::copy_file(itemTexts(), kept("itemdesc.edt"));
  before = snapshotFolder(game);
  result = runTool({"GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(result.output, noBackup);
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);

  // A backup whose executable is of no known build is refused like any.
  writeBytes(kept("GAME.EXE"), Bytes(1000, 0));
  std::filesystem::copy_file(shopTexts(), kept("kestdesc.edt"));
  before = snapshotFolder(game);
  result = runTool({"GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(result.output, std::string(banner) + "Incorrect version of executable\n");
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);
}

TEST_F(Backup, TheBackupLiesBesideTheExecutable) {
  // The executable in a folder of its own, run from the game's folder.
  const demo::DemoGame original = installDemo(1);
  std::filesystem::create_directory(game / "bin");
  std::filesystem::rename(exe(), game / "bin" / "GAME.EXE");
  makeEdited("bin/GAME.EXE");
  ASSERT_EQ(runTool({"bin/GAME.EXE", "stats.txt", "patch"}).status, 0);
  EXPECT_TRUE(readBytes(game / "bin/armsmith-backup/GAME.EXE") == original.executable);
  EXPECT_TRUE(readBytes(game / "bin/armsmith-backup/itemdesc.edt") == original.itemTexts);
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
}

TEST_F(Backup, MakeRefusesToWriteOverACopy) {
  installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "armsmith-backup/kestdesc.edt", "make"});
  EXPECT_EQ(result.output.substr(result.output.find("\nDumping weapon stats...")),
            "\nDumping weapon stats...Unable to create armsmith-backup/kestdesc.edt!\nIt is one of the game's own "
            "files.\n");
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);
}

}  // namespace
}  // namespace e2e
