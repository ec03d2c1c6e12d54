#include "recovery/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "demo/demo_game.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"
#include "platform/save_set.h"
#include "stores/descriptions.h"
#include "testkit/faulty_file_system.h"
#include "testkit/test_folder.h"

namespace recovery {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A run cut short is played by a save set left as a killed run leaves it:
// its temporaries written, some renamed, the journal there.
class Journal : public testkit::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    game = demo::makeDemoGame(1);
    ASSERT_TRUE(demo::writeDemoGame(game, folder));
    edited = {game.executable, game.itemTexts, game.shopTexts};
    for (Bytes& bytes : edited) bytes[100] ^= 0xFF;
  }
  const GameFolder gameFolder = gameFolderOf(demo::demoExecutableName);
  std::vector<Bytes> current() const {
    return {readFile(demo::demoExecutableName), readFile(stores::itemTextsPath), readFile(stores::shopTextsPath)};
  }
  std::vector<Bytes> original() const { return {game.executable, game.itemTexts, game.shopTexts}; }
  // Stages the edited files, records them, renames the first `renamed` and
  // then stops, leaving the rest as a killed run would.
  void cutShortSave(std::size_t renamed) {
    platform::SaveSet set(files);
    const char* targets[] = {stores::itemTextsPath, stores::shopTextsPath, demo::demoExecutableName};
    const int order[] = {1, 2, 0};
    for (int index = 0; index < 3; ++index) {
      const Bytes& bytes = edited[static_cast<std::size_t>(order[index])];
      ASSERT_TRUE(platform::stageFile(set, targets[index], bytes.data(), bytes.size(),
                                      [](platform::WriteStage, std::size_t) { return std::string("failed\n"); })
                      .ok());
    }
    ASSERT_TRUE(platform::flushSaveSet(set).ok());
    ASSERT_TRUE(recordRenames(gameFolder, set).ok());
    for (std::size_t index = 0; index < renamed; ++index) {
      ASSERT_TRUE(platform::commitReplacement(set.staged[index].file, set.staged[index].message).ok());
    }
    temporaries.clear();
    for (std::size_t index = renamed; index < 3; ++index) temporaries.push_back(set.staged[index].file.temporary);
    set.staged.clear();  // killed: nothing is discarded
  }
  // Keeps the originals as the first patch does.
  void keepOriginals() {
    backup::BackupPlan plan;
    ASSERT_TRUE(backup::planBackup(files, gameFolder, plan).ok());
    backup::BackupRun run;
    ASSERT_TRUE(backup::keepOriginals(files, gameFolder, plan, run).ok());
  }
  // What the guard of a run through `through` says: its report, or its
  // failure's message.
  std::string guard(platform::FileSystem& through) {
    platform::FolderLock lock;
    std::string report;
    const platform::Status status = guardGame(through, gameFolder, lock, report);
    return status.ok() ? report : status.message();
  }
  std::string guard() { return guard(files); }
  void expectNothingLeft() const {
    EXPECT_EQ(filesIn("data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
    EXPECT_FALSE(std::filesystem::exists(journalName));
  }

  demo::DemoGame game;
  std::vector<Bytes> edited;
  std::vector<platform::Path> temporaries;
};

const std::string finished =
    "An earlier run was cut short while saving; its save is now finished, and the game's files are all from it.\n";

TEST_F(Journal, TheNextRunFinishesTheRenamesOfOneCutShort) {
  if (runInFolder()) return;
  for (std::size_t renamed = 0; renamed <= 3; ++renamed) {
    SCOPED_TRACE(renamed);
    ASSERT_TRUE(demo::writeDemoGame(game, folder));
    cutShortSave(renamed);
    EXPECT_EQ(guard(), finished);
    EXPECT_EQ(current(), edited);
    expectNothingLeft();
    EXPECT_EQ(guard(), "") << "nothing more to do";
  }
}

#if !defined(_WIN32)
// A game file reached through a link is saved where the link leads; the
// journal names that file, and it is still the game's.
TEST_F(Journal, TheRenamesOfALinkedExecutableAreFinished) {
  if (runInFolder()) return;
  std::filesystem::create_directories("real");
  std::filesystem::rename(demo::demoExecutableName, "real/GAME.EXE");
  std::filesystem::create_symlink("real/GAME.EXE", demo::demoExecutableName);
  cutShortSave(1);
  EXPECT_EQ(guard(), finished);
  EXPECT_EQ(current(), edited);
  EXPECT_TRUE(std::filesystem::is_symlink(demo::demoExecutableName));
  EXPECT_EQ(filesIn("real"), (std::vector<std::string>{"GAME.EXE"}));
}
#endif

TEST_F(Journal, ALostTemporaryPutsTheOriginalsBackFromTheBackup) {
  if (runInFolder()) return;
  keepOriginals();
  cutShortSave(1);
  platform::removeEntry(files, temporaries[0]);
  EXPECT_EQ(guard(),
            "An earlier run was cut short while saving, and its save could not be finished; the original files are put "
            "back from armsmith-backup.\n");
  EXPECT_EQ(current(), original());
  expectNothingLeft();
}

// A target rewritten in place since its rename (a player copying the
// original back by hand, an updater) is the same file of the same size, but
// neither version: the run refuses, naming it, and touches nothing.
TEST_F(Journal, ATargetWrittenInPlaceSinceItsRenameIsRefused) {
  if (runInFolder()) return;
  keepOriginals();
  cutShortSave(2);
  {
    std::FILE* file = std::fopen(stores::itemTextsPath, "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(game.itemTexts.data(), 1, game.itemTexts.size(), file), game.itemTexts.size());
    std::fclose(file);
  }
  const testkit::FolderSnapshot before = testkit::snapshotFolder(folder);
  EXPECT_EQ(guard(),
            "Error: an earlier run was cut short while saving, and data/binarydata/itemdesc.edt has been written since "
            "by another program; armsmith cannot tell which version of the game it is from, so nothing was changed. "
            "Put the game's files "
            "back as you want them (copy them from armsmith-backup yourself, or reinstall the game), then delete "
            "armsmith-journal.txt.\n");
  testkit::expectFolderUnchanged(folder, before);
}

// A temporary cut short (shorter than the journal recorded) is not renamed
// in: the originals go back from the backup.
TEST_F(Journal, ATemporaryShorterThanRecordedIsNotRenamedIn) {
  if (runInFolder()) return;
  keepOriginals();
  cutShortSave(1);
  std::filesystem::resize_file(temporaries[1], edited[2].size() - 1);
  EXPECT_EQ(guard(),
            "An earlier run was cut short while saving, and its save could not be finished; the original files are put "
            "back from armsmith-backup.\n");
  EXPECT_EQ(current(), original());
  expectNothingLeft();
}

// The originals are put back only from copies that verify: one changed
// byte of a copy of the same size is refused, and the journal stays.
TEST_F(Journal, OriginalsAreNotPutBackFromACopyChangedSince) {
  if (runInFolder()) return;
  keepOriginals();
  Bytes copy = readFile("armsmith-backup/kestdesc.edt");
  copy[4321] ^= 1;
  writeFile("armsmith-backup/kestdesc.edt", copy);
  cutShortSave(1);
  platform::removeEntry(files, temporaries[0]);
  const std::vector<Bytes> before = current();
  EXPECT_EQ(guard(),
            "Error: an earlier run was cut short while saving, and neither its save can be finished nor the originals "
            "put back: Error: the backup copy armsmith-backup/kestdesc.edt is not the file armsmith kept: it has "
            "changed since; nothing was changed.\n");
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(std::filesystem::exists(journalName));
}

// A file another program holds keeps recovery from renaming it: nothing
// is changed, the journal stays, and the message says what to close; once
// it is closed the next run finishes the save.
TEST_F(Journal, AHeldFileLeavesTheJournalAndSaysWhatToClose) {
  if (runInFolder()) return;
  cutShortSave(1);
  testkit::FaultyFileSystem holding(files, [](platform::FileStep step, const platform::Path& path) {
    return step == platform::FileStep::checkReplace && path.filename() == "kestdesc.edt";
  });
  const std::vector<Bytes> before = current();
  EXPECT_EQ(guard(holding),
            "Error: an earlier run was cut short while saving, and its save can be neither finished nor undone while "
            "data/binarydata/kestdesc.edt cannot be replaced (another program may hold it: the game, an editor or a "
            "virus scanner); nothing was changed. Close that program and run armsmith again.\n");
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(std::filesystem::exists(journalName));
  EXPECT_EQ(guard(), finished);
  EXPECT_EQ(current(), edited);
  expectNothingLeft();
}

// A journal of an earlier armsmith records no write time: a target it
// names as renamed cannot be told from one written since, so the originals
// go back rather than a mix being called finished.
TEST_F(Journal, AnEarlierArmsmithsJournalIsReadWithoutWriteTimes) {
  if (runInFolder()) return;
  keepOriginals();
  cutShortSave(1);
  std::string text;
  bool tooLarge = false;
  ASSERT_TRUE(platform::readWholeFile(files, journalName, text, 1 << 20, tooLarge));
  // Each rename line without its fourth field.
  std::string older;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 7, "rename\t") == 0) {
      std::size_t third = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
      line.erase(third, line.find('\t', third + 1) - third);
    }
    older += line + "\n";
  }
  writeFile(journalName, Bytes(older.begin(), older.end()));
  EXPECT_EQ(guard(),
            "An earlier run was cut short while saving, and its save could not be finished; the original files are put "
            "back from armsmith-backup.\n");
  EXPECT_EQ(current(), original());
  expectNothingLeft();
}

