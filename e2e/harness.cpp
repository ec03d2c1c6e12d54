#include "e2e/harness.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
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

std::filesystem::path hostPath(const std::string& path) {
#if defined(_WIN32)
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

#if defined(_WIN32)
// cmd.exe: double quotes, and no argument of the tests holds one.
std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}
#else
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
#endif

}  // namespace

int runCommand(const std::string& command) {
#if defined(_WIN32)
  // Through the wide interface, so that paths with any characters survive.
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  return _wsystem(wide.c_str());
#else
  const int waitStatus = std::system(command.c_str());
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
#endif
}

RunResult GameFolderTest::runTool(const std::vector<std::string>& arguments, [[maybe_unused]] bool withoutPrivileges) const {
  const std::filesystem::path outputPath = root / "stdout.txt";
#if defined(_WIN32)
  std::string command = "cd /d " + quoted(game.u8string()) + " && ";
#else
  std::string command = "cd " + quoted(game.u8string()) + " && ";
  if (withoutPrivileges && geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
#endif
  command += quoted(hostPath(ARMSMITH_EXECUTABLE).u8string());
  for (const std::string& argument : arguments) command += " " + quoted(argument);
#if defined(_WIN32)
  command += " >" + quoted(outputPath.u8string()) + " 2>&1 <NUL";
  command = "\"" + command + "\"";  // cmd /c strips one pair of outer quotes
#else
  command += " >" + quoted(outputPath.u8string()) + " 2>&1 </dev/null";
#endif
  // The output file must be writable for the user the run drops to.
  writeText(outputPath, "");
  std::filesystem::permissions(outputPath, std::filesystem::perms::all);
  RunResult result;
  result.status = runCommand(command);
  result.output = readText(outputPath);
  return result;
}

}  // namespace e2e
