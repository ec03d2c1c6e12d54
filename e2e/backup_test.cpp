// The backup that the first patch makes, and the restore mode that puts it
// back.
#include <algorithm>
#include <functional>
#include <sstream>

#include "e2e/harness.h"

namespace e2e {
namespace {

// Runs the tool as a whole over a demo game folder and compares its output, its exit status and
// the bytes on disk with what was there before. The tests start from a demo game, usually edit a
// stats file that the tool made, and patch; the backup is then restored, spoiled or outdated by an
// update. Order matters: the stats file must be made from the game as it stands before it can be
// edited, and a folder snapshot is taken just before the run that must leave the folder alone. The
// tests share the inherited game folder, so those that loop over cases wipe it first.
class Backup : public GameFolderTest {
 protected:
  // Makes the stats file and edits it: item 3's short name, S 7's text.
  void makeEdited(const std::string& executable = "GAME.EXE") {
    // The assertions here end this helper and not the test that called it; a failure is still
    // recorded against that test.
    ASSERT_EQ(runTool({executable, "stats.txt", "make"}).status, 0);
    std::string text = readText(game / "stats.txt");
    // Checks that the text occurs before replacing its first occurrence. Without the check, a
    // changed stats format would leave the file unedited and the later patches would have nothing
    // to do.
    const auto replace = [&](const std::string& from, const std::string& to) {
      ASSERT_NE(text.find(from), std::string::npos) << from;
      text.replace(text.find(from), from.size(), to);
    };
    // The line break in front ties the match to the start of a line, and the tab after the 3 keeps
    // it from matching item 30 or 31. The last tab makes sure that the whole name is replaced.
    replace("\r\nI 3\tGun 3\t", "\r\nI 3\tEdited gun\t");
    replace("\r\nS 7\tMessage 7 of the demo.", "\r\nS 7\tEdited message");
    writeText(game / "stats.txt", text);
  }
  // Fits a game whose executable lies at the top of the game folder; the test that moves the
  // executable into bin spells out its paths instead.
  std::filesystem::path kept(const char* name) const { return game / "armsmith-backup" / name; }
  // Compares the three files that a patch can write and a restore puts back. EXPECT_TRUE around
  // the comparison keeps the bytes of whole files out of a failure's message.
  void expectGameIs(const demo::DemoGame& original) const {
    EXPECT_TRUE(readBytes(exe()) == original.executable);
    EXPECT_TRUE(readBytes(itemTexts()) == original.itemTexts);
    EXPECT_TRUE(readBytes(shopTexts()) == original.shopTexts);
  }
  // Looks at the three copies alone. The manifest and the record of the last save are checked by
  // the tests that need them.
  void expectBackupIs(const demo::DemoGame& original) const {
    EXPECT_TRUE(readBytes(kept("GAME.EXE")) == original.executable);
    EXPECT_TRUE(readBytes(kept("itemdesc.edt")) == original.itemTexts);
    EXPECT_TRUE(readBytes(kept("kestdesc.edt")) == original.shopTexts);
  }
};

// The whole output of a restore that succeeds, compared in full so that an extra or missing line
// fails. It names V1.05, so it fits games installed with installDemo(1); a test that may restore
// another build checks the status and the files instead.
const std::string restoreTranscript =
    std::string(banner) +
    "V1.05 version of executable detected\n\nReading binary data...\nReading item descriptions...\nRestoring the "
    "original files from armsmith-backup...\nSaving descriptions...\nSaving binary data...\nDone!\n";

TEST_F(Backup, TheFirstPatchKeepsTheOriginalsAndLaterOnesKeepThemToo) {
  // The returned game holds the bytes as installed, and stays the reference after the files on
  // disk have been patched.
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  const RunResult first = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(first.status, 0);
  // One unbroken fragment, so it also proves the order: the text file is converted, then the
  // originals are kept, and only then does saving begin. A backup made after saving began could
  // hold patched files.
  EXPECT_NE(first.output.find("\nConverting text file...\nKeeping the original files in armsmith-backup...\nSaving "
                              "descriptions..."),
            std::string::npos)
      << first.output;
  expectBackupIs(original);
  // Guards the comparison above: had the patch changed nothing, a backup taken too late would
  // still equal the originals.
  EXPECT_FALSE(readBytes(exe()) == original.executable) << "the patch changed the game";
#if !defined(_WIN32)
  // The copy keeps the executable's permissions, so that one copied back by hand can still be run.
  // Windows has no such permission bits to compare.
  EXPECT_EQ(std::filesystem::status(kept("GAME.EXE")).permissions(), std::filesystem::status(exe()).permissions());
#endif

  // Later patches leave the copies and their manifest (the heading and a
  // line for each) alone; the record beside them says what each wrote.
  const std::string manifest = readText(kept("armsmith-manifest.txt"));
  // One heading and three file lines make 4 line ends.
  ASSERT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 4) << manifest;
  // The record is expected to change with the next save, so its text is kept here for comparison
  // and the file is moved out while the snapshot is taken. What remains in the folder must then
  // stay exactly the same.
  const std::string firstRecord = readText(kept("armsmith-last-save.txt"));
  std::filesystem::rename(kept("armsmith-last-save.txt"), game / "record-before");
  const FolderSnapshot backup = snapshotFolder(game / "armsmith-backup");
  // Put back before the next patch, which needs the record to tell a game that armsmith patched
  // from one that was updated.
  std::filesystem::rename(game / "record-before", kept("armsmith-last-save.txt"));
  std::string text = readText(game / "stats.txt");
  const std::string gun = "\r\nI 3\tEdited gun\t";
  // A new name gives the second patch something to save; with the same stats file there would be
  // nothing to patch.
  text.replace(text.find(gun), gun.size(), "\r\nI 3\tGun again\t");
  writeText(game / "stats.txt", text);
  const RunResult second = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(second.status, 0);
  // No such line means that no second backup was made, which would have held files that were
  // already patched.
  EXPECT_EQ(second.output.find("Keeping"), std::string::npos) << second.output;
  // Moved out again so that the folder holds the same set of files as when the snapshot was taken.
  std::filesystem::rename(kept("armsmith-last-save.txt"), game / "record-after");
  expectFolderUnchanged(game / "armsmith-backup", backup);
  EXPECT_NE(readText(game / "record-after"), firstRecord) << "the record of the first save";
  std::filesystem::rename(game / "record-after", kept("armsmith-last-save.txt"));

