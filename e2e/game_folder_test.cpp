// The game folder is the executable's folder: its description files, its
// backup, its journal and its lock, whatever the working folder. A folder
// that cannot be locked or written refuses the run, saying why; armsmith's
// own files are never followed nor taken for a stats file.
#include <cstdio>
#include <cstring>

#include "e2e/harness.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace e2e {
namespace {

const std::string detected = std::string(banner) + "V1.05 version of executable detected\n\nReading binary data...";

class GameFolderRuns : public GameFolderTest {
 protected:
  // Makes the stats file of the executable at `executable`, as named from
  // the working folder, and edits item 3's short name in it.
  void makeEdited(const std::string& executable = "GAME.EXE") {
    ASSERT_EQ(runTool({executable, "stats.txt", "make"}).status, 0);
    std::string text = readText(game / "stats.txt");
    const std::string from = "\r\nI 3\tGun 3\t";
    ASSERT_NE(text.find(from), std::string::npos) << "the stats hold the texts of the executable's own folder";
    text.replace(text.find(from), from.size(), "\r\nI 3\tEdited gun\t");
    writeText(game / "stats.txt", text);
  }
  // The game's three files in `folder`, or their copies in its backup.
  static std::vector<Bytes> filesIn(const std::filesystem::path& folder) {
    return {readBytes(folder / demo::demoExecutableName), readBytes(folder / "data/binarydata/itemdesc.edt"),
            readBytes(folder / "data/binarydata/kestdesc.edt")};
  }
  static std::vector<Bytes> keptIn(const std::filesystem::path& folder) {
    const std::filesystem::path backup = folder / "armsmith-backup";
    return {readBytes(backup / demo::demoExecutableName), readBytes(backup / "itemdesc.edt"),
            readBytes(backup / "kestdesc.edt")};
  }
  static std::vector<Bytes> filesOf(const demo::DemoGame& game) {
    return {game.executable, game.itemTexts, game.shopTexts};
  }
  // No temporary of any run, nor a journal, anywhere below the root.
  void expectNoLeftovers() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string name = entry.path().filename().u8string();
      EXPECT_EQ(name.find(".armsmith-"), std::string::npos) << entry.path();
      EXPECT_NE(name, "armsmith-journal.txt") << entry.path();
    }
  }
  // Every folder and file of the game open to an ordinary user, so that a
  // run dropped to one meets only the permissions a test sets.
  void openToEveryone() const {
    using std::filesystem::perms;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const perms all = entry.is_directory() ? perms::all
                                             : perms::all & ~(perms::owner_exec | perms::group_exec | perms::others_exec);
      std::filesystem::permissions(entry.path(), all);
    }
    std::filesystem::permissions(root, perms::all);
  }
};

