/*
 * Gives a test a folder of its own and lets it run again in a child process. The parent's
 * runInFolder() starts this same program on the current test alone, passing the folder in the
 * environment. In the child, SetUp() adopts that folder and runInFolder() returns false, so the
 * test goes on to its body; true means the child has run it.
 */
#include "testkit/test_folder.h"

#include <cstdlib>

#include "testkit/child_process.h"

namespace testkit {

using platform::captureConsole;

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

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  // Opened at its end, the file gives its size as its position; one that can't be opened gives an
  // empty text.
  std::string text(file ? static_cast<std::size_t>(file.tellg()) : 0, '\0');
  file.seekg(0);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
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
  if (inChild) return;  // the parent removes the folder
  std::error_code error;
  // Restores the owner's rights on the folder itself, in case the test took them away, or removal
  // could fail. Errors go to `error`, so the cleanup doesn't throw for them.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(folder, error);
  std::filesystem::remove(folder.u8string() + ".out", error);
}

bool WorkingFolderTest::runInFolder() {
  // Also keeps the child from starting a child of its own.
  if (inChild) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite "Save" and test "Keeps" give "Save.Keeps".
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  // Beside the folder, so that the child's output is no file of the test's.
  const std::filesystem::path outputPath = folder.u8string() + ".out";
  ChildRun child;
  child.program = thisProgram();
  child.arguments = {"--gtest_filter=" + filter};
  child.folder = folder;
  child.output = outputPath;
  child.environment = {{folderVariable, folder.u8string()}};
  const ChildResult run = runChild(child);
  const std::string printed = run.failure.empty() ? readText(outputPath) : run.failure;
  const int status = run.status;
  EXPECT_EQ(status, 0) << printed;
  // A test the child skipped is skipped here too.
  if (printed.find("[  SKIPPED ] 1 test,") != std::string::npos) {
    // GTEST_SKIP returns from the function it is in, which must be void, hence the lambda.
    [&] { GTEST_SKIP() << printed; }();
    return true;
  }
  // A filter that matches no test can also exit with 0, so the summary must show one passed.
  EXPECT_NE(printed.find("[  PASSED  ] 1 test."), std::string::npos) << printed;
  return true;
}

}  // namespace testkit
