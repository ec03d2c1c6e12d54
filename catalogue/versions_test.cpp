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
    EXPECT_EQ((layout.attachEnd - layout.attachStart) / 4, static_cast<std::uint32_t>(attachmentSlots));
    EXPECT_EQ(layout.aFirst - layout.aSecond, static_cast<std::uint32_t>(aNameCount * aNameBytes));
    EXPECT_LE(layout.sTexts + sTextCount * sTextBytes, layout.fileSize);
    EXPECT_LE(layout.aFirst + aNameCount * aNameBytes, layout.fileSize);
  }
}

TEST(CategoryLayout, FollowsTheGivenVersion) {
  EXPECT_STREQ(versionLayouts[3].label, "V1.02 Dutch");
  EXPECT_EQ(categoryLayout(3, 4).base, 0x21CB41);
  EXPECT_EQ(categoryLayout(1, 4).base, 0x237158);
  EXPECT_EQ(categoryLayout(1, 2).first, 71);
  EXPECT_EQ(categoryLayout(1, 2).last, 118);
}

}  // namespace
}  // namespace catalogue