// A put-back, restore's or recovery's, journals only copies staged as they
// were kept: a copy that changed after it was verified is refused, and the
// journal is left as it was.
TEST_F(Journal, APutBackJournalsOnlyTheCopiesAsKept) {
  if (runInFolder()) return;
  keepOriginals();
  // The copies staged over the game's files and flushed, the shop texts'
  // as `shopTexts`.
  const auto stageCopies = [&](platform::SaveSet& set, const Bytes& shopTexts) {
    const Bytes* contents[] = {&game.executable, &game.itemTexts, &shopTexts};
    const char* targets[] = {demo::demoExecutableName, stores::itemTextsPath, stores::shopTextsPath};
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(platform::stageFile(set, targets[index], contents[index]->data(), contents[index]->size(),
                                      [](platform::WriteStage, std::size_t) { return std::string("failed\n"); })
                      .ok());
    }
    ASSERT_TRUE(platform::flushSaveSet(set).ok());
  };
  {
    Bytes changed = game.shopTexts;
    changed[4321] ^= 1;
    platform::SaveSet set(files);
    stageCopies(set, changed);
    EXPECT_EQ(recordPutBack(gameFolder, set).message(),
              "Error: the backup copy armsmith-backup/kestdesc.edt is not the file armsmith kept: it has changed "
              "since; nothing was changed.\n");
    EXPECT_FALSE(std::filesystem::exists(journalName));
  }
  // As kept: the journal names the three renames and what they write.
  platform::SaveSet set(files);
  stageCopies(set, game.shopTexts);
  ASSERT_TRUE(recordPutBack(gameFolder, set).ok());
  std::string text;
  bool tooLarge = false;
  ASSERT_TRUE(platform::readWholeFile(files, journalName, text, 1 << 20, tooLarge));
  const auto count = [&text](const char* part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(text.compare(0, 19, "armsmith journal 1\n"), 0) << text;
  EXPECT_EQ(count("\nrename\t"), 3u) << text;
  EXPECT_EQ(count("\tsaved\t"), 3u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
}

TEST_F(Journal, WithoutABackupALostTemporaryIsRefused) {
  if (runInFolder()) return;
  cutShortSave(1);
  platform::removeEntry(files, temporaries[0]);
  EXPECT_EQ(guard(),
            "Error: an earlier run was cut short while saving, and neither its save can be finished nor the originals "
            "put back: there is no backup that verifies.\n");
  EXPECT_TRUE(std::filesystem::exists(journalName)) << "kept for a later run, once the backup is there";
}

TEST_F(Journal, AnUnfinishedBackupIsTakenAway) {
  if (runInFolder()) return;
  backup::BackupPlan planned;
  planned.createdFolder = "armsmith-backup";
  planned.createdFiles = {"armsmith-backup/GAME.EXE", "armsmith-backup/itemdesc.edt"};
  ASSERT_TRUE(recordBackup(files, gameFolder, planned).ok());
  std::filesystem::create_directory("armsmith-backup");
  writeFile("armsmith-backup/GAME.EXE", game.executable);
  writeFile("armsmith-backup/itemdesc.edt.armsmith-77-new", {'p', 'a', 'r', 't'});
  EXPECT_EQ(guard(),
            "An earlier run was cut short while keeping the original files; what it had kept is taken away, and the "
            "game's files are as they were.\n");
  EXPECT_EQ(filesIn("."), (std::vector<std::string>{"GAME.EXE", "data"}));
  EXPECT_EQ(current(), original());
}

TEST_F(Journal, TemporariesOfKilledRunsGoAndOtherFilesStay) {
  if (runInFolder()) return;
  writeFile("GAME.EXE.armsmith-123-new", {'x'});
  writeFile("data/binarydata/itemdesc.edt.armsmith-9-2-new", {'x'});
  writeFile("data/binarydata/kestdesc.edt.armsmith-new", {'x'});
  writeFile("notes.armsmith-new.txt", {'x'});
  writeFile("GAME.EXE.armsmith-backup-new", {'x'});
  EXPECT_EQ(guard(), "");
  EXPECT_EQ(filesIn("."), (std::vector<std::string>{"GAME.EXE", "GAME.EXE.armsmith-backup-new", "data",
                                                    "notes.armsmith-new.txt"}));
  EXPECT_EQ(filesIn("data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
}

TEST_F(Journal, AJournalArmsmithDidNotWriteIsRefused) {
  if (runInFolder()) return;
  writeFile(journalName, {'h', 'i', '\n'});
  EXPECT_EQ(guard(), "Error: armsmith-journal.txt is not a journal armsmith wrote; nothing was changed.\n");
  EXPECT_EQ(current(), original());
}

// Recovery removes and renames what a journal names: a journal that names
// anything but the game's files, their temporaries and the backup's (one
// that came with a download, say) is refused, and nothing is touched.
TEST_F(Journal, AJournalNamingFilesThatAreNotTheGamesIsRefused) {
  if (runInFolder()) return;
  const auto at = [](const char* name) { return std::filesystem::absolute(name).u8string(); };
  const std::string heading = "armsmith journal 1\n";
  const std::string gameSize = std::to_string(game.executable.size());
  const struct {
    const char* name;
    std::string journal;
  } cases[] = {
      {"a backup file elsewhere", heading + "backup\t" + at("notes.txt") + "\n"},
      {"a backup folder elsewhere", heading + "folder\t" + at("mods") + "\n"},
      {"a rename over another file",
       heading + "rename\t5\t1\t" + at("notes.txt.armsmith-7-new") + "\t" + at("notes.txt") + "\n"},
      {"a temporary in another folder",
       heading + "rename\t" + gameSize + "\t1\t" + at("mods/GAME.EXE.armsmith-7-new") + "\t" + at("GAME.EXE") + "\n"},
      {"a file that is no temporary",
       heading + "rename\t" + gameSize + "\t1\t" + at("mods/payload.bin") + "\t" + at("GAME.EXE") + "\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::create_directories("mods");
    writeFile("notes.txt", {'n', 'o', 't', 'e', 's'});
    writeFile("notes.txt.armsmith-7-new", {'o', 't', 'h', 'e', 'r'});
    writeFile("mods/keep.armsmith-7-new", {'k'});
    writeFile("mods/GAME.EXE.armsmith-7-new", game.shopTexts);
    writeFile("mods/payload.bin", game.shopTexts);
    writeFile(journalName, Bytes(entry.journal.begin(), entry.journal.end()));
    EXPECT_EQ(guard(), "Error: armsmith-journal.txt is not a journal armsmith wrote; nothing was changed.\n");
    EXPECT_EQ(current(), original());
    EXPECT_EQ(readFile("notes.txt"), (Bytes{'n', 'o', 't', 'e', 's'}));
    EXPECT_EQ(filesIn("mods"), (std::vector<std::string>{"GAME.EXE.armsmith-7-new", "keep.armsmith-7-new", "payload.bin"}));
    EXPECT_TRUE(std::filesystem::exists("notes.txt.armsmith-7-new"));
  }
}

TEST_F(Journal, ASecondRunIsLockedOut) {
  if (runInFolder()) return;
  platform::FolderLock held;
  ASSERT_EQ(platform::lockFolder(files, "", held), platform::LockResult::locked);
  EXPECT_EQ(guard(), "Another armsmith is working on this game (GAME.EXE); nothing was changed.\n");
  platform::unlockFolder(held);
  EXPECT_EQ(guard(), "");
}

#if !defined(_WIN32)
// A link planted at the journal's name is never written through: a run
// that records its work replaces the link itself, and the next run refuses
// a link there rather than read it.
TEST_F(Journal, ALinkAtTheJournalsNameIsNeverFollowed) {
  if (runInFolder()) return;
  const Bytes outside = {'m', 'i', 'n', 'e', '\n'};
  writeFile("outside.txt", outside);
  std::filesystem::create_symlink("outside.txt", journalName);
  EXPECT_EQ(guard(), "Error: armsmith-journal.txt is a link, not a journal armsmith wrote, and armsmith never "
                     "follows it; nothing was changed. Remove the link and run armsmith again.\n");
  EXPECT_TRUE(std::filesystem::is_symlink(journalName));
  cutShortSave(0);
  EXPECT_EQ(readFile("outside.txt"), outside) << "the record was not written through the link";
  EXPECT_FALSE(std::filesystem::is_symlink(journalName)) << "the link itself was replaced";
  EXPECT_EQ(guard(), "An earlier run was cut short while saving; its save is now finished, and the game's files are "
                     "all from it.\n");
  EXPECT_TRUE(current() == edited);
  EXPECT_EQ(readFile("outside.txt"), outside);
  expectNothingLeft();
}
#endif

}  // namespace
}  // namespace recovery
