// Test support, built with the tests alone: a temporary folder per test
// with the console captured, so a test can run any step of the tool
// in-process and read what it printed. The test process never changes its
// working directory: a test names its files in `folder`, or, where it
// checks what a run does with paths relative to the player's working
// folder, runs itself again in a child process started in `folder`
// (runInFolder). Restores the console afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace testkit {

// Every entry below a folder: each file with its bytes and modification
// time, each folder with neither.
struct FolderSnapshot {
  struct Entry {
    bool folder = false;
    std::vector<std::uint8_t> bytes;
    std::filesystem::file_time_type written;
  };
  std::map<std::filesystem::path, Entry> entries;
};

inline FolderSnapshot snapshotFolder(const std::filesystem::path& folder) {
  FolderSnapshot snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    FolderSnapshot::Entry& taken = snapshot.entries[std::filesystem::relative(entry.path(), folder)];
    taken.folder = entry.is_directory();
    if (taken.folder) continue;
    std::ifstream file(entry.path(), std::ios::binary | std::ios::ate);
    taken.bytes.resize(file ? static_cast<std::size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(taken.bytes.data()), static_cast<std::streamsize>(taken.bytes.size()));
    taken.written = entry.last_write_time();
  }
  return snapshot;
}

// Fails the test unless `folder` holds exactly the entries of `before`, the
// files with the same bytes and modification times: nothing written,
// nothing left behind, not even an empty folder.
inline void expectFolderUnchanged(const std::filesystem::path& folder, const FolderSnapshot& before) {
  const FolderSnapshot after = snapshotFolder(folder);
  for (const auto& [path, entry] : before.entries) {
    const auto found = after.entries.find(path);
    if (found == after.entries.end()) {
      ADD_FAILURE() << path << " is gone";
      continue;
    }
    EXPECT_TRUE(found->second.bytes == entry.bytes) << path << " changed";
    EXPECT_TRUE(found->second.written == entry.written) << path << " was written";
  }
  for (const auto& [path, entry] : after.entries) {
    EXPECT_EQ(before.entries.count(path), 1u) << path << " was left behind";
  }
}

class WorkingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs this test again in a child process whose working directory is
  // `folder`, as a player's shell starts the tool there, and fails this test
  // unless the child's passes. Returns true here, the test being done, and
  // false in the child, which goes on with the test body: its relative
  // paths name files in `folder` and its messages show them as given.
  bool runInFolder();

  static std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(file ? static_cast<std::size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }

  static void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The names of the files left in `where`, to show that no temporary stayed.
  static std::vector<std::string> filesIn(const std::filesystem::path& where) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(where)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path folder;
  std::string output;
  // The system's own file system, which a test hands to the steps it runs
  // unless it builds one of its own over it.
  platform::FileSystem& files = platform::realFileSystem();
  bool inChild = false;  // this process is the child runInFolder started
};

}  // namespace testkit
