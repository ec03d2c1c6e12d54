/*
 * Checks the text writer in memory: first its line break conversion alone, then a whole stats file
 * built from a demo game.
 */
#include "statsfile/text_writer.h"

#include <gtest/gtest.h>

#include "demo/demo_game.h"
#include "platform/textstream.h"

namespace statsfile {
namespace {

TEST(TextWriter, WritesEveryLineBreakAsCrLf) {
  platform::TextWriter writer;
  platform::putText(writer, "a\nb\n\nc");
  platform::putByte(writer, '\n');
  // An empty text adds no bytes, so the breaks around it stay adjacent.
  platform::putText(writer, "");
  platform::putText(writer, "\n");
  EXPECT_EQ(writer.buffer, "a\r\nb\r\n\r\nc\r\n\r\n");
}

TEST(WriteStats, WritesInMemoryWithCrLfLineBreaks) {
  const demo::DemoGame game = demo::makeDemoGame(1);
  const ExeImage image{imageBytes(game.executable), "", game.version};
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
  // The header row writes no break and each later row starts with one, so the sum, 659, counts
  // rows without the header; a break inside a quoted cell would add to it.
  EXPECT_EQ(lineBreaks, 351u + 17u + 291u);
}

}  // namespace
}  // namespace statsfile
