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
std::wstring wideOf(const std::string& text) {
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(wide.size() - 1);
  return wide;
}

// One argument as the C runtime splits a command line: backslashes double
// only before a quote.
std::wstring quotedArgument(const std::wstring& argument) {
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += character;
  }
  result.append(2 * backslashes, L'\\');
  return result + L"\"";
}

// Starts the program directly rather than through cmd.exe. Under Wine with
// many tests at once a start can fail for want of resources; that says
// nothing about the program, so a failed start is tried again.
RunResult runProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                     const std::filesystem::path& outputPath, const std::filesystem::path& inputPath = {},
                     const std::filesystem::path& program = {}) {
  std::wstring commandLine = quotedArgument(program.empty() ? hostPath(ARMSMITH_EXECUTABLE).wstring() : program.wstring());
  for (const std::string& argument : arguments) commandLine += L" " + quotedArgument(wideOf(argument));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  RunResult result;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    HANDLE output = CreateFileW(outputPath.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE input = CreateFileW(inputPath.empty() ? L"NUL" : inputPath.wstring().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    std::wstring mutableLine = commandLine;
    const bool started = output != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE &&
                         CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        directory.wstring().c_str(), &startup, &process);
    const DWORD startError = started ? 0 : GetLastError();
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (started) {
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD exitCode = 0;
      GetExitCodeProcess(process.hProcess, &exitCode);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      result.status = static_cast<int>(exitCode);
      result.output = readText(outputPath);
      return result;
    }
    result.output = "the program did not start: error " + std::to_string(startError);
    Sleep(100 * static_cast<DWORD>(attempt));
  }
  return result;
}
#endif

}  // namespace

#if !defined(_WIN32)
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

int runCommand(const std::string& command) {
#if defined(_WIN32)
  // Through the wide interface, so that paths with any characters survive.
  return _wsystem(wideOf(command).c_str());
#else
  const int waitStatus = std::system(command.c_str());
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
#endif
}

RunResult GameFolderTest::runTool(const std::vector<std::string>& arguments, [[maybe_unused]] bool withoutPrivileges) const {
  const std::filesystem::path outputPath = root / "stdout.txt";
#if defined(_WIN32)
  return runProgram(game, arguments, outputPath);
#else
  std::string command = "cd " + quoted(game.u8string()) + " && ";
  if (withoutPrivileges && geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  command += quoted(hostPath(ARMSMITH_EXECUTABLE).u8string());
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  command += " >" + quoted(outputPath.u8string()) + " 2>&1 </dev/null";
  // The output file must be writable for the user the run drops to.
  writeText(outputPath, "");
  std::filesystem::permissions(outputPath, std::filesystem::perms::all);
  RunResult result;
  result.status = runCommand(command);
  result.output = readText(outputPath);
  return result;
#endif
}

RunResult GameFolderTest::runAsPlayer(const std::vector<std::string>& arguments, const PlayerRun& run) const {
  const std::filesystem::path outputPath = root / "stdout.txt";
  const std::filesystem::path inputPath = root / "stdin.txt";
  writeText(inputPath, run.input);
  const std::filesystem::path folder = run.folder.empty() ? game : run.folder;
#if defined(_WIN32)
  SetEnvironmentVariableW(L"ARMSMITH_OWN_WINDOW", L"1");
  RunResult result = runProgram(folder, arguments, outputPath, inputPath, run.program);
  SetEnvironmentVariableW(L"ARMSMITH_OWN_WINDOW", nullptr);
  return result;
#else
  std::string command = "cd " + quoted(folder.u8string()) + " && ARMSMITH_OWN_WINDOW=1 ";
  command += quoted(run.program.empty() ? hostPath(ARMSMITH_EXECUTABLE).u8string() : run.program.u8string());
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  command += " >" + quoted(outputPath.u8string()) + " 2>&1 <" + quoted(inputPath.u8string());
  RunResult result;
  result.status = runCommand(command);
  result.output = readText(outputPath);
  return result;
#endif
}

}  // namespace e2e