  const RunResult checked = runTool({"GAME.EXE", "stats.txt", "check"});
  // Compares everything from the last "pairs." line to the end, so a warning added after it would
  // fail. If that line is missing, substr throws and the test fails too.
  EXPECT_EQ(checked.output.substr(checked.output.rfind("pairs.\n")),
            "pairs.\nThe files from before the first patch are kept in armsmith-backup.\n");
}

TEST_F(Backup, RestorePutsBackTheOriginalsAndKeepsTheBackup) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  // Patched twice on purpose: the second run meets a game that is already patched and must not
  // take those files for the originals. The backup comparison in the loop would show it.
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  // The text file is not read: it need not exist.
  for (const char* mode : {"restore", "RESTORE", "Restore"}) {
    // Names the spelling of the mode in a failure's message, as the three rounds share their
    // assertions.
    SCOPED_TRACE(mode);
    const RunResult restored = runTool({"GAME.EXE", "missing.txt", mode});
    EXPECT_EQ(restored.output, restoreTranscript);
    EXPECT_EQ(restored.status, 0);
    expectGameIs(original);
    // Restoring copies the files and does not move them, so the backup is still there for the next
    // round.
    expectBackupIs(original);
    // Patch again and restore again.
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  }
  // The restore runs must not create the stats file named on their command line either.
  EXPECT_FALSE(std::filesystem::exists(game / "missing.txt"));
}

