#include "platform/save_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/faulty_file_system.h"
#include "testkit/test_folder.h"

namespace platform {
namespace {

class SaveSets : public testkit::WorkingFolderTest {
 protected:
  // Stages new contents of the two files in `set`.
  void stageBoth(SaveSet& set) {
    for (const char* name : {"first.txt", "second.txt"}) {
      const std::string text = std::string("new ") + name;
      const std::string message = std::string("Error writing ") + name + "!\n";
      ASSERT_TRUE(stageFile(set, folder / name, text.data(), text.size(),
                            [message](WriteStage, std::size_t) { return message; })
                      .ok());
    }
  }
  void writeOld() {
    writeFile(folder / "first.txt", {'o', 'l', 'd', '1'});
    writeFile(folder / "second.txt", {'o', 'l', 'd', '2'});
  }
  std::string textOf(const char* name) const {
    const std::vector<std::uint8_t> bytes = readFile(folder / name);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(SaveSets, ACommitReplacesEveryFileAndLeavesNoTemporary) {
  writeOld();
  SaveSet set(files);
  stageBoth(set);
  EXPECT_EQ(textOf("first.txt"), "old1") << "nothing is replaced before the commit";
  ASSERT_TRUE(commitSaveSet(set).ok());
  EXPECT_EQ(set.renamed, 2u);
  EXPECT_TRUE(set.staged.empty());
  EXPECT_EQ(textOf("first.txt"), "new first.txt");
  EXPECT_EQ(textOf("second.txt"), "new second.txt");
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"first.txt", "second.txt"}));
}

// A file that cannot be replaced is found before the first rename, and a
// rename failing after another succeeded is undone: either way both files
// are as they were, the message is the failing file's, and no temporary or
// file kept aside is left.
TEST_F(SaveSets, AFailingRenameLeavesEveryFileAsItWas) {
  const struct {
    const char* name;
    FileStep step;
  } cases[] = {
      {"the second held", FileStep::checkReplace},
      {"the second's rename failing", FileStep::rename},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    writeOld();
    testkit::FaultyFileSystem faulty(files, [&](FileStep step, const Path& path) {
      return step == entry.step && path.filename() == "second.txt";
    });
    SaveSet set(faulty);
    stageBoth(set);
    const Status status = commitSaveSet(set);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Error writing second.txt!\n");
    EXPECT_EQ(set.renamed, 0u);
    EXPECT_EQ(textOf("first.txt"), "old1");
    EXPECT_EQ(textOf("second.txt"), "old2");
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"first.txt", "second.txt"}));
  }
}

// Only when the undo fails too does the set let go of the temporaries left,
// whole, for the save to be finished from them.
TEST_F(SaveSets, ARenameThatCanBeNeitherMadeNorUndoneKeepsTheTemporaryLeft) {
  writeOld();
  int firstRenames = 0;
  testkit::FaultyFileSystem faulty(files, [&](FileStep step, const Path& path) {
    if (step != FileStep::rename) return false;
    if (path.filename() == "first.txt") return ++firstRenames == 2;  // its undo
    return path.filename() == "second.txt";
  });
  std::vector<Path> temporaries;
  {
    SaveSet set(faulty);
    stageBoth(set);
    for (const SaveSet::Staged& staged : set.staged) temporaries.push_back(staged.file.temporary);
    EXPECT_EQ(commitSaveSet(set).message(), "Error writing second.txt!\n");
    EXPECT_EQ(set.renamed, 1u);
    EXPECT_TRUE(set.staged.empty()) << "the set lets go of what finishes the save";
  }
  EXPECT_EQ(textOf("first.txt"), "new first.txt");
  EXPECT_EQ(textOf("second.txt"), "old2");
  ASSERT_EQ(temporaries.size(), 2u);
  EXPECT_EQ(readFile(temporaries[1]), (std::vector<std::uint8_t>{'n', 'e', 'w', ' ', 's', 'e', 'c', 'o', 'n', 'd',
                                                                 '.', 't', 'x', 't'}));
}

TEST_F(SaveSets, ASetDiscardedOrDestroyedRemovesItsTemporaries) {
  writeOld();
  {
    SaveSet set(files);
    stageBoth(set);
    EXPECT_EQ(filesIn(folder).size(), 4u);
  }
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"first.txt", "second.txt"}));
  SaveSet set(files);
  stageBoth(set);
  discardSaveSet(set);
  EXPECT_TRUE(set.staged.empty());
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"first.txt", "second.txt"}));
  EXPECT_EQ(textOf("first.txt"), "old1");
}

}  // namespace
}  // namespace platform
