/*
 * Runs the backup functions on a synthetic game written to real files, and compares states, lists,
 * plans and the exact texts of refusals. The fixture arranges the folder as a first patch, an
 * older backup or a save would leave it; most tests are tables whose entries each arrange the
 * folder and then have one call judged. Entries of a table share the same folder, so each loop
 * first removes what earlier entries left, and writes the game anew where entries alter it. Paths
 * are relative, so the tests count on the game's folder being the working folder.
 */
#include "backup/backup.h"

#include <gtest/gtest.h>

#include <functional>

#include "demo/demo_game.h"
#include "testkit/test_folder.h"

namespace backup {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A synthetic game of the V1.02 Dutch build in the test's folder, whose
// backup each case arranges as a run or a player would leave it (the
// helpers public for the cases' own functions).
class KeptBackup : public testkit::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    // 3 gives the V1.02 Dutch build; the cases that need an update use 2, which gives V1.05r. The
    // two executables differ in size, which is how a change of build is noticed.
    game = demo::makeDemoGame(3);
    ASSERT_TRUE(demo::writeDemoGame(game, folder));
  }

 public:
  // Keeps the originals as the first patch does.
  void keep() {
    // Uses the real plan and run, so the manifest in the arranged folder has true sizes and
    // checksums. A failed ASSERT leaves only this helper: the failure is recorded, but the calling
    // test goes on.
    BackupPlan plan;
    ASSERT_TRUE(planBackup(files, gameFolder, plan).ok());
    BackupRun run;
    ASSERT_TRUE(keepOriginals(files, gameFolder, plan, run).ok());
  }
  // The three copies as an earlier armsmith left them: no manifest.
  void keepWithoutManifest() {
    keep();
    // What remains is three whole copies without a manifest, the state examineBackup calls
    // unrecorded.
    std::filesystem::remove("armsmith-backup/armsmith-manifest.txt");
  }
  static void changeByte(const char* path, std::size_t offset) {
    Bytes bytes = readFile(path);
    // Flipping one bit always gives another byte and keeps the file's size, so only a checksum can
    // notice it. The offset must lie within the file.
    bytes[offset] ^= 1;
    writeFile(path, bytes);
  }
  static std::string readText(const char* path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
  }
  static void writeText(const char* path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
  }
  // Saves `bytes` over the game's file at `target` as a patch does, its
  // record of what the save wrote kept in the backup folder.
  void save(const char* target, const Bytes& bytes) {
    // The steps keep a patch's order: the record's lines are taken once the set is flushed, but
    // written only after the commit, so no record tells of a save that failed. Cases call keep()
    // first, as the record goes into the backup folder.
    platform::SaveSet set(files);
    ASSERT_TRUE(platform::stageFile(set, target, bytes.data(), bytes.size(),
                                    [](platform::WriteStage, std::size_t) { return std::string("failed\n"); })
                    .ok());
    ASSERT_TRUE(platform::flushSaveSet(set).ok());
    // The record is a journal, so it begins with a journal's heading and not with the manifest's.
    const std::string record = "armsmith journal 1\n" + savedLines(gameFolder, set);
    ASSERT_TRUE(platform::commitSaveSet(set).ok());
    writeText(lastSavePath(gameFolder).u8string().c_str(), record);
  }

  // Made from a bare file name, so the paths in the expected refusals are relative, such as
  // "armsmith-backup/GAME.EXE".
  const GameFolder gameFolder = gameFolderOf("GAME.EXE");
  demo::DemoGame game;
};

// Put before the malformed lines in the cases below, so that the line is what gets refused and not
// the heading.
const std::string heading = "armsmith backup 1\n";