TEST_F(Backup, RestoreWithoutACompleteBackupChangesNothing) {
  installDemo(1);
  const std::string noBackup = std::string(banner) +
                               "Error: armsmith-backup holds no complete backup to restore (the executable, "
                               "itemdesc.edt and kestdesc.edt); nothing was changed.\n";
  // Covers a game with no backup folder at all. The snapshot also shows that the refused restore
  // does not create an empty one.
  FolderSnapshot before = snapshotFolder(game);
  RunResult result = runTool({"GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(result.output, noBackup);
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);

  std::filesystem::create_directory(game / "armsmith-backup");
  // Two copies of the three: the shop texts are still missing, so the backup counts as incomplete
  // and gives the same message as having none.
  std::filesystem::copy_file(exe(), kept("GAME.EXE"));
  std::filesystem::copy_file(itemTexts(), kept("itemdesc.edt"));
  // Taken again because the test itself has added files since the first snapshot.
  before = snapshotFolder(game);
  result = runTool({"GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(result.output, noBackup);
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);

  // Three copies without a manifest (kept by an earlier armsmith) cannot
  // be checked, so they are not restored; a patch records them first.
  std::filesystem::copy_file(shopTexts(), kept("kestdesc.edt"));
  // The set of copies is now complete, so the message changes from no backup to one that has no
  // manifest.
  before = snapshotFolder(game);
  result = runTool({"GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(result.output, std::string(banner) +
                               "Error: armsmith-backup was kept by an earlier armsmith and has no manifest to check "
                               "its copies by; nothing was changed. Patch once (with the stats file make writes, "
                               "unchanged) to have it checked and recorded, then restore.\n");
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);
}

TEST_F(Backup, AnEarlierArmsmithsBackupIsRecordedByTheNextPatchAndThenRestores) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  std::filesystem::create_directory(game / "armsmith-backup");
  // The game is still unpatched here, so these copies are its originals. Each keeps its file name
  // without the data folder, as the backup lies flat.
  for (const auto& file : {exe(), itemTexts(), shopTexts()}) {
    std::filesystem::copy_file(file, game / "armsmith-backup" / file.filename());
  }
  const RunResult patched = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(patched.status, 0) << patched.output;
  // The copies already there are taken over, not made again.
  EXPECT_EQ(patched.output.find("Keeping"), std::string::npos) << patched.output;
  EXPECT_TRUE(std::filesystem::exists(kept("armsmith-manifest.txt")));
  // Restore refuses copies without a manifest, so this full transcript also shows that the patch
  // wrote one that verifies.
  EXPECT_EQ(runTool({"GAME.EXE", "stats.txt", "restore"}).output, restoreTranscript);
  expectGameIs(original);
}

// Three copies without a manifest are recorded only when each is whole:
// otherwise patch refuses, naming the copy, restore too, and check says the
// backup is unusable; nothing is written.
TEST_F(Backup, AnEarlierArmsmithsBackupWithACopyNotWholeIsRefused) {
  // The size is the length of the spoiled copy as the message prints it. Cutting 4096 bytes off
  // the executable leaves 2822144, so the whole one has 2826240; shop texts of 280800 bytes less
  // one give 280799.
  const struct {
    const char* name;
    const char* copy;
    std::function<Bytes(const Bytes& original)> spoil;
    const char* size;
  } cases[] = {
      {"an empty executable", "GAME.EXE", [](const Bytes&) { return Bytes(); }, "0"},
      {"an executable cut short", "GAME.EXE",
       [](const Bytes& original) { return Bytes(original.begin(), original.end() - 4096); }, "2822144"},
      {"a text file for the item texts", "itemdesc.edt",
       [](const Bytes&) {
         // Eight characters and a line end, hence the 9 bytes in the expected message.
         const std::string text = "my notes\n";
         return Bytes(text.begin(), text.end());
       },
       "9"},
      {"shop texts cut short", "kestdesc.edt",
       [](const Bytes& original) { return Bytes(original.begin(), original.end() - 1); }, "280799"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Clears the backup folder of the round before, which would otherwise still hold its spoiled
    // copy.
    std::filesystem::remove_all(game);
    const demo::DemoGame original = installDemo(1);
    makeEdited();
    std::filesystem::create_directory(game / "armsmith-backup");
    // Three whole copies are written first and then one of them is spoiled, so the refusal can
    // come from that copy alone.
    writeBytes(kept("GAME.EXE"), original.executable);
    writeBytes(kept("itemdesc.edt"), original.itemTexts);
    writeBytes(kept("kestdesc.edt"), original.shopTexts);
    const Bytes whole = readBytes(kept(entry.copy));
    writeBytes(kept(entry.copy), entry.spoil(whole));
    // Patch, restore and check must give the same text, so it is built once; what differs between
    // them is the text in front of it.
    const std::string refusal = std::string("Error: the backup copy armsmith-backup/") + entry.copy +
                                " is not a whole copy of the game's file (it holds " + entry.size +
                                " bytes), and armsmith-backup has no manifest: the backup is unusable, so nothing was "
                                "changed. Move armsmith-backup elsewhere and, if the game's files are not its "
                                "originals, reinstall the game; then patch again.\n";
    // One snapshot serves the three runs below, as none of them may write anything.
    const FolderSnapshot before = snapshotFolder(game);
    RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
    EXPECT_EQ(result.status, 1);
    // The refusal follows the converting step directly, without the line about keeping the
    // originals: patch stops before it touches the backup or the game.
    EXPECT_EQ(result.output.substr(result.output.find("\nConverting text file...")),
              "\nConverting text file..." + refusal);
    expectFolderUnchanged(game, before);
    result = runTool({"GAME.EXE", "stats.txt", "restore"});
    // Restore refuses straight after the banner, before it detects the executable's version or
    // reads any data.
    EXPECT_EQ(result.output, std::string(banner) + refusal);
    EXPECT_EQ(result.status, 1);
    expectFolderUnchanged(game, before);
    result = runTool({"GAME.EXE", "stats.txt", "check"});
    EXPECT_EQ(
        result.output.substr(result.output.rfind("pairs.\n")),
        "pairs.\nWARNING:  the backup in armsmith-backup is unusable, and patch and restore refuse it:\n" + refusal);
    expectFolderUnchanged(game, before);
  }
}

// An earlier armsmith's backup recorded after the game was patched since:
// the manifest describes the copies, not the game, so a later restore
// gives back the originals.
TEST_F(Backup, AnEarlierArmsmithsBackupOfAGamePatchedSinceIsRecordedAsItsCopies) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  // As an earlier armsmith left it: the copies alone.
  std::filesystem::remove(kept("armsmith-manifest.txt"));
  // Taken while the manifest is gone. The one the patch writes is moved out before the comparison,
  // so any other change in the folder would show.
  const FolderSnapshot copies = snapshotFolder(game / "armsmith-backup");
  const RunResult patched = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(patched.status, 0) << patched.output;
  EXPECT_EQ(patched.output.find("Keeping"), std::string::npos) << patched.output;
  // The game differs from the copies because armsmith patched it. Taking that for an update would
  // make the patched files the new originals.
  EXPECT_EQ(patched.output.find("update"), std::string::npos) << patched.output;
  std::filesystem::rename(kept("armsmith-manifest.txt"), game / "manifest");
  expectFolderUnchanged(game / "armsmith-backup", copies);
  // Restore needs the manifest to check the copies by, so it goes back before the next run.
  std::filesystem::rename(game / "manifest", kept("armsmith-manifest.txt"));
  EXPECT_EQ(runTool({"GAME.EXE", "stats.txt", "restore"}).output, restoreTranscript);
  expectGameIs(original);
  expectBackupIs(original);
}

// A game updated since the first patch (here from V1.05 to V1.05r, or its
// description files rewritten by a same-build update): its files are
// neither what armsmith last wrote nor the backup. check says so; restore
// refuses to put the older game over them and changes to make a mod
// against it; patch keeps the old backup in previous-<build> and the
// updated files as the new originals, so that a restore gives the updated
// game back.
TEST_F(Backup, AGameUpdatedSinceTheFirstPatchKeepsItsUpdatedFilesAsTheNewOriginals) {
  // Each update returns the whole game as it is after the update. The changed text is what the
  // messages print for it: the file's name, with both builds added when the executable is of
  // another build.
  const struct {
    const char* name;
    std::function<demo::DemoGame()> update;
    std::string changed;
  } cases[] = {
      {"another build", [] { return demo::makeDemoGame(2); }, "GAME.EXE (now the V1.05r build, the backup's is V1.05)"},
      {"the item texts of the same build",
       [] {
         demo::DemoGame updated = demo::makeDemoGame(1);
         // Flips one bit of byte 4003. The value is certain to differ while the file keeps its
         // length, so the change can be found by content alone.
         updated.itemTexts[800 * 5 + 3] ^= 0x02;
         return updated;
       },
       "itemdesc.edt"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::remove_all(game);
    const demo::DemoGame original = installDemo(1);
    makeEdited();
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
    const demo::DemoGame updated = entry.update();
    // Writes the updated game over the patched one, as an updater would, while the backup of the
    // older game stays in place.
    ASSERT_TRUE(demo::writeDemoGame(updated, game));

    RunResult result = runTool({"GAME.EXE", "stats.txt", "check"});
    EXPECT_EQ(result.output.substr(result.output.rfind("pairs.\n")),
              "pairs.\nThe game's files have changed since armsmith last wrote them (" + entry.changed +
                  "): the game was updated or reinstalled, and the files in armsmith-backup are from before. The next "
                  "patch keeps the game's files as they are now as the originals, and the old ones beside them in "
                  "armsmith-backup; restore refuses to put the older game back.\n");
    FolderSnapshot before = snapshotFolder(game);
    // The stats file name is a dummy, as restore does not read it.
    result = runTool({"GAME.EXE", "x", "restore"});
    EXPECT_EQ(result.output,
              std::string(banner) + "Error: the game's files have changed since armsmith last wrote them (" +
                  entry.changed +
                  "), as after an update of the game; restore would put the older game from armsmith-backup over "
                  "them, so nothing was changed. Patch once to keep the updated files as the new originals; to have "
                  "the older game back anyway, copy the files from armsmith-backup yourself.\n");
    EXPECT_EQ(result.status, 1);
    expectFolderUnchanged(game, before);
    result = runTool({"GAME.EXE", "mod.txt", "changes"});
    EXPECT_EQ(result.status, 1);
    // Cut from the line where the tool starts reading the originals: the refusal comes there,
    // before a mod file is written.
    EXPECT_EQ(
        result.output.substr(result.output.find("\nReading the original files")),
        "\nReading the original files from armsmith-backup...Error: the files in armsmith-backup were kept before an "
        "update of the game (" +
            entry.changed +
            " changed since armsmith last wrote them), so a mod made against them would hold the update's own "
            "changes; nothing was written. Patch once (with the stats file make writes, unchanged) to keep the "
            "updated files as the new originals.\n");
    // Still the snapshot from before the restore, so it covers both refused runs and also shows
    // that mod.txt was not created.
    expectFolderUnchanged(game, before);

    // The patch: the stats file of the updated game, edited.
    makeEdited();
    result = runTool({"GAME.EXE", "stats.txt", "patch"});
    EXPECT_EQ(result.status, 0) << result.output;
    // The fragment fixes the order: the old backup is set aside first, the updated files are kept
    // next, and saving starts last. In another order the old copies could be overwritten or
    // patched files kept as originals.
    EXPECT_NE(
        result.output.find("\nConverting text file...\nThe files in armsmith-backup were kept before an update of "
                           "the game (" +
                           entry.changed +
                           " changed since armsmith last wrote them): they are kept in "
                           "armsmith-backup/previous-V1.05, and the game's files as they are now become the "
                           "originals.\nKeeping the original files in armsmith-backup...\nSaving descriptions..."),
        std::string::npos)
        << result.output;
    // The new originals are the updated files as they were before this patch wrote its edits.
    expectBackupIs(updated);
    const std::filesystem::path previous = game / "armsmith-backup/previous-V1.05";
    EXPECT_TRUE(readBytes(previous / "GAME.EXE") == original.executable);
    EXPECT_TRUE(readBytes(previous / "itemdesc.edt") == original.itemTexts);
    EXPECT_TRUE(readBytes(previous / "kestdesc.edt") == original.shopTexts);
    // The old copies take their manifest with them, so they can still be checked by it.
    EXPECT_TRUE(std::filesystem::exists(previous / "armsmith-manifest.txt"));
    result = runTool({"GAME.EXE", "stats.txt", "check"});
    // With a new backup and a new record of the save, the game no longer counts as changed,
    // although it is patched.
    EXPECT_EQ(result.output.substr(result.output.rfind("pairs.\n")),
              "pairs.\nThe files from before the first patch are kept in armsmith-backup.\n");
    result = runTool({"GAME.EXE", "x", "restore"});
    EXPECT_EQ(result.status, 0) << result.output;
    expectGameIs(updated);
    // The old backup is never deleted.
    EXPECT_TRUE(readBytes(previous / "GAME.EXE") == original.executable);
  }
}

// The patch the refusals ask for, with the stats file make writes
// unchanged: nothing in the game to patch, but the updated files are kept
// as the new originals all the same.
TEST_F(Backup, AnUnchangedPatchAfterAnUpdateKeepsTheUpdatedFilesAsTheOriginals) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  const demo::DemoGame updated = demo::makeDemoGame(2);
  ASSERT_TRUE(demo::writeDemoGame(updated, game));
  // Made again from the updated game. The edited file of the older build would still hold values
  // to patch, and this run must have none.
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(result.status, 0);
  // Compared to the end of the output, so a saving step after the backup would fail the test.
  EXPECT_EQ(result.output.substr(result.output.find("\nConverting text file...")),
            "\nConverting text file...\nThe files in armsmith-backup were kept before an update of the game (GAME.EXE "
            "(now the V1.05r build, the backup's is V1.05) changed since armsmith last wrote them): they are kept in "
            "armsmith-backup/previous-V1.05, and the game's files as they are now become the originals.\nKeeping the "
            "original files in armsmith-backup...\nNothing to patch: every value in stats.txt is already in the "
            "game.\n");
  // The game and its backup are equal here, since no edit was written.
  expectGameIs(updated);
  expectBackupIs(updated);
  EXPECT_TRUE(readBytes(game / "armsmith-backup/previous-V1.05/GAME.EXE") == original.executable);
  // No journal may be left behind by a run that changed the backup but had nothing to save in the
  // game.
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-journal.txt"));
}

// A second update keeps both old backups, each in a folder of its own.
TEST_F(Backup, EachUpdateKeepsTheOldBackupBesideTheOthers) {
  installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  for (int round = 0; round < 2; ++round) {
    demo::DemoGame updated = demo::makeDemoGame(1);
    // The two rounds flip different bits of byte 7201, with masks 1 and 2. So each updated game
    // differs from the original and from the other, and the second round is an update of its own.
    updated.shopTexts[800 * 9 + 1] ^= static_cast<std::uint8_t>(round + 1);
    ASSERT_TRUE(demo::writeDemoGame(updated, game));
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
    expectBackupIs(updated);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game / "armsmith-backup")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order. Sorting compares bytes, which puts the capitals of
  // GAME.EXE first.
  std::sort(names.begin(), names.end());
  // Both old backups are of V1.05, so the second folder gets the suffix -2 instead of replacing
  // the first. The exact list also shows that no other files are left in the backup folder.
  EXPECT_EQ(names, (std::vector<std::string>{"GAME.EXE", "armsmith-last-save.txt", "armsmith-manifest.txt",
                                             "itemdesc.edt", "kestdesc.edt", "previous-V1.05", "previous-V1.05-2"}));
}

// A manifest of an earlier armsmith records no save: a description file
// changed since cannot be told from a patched one, as before; an
// executable of another build can, and is an update.
TEST_F(Backup, AnEarlierArmsmithsManifestTellsAnUpdateByTheExecutablesBuildAlone) {
  installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  // Leaves the manifest with its copies but nothing that says what the last save wrote, as an
  // earlier armsmith would have.
  std::filesystem::remove(kept("armsmith-last-save.txt"));
  demo::DemoGame updated = demo::makeDemoGame(1);
  updated.itemTexts[800 * 5 + 3] ^= 0x02;
  ASSERT_TRUE(demo::writeDemoGame(updated, game));
  RunResult result = runTool({"GAME.EXE", "stats.txt", "check"});
  // The flipped bit is not reported: without a record, a changed description file could just as
  // well be a patched one.
  EXPECT_EQ(result.output.substr(result.output.rfind("pairs.\n")),
            "pairs.\nThe files from before the first patch are kept in armsmith-backup.\n");

  // The executable's build can be told from the file itself, so here the update is found without a
  // record.
  ASSERT_TRUE(demo::writeDemoGame(demo::makeDemoGame(2), game));
  result = runTool({"GAME.EXE", "stats.txt", "check"});
  EXPECT_EQ(result.output.substr(result.output.rfind("pairs.\n")),
            "pairs.\nThe game's files have changed since armsmith last wrote them (GAME.EXE (now the V1.05r build, "
            "the backup's is V1.05)): the game was updated or reinstalled, and the files in armsmith-backup are from "
            "before. The next patch keeps the game's files as they are now as the originals, and the old ones beside "
            "them in armsmith-backup; restore refuses to put the older game back.\n");
}

// A manifest that itself records the last save, as an earlier armsmith
// wrote it before the record had a file of its own, still tells a patched
// game from one changed since, until the next save writes the record.
TEST_F(Backup, AManifestHoldingTheLastSaveStillTellsAPatchedGameFromAnUpdatedOne) {
  installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  std::string manifest = readText(kept("armsmith-manifest.txt"));
  std::istringstream record(readText(kept("armsmith-last-save.txt")));
  for (std::string line; std::getline(record, line);) {
    // Moves the lines about saved files into the manifest and drops the record's other lines.
    // getline strips the line end, so it is added again.
    if (line.find("\tsaved\t") != std::string::npos) manifest += line + "\n";
  }
  // Four lines of the manifest and one saved line for each of the three files make 7.
  ASSERT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 7) << manifest;
  writeText(kept("armsmith-manifest.txt"), manifest);
  // With the record gone, the manifest is the one place left that tells what was last saved.
  std::filesystem::remove(kept("armsmith-last-save.txt"));
  RunResult result = runTool({"GAME.EXE", "stats.txt", "check"});
  EXPECT_EQ(result.output.substr(result.output.rfind("pairs.\n")),
            "pairs.\nThe files from before the first patch are kept in armsmith-backup.\n");

  // Starts from the patched file on disk, not from the original, so the flipped bit is the one
  // difference from what armsmith saved.
  std::vector<std::uint8_t> items = readBytes(itemTexts());
  items[800 * 5 + 3] ^= 0x02;
  writeBytes(itemTexts(), items);
  result = runTool({"GAME.EXE", "stats.txt", "check"});
  EXPECT_NE(result.output.find("The game's files have changed since armsmith last wrote them (itemdesc.edt)"),
            std::string::npos)
      << result.output;
}

