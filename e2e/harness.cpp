#include "e2e/harness.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace e2e {

Bytes readBytes(const std::filesystem::path& path) {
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
  game = root / "game";
  std::filesystem::create_directories(game);
}

void GameFolderTest::TearDown() {
  std::error_code error;
  std::filesystem::permissions(game, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(root, error);
}

demo::DemoGame GameFolderTest::installDemo(int version, const demo::DemoOptions& options) {
  demo::DemoGame demoGame = demo::makeDemoGame(version, options);
  EXPECT_TRUE(demo::writeDemoGame(demoGame, game));
  return demoGame;
}

namespace {

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char character : text) {
    if (character == '\'') {
      result += "'\\''";
    } else {
      result += character;
    }
  }
  return result + "'";
}

}  // namespace

RunResult GameFolderTest::runTool(const std::vector<std::string>& arguments, bool withoutPrivileges) const {
  const std::filesystem::path outputPath = root / "stdout.txt";
  std::string command = "cd " + quoted(game.string()) + " && ";
#if !defined(_WIN32)
  if (withoutPrivileges && geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
#endif
  command += quoted(ARMSMITH_EXECUTABLE);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  command += " >" + quoted(outputPath.string()) + " 2>&1 </dev/null";
  // The output file must be writable for the user the run drops to.
  writeText(outputPath, "");
  std::filesystem::permissions(outputPath, std::filesystem::perms::all);
  const int waitStatus = std::system(command.c_str());
  RunResult result;
#if defined(_WIN32)
  result.status = waitStatus;
#else
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
#endif
  result.output = readText(outputPath);
  return result;
}

}  // namespace e2e
