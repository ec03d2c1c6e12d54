/*
 * Compares the hand-entered layout tables with known sizes and offsets, and checks the spacing
 * that the address functions take for granted. Those functions only multiply and add, so a wrong
 * table entry would give a plausible but wrong offset rather than an error.
 */
#include "catalogue/versions.h"

#include <gtest/gtest.h>

namespace catalogue {
namespace {

TEST(DetectVersion, RecognisesEachBuildByItsExactSize) {
  const struct {
    std::uint64_t size;
    const char* label;
  } builds[] = {
      {2793503, "V1.12.11 QZ"}, {2826240, "V1.05"}, {2818048, "V1.05r"}, {2703360, "V1.02 Dutch"}, {2439168, "V1.02r"},
  };
  for (const auto& build : builds) {
    SCOPED_TRACE(build.label);
    const int index = detectVersion(build.size);
    // Stops the test here on a failed lookup, because noVersion is -1 and would index before the
    // table in the next line.
    ASSERT_NE(index, noVersion);
    EXPECT_STREQ(versionLayouts[index].label, build.label);
    EXPECT_EQ(detectVersion(build.size - 1), noVersion);
    EXPECT_EQ(detectVersion(build.size + 1), noVersion);
  }
  EXPECT_EQ(detectVersion(0), noVersion);
}

TEST(VersionLayouts, TablesHaveTheSizesEveryReaderRelies) {
  for (const VersionLayout& layout : versionLayouts) {
    SCOPED_TRACE(layout.label);
    // Entries are 4 bytes each, so the table must span 728 bytes for its 182 slots.
    EXPECT_EQ((layout.attachEnd - layout.attachStart) / 4, static_cast<std::uint32_t>(attachmentSlots));
    // The second names lie directly before the first names: 17 records of 40 bytes make 680.
    EXPECT_EQ(layout.aFirst - layout.aSecond, static_cast<std::uint32_t>(aNameCount * aNameBytes));
    EXPECT_LE(layout.sTexts + sTextCount * sTextBytes, layout.fileSize);
    EXPECT_LE(layout.aFirst + aNameCount * aNameBytes, layout.fileSize);
  }
}

TEST(TextAddresses, NameEachRecordOfTheTwoTextTablesInEveryBuild) {
  // The first and last records pin down both the base and the record size: A16 starts 640 bytes
  // into its table, S290 73950 bytes into its own.
  const struct {
    const char* name;
    int version;
    std::uint32_t firstOfA0, secondOfA16, s0, s290;
  } cases[] = {
      {"V1.12.11 QZ", 0, 0x2315EC, 0x231344 + 16 * 40, 0x259304, 0x259304 + 290 * 255},
      {"V1.05", 1, 0x2392E0, 0x239038 + 16 * 40, 0x261278, 0x261278 + 290 * 255},
      {"V1.02r", 4, 0x206050, 0x205DA8 + 16 * 40, 0x22CD90, 0x22CD90 + 290 * 255},
  };
  for (const auto& build : cases) {
    SCOPED_TRACE(build.name);
    EXPECT_EQ(aNameAddress(build.version, false, 0), build.firstOfA0);
    EXPECT_EQ(aNameAddress(build.version, true, 16), build.secondOfA16);
    EXPECT_EQ(sTextAddress(build.version, 0), build.s0);
    EXPECT_EQ(sTextAddress(build.version, 290), build.s290);
    // Neighbouring records follow each other without a gap.
    EXPECT_EQ(aNameAddress(build.version, false, 5) + aNameBytes, aNameAddress(build.version, false, 6));
    EXPECT_EQ(sTextAddress(build.version, 7) + sTextBytes, sTextAddress(build.version, 8));
  }
}

TEST(CategoryLayout, FollowsTheGivenVersion) {
  EXPECT_STREQ(versionLayouts[3].label, "V1.02 Dutch");
  // Builds 3 and 1 place explosives differently, so a lookup that ignored the version would fail
  // one of these.
  EXPECT_EQ(categoryLayout(3, 4).base, 0x21CB41);
  EXPECT_EQ(categoryLayout(1, 4).base, 0x237158);
  EXPECT_EQ(categoryLayout(1, 2).first, 71);
  EXPECT_EQ(categoryLayout(1, 2).last, 118);
}

}  // namespace
}  // namespace catalogue