// Whole copies of another build without a manifest are originals kept
// before an update: the next patch keeps them aside and the game's files
// as the new originals.
TEST_F(Backup, AnEarlierArmsmithsBackupOfAnotherBuildIsKeptAsAnOldBackup) {
  // Despite its name this is simply another build, V1.05r, while the game on disk is V1.05. The
  // difference in builds is what marks the copies as kept before an update.
  const demo::DemoGame older = demo::makeDemoGame(2);
  const demo::DemoGame original = installDemo(1);
  std::filesystem::create_directory(game / "armsmith-backup");
  writeBytes(kept("GAME.EXE"), older.executable);
  writeBytes(kept("itemdesc.edt"), older.itemTexts);
  writeBytes(kept("kestdesc.edt"), older.shopTexts);
  makeEdited();
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(result.status, 0) << result.output;
  // The folder is named after the build of the copies it holds, not after that of the game.
  EXPECT_NE(result.output.find("they are kept in armsmith-backup/previous-V1.05r, and the game's files as they are "
                               "now become the originals."),
            std::string::npos)
      << result.output;
  expectBackupIs(original);
  EXPECT_TRUE(readBytes(game / "armsmith-backup/previous-V1.05r/GAME.EXE") == older.executable);
  // These copies never had a manifest, and none is made up for them when they are set aside.
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup/previous-V1.05r/armsmith-manifest.txt"));
  EXPECT_EQ(runTool({"GAME.EXE", "stats.txt", "restore"}).output, restoreTranscript);
  expectGameIs(original);
}