TEST_F(KeptBackup, ExaminingTellsEachStateOfTheFolder) {
  if (runInFolder()) return;
  const std::string notComplete =
      "Error: armsmith-backup holds files but no complete backup armsmith kept (the executable, itemdesc.edt and "
      "kestdesc.edt, and its manifest); nothing was changed. Move its files elsewhere and patch again.\n";
  const std::string changedShop =
      "Error: the backup copy armsmith-backup/kestdesc.edt is not the file armsmith kept: it has changed since; "
      "nothing was changed.\n";
  const std::string foreignManifest =
      "Error: the manifest armsmith-backup/armsmith-manifest.txt is not one armsmith wrote; nothing was changed.\n";
  // An earlier armsmith's copies, one of them cut to `size` bytes.
  const auto cutWithoutManifest = [](const char* name, std::uintmax_t size) {
    // Captured by value, because the returned function runs in the loop, long after this call's
    // parameters are gone.
    return [=](KeptBackup& test) {
      test.keepWithoutManifest();
      std::filesystem::resize_file(platform::Path("armsmith-backup") / name, size);
    };
  };
  const auto notWhole = [](const char* name, int size) {
    return "Error: the backup copy armsmith-backup/" + std::string(name) +
           " is not a whole copy of the game's file (it holds " + std::to_string(size) +
           " bytes), and armsmith-backup has no manifest: the backup is unusable, so nothing was changed. Move "
           "armsmith-backup elsewhere and, if the game's files are not its originals, reinstall the game; then patch "
           "again.\n";
  };
  // `verify` is handed to examineBackup as verifyContents. An empty `refusal` expects the message
  // of a successful status. `unusable` is expected only where a copy without a manifest is cut
  // short; the other untrusted folders leave it false.
  const struct {
    const char* name;
    std::function<void(KeptBackup&)> arrange;
    bool verify;
    BackupState state;
    bool unusable;
    std::string refusal;
  } cases[] = {
      {"no folder", [](KeptBackup&) {}, true, BackupState::none, false, ""},
      {"an empty folder", [](KeptBackup&) { std::filesystem::create_directory("armsmith-backup"); }, true,
       BackupState::none, false, ""},
      {"a killed run's temporary and an old backup",
       [](KeptBackup&) {
         // Neither the old backup nor the temporary counts as an entry, so the folder is judged as
         // if it were empty.
         std::filesystem::create_directories("armsmith-backup/previous-V1.05");
         writeText("armsmith-backup/GAME.EXE.armsmith-7-new", "part");
       },
       true, BackupState::none, false, ""},
      {"kept", [](KeptBackup& test) { test.keep(); }, true, BackupState::kept, false, ""},
      {"the record of a save alone",
       [](KeptBackup&) {
         std::filesystem::create_directory("armsmith-backup");
         // The record is passed over in the listing as well; if it counted, the folder would be
         // refused as an incomplete backup.
         writeText("armsmith-backup/armsmith-last-save.txt", "armsmith journal 1\n");
       },
       true, BackupState::none, false, ""},
      {"kept, the record of a save beside it",
       [](KeptBackup& test) {
         test.keep();
         writeText("armsmith-backup/armsmith-last-save.txt", "armsmith journal 1\n");
       },
       true, BackupState::kept, false, ""},
      {"kept, an old backup beside it",
       [](KeptBackup& test) {
         test.keep();
         std::filesystem::create_directories("armsmith-backup/previous-V1.05");
       },
       true, BackupState::kept, false, ""},
      {"an earlier armsmith's whole copies", [](KeptBackup& test) { test.keepWithoutManifest(); }, true,
       BackupState::unrecorded, false, ""},
      {"an earlier armsmith's description file longer than its records",
       [](KeptBackup& test) {
         test.keepWithoutManifest();
         Bytes longer = readFile("armsmith-backup/itemdesc.edt");
         // Without a manifest a description file has only a least size, so one byte more is still
         // whole. The byte's value plays no part, since no contents are compared.
         longer.push_back(7);
         writeFile("armsmith-backup/itemdesc.edt", longer);
       },
       true, BackupState::unrecorded, false, ""},
      {"an earlier armsmith's executable cut short", cutWithoutManifest("GAME.EXE", 1000), true,
       BackupState::untrusted, true, notWhole("GAME.EXE", 1000)},
      {"an earlier armsmith's empty description file", cutWithoutManifest("kestdesc.edt", 0), true,
       BackupState::untrusted, true, notWhole("kestdesc.edt", 0)},
      {"two copies without a manifest",
       [](KeptBackup& test) {
         test.keepWithoutManifest();
         // The two copies left are whole, yet the folder is incomplete and not unusable: presence
         // is tested for all three before any size is judged.
         std::filesystem::remove("armsmith-backup/itemdesc.edt");
       },
       true, BackupState::untrusted, false, notComplete},
      {"files armsmith did not write", [](KeptBackup&) {
         std::filesystem::create_directory("armsmith-backup");
         // One foreign file is enough to make the folder more than empty, and then all three
         // copies are looked for.
         writeText("armsmith-backup/notes.txt", "mine");
       },
       true, BackupState::untrusted, false, notComplete},
      {"a copy changed since, same size, verified",
       [](KeptBackup& test) {
         test.keep();
         // The size still agrees with the manifest, so this is caught by the checksum alone.
         changeByte("armsmith-backup/kestdesc.edt", 4321);
       },
       true, BackupState::untrusted, false, changedShop},
      {"a copy changed since, same size, sizes alone",
       [](KeptBackup& test) {
         test.keep();
         // The same change as in the entry before, but with `verify` false the contents are not
         // read and the backup counts as kept. planBackup examines the folder in this way.
         changeByte("armsmith-backup/kestdesc.edt", 4321);
       },
       false, BackupState::kept, false, ""},
      {"a copy of another size",
       [](KeptBackup& test) {
         test.keep();
         // This size is not the one in the manifest, which is enough for a refusal without reading
         // the copy, so `verify` is false here.
         std::filesystem::resize_file("armsmith-backup/kestdesc.edt", 280799);
       },
       false, BackupState::untrusted, false, changedShop},
      {"a copy missing",
       [](KeptBackup& test) {
         test.keep();
         std::filesystem::remove("armsmith-backup/itemdesc.edt");
       },
       true, BackupState::untrusted, false,
       "Error: the backup copy armsmith-backup/itemdesc.edt is missing; nothing was changed.\n"},
      {"a manifest not naming a copy",
       [](KeptBackup& test) {
         test.keep();
         std::string text = readText("armsmith-backup/armsmith-manifest.txt");
         // Takes out exactly one line: `line` is the tab before the name, `start` is just past the
         // newline that ends the line before, and 14 is the length of the tab, the 12 letters of
         // the name and the newline. The heading and the other two lines stay readable, so the
         // refusal is about the missing name and not about the manifest as a whole.
         const std::size_t line = text.find("\titemdesc.edt\n");
         const std::size_t start = text.rfind('\n', line) + 1;
         text.erase(start, line + 14 - start);
         writeText("armsmith-backup/armsmith-manifest.txt", text);
       },
       false, BackupState::untrusted, false,
       "Error: the manifest of armsmith-backup does not name armsmith-backup/itemdesc.edt; nothing was changed.\n"},
      {"a manifest of another heading",
       [](KeptBackup& test) {
         test.keep();
         // One other digit in the heading is enough for the whole manifest to be refused.
         writeText("armsmith-backup/armsmith-manifest.txt", "armsmith backup 2\n");
       },
       true, BackupState::untrusted, false, foreignManifest},
      {"a manifest line without its checksum",
       [](KeptBackup& test) {
         test.keep();
         // Two fields where a copy's line has three: size, checksum and name.
         writeText("armsmith-backup/armsmith-manifest.txt", heading + "2703360\tGAME.EXE\n");
       },
       true, BackupState::untrusted, false, foreignManifest},
      {"a manifest line without a name",
       [](KeptBackup& test) {
         test.keep();
         // All three fields are there, but the last is empty.
         writeText("armsmith-backup/armsmith-manifest.txt", heading + "2703360\t0000abcd\t\n");
       },
       true, BackupState::untrusted, false, foreignManifest},
      {"a save's line without its identity and write time",
       [](KeptBackup& test) {
         test.keep();
         std::string text = readText("armsmith-backup/armsmith-manifest.txt");
         // A line marked "saved" needs two more fields between the mark and the name. The lines of
         // the three copies are intact here, so one bad line is enough to refuse the manifest.
         text += "2703360\t0000abcd\tsaved\tGAME.EXE\n";
         writeText("armsmith-backup/armsmith-manifest.txt", text);
       },
       true, BackupState::untrusted, false, foreignManifest},
      {"a save's lines, read past",
       [](KeptBackup& test) {
         test.keep();
         std::string text = readText("armsmith-backup/armsmith-manifest.txt");
         // With all its fields the line is accepted. It names GAME.EXE, as a copy's line does, but
         // its made-up checksum is not held against the copy: `verify` is true and the backup
         // still counts as kept.
         text += "2703360\t0000abcd\tsaved\t00000000000000ab\t00000000000000cd\tGAME.EXE\n";
         writeText("armsmith-backup/armsmith-manifest.txt", text);
       },
       true, BackupState::kept, false, ""},
#if !defined(_WIN32)
      {"a link for the folder",
       [](KeptBackup&) {
         std::filesystem::create_directory("elsewhere");
         // The link leads to an empty folder. Followed, it would pass for a backup not yet made;
         // the refusal shows that the link itself is tested first.
         std::filesystem::create_directory_symlink("elsewhere", "armsmith-backup");
       },
       true, BackupState::untrusted, false,
       "Error: armsmith-backup is a link, not the folder armsmith keeps its backup in; nothing was changed.\n"},
      {"a link for a copy",
       [](KeptBackup& test) {
         test.keep();
         std::filesystem::rename("armsmith-backup/GAME.EXE", "GAME.COPY");
         // A link's target is taken from the link's own folder, so "../GAME.COPY" is the copy just
         // moved out. Its bytes are the right ones, and it is refused only for being a link.
         std::filesystem::create_symlink("../GAME.COPY", "armsmith-backup/GAME.EXE");
       },
       true, BackupState::untrusted, false,
       "Error: the backup copy armsmith-backup/GAME.EXE is a link, not the file armsmith kept; nothing was "
       "changed.\n"},
#endif
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // "elsewhere" and GAME.COPY lie outside the backup folder, so they are cleared separately. The
    // entries of this table leave the game's own files alone, so those need no rewriting.
    std::filesystem::remove_all("armsmith-backup");
    std::filesystem::remove_all("elsewhere");
    std::filesystem::remove("GAME.COPY");
    entry.arrange(*this);
    const BackupCheck check = examineBackup(files, gameFolder, entry.verify);
    EXPECT_EQ(check.state, entry.state);
    EXPECT_EQ(check.unusable, entry.unusable);
    EXPECT_EQ(check.refusal.message(), entry.refusal);
  }
}

