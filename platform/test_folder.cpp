/*
 * Runs a test again in a child process whose working directory is a new temporary folder, so the
 * test process itself need not change directory. SetUp decides the role from an environment
 * variable: without it the process is the parent and creates the folder, with it the process is
 * the child and adopts the folder named there. runInFolder returns false in the child and true in
 * the parent, once the child has ended and its printed result has been checked. TearDown ends the
 * console capture and the fault hook in both roles, but leaves deleting to the parent.
 */
#include "platform/test_folder.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace platform {
namespace {

// The child learns its folder from this variable, and so knows it is the child.
constexpr const char* folderVariable = "ARMSMITH_TEST_FOLDER";

std::filesystem::path folderGiven() {
#if defined(_WIN32)
  const wchar_t* given = _wgetenv(L"ARMSMITH_TEST_FOLDER");
#else
  const char* given = std::getenv(folderVariable);
#endif
  return given != nullptr ? std::filesystem::path(given) : std::filesystem::path();
}

// Opening at the end makes tellg give the file's size, so the string is sized once before the seek
// back. A file that cannot be opened gives an empty string, which then fails the search for the
// passed line in runInFolder.
std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::string text(file ? static_cast<std::size_t>(file.tellg()) : 0, '\0');
  file.seekg(0);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

#if !defined(_WIN32)
// Within single quotes the shell takes everything literally but the quote itself, so each quote
// closes the string, adds an escaped one and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char character : text) result += character == '\'' ? std::string("'\\''") : std::string(1, character);
  return result + "'";
}
#endif

// Starts this test program in `folder`, running the test `filter` alone,
// its output written to `outputPath`; returns its exit status.
int runTestIn(const std::filesystem::path& folder, const std::string& filter, const std::filesystem::path& outputPath) {
#if defined(_WIN32)
  std::wstring program(MAX_PATH, L'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
  std::wstring commandLine = L"\"" + program + L"\" --gtest_filter=" + std::filesystem::path(filter).wstring();
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = CreateFileW(outputPath.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  // The null environment argument makes the child inherit this process's variables, so the folder
  // must be set before the start; it is removed again right after.
  SetEnvironmentVariableW(L"ARMSMITH_TEST_FOLDER", folder.wstring().c_str());
  const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.wstring().c_str(), &startup, &process);
  SetEnvironmentVariableW(L"ARMSMITH_TEST_FOLDER", nullptr);
  CloseHandle(output);
  CloseHandle(input);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
#else
  // The assignment before the program's name sets the variable for the child alone. The link is
  // resolved here because within the command it would lead to the shell's own program.
  const std::string command = "cd " + quoted(folder.u8string()) + " && " + folderVariable + "=" +
                              quoted(folder.u8string()) + " " +
                              quoted(std::filesystem::read_symlink("/proc/self/exe").u8string()) +
                              " --gtest_filter=" + quoted(filter) + " >" + quoted(outputPath.u8string()) +
                              " 2>&1 </dev/null";
  const int waitStatus = std::system(command.c_str());
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
#endif
}

}  // namespace

void WorkingFolderTest::SetUp() {
  folder = folderGiven();
  inChild = !folder.empty();
  if (!inChild) {
    std::random_device seed;
    folder = std::filesystem::temp_directory_path() /
             ("armsmith-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
              std::to_string(seed()));
    std::filesystem::create_directories(folder);
  }
  captureConsole(&output);
}

void WorkingFolderTest::TearDown() {
  captureConsole(nullptr);
  setFaultHook(nullptr);
  if (inChild) return;  // the parent removes the folder
  std::error_code error;
  // A test may have made its folder unwritable, which would keep the entries from being removed.
  // The error argument keeps a failed cleanup from throwing.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(folder, error);
  std::filesystem::remove(folder.u8string() + ".out", error);
}

bool WorkingFolderTest::runInFolder() {
  if (inChild) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  // Beside the folder, so that the child's output is no file of the test's.
  const std::filesystem::path outputPath = folder.u8string() + ".out";
  const int status = runTestIn(folder, filter, outputPath);
  const std::string printed = readText(outputPath);
  EXPECT_EQ(status, 0) << printed;
  // A test the child skipped is skipped here too.
  if (printed.find("[  SKIPPED ] 1 test,") != std::string::npos) {
    // GTEST_SKIP returns without a value, which a function returning bool cannot do, so it gets a
    // lambda of its own.
    [&] { GTEST_SKIP() << printed; }();
    return true;
  }
  // Status 0 alone proves little, since a filter that matches no test can also end with 0.
  EXPECT_NE(printed.find("[  PASSED  ] 1 test."), std::string::npos) << printed;
  return true;
}

}  // namespace platform