// A backup that is not what armsmith kept: each is refused, naming what is
// wrong, and nothing is written; check warns of it.
TEST_F(Backup, ABackupThatDoesNotVerifyIsRefused) {
  // Declared before the table because one of its functions refers to it and runs later, in the
  // loop.
  const demo::DemoGame otherBuild = demo::makeDemoGame(3);
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> spoil;
    std::string message;
  } cases[] = {
      {"a truncated copy", [](const std::filesystem::path& folder) { std::filesystem::resize_file(folder / "itemdesc.edt", 1000); },
       "Error: the backup copy armsmith-backup/itemdesc.edt is not the file armsmith kept: it has changed since; "
       "nothing was changed.\n"},
      {"a copy of another build", [&](const std::filesystem::path& folder) { writeBytes(folder / "GAME.EXE", otherBuild.executable); },
       "Error: the backup copy armsmith-backup/GAME.EXE is not the file armsmith kept: it has changed since; nothing "
       "was changed.\n"},
      {"a changed byte",
       [](const std::filesystem::path& folder) {
         Bytes bytes = readBytes(folder / "kestdesc.edt");
         // The length stays the same, so this case shows that the contents are compared and not
         // just the sizes.
         bytes[100] ^= 1;
         writeBytes(folder / "kestdesc.edt", bytes);
       },
       "Error: the backup copy armsmith-backup/kestdesc.edt is not the file armsmith kept: it has changed since; "
       "nothing was changed.\n"},
      {"a missing copy", [](const std::filesystem::path& folder) { std::filesystem::remove(folder / "GAME.EXE"); },
       "Error: the backup copy armsmith-backup/GAME.EXE is missing; nothing was changed.\n"},
      {"a foreign manifest", [](const std::filesystem::path& folder) { writeText(folder / "armsmith-manifest.txt", "mine\n"); },
       "Error: the manifest armsmith-backup/armsmith-manifest.txt is not one armsmith wrote; nothing was changed.\n"},
#if !defined(_WIN32)
      {"a link to the game's executable",
       [&](const std::filesystem::path& folder) {
         // A link cannot be created where a file exists, so the copy goes first. The link leads to
         // the patched executable, and restoring through it would put back the patched file.
         std::filesystem::remove(folder / "GAME.EXE");
         std::filesystem::create_symlink(exe(), folder / "GAME.EXE");
       },
       "Error: the backup copy armsmith-backup/GAME.EXE is a link, not the file armsmith kept; nothing was "
       "changed.\n"},
#endif
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::remove_all(game);
    installDemo(1);
    makeEdited();
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
    // Spoiled after the patch, so that the manifest describes the whole copies and the damage
    // shows against it.
    entry.spoil(game / "armsmith-backup");
    // Taken after the spoiling, as it is the spoiled backup that restore must leave as it is.
    const FolderSnapshot before = snapshotFolder(game);
    RunResult result = runTool({"GAME.EXE", "stats.txt", "restore"});
    EXPECT_EQ(result.output, std::string(banner) + entry.message);
    EXPECT_EQ(result.status, 1);
    expectFolderUnchanged(game, before);
    result = runTool({"GAME.EXE", "stats.txt", "check"});
    // The same message as from restore, behind a warning that patch refuses this backup as well.
    EXPECT_EQ(result.output.substr(result.output.rfind("pairs.\n")),
              "pairs.\nWARNING:  the backup in armsmith-backup does not verify, and patch and restore refuse it:\n" +
                  entry.message);
  }
}