TEST_F(GameFolderRuns, AnExecutableElsewhereBringsItsOwnFolderWithIt) {
  // The game in bin/, run from a folder that holds other description files.
  const demo::DemoGame original = installDemo(1);
  std::filesystem::create_directory(game / "bin");
  std::filesystem::rename(exe(), game / "bin" / demo::demoExecutableName);
  std::filesystem::rename(game / "data", game / "bin" / "data");
  std::filesystem::create_directories(game / "data/binarydata");
  writeBytes(itemTexts(), Bytes(original.itemTexts.size(), 0x21));
  writeBytes(shopTexts(), Bytes(original.shopTexts.size(), 0x22));
  const FolderSnapshot decoy = snapshotFolder(game / "data");

  makeEdited("bin/GAME.EXE");
  const RunResult patched = runTool({"bin/GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(patched.status, 0) << patched.output;
  EXPECT_EQ(patched.output.substr(patched.output.size() - 7), "\nDone!\n");
  EXPECT_TRUE(keptIn(game / "bin") == filesOf(original)) << "the backup holds the executable's own files";
  const std::vector<Bytes> after = filesIn(game / "bin");
  EXPECT_TRUE(after[0] == original.executable) << "only a name was edited";
  EXPECT_FALSE(after[1] == original.itemTexts) << "the edited name went into bin's item texts";
  EXPECT_TRUE(after[2] == original.shopTexts);
  EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
  expectFolderUnchanged(game / "data", decoy);

  const RunResult restored = runTool({"bin/GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(restored.status, 0) << restored.output;
  EXPECT_TRUE(filesIn(game / "bin") == filesOf(original));
  EXPECT_TRUE(keptIn(game / "bin") == filesOf(original));
  expectFolderUnchanged(game / "data", decoy);
  expectNoLeftovers();
}

TEST_F(GameFolderRuns, AnExecutableInsideTheBackupIsRefused) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  const std::vector<Bytes> patched = filesIn(game);
  const FolderSnapshot before = snapshotFolder(game);
  const std::string absolute = (game / "armsmith-backup" / demo::demoExecutableName).u8string();
  for (const std::string& executable : {std::string("armsmith-backup/GAME.EXE"), absolute,
                                        std::string("data/../armsmith-backup/GAME.EXE")}) {
    for (const char* mode : {"patch", "restore", "check", "make", "changes"}) {
      SCOPED_TRACE(executable + " " + mode);
      const RunResult result = runTool({executable, "stats.txt", mode});
      EXPECT_EQ(result.output, banner + ("Error: " + executable +
                                         " lies inside armsmith-backup: it is a copy armsmith keeps, not the game; "
                                         "nothing was changed. Name the executable in the game's folder, the one "
                                         "that holds armsmith-backup.\n"));
      EXPECT_EQ(result.status, 1);
    }
  }
  expectFolderUnchanged(game, before);
  EXPECT_TRUE(filesIn(game) == patched);
  EXPECT_TRUE(keptIn(game) == filesOf(original));
  expectNoLeftovers();
}

TEST_F(GameFolderRuns, EveryByteOfALongerDescriptionFileIsKeptAndPutBack) {
  demo::DemoGame original = installDemo(1);
  // Bytes after the 351 records, which the game's own files may have.
  Bytes tail(4321);
  for (std::size_t index = 0; index < tail.size(); ++index) tail[index] = static_cast<std::uint8_t>(index * 13 + 5);
  original.itemTexts.insert(original.itemTexts.end(), tail.begin(), tail.end());
  original.shopTexts.push_back(0x7E);
  writeBytes(itemTexts(), original.itemTexts);
  writeBytes(shopTexts(), original.shopTexts);

  makeEdited();
  const RunResult patched = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(patched.status, 0) << patched.output;
  const std::vector<Bytes> after = filesIn(game);
  ASSERT_EQ(after[1].size(), original.itemTexts.size()) << "the patch keeps the bytes after the records";
  EXPECT_TRUE(Bytes(after[1].end() - static_cast<long>(tail.size()), after[1].end()) == tail);
  EXPECT_FALSE(after[1] == original.itemTexts) << "the edited name was written";
  EXPECT_TRUE(after[2] == original.shopTexts);
  EXPECT_TRUE(keptIn(game) == filesOf(original));

  const RunResult restored = runTool({"GAME.EXE", "stats.txt", "restore"});
  EXPECT_EQ(restored.output, detected + "\nReading item descriptions...\nRestoring the original files from "
                                        "armsmith-backup...\nSaving descriptions...\nSaving binary data...\nDone!\n");
  EXPECT_EQ(restored.status, 0);
  EXPECT_TRUE(filesIn(game) == filesOf(original)) << "every byte kept is put back";
  EXPECT_TRUE(keptIn(game) == filesOf(original));
  expectNoLeftovers();
}

TEST_F(GameFolderRuns, ArmsmithsOwnFilesAreNoStatsFiles) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  const std::vector<Bytes> patched = filesIn(game);
  // A file under each name, so that patch has something to read.
  const Bytes stats = readBytes(game / "stats.txt");
  writeBytes(game / "x.armsmith-1-new", stats);
  writeBytes(game / "data/binarydata/itemdesc.edt.armsmith-77-2-new", stats);
  writeBytes(game / "armsmith-backup/stats.txt", stats);
  const FolderSnapshot before = snapshotFolder(game);
  const std::string ownFiles =
      "one of armsmith's own files (its journal, its lock, a temporary's name or a file in armsmith-backup)";
  for (const char* name : {"armsmith-journal.txt", "armsmith.lock", "x.armsmith-1-new",
                           "data/binarydata/itemdesc.edt.armsmith-77-2-new", "armsmith-backup/stats.txt",
                           "armsmith-backup/new.xlsx", "data/../armsmith-backup/stats.txt"}) {
    SCOPED_TRACE(name);
    for (const char* mode : {"make", "changes"}) {
      SCOPED_TRACE(mode);
      const RunResult result = runTool({"GAME.EXE", name, mode});
      EXPECT_EQ(result.output, banner + ("Unable to create " + std::string(name) + "!\nIt is " + ownFiles +
                                         "; nothing was changed. Choose another name or folder.\n"));
      EXPECT_EQ(result.status, 1);
    }
    const RunResult result = runTool({"GAME.EXE", name, "patch"});
    EXPECT_EQ(result.output, banner + ("Error: " + std::string(name) + " is " + ownFiles +
                                       ", not a stats file; nothing was changed. Name the stats file you edited.\n"));
    EXPECT_EQ(result.status, 1);
  }
  expectFolderUnchanged(game, before);
  EXPECT_TRUE(filesIn(game) == patched);
  EXPECT_TRUE(keptIn(game) == filesOf(original));
  // Near names are stats files as any other.
  for (const char* name : {"armsmith-journal.txt.txt", "x.armsmith-new.txt", "data/stats.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(runTool({"GAME.EXE", name, "make"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(game / name));
  }
}

// A name holding a right-to-left override or a line separator reaches the
// console escaped, in every message that shows it.
TEST_F(GameFolderRuns, CharactersThatReorderTextAreShownEscaped) {
  installDemo(1);
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{u8"GAME\u202E.EXE", "stats.txt", "make"}, "Can't open GAME\\u{202E}.EXE!\n" + std::string(usage)},
      {{u8"a\u2028Done!\u2029.EXE", "stats.txt", "check"}, "Can't open a\\u{2028}Done!\\u{2029}.EXE!\n" + std::string(usage)},
      {{"GAME.EXE", u8"x\u2066\u202D.armsmith-1-new", "make"},
       "Unable to create x\\u{2066}\\u{202D}.armsmith-1-new!\nIt is one of armsmith's own files (its journal, its "
       "lock, a temporary's name or a file in armsmith-backup); nothing was changed. Choose another name or folder.\n"},
      {{u8"armsmith-backup/\u202AGAME.EXE", "stats.txt", "patch"},
       "Error: armsmith-backup/\\u{202A}GAME.EXE lies inside armsmith-backup: it is a copy armsmith keeps, not the "
       "game; nothing was changed. Name the executable in the game's folder, the one that holds armsmith-backup.\n"},
  };
  const FolderSnapshot before = snapshotFolder(game);
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.arguments[0] + " " + entry.arguments[1]);
    const RunResult result = runTool(entry.arguments);
    EXPECT_EQ(result.output, banner + entry.output);
  }
  expectFolderUnchanged(game, before);
}

