/*
 * Checks the text output at three levels: the line break translation of the buffer, the grid
 * written purely in memory, and the full file routine under injected faults. The file test
 * compares printed messages, file contents and the folder listing, so a leftover temporary file
 * shows up as well as a damaged original.
 */
#include "statstext/writer.h"

#include <gtest/gtest.h>

#include "demo/demo_game.h"
#include "platform/test_folder.h"
#include "platform/textstream.h"

namespace statstext {
namespace {

using platform::FileStep;

class WriteStatsText : public platform::WorkingFolderTest {};

// The empty text in the middle must add nothing, while a lone line break must still become two
// bytes, whether it comes through putByte or putText.
TEST(TextWriter, WritesEveryLineBreakAsCrLf) {
  platform::TextWriter writer;
  platform::putText(writer, "a\nb\n\nc");
  platform::putByte(writer, '\n');
  platform::putText(writer, "");
  platform::putText(writer, "\n");
  EXPECT_EQ(writer.buffer, "a\r\nb\r\n\r\nc\r\n\r\n");
}

TEST_F(WriteStatsText, AFailureAtAnyStepKeepsTheEarlierFile) {
  const demo::DemoGame game = demo::makeDemoGame(0);
  ASSERT_TRUE(demo::writeDemoGame(game, folder));
  const ExeImage image{game.executable, demo::demoExecutableName, game.version};
  const std::string progress = "\nReading item descriptions...\nDumping weapon stats...";
  const struct {
    FileStep step;
    std::string message;
  } cases[] = {
      {FileStep::createTemporary, "Unable to create stats.txt!\n"},
      {FileStep::write, "Error writing stats.txt!\n"},
      {FileStep::flush, "Error writing stats.txt!\n"},
      {FileStep::close, "Error writing stats.txt!\n"},
      {FileStep::rename, "Unable to create stats.txt!\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.message);
    writeFile("stats.txt", {'o', 'l', 'd'});
    // The hook fails just the step of this case. It refers to the loop's entry, so it is removed
    // again before the iteration ends.
    platform::setFaultHook([&](FileStep step, const platform::Path&) { return step == entry.step; });
    output.clear();
    EXPECT_EQ(writeStatsText(image, "stats.txt"), 1);
    platform::setFaultHook(nullptr);
    EXPECT_EQ(output, progress + entry.message);
    EXPECT_EQ(readFile("stats.txt"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // An exact listing proves that no temporary file stays behind.
    EXPECT_EQ(filesIn("."), (std::vector<std::string>{"GAME.EXE", "data", "stats.txt"}));
  }
  output.clear();
  EXPECT_EQ(writeStatsText(image, "stats.txt"), 0);
  EXPECT_EQ(output, progress + "\nDone!\n");
  // The size shows that the three old bytes gave way to a full grid.
  EXPECT_GT(readFile("stats.txt").size(), 100000u);
}

TEST(WriteStats, WritesInMemoryWithCrLfLineBreaks) {
  const demo::DemoGame game = demo::makeDemoGame(1);
  const ExeImage image{game.executable, "", game.version};
  const stores::DescriptionStore store{game.itemTexts, game.shopTexts};
  platform::TextWriter writer;
  writeStats(writer, image, store);
  const std::string& text = writer.buffer;
  EXPECT_EQ(text.rfind("Offset\tShort Name\t", 0), 0u);
  std::size_t lineBreaks = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] != '\n') continue;
    ++lineBreaks;
    EXPECT_EQ(text[index - 1], '\r') << "at byte " << index;
  }
  // The header row opens with no break, so 659 breaks stand for 660 lines.
  EXPECT_EQ(lineBreaks, 351u + 17u + 291u);
}

}  // namespace
}  // namespace statstext