TEST_F(Backup, AFileNamedLikeTheBackupFolderIsLeftAloneAndThePatchRefused) {
  installDemo(1);
  makeEdited();
  // A plain file takes the name that the backup folder needs, so the folder cannot be created.
  writeText(game / "armsmith-backup", "not a folder\n");
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(result.status, 1);
  // The patch ends at the failed backup, before anything is saved: without a copy of the originals
  // the game is not touched.
  EXPECT_EQ(result.output.substr(result.output.rfind("\nKeeping")),
            "\nKeeping the original files in armsmith-backup...Unable to create armsmith-backup!\n");
  expectFolderUnchanged(game, before);
}

TEST_F(Backup, APatchDoesNotMakeItsBackupAmongFilesItDidNotWrite) {
  installDemo(1);
  makeEdited();
  std::filesystem::create_directory(game / "armsmith-backup");
  writeText(game / "armsmith-backup" / "notes.txt", "my own notes\n");
  // Includes the notes, so the comparison at the end shows that the user's file survives the
  // refusal unchanged.
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Error: armsmith-backup holds files but no complete backup armsmith kept (the "
                               "executable, itemdesc.edt and kestdesc.edt, and its manifest); nothing was changed. "
                               "Move its files elsewhere and patch again.\n"),
            std::string::npos)
      << result.output;
  expectFolderUnchanged(game, before);
}