#if !defined(_WIN32)

TEST_F(GameFolderRuns, AJournalThatIsALinkIsNeverFollowed) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  writeText(root / "outside.txt", "a file of the player's own\n");
  for (const char* target : {"outside.txt", "missing.txt"}) {
    SCOPED_TRACE(target);
    const FolderSnapshot before = snapshotFolder(game);
    std::filesystem::create_symlink(root / target, game / "armsmith-journal.txt");
    for (const char* mode : {"patch", "restore", "check", "make"}) {
      SCOPED_TRACE(mode);
      const RunResult result = runTool({"GAME.EXE", "stats.txt", mode});
      EXPECT_EQ(result.output, banner + std::string("Error: armsmith-journal.txt is a link, not a journal armsmith "
                                                    "wrote, and armsmith never follows it; nothing was changed. "
                                                    "Remove the link and run armsmith again.\n"));
      EXPECT_EQ(result.status, 1);
    }
    EXPECT_EQ(std::filesystem::read_symlink(game / "armsmith-journal.txt"), root / target) << "the link is left alone";
    std::filesystem::remove(game / "armsmith-journal.txt");
    expectFolderUnchanged(game, before);
    EXPECT_EQ(readText(root / "outside.txt"), "a file of the player's own\n");
    EXPECT_FALSE(std::filesystem::exists(root / "missing.txt"));
    EXPECT_TRUE(filesIn(game) == filesOf(original));
  }
  // Once the link is gone, the journal is armsmith's again.
  const RunResult patched = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(patched.status, 0) << patched.output;
  EXPECT_EQ(readText(root / "outside.txt"), "a file of the player's own\n");
  EXPECT_TRUE(keptIn(game) == filesOf(original));
  expectNoLeftovers();
}

