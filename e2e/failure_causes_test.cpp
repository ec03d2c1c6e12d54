// A failure the system explains says why and what to do, then whether the
// game changed: a game's executable held by the running game, a stats
// workbook open in a spreadsheet, a file the user may not change.
#include <string>
#include <vector>

#include "e2e/harness.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace e2e {
namespace {

class FailureCause : public GameFolderTest {};

const std::string closing = "\nPress Enter to close this window.";

#if defined(_WIN32)
// Holds a file open as a running program's loader holds its executable and
// a spreadsheet its workbook: others may read it, none may write, rename
// or delete it.
class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& path)
      : handle_(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (held()) CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};
#else
// Makes the demo executable a real program: the start of one over its
// first bytes, which hold none of the game's tables. False if it cannot.
bool makeRunnable(const std::filesystem::path& executable) {
  const Bytes program = readBytes("/bin/sleep");
  Bytes bytes = readBytes(executable);
  if (program.empty() || program.size() >= bytes.size() / 4) return false;
  if (!std::equal(program.begin(), program.end(), bytes.begin())) {
    std::copy(program.begin(), program.end(), bytes.begin());
    writeBytes(executable, bytes);
  }
  std::filesystem::permissions(executable, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
  return true;
}

// Runs the game's executable, made a real program: while it runs, Linux
// lets no one open it for writing (ETXTBSY).
class RunningGame {
 public:
  explicit RunningGame(const std::filesystem::path& executable) {
    if (!makeRunnable(executable)) return;
    process_ = fork();
    if (process_ == 0) {
      execl(executable.c_str(), "GAME.EXE", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Running once the process's program is the executable.
    for (int attempt = 0; attempt < 10000 && !running(); ++attempt) usleep(1000);
  }
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;
  ~RunningGame() {
    if (process_ > 0) {
      kill(process_, SIGKILL);
      waitpid(process_, nullptr, 0);
    }
  }
  bool running() const {
    if (process_ <= 0) return false;
    std::error_code error;
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/" + std::to_string(process_) + "/exe", error);
    return !error && program.filename() == "GAME.EXE";
  }

 private:
  pid_t process_ = -1;
};
#endif

TEST_F(FailureCause, AHeldExecutableIsCalledTheRunningGamesAndNothingChanges) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  text.replace(text.find("\tGun 7\t"), 7, "\tHeld\t");
  writeText(game / "stats.txt", text);
#if defined(_WIN32)
  HeldFile running(exe());
  ASSERT_TRUE(running.held());
#else
  RunningGame running(exe());
  ASSERT_TRUE(running.running());
#endif
  const FolderSnapshot before = snapshotFolder(game);
  RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  const std::size_t error = result.output.find("Error writing GAME.EXE!\n");
  ASSERT_NE(error, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(error),
            "Error writing GAME.EXE!\nGAME.EXE is in use, probably by the running game: close the game and patch "
            "again.\nNothing was changed.\n");
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);

  // The same for the file dropped on armsmith: its patch is the command's.
  PlayerRun run;
  run.input = "y\n";
  run.folder = root;
  result = runAsPlayer({(game / "stats.txt").u8string()}, run);
  EXPECT_NE(result.output.find("Error writing GAME.EXE!\nGAME.EXE is in use, probably by the running game: close "
                               "the game and patch again.\nNothing was changed.\n"),
            std::string::npos)
      << result.output;
  expectFolderUnchanged(game, before);
}

TEST_F(FailureCause, RestoreWithTheGameRunningSaysSoAndChangesNothing) {
  installDemo(1);
#if !defined(_WIN32)
  // The game as installed is the program that runs: written in place later,
  // an executable would be a game changed since (an update) to restore.
  ASSERT_TRUE(makeRunnable(exe()));
#endif
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  text.replace(text.find("\tGun 7\t"), 7, "\tPatched\t");
  writeText(game / "stats.txt", text);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
#if defined(_WIN32)
  HeldFile running(exe());
  ASSERT_TRUE(running.held());
#else
  RunningGame running(exe());
  ASSERT_TRUE(running.running());
#endif
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "x", "restore"});
  const std::size_t error = result.output.find("Error writing GAME.EXE!\n");
  ASSERT_NE(error, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(error),
            "Error writing GAME.EXE!\nGAME.EXE is in use, probably by the running game: close the game and restore "
            "again.\nNothing was changed.\n");
  EXPECT_EQ(result.status, 1);
  expectFolderUnchanged(game, before);
}

#if defined(_WIN32)
TEST_F(FailureCause, AStatsWorkbookOpenInAnotherProgramIsNamedSo) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.xlsx", "make"}).status, 0);
  const Bytes workbook = readBytes(game / "stats.xlsx");
  const HeldFile spreadsheet(game / "stats.xlsx");
  ASSERT_TRUE(spreadsheet.held());
  const std::string held =
      "Unable to create stats.xlsx!\nstats.xlsx is open in another program: close it there and try again.\n";
  RunResult result = runTool({"GAME.EXE", "stats.xlsx", "make"});
  EXPECT_EQ(result.output, banner + std::string("V1.05 version of executable detected\n\nReading binary data...\n"
                                                "Reading item descriptions...\nDumping weapon stats...") + held);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(readBytes(game / "stats.xlsx") == workbook);

  // Through the menu's M.
  PlayerRun run;
  run.input = "m\ny\nq\n";
  std::filesystem::copy_file(hostPath(ARMSMITH_EXECUTABLE), game / "armsmith.exe");
  run.program = game / "armsmith.exe";
  run.folder = root;
  result = runAsPlayer({}, run);
  EXPECT_NE(result.output.find("Dumping weapon stats..." + held + "\n== armsmith"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Next:"), std::string::npos) << result.output;
  EXPECT_TRUE(readBytes(game / "stats.xlsx") == workbook);

  // A stats file open in a spreadsheet is still read: check and patch work.
  result = runTool({"GAME.EXE", "stats.xlsx", "check"});
  EXPECT_EQ(result.status, 0) << result.output;
}
#endif

}  // namespace
}  // namespace e2e
