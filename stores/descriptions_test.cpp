/*
 * Checks the one-step byte shift of the description texts, then the load and the save of the two
 * files on a real folder. The fixture resolves a GameFolder under the test's folder; each file
 * test writes patterned files there, loads them into a DescriptionStore and looks at the buffers,
 * the status message or the bytes on disk. A save has two stages: saveDescriptions only stages
 * replacements in a SaveSet, and commitSaveSet puts them in place. The failure tests therefore
 * expect an empty staged list and a folder with nothing in it but the two files.
 */
#include "stores/descriptions.h"

#include <gtest/gtest.h>

#include "platform/save_set.h"
#include "testkit/faulty_file_system.h"
#include "testkit/test_folder.h"

namespace stores {
namespace {

// The space must stay 0x20 between raised letters: 'H' 0x48 is stored as 0x49, while 0x20 is not
// above 0x20 and passes unchanged.
TEST(CharacterShift, HelloWorldIsStoredRaisedByOne) {
  const std::string text = "Hello world";
  const std::vector<std::uint8_t> expected = {0x49, 0x66, 0x6D, 0x6D, 0x70, 0x20, 0x78, 0x70, 0x73, 0x6D, 0x65};
  std::vector<std::uint8_t> stored;
  for (const char character : text) stored.push_back(encodeDescChar(static_cast<std::uint8_t>(character)));
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(decodeDescChar(0x42), 'A');
  EXPECT_EQ(encodeDescChar('A'), 0x42);
}

// 0x21 is the one stored byte that is lost: it decodes to 0x20, and encoding leaves 0x20 as it is.
// At the top end 0xFF decodes to 0xFE and is raised back to 0xFF, so the guard against 0xFF in the
// encoder is not met here.
TEST(CharacterShift, EveryStoredByteButTheFirstAboveSpaceSurvivesARoundTrip) {
  for (int stored = 0; stored <= 0xFF; ++stored) {
    SCOPED_TRACE(stored);
    const std::uint8_t text = decodeDescChar(static_cast<std::uint8_t>(stored));
    const int expected = stored == 0x21 ? 0x20 : stored;
    EXPECT_EQ(encodeDescChar(text), expected);
  }
  EXPECT_EQ(decodeDescChar(0xFF), 0xFE);
  EXPECT_EQ(encodeDescChar(0xFE), 0xFF);
  EXPECT_EQ(encodeDescChar(0x80), 0x81);
}

// Gives each test a game whose executable path lies in the test's folder, with the data folder
// made but no description file in it; a test writes the ones it needs.
class DescriptionFiles : public testkit::WorkingFolderTest {
 protected:
  GameFolder game;
  void SetUp() override {
    WorkingFolderTest::SetUp();
    game = gameFolderOf((folder / "GAME.EXE").u8string());
    std::filesystem::create_directories(folder / "data/binarydata");
  }
  // Each byte is index * 7 + seed, cut to 8 bits: seed 1 gives 1, 8, 15, and at index 37 the sum
  // 260 wraps to 4. As 7 is odd, 256 bytes in a row all differ, and two seeds differ at every
  // index, so a shifted or swapped buffer cannot compare equal.
  static std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<std::uint8_t>(index * 7 + seed);
    return bytes;
  }
};

const std::string missingItemTexts =
    "Error reading item descriptions.\nYou must have the itemdesc.edt file installed\nin the binarydata dirctory.\n";
const std::string missingShopTexts =
    "Error reading Kestrel's item descriptions.\nYou must have the kestdesc.edt file installed\nin the binarydata "
    "dirctory.\n";

// Both ways a load can fail are tried for each file: the file is absent, or it is shorter than 351
// * 800 = 280800 bytes. Messages are compared whole, so a changed word in one has to be changed
// here too.
TEST_F(DescriptionFiles, LoadFailuresNameTheFile) {
  const struct {
    const char* name;
    // As 0 stands for an absent file, the smallest file a case can describe is one byte long.
    std::size_t itemSize;  // 0: no file
    std::size_t shopSize;
    std::string message;
  } cases[] = {
      {"no item texts", 0, descriptionFileSize, missingItemTexts},
      {"no shop texts", descriptionFileSize, 0, missingShopTexts},
      {"item texts one byte short", descriptionFileSize - 1, descriptionFileSize,
       "Error while reading item descriptions (Read 280799 of 280800 bytes).\n"},
      {"shop texts one byte short", descriptionFileSize, descriptionFileSize - 1,
       "Error while reading Kestrel's item descriptions (Read 280799 of 280800 bytes).\n"},
      {"empty item texts", 1, descriptionFileSize, "Error while reading item descriptions (Read 1 of 280800 bytes).\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The case before may have left either file behind, and a size of 0 has to mean that none is
    // there.
    std::filesystem::remove(game.itemTexts);
    std::filesystem::remove(game.shopTexts);
    if (entry.itemSize > 0) writeFile(game.itemTexts, pattern(entry.itemSize, 1));
    if (entry.shopSize > 0) writeFile(game.shopTexts, pattern(entry.shopSize, 2));
    DescriptionStore store;
    const platform::Status status = loadDescriptions(files, store, game);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), entry.message);
  }
}