// As an ordinary user (a run as root drops to one), a folder the player may
// write but not list cannot be locked: every run refuses, naming it.
TEST_F(GameFolderRuns, AFolderThatCannotBeListedIsRefusedByEveryRun) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  openToEveryone();
  std::filesystem::permissions(game, std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
                                         std::filesystem::perms::group_write | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_write | std::filesystem::perms::others_exec);
  const FolderSnapshot before = snapshotFolder(game);
  for (const char* mode : {"patch", "restore", "check", "make", "changes"}) {
    SCOPED_TRACE(mode);
    const RunResult result = runTool({"GAME.EXE", "stats.txt", mode}, true);
    EXPECT_EQ(result.output, banner + ("Error: armsmith cannot lock the game's folder " +
                                       platform::shownPath(game.lexically_normal().u8string()) +
                                       " (you have no permission to list it); nothing was changed. Give yourself "
                                       "permission to list and write in it, or copy the game to a folder of your own "
                                       "and run armsmith there.\n"));
    EXPECT_EQ(result.status, 1);
  }
  expectFolderUnchanged(game, before);
  EXPECT_TRUE(filesIn(game) == filesOf(original));
  expectNoLeftovers();
}

// A folder the player may list but not write: the runs that would write
// the game refuse before anything is written; check still reads it.
TEST_F(GameFolderRuns, AReadOnlyFolderRefusesPatchAndRestoreAndNothingIsWritten) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "restore"}).status, 0);
  openToEveryone();
  using std::filesystem::perms;
  const perms readOnly =
      perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
  const FolderSnapshot before = snapshotFolder(game);
  // Each folder a save writes in, read-only alone, then all of them; a
  // restore does not write in the backup.
  const struct {
    std::vector<std::filesystem::path> readOnly;
    std::filesystem::path named;
    std::vector<const char*> refused;
  } cases[] = {
      {{game / "data/binarydata"}, game / "data/binarydata", {"patch", "restore"}},
      {{game / "armsmith-backup"}, game / "armsmith-backup", {"patch"}},
      {{game, game / "data", game / "data/binarydata", game / "armsmith-backup"}, game, {"patch", "restore"}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.named);
    for (const auto& folder : entry.readOnly) std::filesystem::permissions(folder, readOnly);
    for (const char* mode : entry.refused) {
      SCOPED_TRACE(mode);
      const RunResult result = runTool({"GAME.EXE", "stats.txt", mode}, true);
      EXPECT_EQ(result.output, banner + ("Error: armsmith cannot write in the game's folder " +
                                         platform::shownPath(entry.named.lexically_normal().u8string()) +
                                         " (you have no permission to write in it); nothing was changed. Give "
                                         "yourself permission to list and write in it, or copy the game to a folder "
                                         "of your own and run armsmith there.\n"));
      EXPECT_EQ(result.status, 1);
    }
    const RunResult checked = runTool({"GAME.EXE", "stats.txt", "check"}, true);
    EXPECT_EQ(checked.status, 0) << checked.output;
    for (const auto& folder : entry.readOnly) std::filesystem::permissions(folder, perms::all);
  }
  expectFolderUnchanged(game, before);
  // With the backup's folder alone read-only, a restore still puts the
  // originals back.
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  openToEveryone();
  std::filesystem::permissions(game / "armsmith-backup", readOnly);
  const RunResult restored = runTool({"GAME.EXE", "stats.txt", "restore"}, true);
  EXPECT_EQ(restored.status, 0) << restored.output;
  std::filesystem::permissions(game / "armsmith-backup", perms::all);
  EXPECT_TRUE(filesIn(game) == filesOf(original));
  EXPECT_TRUE(keptIn(game) == filesOf(original));
  expectNoLeftovers();
}

#else

// Under Wine, the Unix mode of the folder (the read-only attribute does
// nothing to a folder on Windows) set by a Unix program; false where Wine
// cannot name the folder's Unix path.
bool setUnixMode(const std::filesystem::path& folder, const char* mode) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  UnixName unixName = nullptr;
  static_assert(sizeof unixName == sizeof found);
  std::memcpy(&unixName, &found, sizeof unixName);
  if (unixName == nullptr) return false;
  char* name = unixName(folder.c_str());
  if (name == nullptr) return false;
  const std::string command = std::string("start /wait /unix /bin/chmod ") + mode + " \"" + name + "\"";
  HeapFree(GetProcessHeap(), 0, name);
  return runCommand(command) == 0;
}

