// Runs at the same time as others, and runs killed at any moment: the
// game's three files stay one whole version and the backup holds the
// originals.
#include <chrono>
#include <cstdio>
#include <random>

#include "e2e/harness.h"
#include "platform/file_system.h"
#include "platform/lock.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace e2e {
namespace {

class Concurrency : public GameFolderTest {
 protected:
  // Makes the stats file and edits item 3's short name in it.
  void makeEdited() {
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
    std::string text = readText(game / "stats.txt");
    const std::string from = "\r\nI 3\tGun 3\t";
    text.replace(text.find(from), from.size(), "\r\nI 3\tEdited\t");
    writeText(game / "stats.txt", text);
  }
  struct GameFiles {
    Bytes executable, itemTexts, shopTexts;
    bool operator==(const GameFiles& other) const {
      return executable == other.executable && itemTexts == other.itemTexts && shopTexts == other.shopTexts;
    }
  };
  GameFiles current() const { return {readBytes(exe()), readBytes(itemTexts()), readBytes(shopTexts())}; }
  GameFiles kept() const {
    const std::filesystem::path folder = game / "armsmith-backup";
    return {readBytes(folder / "GAME.EXE"), readBytes(folder / "itemdesc.edt"), readBytes(folder / "kestdesc.edt")};
  }
  // No temporary of any run, nor a journal, beside the game's files.
  void expectNoLeftovers() const {
    for (const auto& folder : {game, game / "data/binarydata", game / "armsmith-backup"}) {
      if (!std::filesystem::exists(folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().u8string();
        EXPECT_EQ(name.find(".armsmith-"), std::string::npos) << name;
        EXPECT_NE(name, "armsmith-journal.txt");
      }
    }
  }
};

TEST_F(Concurrency, ARunWhileAnotherHoldsTheGameChangesNothing) {
  installDemo(1);
  makeEdited();
  platform::FolderLock lock;
  ASSERT_EQ(platform::lockFolder(platform::realFileSystem(), game, lock), platform::LockResult::locked);
  const FolderSnapshot before = snapshotFolder(game);
  for (const char* mode : {"patch", "restore", "check", "make"}) {
    SCOPED_TRACE(mode);
    const RunResult result = runTool({"GAME.EXE", "stats.txt", mode});
    EXPECT_EQ(result.output,
              std::string(banner) + "Another armsmith is working on this game (GAME.EXE); nothing was changed.\n");
    EXPECT_EQ(result.status, 1);
  }
  expectFolderUnchanged(game, before);
  platform::unlockFolder(lock);
  EXPECT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
}

#if !defined(_WIN32)

std::string toolCommand(const std::string& arguments) {
  return quoted(hostPath(ARMSMITH_EXECUTABLE).u8string()) + " " + arguments + " </dev/null";
}

TEST_F(Concurrency, TwoPatchesStartedTogetherNeverLoseTheOriginals) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(game);
    const demo::DemoGame original = installDemo(1);
    makeEdited();
    if (round % 2 == 1) {  // a backup already there, and another edit to patch
      ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
      std::string text = readText(game / "stats.txt");
      const std::string from = "\r\nI 3\tEdited\t";
      text.replace(text.find(from), from.size(), "\r\nI 3\tEdited again\t");
      writeText(game / "stats.txt", text);
    }
    const std::string patch = toolCommand("GAME.EXE stats.txt patch");
    const std::string command = "cd " + quoted(game.u8string()) + " && { " + patch + " >one.out 2>&1 & a=$!; " +
                                patch + " >two.out 2>&1 & b=$!; wait $a; echo $? >one.status; wait $b; echo $? " +
                                ">two.status; }";
    ASSERT_EQ(runCommand(command), 0);
    const int statuses[] = {std::stoi(readText(game / "one.status")), std::stoi(readText(game / "two.status"))};
    const std::string outputs[] = {readText(game / "one.out"), readText(game / "two.out")};
    for (const char* name : {"one.out", "two.out", "one.status", "two.status"}) std::filesystem::remove(game / name);
    // The first to hold the lock patches; the other, if it runs after it,
    // finds the edit already in the game.
    int done = 0;
    const std::string nothing = "\nNothing to patch: every value in stats.txt is already in the game.\n";
    for (int run = 0; run < 2; ++run) {
      if (statuses[run] == 0) {
        const bool patched = outputs[run].find("\nDone!\n") != std::string::npos;
        done += patched ? 1 : 0;
        EXPECT_TRUE(patched || outputs[run].find(nothing) != std::string::npos) << outputs[run];
      } else {
        EXPECT_EQ(outputs[run],
                  std::string(banner) + "Another armsmith is working on this game (GAME.EXE); nothing was changed.\n");
      }
    }
    EXPECT_GE(done, 1);
    EXPECT_TRUE(kept() == (GameFiles{original.executable, original.itemTexts, original.shopTexts}));
    expectNoLeftovers();
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "restore"}).status, 0);
    EXPECT_TRUE(current() == (GameFiles{original.executable, original.itemTexts, original.shopTexts}));
  }
}

