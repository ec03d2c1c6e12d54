/*
 * Exercises packing, counting and editing of the attachment table on an image filled with a marker
 * byte. The tests collect pairs, pack them and compare single entries and the summary, covering an
 * empty, a partly filled, an exactly full and an overfull table. The last test builds a table by
 * hand and edits it.
 */
#include "platform/reading.h"
#include "stores/attachments.h"

#include <gtest/gtest.h>

#include <memory>

namespace stores {
namespace {

using catalogue::attachmentKinds;

class AttachmentTable : public ::testing::Test {
 protected:
  void SetUp() override {
    image.version = 1;
    // Filling with 0xEE makes a write outside the table visible, and it also shows whether empty
    // entries are really cleared. The version is set first because layoutOf depends on the image.
    image.bytes.assign(layoutOf(image).fileSize, 0xEE);
  }
  // Packs the collected pairs, keeping what a patch would report of them.
  void pack() { summary = packingSummary(packAttachmentTable(image, *collector)); }

  // Decodes the entry on its own instead of going through the code under test, so an error in byte
  // order cannot cancel itself out.
  std::uint32_t entry(int index) const {
    const std::uint8_t* bytes = image.bytes.data() + layoutOf(image).attachStart + index * 4;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  static std::uint32_t word(int host, int attachment) {
    return static_cast<std::uint32_t>(host) << 16 | static_cast<std::uint32_t>(attachment);
  }

  ExeImage image;
  std::unique_ptr<AttachmentCollector> collector = std::make_unique<AttachmentCollector>();
  std::string summary;
};

TEST_F(AttachmentTable, SilencerAndBipodGoToTheirOwnGroups) {
  // Item 209 is collected first but 207 must come out first, since its kind comes earlier. The
  // last packed pair, 209, then fills entries 2 to 181.
  addAttachment(*collector, 12, 209);
  addAttachment(*collector, 12, 207);
  pack();
  EXPECT_EQ(summary, "\n2 of 182 attachments added...");
  EXPECT_EQ(entry(0), word(12, 207));
  EXPECT_EQ(entry(1), word(12, 209));
  for (int index = 2; index < catalogue::attachmentSlots; ++index) EXPECT_EQ(entry(index), word(12, 209));
  EXPECT_TRUE(hasAttachment(image, 12, 207));
  EXPECT_TRUE(hasAttachment(image, 12, 209));
  EXPECT_FALSE(hasAttachment(image, 12, 208));
  EXPECT_FALSE(hasAttachment(image, 13, 207));
  EXPECT_EQ(image.bytes[layoutOf(image).attachEnd], 0xEE) << "nothing is written past the table";
  EXPECT_EQ(image.bytes[layoutOf(image).attachStart - 1], 0xEE);
}

TEST_F(AttachmentTable, ExactlyAFullTableNeedsNoFiller) {
  for (int pair = 0; pair < catalogue::attachmentSlots; ++pair) {
    // Runs of 23 pairs share a kind, so 182 pairs reach all eight kinds, the last with 21. Hosts
    // repeat only after 66 pairs, so no pair occurs twice.
    addAttachment(*collector, pair % 66, attachmentKinds[pair / 23].item);
  }
  pack();
  EXPECT_EQ(summary, "\n182 of 182 attachments added...");
  EXPECT_EQ(entry(181), word(181 % 66, attachmentKinds[181 / 23].item));
}

TEST_F(AttachmentTable, SurplusPairsAreCountedAndTheLastOnesDropped) {
  for (int pair = 0; pair < 190; ++pair) addAttachment(*collector, pair % 66, attachmentKinds[pair / 24].item);
  pack();
  EXPECT_EQ(summary,
            "\n\nWARNING:  You have 8 too many weapon attachments.\nThe maximum limit is 182.  "
            "The extra attachments have been ignored.\n");
  // Pair 181 has host 181 % 66 = 49 and kind 181 / 24 = 7. It takes the last entry, and pairs 182
  // to 189 are the 8 dropped.
  EXPECT_EQ(entry(181), word(181 % 66, attachmentKinds[181 / 24].item));
  EXPECT_EQ(image.bytes[layoutOf(image).attachEnd], 0xEE);
}

TEST_F(AttachmentTable, ARowCountsEveryPairHandedToItWithoutGrowing) {
  // With the extra pair, 10001 are counted, which is 9819 more than 182. The late pair of item 207
  // still takes entry 0 because its kind comes first, leaving 181 entries for item 310.
  for (int pair = 0; pair < 10000; ++pair) addAttachment(*collector, 3, 310);
  addAttachment(*collector, 4, 207);
  pack();
  EXPECT_EQ(summary,
            "\n\nWARNING:  You have 9819 too many weapon attachments.\nThe maximum limit is "
            "182.  The extra attachments have been ignored.\n");
  EXPECT_EQ(entry(0), word(4, 207));
  EXPECT_EQ(entry(181), word(3, 310));
}

TEST_F(AttachmentTable, NoPairsLeaveATableThatMarksNone) {
  pack();
  EXPECT_EQ(summary, "\n0 of 182 attachments added...");
  for (int index = 0; index < catalogue::attachmentSlots; ++index) EXPECT_EQ(entry(index), 0u);
  // Host 0 makes the wanted word equal to the item number alone, the closest a real pair comes to
  // the zero words in the table.
  for (const auto& kind : attachmentKinds) EXPECT_FALSE(hasAttachment(image, 0, kind.item));
}

TEST_F(AttachmentTable, PairsOfOneKindKeepTheirOrder) {
  addAttachment(*collector, 30, 241);
  // Host 2 stays behind host 30: packing groups by kind but does not sort by host. Ordering by
  // host happens only when an edit inserts a pair.
  addAttachment(*collector, 2, 241);
  addAttachment(*collector, 9, 207);
  pack();
  EXPECT_EQ(entry(0), word(9, 207));
  EXPECT_EQ(entry(1), word(30, 241));
  EXPECT_EQ(entry(2), word(2, 241));
}

TEST_F(AttachmentTable, AModsEditsKeepEveryOtherPairAndLeaveAnUnchangedTableAlone) {
  // A table as a game may hold it: pairs of two kinds, one of no kind
  // (item 300), then the filler.
  addAttachment(*collector, 4, 207);
  addAttachment(*collector, 9, 207);
  addAttachment(*collector, 3, 310);
  pack();
  const auto putEntry = [&](int index, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      image.bytes[layoutOf(image).attachStart + index * 4 + shift / 8] = static_cast<std::uint8_t>(value >> shift);
    }
  };
  // Item 300 has to be written directly, because addAttachment ignores items of no kind. It
  // replaces the filler that packing left from entry 3 on.
  putEntry(3, word(5, 300));
  for (int index = 4; index < catalogue::attachmentSlots; ++index) putEntry(index, word(5, 300));
  const platform::ByteBuffer before = image.bytes;

  // Starting from true shows that the function resets the flag itself. One edit marks a pair
  // already present and the other clears one that is absent, so neither has an effect.
  bool changed = true;
  PackResult result = editAttachmentTable(image, {{4, 207, true}, {8, 241, false}}, changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(image.bytes == before) << "edits that change nothing leave the table as it is";
  EXPECT_EQ(result.pairs, 4u);

  // Four pairs plus two added minus one removed gives five. Host 6 lands between 4 and 9, and the
  // first pair of item 209 still comes before the pair of no kind.
  result = editAttachmentTable(image, {{6, 207, true}, {3, 310, false}, {12, 209, true}}, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(result.pairs, 5u);
  // Kind order; within a kind by host; the pair of no kind last.
  const std::uint32_t expected[] = {word(4, 207), word(6, 207), word(9, 207), word(12, 209), word(5, 300)};
  for (int index = 0; index < 5; ++index) EXPECT_EQ(entry(index), expected[index]) << index;
  for (int index = 5; index < catalogue::attachmentSlots; ++index) EXPECT_EQ(entry(index), word(5, 300));
}

}  // namespace
}  // namespace stores
