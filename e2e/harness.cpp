/*
 * Gives the end-to-end tests whole-file reads and writes, a throwaway folder for each test and two
 * ways to start a program in it. SetUp must have set root and game before a run, because runTool
 * and runAsPlayer build their ChildRun from them. Both hand it to runProgram, which starts the
 * child and turns its result into a RunResult. They name the same stdout.txt in root, so the text
 * is read back into the result straight after the run.
 */
#include "e2e/harness.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace e2e {

Bytes readBytes(const std::filesystem::path& path) {
  // Opening at the end lets tellg give the size before the read. A file that can't be opened gives
  // an empty vector, just as an empty file does.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  Bytes bytes(file ? static_cast<std::size_t>(file.tellg()) : 0);
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // An empty file inserts nothing and sets failbit on text, but str() still returns the empty
  // string.
  text << file.rdbuf();
  return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

void GameFolderTest::SetUp() {
  std::random_device seed;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  root = std::filesystem::temp_directory_path() /
         ("armsmith-" + std::string(info->name()) + "-" + std::to_string(seed()));
  // game lies one level below root, so stdout.txt and stdin.txt never appear among the game's own
  // files.
  game = root / "game";
  std::filesystem::create_directories(game);
}

void GameFolderTest::TearDown() {
  std::error_code error;
  // remove_all needs write and search rights on game, which a test may have taken away. The
  // error_code overloads keep a failed cleanup from throwing.
  std::filesystem::permissions(game, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(root, error);
}

demo::DemoGame GameFolderTest::installDemo(int version, const demo::DemoOptions& options) {
  demo::DemoGame demoGame = demo::makeDemoGame(version, options);
  // EXPECT, because the ASSERT macros return void and can't be used in a function that returns a
  // value.
  EXPECT_TRUE(demo::writeDemoGame(demoGame, game));
  return demoGame;
}

std::filesystem::path hostPath(const std::string& path) {
#if defined(_WIN32)
  // "/tmp/a" becomes "Z:\tmp\a"; a path without a leading slash passes through unchanged.
  if (!path.empty() && path[0] == '/') {
    std::string windows = "Z:" + path;
    for (char& character : windows) {
      if (character == '/') character = '\\';
    }
    return std::filesystem::u8path(windows);
  }
#endif
  return std::filesystem::u8path(path);
}

namespace {

// Runs `program` (armsmith itself when empty) as `run` says, with
// `arguments`; a program that did not start says so in the output.
RunResult runProgram(testkit::ChildRun run, const std::vector<std::string>& arguments,
                     const std::filesystem::path& program) {
  run.program = program.empty() ? hostPath(ARMSMITH_EXECUTABLE) : program;
  run.arguments = arguments;
  const testkit::ChildResult child = testkit::runChild(run);
  RunResult result;
  result.status = child.status;
  result.output = child.failure.empty() ? readText(run.output) : child.failure;
  return result;
}

}  // namespace

int runCommand(const std::string& command) {
#if defined(_WIN32)
  // Through the wide interface, so that paths with any characters survive.
  return _wsystem(testkit::wideOf(command).c_str());
#else
  const int waitStatus = std::system(command.c_str());
  // The wait status is not the exit code itself: on Linux, exit 3 arrives as 768. A shell ended by
  // a signal has no exit code and gives -1.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
#endif
}

RunResult GameFolderTest::runTool(const std::vector<std::string>& arguments, bool withoutPrivileges) const {
  testkit::ChildRun run;
  run.folder = game;
  run.output = root / "stdout.txt";
  run.withoutPrivileges = withoutPrivileges;
  return runProgram(run, arguments, {});
}

RunResult GameFolderTest::runAsPlayer(const std::vector<std::string>& arguments, const PlayerRun& player) const {
  testkit::ChildRun run;
  run.folder = player.folder.empty() ? game : player.folder;
  run.output = root / "stdout.txt";
  run.input = root / "stdin.txt";
  run.environment = {{"ARMSMITH_OWN_WINDOW", "1"}};
  // Must be written before the run starts. The end of this file is the end of the player's input.
  writeText(run.input, player.input);
  return runProgram(run, arguments, player.program);
}

}  // namespace e2e