// Starts `arguments` in the game folder and kills it with SIGKILL after
// `delay` microseconds, or lets it end if it ends first.
void runKilled(const std::filesystem::path& game, const std::string& arguments, int delay) {
  const std::string command = "cd " + quoted(game.u8string()) + " && { " + toolCommand(arguments) +
                              " >/dev/null 2>&1 & p=$!; sleep " + std::to_string(delay / 1e6) +
                              "; kill -9 $p; wait $p; true; } 2>/dev/null";
  runCommand(command);
}

// After a run killed at a random moment, the next run first finishes or
// undoes what it left, and says so: the three files are then from one
// version, the backup whole and verifiable, and nothing is left behind.
TEST_F(Concurrency, ARunKilledAtAnyMomentLeavesOneWholeVersion) {
  std::mt19937 random(20261222);
  const demo::DemoGame original = installDemo(1);
  makeEdited();
  // The kills fall anywhere in a run as long as the first patch takes.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  const int runLength = static_cast<int>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
  const GameFiles before{original.executable, original.itemTexts, original.shopTexts};
  const GameFiles after = current();
  const std::string stats = readText(game / "stats.txt");

  int cutShort = 0;  // rounds whose kill left a journal
  enum class Killed { firstPatch, patch, restore, rollForward };
  for (const Killed killed : {Killed::firstPatch, Killed::patch, Killed::restore, Killed::rollForward}) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(killed)) + ", round " + std::to_string(round));
      std::filesystem::remove_all(game);
      installDemo(1);
      writeText(game / "stats.txt", stats);
      if (killed != Killed::firstPatch) {
        ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
      }
      const int delay = std::uniform_int_distribution<int>(0, runLength)(random);
      switch (killed) {
        case Killed::firstPatch:
        case Killed::patch:
          runKilled(game, "GAME.EXE stats.txt patch", delay);
          break;
        case Killed::restore:
          runKilled(game, "GAME.EXE stats.txt restore", delay);
          break;
        case Killed::rollForward:
          // A patch cut short while renaming, then the run that finishes
          // it cut short too.
          ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "restore"}).status, 0);
          runKilled(game, "GAME.EXE stats.txt patch", delay);
          runKilled(game, "GAME.EXE stats.txt check", std::uniform_int_distribution<int>(0, runLength / 2)(random));
          break;
      }
      const bool journalLeft = std::filesystem::exists(game / "armsmith-journal.txt");
      cutShort += journalLeft ? 1 : 0;
      const RunResult next = runTool({"GAME.EXE", "stats.txt", "check"});
      EXPECT_EQ(next.status, 0) << next.output;
      EXPECT_EQ(next.output.rfind(std::string(banner) + "An earlier run was cut short", 0) == 0, journalLeft)
          << next.output;
      const GameFiles now = current();
      EXPECT_TRUE(now == before || now == after);
      if (std::filesystem::exists(game / "armsmith-backup")) {
        EXPECT_TRUE(kept() == before);
        EXPECT_NE(next.output.find("The files from before the first patch are kept in armsmith-backup.\n"),
                  std::string::npos)
            << next.output;
      } else {
        EXPECT_TRUE(now == before) << "the game changed with no backup of it";
      }
      expectNoLeftovers();
    }
  }
  // Some kills fall while a journal is there; how many depends on timing.
  std::printf("%d of 160 kills left a journal\n", cutShort);
}

#endif

}  // namespace
}  // namespace e2e
