/*
 * Runs the echoing child through runChild and compares what it printed with what it was given. The
 * fixture makes a random root folder with an awkwardly named working folder inside it; the output
 * and input files lie in the root, outside the child's folder. Arguments, variable, input and exit
 * status are all checked in one run per case.
 */
#include "testkit/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace testkit {
namespace {

// Read in binary mode, so that line ends reach the comparison as the child wrote them.
std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class ChildProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    root = std::filesystem::temp_directory_path() / ("armsmith-child-" + std::to_string(seed()));
    // A folder whose name a shell or a command line would split or expand.
    folder = root / std::filesystem::u8path("it's a folder $HOME caf\xC3\xA9");
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a file still held open cannot fail the
    // test.
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }

  // The echoing child, built beside this test program.
  static std::filesystem::path echoProgram() {
    // The extension is taken over from this program: .exe on Windows, nothing where programs have
    // none.
    const std::filesystem::path self = thisProgram();
    return self.parent_path() / ("armsmith_child_echo" + self.extension().string());
  }

  std::filesystem::path root;
  std::filesystem::path folder;
};

TEST_F(ChildProcess, GivesTheChildItsArgumentsFolderVariableAndInputAndReturnsItsStatus) {
  // Each argument is one that careless quoting would alter: an empty one would vanish, a backslash
  // at the end would escape the closing quote, and $HOME or the backquotes would be expanded by a
  // shell. The last looks like an option of the test program itself and must pass through as text.
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "a \"quoted\" word", "back\\slash", "trailing\\", "trailing\\\"",
      "\\\\server\\share\\", "it's", "$HOME `date` ; | & > <", "caf\xC3\xA9 \xE2\x82\xAC", "--gtest_filter=x",
  };
  const struct {
    const char* name;
    std::string input;  // none when empty
    std::vector<std::pair<std::string, std::string>> environment;
    std::string variableShown;
  } cases[] = {
      {"no input, no variable", "", {}, "(none)"},
      {"input and a variable", "typed\nlines\n", {{"ARMSMITH_CHILD_VARIABLE", "a value \"with\" $PATH"}},
       "a value \"with\" $PATH"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ChildRun run;
    run.program = echoProgram();
    run.arguments = arguments;
    run.folder = folder;
    run.output = root / "output.txt";
    if (!entry.input.empty()) {
      run.input = root / "input.txt";
      std::ofstream(run.input, std::ios::binary) << entry.input;
    }
    run.environment = entry.environment;
    const ChildResult result = runChild(run);
    EXPECT_EQ(result.failure, "");
    // The child exits with its count of arguments, here 12, so one that was split or dropped shows
    // in the status as well.
    EXPECT_EQ(result.status, static_cast<int>(arguments.size()));

    std::istringstream printed(readText(run.output));
    std::string line;
    ASSERT_TRUE(std::getline(printed, line));
    ASSERT_EQ(line.rfind("folder: ", 0), 0u) << line;
    // Compares the folders and not their spelling, as the temporary folder may be reached through
    // a link. The 8 skips "folder: ".
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(line.substr(8)), folder)) << line;
    std::string expected = "variable: " + entry.variableShown + "\n";
    for (const std::string& argument : arguments) expected += "argument: " + argument + "\n";
    expected += "input: " + entry.input + "\n";
    // str() returns the whole output whatever getline has consumed, so the first line and its line
    // break are cut off by length.
    EXPECT_EQ(printed.str().substr(line.size() + 1), expected);
    // The variable was the child's alone.
    EXPECT_EQ(std::getenv("ARMSMITH_CHILD_VARIABLE"), nullptr);
  }
}

}  // namespace
}  // namespace testkit