// What changed since the backup was kept: only what armsmith neither wrote
// nor kept, and an executable's other size whatever the record.
TEST_F(KeptBackup, ChangesSinceKeptAreThoseNeitherWrittenNorKept) {
  if (runInFolder()) return;
  Bytes patched = game.itemTexts;
  // The patched files differ from the originals in this one byte. The later changes use offset
  // 5000, because flipping byte 900 again would bring the original back and the file would count
  // as known.
  patched[900] ^= 1;
  Bytes patchedShop = game.shopTexts;
  patchedShop[900] ^= 1;
  const struct {
    const char* name;
    std::function<void(KeptBackup&)> arrange;
    std::string changed;
  } cases[] = {
      {"no backup", [](KeptBackup&) {}, ""},
      {"kept, the game as it was", [](KeptBackup& test) { test.keep(); }, ""},
      {"kept, then a save", [&](KeptBackup& test) {
         test.keep();
         // The file now differs from its copy, and the save's record is what keeps it off the
         // list.
         test.save("data/binarydata/itemdesc.edt", patched);
       },
       ""},
      {"a save, then the file put back as it was kept",
       [&](KeptBackup& test) {
         test.keep();
         test.save("data/binarydata/itemdesc.edt", patched);
         // No longer what the save wrote, but equal in size and checksum to the copy, which is
         // enough.
         writeFile("data/binarydata/itemdesc.edt", test.game.itemTexts);
       },
       ""},
      {"a save, then the file changed by another program",
       [&](KeptBackup& test) {
         test.keep();
         test.save("data/binarydata/itemdesc.edt", patched);
         // The file keeps its size but has two bytes unlike the original and one unlike the save,
         // so its checksum agrees with neither line.
         changeByte("data/binarydata/itemdesc.edt", 5000);
       },
       "itemdesc.edt"},
      {"a save, then the file written again as saved",
       [&](KeptBackup& test) {
         test.keep();
         test.save("data/binarydata/itemdesc.edt", patched);
         // Writing the file again may give it another write time. The checksum then shows that the
         // contents are still those of the save.
         writeFile("data/binarydata/itemdesc.edt", patched);
       },
       ""},
      // Without a record of a save a changed description file cannot be
      // told from a patched one.
      {"no save recorded, a description file changed",
       [](KeptBackup& test) {
         test.keep();
         // The same kind of change as two entries above is not listed here, since there is no line
         // of a save to compare with.
         changeByte("data/binarydata/kestdesc.edt", 5000);
       },
       ""},
      {"an executable of another build",
       [](KeptBackup& test) {
         test.keep();
         // No save is recorded here either, but an executable of another size than its copy needs
         // no record.
         writeFile("GAME.EXE", demo::makeDemoGame(2).executable);
       },
       "GAME.EXE (now the V1.05r build, the backup's is V1.02 Dutch)"},
      {"an executable of no build",
       [](KeptBackup& test) {
         test.keep();
         // No build has this size, so there is nothing to put in brackets after the name.
         std::filesystem::resize_file("GAME.EXE", 1000);
       },
       "GAME.EXE"},
      {"an earlier armsmith's copies, an executable of another build",
       [](KeptBackup& test) {
         test.keepWithoutManifest();
         // The copy's size is read from the file itself, so a missing manifest does not hide the
         // change of build.
         writeFile("GAME.EXE", demo::makeDemoGame(2).executable);
       },
       "GAME.EXE (now the V1.05r build, the backup's is V1.02 Dutch)"},
      {"another build and a changed file after a save",
       [&](KeptBackup& test) {
         // Both ways of noticing a change in one list: the executable by its size, the shop texts
         // by a checksum that matches neither the save nor the copy. The item texts are untouched
         // and stay out.
         test.keep();
         test.save("data/binarydata/kestdesc.edt", patchedShop);
         writeFile("GAME.EXE", demo::makeDemoGame(2).executable);
         changeByte("data/binarydata/kestdesc.edt", 5000);
       },
       "GAME.EXE (now the V1.05r build, the backup's is V1.02 Dutch), kestdesc.edt"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::remove_all("armsmith-backup");
    // keep() copies whatever the game's files hold, so without fresh files the change made by one
    // entry would become the original of the next.
    ASSERT_TRUE(demo::writeDemoGame(game, folder));
    entry.arrange(*this);
    EXPECT_EQ(changedSinceKept(files, gameFolder), entry.changed);
  }
}

// After an update the old backup goes into a folder named after its build,
// spaces as dashes, numbered when one of that name is there.
TEST_F(KeptBackup, AnOldBackupGoesIntoAFolderNamedAfterItsBuild) {
  if (runInFolder()) return;
  const struct {
    const char* name;
    std::vector<const char*> there;
    const char* previous;
  } cases[] = {
      {"the first update", {}, "previous-V1.02-Dutch"},
      {"a second update of the same build", {"previous-V1.02-Dutch"}, "previous-V1.02-Dutch-2"},
      {"a third", {"previous-V1.02-Dutch", "previous-V1.02-Dutch-2"}, "previous-V1.02-Dutch-3"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::remove_all("armsmith-backup");
    ASSERT_TRUE(demo::writeDemoGame(game, folder));
    keep();
    // Made after keep(), which needs no folder to be there before it. Empty folders will do, since
    // only the name has to be taken, and they do not stop the backup from counting as kept.
    for (const char* name : entry.there) std::filesystem::create_directory(platform::Path("armsmith-backup") / name);
    // From here the game is V1.05r while the copies are V1.02 Dutch; the expected folder carries
    // the old build's name.
    writeFile("GAME.EXE", demo::makeDemoGame(2).executable);
    BackupPlan plan;
    // Only the plan is looked at. Planning moves nothing, so the copies are still in their old
    // places.
    ASSERT_TRUE(planBackup(files, gameFolder, plan).ok());
    EXPECT_EQ(plan.work, BackupWork::keepFiles);
    EXPECT_EQ(plan.update, "GAME.EXE (now the V1.05r build, the backup's is V1.02 Dutch)");
    EXPECT_EQ(plan.previousName, entry.previous);
    const platform::Path previous = platform::Path("armsmith-backup") / entry.previous;
    const std::vector<std::pair<platform::Path, platform::Path>> moved{
        {"armsmith-backup/GAME.EXE", previous / "GAME.EXE"},
        {"armsmith-backup/itemdesc.edt", previous / "itemdesc.edt"},
        {"armsmith-backup/kestdesc.edt", previous / "kestdesc.edt"},
        {"armsmith-backup/armsmith-manifest.txt", previous / "armsmith-manifest.txt"},
    };
    // Compared in order as well: the three copies, then the manifest, which is moved because this
    // backup has one.
    EXPECT_EQ(plan.moved, moved);
    // The backup folder is there already, so an undo must not be told to remove it.
    EXPECT_TRUE(plan.createdFolder.empty());
  }
}

// What keeping the originals is to do, for each state of the backup.
TEST_F(KeptBackup, ThePlanSaysWhatKeepingTheOriginalsIsToDo) {
  if (runInFolder()) return;
  // The order is part of what is checked: the manifest comes last, as it is written after the
  // copies it names.
  const std::vector<platform::Path> created{"armsmith-backup/GAME.EXE", "armsmith-backup/itemdesc.edt",
                                            "armsmith-backup/kestdesc.edt", "armsmith-backup/armsmith-manifest.txt"};
  const struct {
    const char* name;
    std::function<void(KeptBackup&)> arrange;
    BackupWork work;
    bool createsFolder;
  } cases[] = {
      {"no backup", [](KeptBackup&) {}, BackupWork::keepFiles, true},
      {"an empty folder", [](KeptBackup&) { std::filesystem::create_directory("armsmith-backup"); },
       BackupWork::keepFiles, false},
      {"kept", [](KeptBackup& test) { test.keep(); }, BackupWork::none, false},
      {"an earlier armsmith's copies", [](KeptBackup& test) { test.keepWithoutManifest(); }, BackupWork::recordManifest,
       false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::remove_all("armsmith-backup");
    // The entries here change nothing in the game's files, so no update may be found and nothing
    // may be moved.
    entry.arrange(*this);
    BackupPlan plan;
    ASSERT_TRUE(planBackup(files, gameFolder, plan).ok());
    EXPECT_EQ(plan.work, entry.work);
    EXPECT_EQ(plan.createdFolder, entry.createsFolder ? platform::Path("armsmith-backup") : platform::Path());
    // Recording the manifest of older copies creates a file too, but the plan lists files only for
    // keepFiles.
    EXPECT_EQ(plan.createdFiles, entry.work == BackupWork::keepFiles ? created : std::vector<platform::Path>{});
    EXPECT_TRUE(plan.update.empty());
    EXPECT_TRUE(plan.moved.empty());
  }
  // An untrusted folder is refused with its refusal, and the plan is empty.
  std::filesystem::remove_all("armsmith-backup");
  keep();
  // Two copies are damaged, but planning compares sizes alone: the flipped byte in GAME.EXE
  // passes, and the refusal names itemdesc.edt, which is now 100 bytes long.
  changeByte("armsmith-backup/GAME.EXE", 10);
  std::filesystem::resize_file("armsmith-backup/itemdesc.edt", 100);
  BackupPlan plan;
  EXPECT_EQ(planBackup(files, gameFolder, plan).message(),
            "Error: the backup copy armsmith-backup/itemdesc.edt is not the file armsmith kept: it has changed since; "
            "nothing was changed.\n");
  // After a refusal there is no work left in the plan for keepOriginals to carry out.
  EXPECT_EQ(plan.work, BackupWork::none);
}

// A put-back writes exactly what was kept: each staged game file, once
// flushed, is checked against its copy's line of the manifest.
TEST_F(KeptBackup, StagedCopiesAreCheckedAgainstTheManifest) {
  if (runInFolder()) return;
  // Kept once for all the entries, since checking a staged set changes neither the copies nor the
  // manifest.
  keep();
  Bytes changed = game.shopTexts;
  // The size stays that of the copy, so this entry depends on the checksum; the one cut short
  // differs in size already.
  changed[4321] ^= 1;
  const struct {
    const char* name;
    Bytes shopTexts;
    std::string refusal;
  } cases[] = {
      {"the copy as kept", game.shopTexts, ""},
      {"one byte other", changed,
       "Error: the backup copy armsmith-backup/kestdesc.edt is not the file armsmith kept: it has changed since; "
       "nothing was changed.\n"},
      {"cut short", Bytes(game.shopTexts.begin(), game.shopTexts.end() - 1),
       "Error: the backup copy armsmith-backup/kestdesc.edt is not the file armsmith kept: it has changed since; "
       "nothing was changed.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    platform::SaveSet set(files);
    const auto message = [](platform::WriteStage, std::size_t) { return std::string("failed\n"); };
    // Staged just as it was kept, so that only the shop texts decide the outcome. The item texts
    // are not staged at all: a set need not hold all three files.
    ASSERT_TRUE(platform::stageFile(set, "GAME.EXE", game.executable.data(), game.executable.size(), message).ok());
    ASSERT_TRUE(platform::stageFile(set, "data/binarydata/kestdesc.edt", entry.shopTexts.data(),
                                    entry.shopTexts.size(), message)
                    .ok());
    // The check needs a flushed set, whose checksums are known. The set is not committed, so the
    // game's files stay as they are for the next entry.
    ASSERT_TRUE(platform::flushSaveSet(set).ok());
    EXPECT_EQ(checkStagedCopies(files, gameFolder, set).message(), entry.refusal);
  }
  std::filesystem::remove("armsmith-backup/armsmith-manifest.txt");
  // The set is empty, so no staged file can be at fault: the manifest is read first, and one that
  // is missing is refused in the same words as one armsmith did not write.
  platform::SaveSet set(files);
  EXPECT_EQ(checkStagedCopies(files, gameFolder, set).message(),
            "Error: the manifest armsmith-backup/armsmith-manifest.txt is not one armsmith wrote; nothing was "
            "changed.\n");
}

}  // namespace
}  // namespace backup