TEST_F(Backup, TheBackupLiesBesideTheExecutable) {
  // The game in a folder of its own, run from the folder above it.
  const demo::DemoGame original = installDemo(1);
  std::filesystem::create_directory(game / "bin");
  // From here on exe() names a file that has moved, so the paths below are written out. The data
  // folder moves along with the executable.
  std::filesystem::rename(exe(), game / "bin" / "GAME.EXE");
  std::filesystem::rename(game / "data", game / "bin" / "data");
  // The stats file stays in the folder the tool is run from, while the backup goes next to the
  // executable.
  makeEdited("bin/GAME.EXE");
  ASSERT_EQ(runTool({"bin/GAME.EXE", "stats.txt", "patch"}).status, 0);
  EXPECT_TRUE(readBytes(game / "bin/armsmith-backup/GAME.EXE") == original.executable);
  EXPECT_TRUE(readBytes(game / "bin/armsmith-backup/itemdesc.edt") == original.itemTexts);
  // The backup must not end up in the folder the tool was run from.
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
}

TEST_F(Backup, MakeRefusesToWriteOverACopy) {
  installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  const FolderSnapshot before = snapshotFolder(game);
  // Names a backup copy as the stats file to write, which would destroy the only original of the
  // shop texts if make went ahead.
  const RunResult result = runTool({"GAME.EXE", "armsmith-backup/kestdesc.edt", "make"});
  EXPECT_EQ(result.output.substr(result.output.find("\nDumping weapon stats...")),
            "\nDumping weapon stats...Unable to create armsmith-backup/kestdesc.edt!\nIt is one of the game's own "
            "files.\n");
  EXPECT_EQ(result.status, 1);
  // Shows that the refusal comes before the file is opened for writing: the copy is neither
  // emptied nor changed.
  expectFolderUnchanged(game, before);
}

}  // namespace
}  // namespace e2e