// Follows a file with 100 extra bytes through load, edit, staging and commit, to show that the
// tail is neither cut off nor shifted.
TEST_F(DescriptionFiles, ALongerFileIsKeptWholeThroughLoadAndSave) {
  const auto longer = pattern(descriptionFileSize + 100, 1);
  writeFile(game.itemTexts, longer);
  writeFile(game.shopTexts, pattern(descriptionFileSize, 2));
  DescriptionStore store;
  ASSERT_TRUE(loadDescriptions(files, store, game).ok());
  EXPECT_EQ(store.itemTexts, longer) << "the bytes after the records are held too";
  EXPECT_EQ(store.shopTexts.size(), descriptionFileSize);
  // Record 350 starts at 350 * 800 = 280000 and ends just before the tail at 280800. The pattern
  // holds 0x41 there, so writing 0x42 is a real change.
  store.itemTexts[textAt(350, 0)] = 0x42;  // an edit of the last record

  platform::SaveSet saveSet(files);
  ASSERT_TRUE(saveDescriptions(store, game, saveSet).ok());
  EXPECT_EQ(readFile(game.itemTexts), longer) << "nothing is replaced before the save set is committed";
  ASSERT_TRUE(platform::commitSaveSet(saveSet).ok());
  std::vector<std::uint8_t> expected = longer;
  expected[textAt(350, 0)] = 0x42;
  EXPECT_EQ(readFile(game.itemTexts), expected) << "the record edited, the 100 bytes after the records kept";
  // Temporaries used for the staged writes must be gone after the commit.
  EXPECT_EQ(filesIn(folder / "data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
}

// Two games lie in one folder with four different seeds, so a load that went by the working folder
// would return seeds 1 and 2 in place of 3 and 4.
TEST_F(DescriptionFiles, TheGameFolderOfAnExecutableElsewhereNamesItsOwnFiles) {
  std::filesystem::create_directories(folder / "other/data/binarydata");
  writeFile(folder / "other/data/binarydata/itemdesc.edt", pattern(descriptionFileSize, 3));
  writeFile(folder / "other/data/binarydata/kestdesc.edt", pattern(descriptionFileSize, 4));
  writeFile(game.itemTexts, pattern(descriptionFileSize, 1));
  writeFile(game.shopTexts, pattern(descriptionFileSize, 2));
  DescriptionStore store;
  ASSERT_TRUE(loadDescriptions(files, store, gameFolderOf((folder / "other/GAME.EXE").u8string())).ok());
  EXPECT_EQ(store.itemTexts, pattern(descriptionFileSize, 3));
  EXPECT_EQ(store.shopTexts, pattern(descriptionFileSize, 4));
}

// Makes one step of the save fail for one of the files in each case, before, during and after the
// writing. The count in the message is 0 even when the flush or the close fails, since no byte is
// then known to be kept.
TEST_F(DescriptionFiles, SaveFailuresLeaveBothFilesAsTheyWere) {
  const auto items = pattern(descriptionFileSize, 1);
  const auto shop = pattern(descriptionFileSize, 2);
  const struct {
    const char* name;
    platform::FileStep step;
    const char* file;
    std::string message;
  } cases[] = {
      {"item texts cannot be opened", platform::FileStep::checkTarget, itemTextsPath,
       "Error writing item descriptions.\n"},
      {"shop texts cannot be opened", platform::FileStep::checkTarget, shopTextsPath,
       "Error writing Kestrel's item descriptions.\n"},
      {"no temporary beside the shop texts", platform::FileStep::createTemporary, shopTextsPath,
       "Error writing Kestrel's item descriptions.\n"},
      {"item texts write fails", platform::FileStep::write, itemTextsPath,
       "Error while writting item descriptions (Wrote 0 of 280800 bytes).\n"},
      {"shop texts do not reach the disk", platform::FileStep::flush, shopTextsPath,
       "Error while writting Kestrel's item descriptions (Wrote 0 of 280800 bytes).\n"},
      {"item texts close fails", platform::FileStep::close, itemTextsPath,
       "Error while writting item descriptions (Wrote 0 of 280800 bytes).\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    writeFile(game.itemTexts, items);
    writeFile(game.shopTexts, shop);
    DescriptionStore store;
    ASSERT_TRUE(loadDescriptions(files, store, game).ok());
    // Neither pattern is a run of one value, so a buffer that reached the disk would show in the
    // comparison below.
    store.itemTexts.assign(descriptionFileSize, 0x11);
    store.shopTexts.assign(descriptionFileSize, 0x22);
    // Fails just the step and file of this case. Only file names are compared, because the case
    // holds a relative path.
    testkit::FaultyFileSystem faulty(files, [&](platform::FileStep step, const platform::Path& path) {
      return step == entry.step && path.filename() == platform::Path(entry.file).filename();
    });
    {
      // The save set lives in a block of its own, so that the folder is looked at after its
      // destructor has run.
      platform::SaveSet saveSet(faulty);
      const platform::Status status = saveDescriptions(store, game, saveSet);
      EXPECT_FALSE(status.ok());
      EXPECT_EQ(status.message(), entry.message);
      // Holds for the shop cases too: item texts must not stay staged when their partner fails, or
      // a later commit would replace one file without the other.
      EXPECT_TRUE(saveSet.staged.empty());
    }
    EXPECT_EQ(readFile(game.itemTexts), items);
    EXPECT_EQ(readFile(game.shopTexts), shop);
    EXPECT_EQ(filesIn(folder / "data/binarydata"), (std::vector<std::string>{"itemdesc.edt", "kestdesc.edt"}));
  }
}

TEST_F(DescriptionFiles, AReadOnlyFileIsRefusedAndKept) {
  writeFile(game.itemTexts, pattern(descriptionFileSize, 1));
  writeFile(game.shopTexts, pattern(descriptionFileSize, 2));
  DescriptionStore store;
  ASSERT_TRUE(loadDescriptions(files, store, game).ok());
  // Write permission is taken away only after the load, so the refusal can come from the save
  // alone.
  std::filesystem::permissions(game.shopTexts, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // A process such as root's can write in spite of the permission bits; the save would then
  // succeed and the test would prove nothing.
  if (platform::targetWritable(files, game.shopTexts)) {
    GTEST_SKIP() << "running with rights that ignore file permissions";
  }
  platform::SaveSet saveSet(files);
  const platform::Status status = saveDescriptions(store, game, saveSet);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Error writing Kestrel's item descriptions.\n");
  EXPECT_EQ(readFile(game.shopTexts), pattern(descriptionFileSize, 2));
}

}  // namespace
}  // namespace stores
