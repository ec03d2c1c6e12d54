// Runs the built armsmith executable in a temporary game folder and
// captures what it prints, its exit status and the bytes of the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo/demo_game.h"
#include "testkit/child_process.h"
#include "testkit/test_folder.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
  std::string output;
  int status = -1;
};

Bytes readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

// A path the build system wrote as a Unix path, as the system running the
// tests names it (under Wine, Unix paths lie on drive Z:).
std::filesystem::path hostPath(const std::string& path);

// Runs a shell command line and returns its exit status.
int runCommand(const std::string& command);

#if !defined(_WIN32)
// A word for a POSIX shell command line, quoted so that it stays one word.
inline std::string quoted(const std::string& text) { return testkit::quotedForShell(text); }
#endif

// The banner every run starts with.
inline constexpr const char* banner = "\nIronhedge Weapon Editor V1.41 QZE\n\n";
inline constexpr const char* usage =
    "\nUsage: armsmith <executable> <textfile> <[make]|[patch]>\n\n"
    "Use the MAKE option to dump stats to a tab delimited text file.\n"
    "To apply the changes from the textfile, use the PATCH option.\n"
    "Use the CHECK option to list what PATCH would change, without writing.\n"
    "Use the RESTORE option to put back the files from before the first patch.\n"
    "Use the CHANGES option to write what you changed as a mod.\n";

using testkit::expectFolderUnchanged;
using testkit::FolderSnapshot;
using testkit::snapshotFolder;

// A fresh temporary folder per test, removed afterwards; `game` is the
// working directory of every run.
class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a demo game of build `version` into `game`.
  demo::DemoGame installDemo(int version, const demo::DemoOptions& options = {});
  // Runs armsmith with `arguments` from inside `game`. With
  // `withoutPrivileges`, a run as root drops to an ordinary user first, so
  // that file permissions apply to it as they do to a player.
  RunResult runTool(const std::vector<std::string>& arguments, bool withoutPrivileges = false) const;

  // A run as a player's double click or drop starts it: in a console window
  // of its own (ARMSMITH_OWN_WINDOW=1), `input` typed on standard input.
  struct PlayerRun {
    std::string input;
    std::filesystem::path program;  // armsmith itself when empty
    std::filesystem::path folder;   // `game` when empty
  };
  RunResult runAsPlayer(const std::vector<std::string>& arguments, const PlayerRun& run) const;

  std::filesystem::path exe() const { return game / demo::demoExecutableName; }
  std::filesystem::path itemTexts() const { return game / "data/binarydata/itemdesc.edt"; }
  std::filesystem::path shopTexts() const { return game / "data/binarydata/kestdesc.edt"; }

  std::filesystem::path root;
  std::filesystem::path game;
};

}  // namespace e2e