// A link (a reparse point) planted where the journal goes is refused by
// every run and never written through.
TEST_F(GameFolderRuns, AJournalThatIsAReparsePointIsNeverFollowed) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  writeText(root / "outside.txt", "a file of the player's own\n");
  const FolderSnapshot before = snapshotFolder(game);
  const std::filesystem::path journal = game / "armsmith-journal.txt";
  const std::filesystem::path outside = root / "outside.txt";
  if (CreateSymbolicLinkW(journal.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  const DWORD attributes = GetFileAttributesW(journal.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // Wine shows a link as the file it names: the journal is then written
    // as ever, to a temporary renamed over the link, never through it.
    // The demo table's pairs: those its columns show, and the one of no
    // kind that every patch keeps.
    int pairs = 1;
    for (int weapon = 0; weapon <= 65; ++weapon) {
      for (int kind = 0; kind < 8; ++kind) pairs += demo::demoHasPair(weapon, kind) ? 1 : 0;
    }
    const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
    EXPECT_EQ(result.output, detected + "\nReading item descriptions...\nConverting text file...\nKeeping the "
                                        "original files in armsmith-backup...\nSaving descriptions...\nSorting "
                                        "attachments...\n" +
                                 std::to_string(pairs) + " of 182 attachments added...\nSaving binary data...\nDone!\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readText(outside), "a file of the player's own\n");
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_TRUE(keptIn(game) == filesOf(original));
    expectNoLeftovers();
    GTEST_SKIP() << "the system shows no link here, only the file it names";
  }
  for (const char* mode : {"patch", "restore", "check", "make"}) {
    SCOPED_TRACE(mode);
    const RunResult result = runTool({"GAME.EXE", "stats.txt", mode});
    EXPECT_EQ(result.output, banner + std::string("Error: armsmith-journal.txt is a link, not a journal armsmith "
                                                  "wrote, and armsmith never follows it; nothing was changed. "
                                                  "Remove the link and run armsmith again.\n"));
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_EQ(readText(outside), "a file of the player's own\n");
  DeleteFileW(journal.c_str());
  expectFolderUnchanged(game, before);
  EXPECT_TRUE(filesIn(game) == filesOf(original));
  EXPECT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  EXPECT_EQ(readText(outside), "a file of the player's own\n");
  expectNoLeftovers();
}

// A game in a folder the player may not write in (Program Files without
// administrator rights): the lock cannot be taken, and every run says so,
// with what to do, and writes nothing.
TEST_F(GameFolderRuns, AFolderThatCannotBeWrittenIsRefusedByEveryRun) {
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "restore"}).status, 0);
  if (!setUnixMode(game, "555")) GTEST_SKIP() << "not under Wine: no Unix mode to set";
  // Rights that ignore the folder's mode (root) can write in it anyway.
  const std::filesystem::path probe = game / "probe.txt";
  if (std::FILE* file = _wfopen(probe.c_str(), L"wb")) {
    std::fclose(file);
    std::filesystem::remove(probe);
    setUnixMode(game, "755");
    GTEST_SKIP() << "running with rights that ignore the folder's permissions";
  }
  // Without a lock file, and with one left behind (read-only, as a file
  // in Program Files is to a user): neither is another run's.
  for (const bool leftBehind : {false, true}) {
    SCOPED_TRACE(leftBehind ? "a lock file left behind" : "no lock file");
    if (leftBehind) {
      ASSERT_TRUE(setUnixMode(game, "755"));
      writeText(game / "armsmith.lock", "");
      std::filesystem::permissions(game / "armsmith.lock", std::filesystem::perms::owner_read);
      ASSERT_TRUE(setUnixMode(game, "555"));
    }
    const FolderSnapshot before = snapshotFolder(game);
    for (const char* mode : {"patch", "restore", "check", "make", "changes"}) {
      SCOPED_TRACE(mode);
      const RunResult result = runTool({"GAME.EXE", "stats.txt", mode});
      EXPECT_EQ(result.output, banner + ("Error: armsmith cannot lock the game's folder " +
                                         platform::shownPath(game.lexically_normal().u8string()) +
                                         " (access is denied: you have no permission to write in it); nothing was "
                                         "changed. Copy the game's folder out of Program Files to a folder of your "
                                         "own and run armsmith there, or run armsmith as administrator.\n"));
      EXPECT_EQ(result.status, 1);
    }
    expectFolderUnchanged(game, before);
    EXPECT_TRUE(filesIn(game) == filesOf(original));
    EXPECT_TRUE(keptIn(game) == filesOf(original));
    expectNoLeftovers();
  }
  EXPECT_TRUE(setUnixMode(game, "755"));
  std::filesystem::permissions(game / "armsmith.lock", std::filesystem::perms::owner_all);
}

#endif

}  // namespace
}  // namespace e2e
