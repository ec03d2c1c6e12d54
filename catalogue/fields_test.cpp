/*
 * Checks the arithmetic that turns a build, category, field and item into a file offset, and the
 * conversion between a field's value and its bytes. The tests walk the shared layout tables, so a
 * changed base, stride or field offset is checked in each build without new cases. Expected
 * numbers are written out by hand where a mistake in the tables could otherwise confirm itself. No
 * test depends on another or on a game file.
 */
#include "catalogue/fields.h"

#include <gtest/gtest.h>

namespace catalogue {
namespace {

// Searches by label so that a test does not depend on a field's position in its category. A
// missing label records a failure that does not stop the test, and the first field is returned
// only to give the caller a valid reference.
const StatField& fieldLabelled(int category, const char* label) {
  for (int index = 0; index < fieldCount(category); ++index) {
    if (std::string(statCategories[category].fields[index].label) == label) return statCategories[category].fields[index];
  }
  ADD_FAILURE() << "no field " << label;
  return statCategories[category].fields[0];
}

TEST(StatCategories, HoldFiftyNineFieldsAndSeventyThreeColumns) {
  // One count for each category in table order; together they make 59, which leaves 14 of the 73
  // columns that are not stat fields.
  const int expected[categoryCount] = {25, 19, 3, 3, 7, 2};
  for (int category = 0; category < categoryCount; ++category) EXPECT_EQ(fieldCount(category), expected[category]);
  EXPECT_EQ(statColumnCount(), 59);
  EXPECT_EQ(columnCount, 73);
}

TEST(FieldAddress, MatchesTheRangeExampleOfV105) {
  // Weapons start at item 0 and have a stride of 26, so item 10's record begins 260 bytes after
  // the base; the other 12 bytes are the field's offset within it.
  EXPECT_EQ(fieldAddress(1, 0, fieldLabelled(0, "Range"), 10), 0x236938u + 272u);
}

TEST(FieldAddress, EveryFieldOfEveryItemLiesInsideItsRecordAndTheFile) {
  for (int version = 0; version < versionCount; ++version) {
    for (int category = 0; category < categoryCount; ++category) {
      const CategoryLayout& layout = categoryLayout(version, category);
      for (int index = 0; index < fieldCount(category); ++index) {
        const StatField& field = statCategories[category].fields[index];
        const int width = field.type == FieldType::u16 || field.type == FieldType::s16 ? 2 : 1;
        // A field reaching past the stride would share bytes with the next item's record. In the
        // 7-byte explosives record, a one-byte field can start at 6 at the latest.
        EXPECT_LE(field.offset + width, layout.stride) << field.label;
        // The last item has the highest address because strides are positive, so this one check
        // covers the lower items too.
        EXPECT_LE(fieldAddress(version, category, field, layout.last) + static_cast<std::uint32_t>(width),
                  versionLayouts[version].fileSize);
      }
    }
  }
}

// A run that writes no executable reads only this span: a byte of a table
// outside it would not be read.
TEST(DataSpan, HoldsEveryTableOfEveryBuild) {
  for (int version = 0; version < versionCount; ++version) {
    SCOPED_TRACE(versionLayouts[version].label);
    const VersionLayout& layout = versionLayouts[version];
    const ByteSpan span = dataSpan(version);
    // Ends are exclusive, so a table that stops exactly where the span stops still counts as
    // inside.
    const auto inside = [&](std::uint32_t start, std::uint32_t end) { return span.start <= start && end <= span.end; };
    EXPECT_LE(span.end, layout.fileSize);
    EXPECT_TRUE(inside(layout.attachStart, layout.attachEnd));
    EXPECT_TRUE(inside(layout.aSecond, layout.aSecond + aNameCount * aNameBytes));
    EXPECT_TRUE(inside(layout.aFirst, layout.aFirst + aNameCount * aNameBytes));
    EXPECT_TRUE(inside(layout.sTexts, layout.sTexts + sTextCount * sTextBytes));
    for (int category = 0; category < categoryCount; ++category) {
      for (int item = 0; item < itemCount; ++item) {
        // Items outside the category's range have no record there, and an address worked out for
        // them would point into other data.
        if (!inRange(version, category, item)) continue;
        for (int index = 0; index < fieldCount(category); ++index) {
          const StatField& field = statCategories[category].fields[index];
          const std::uint32_t address = fieldAddress(version, category, field, item);
          const std::uint32_t end = address + (field.type == FieldType::u16 || field.type == FieldType::s16 ? 2 : 1);
          EXPECT_TRUE(inside(address, end)) << field.label << " of I " << item;
          // A text keeps what the game held as it is first written: no
          // stat cell may have written into it before.
          const auto apart = [&](std::uint32_t start, std::uint32_t stop) { return end <= start || stop <= address; };
          // Ranges that merely touch count as apart, since both ends are exclusive.
          EXPECT_TRUE(apart(layout.attachStart, layout.attachEnd) &&
                      apart(layout.aSecond, layout.aSecond + aNameCount * aNameBytes) &&
                      apart(layout.aFirst, layout.aFirst + aNameCount * aNameBytes) &&
                      apart(layout.sTexts, layout.sTexts + sTextCount * sTextBytes))
              << field.label << " of I " << item << " lies in a table of texts or attachments";
        }
      }
    }
  }
}

// The items sit on both sides of the range limits: 65 is the last weapon and 66 the first item
// past it, 70 comes just before the first ammo clip at 71, 131 is the first explosive and 198 the
// last armour. The flags follow category order. Attachments are expected exactly where the weapons
// flag is true.
TEST(InRange, ItemBoundaries) {
  const struct {
    int item;
    bool categories[categoryCount];
    bool carriesAttachments;
  } cases[] = {
      {0, {true, true, false, false, false, true}, true},
      {65, {true, true, false, false, false, true}, true},
      {66, {false, true, false, false, false, true}, false},
      {70, {false, true, false, false, false, true}, false},
      {71, {false, true, true, false, false, true}, false},
      {131, {false, true, false, false, true, true}, false},
      {198, {false, true, false, true, false, true}, false},
      {350, {false, true, false, false, false, true}, false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.item);
    for (int category = 0; category < categoryCount; ++category) {
      EXPECT_EQ(inRange(0, category, entry.item), entry.categories[category]) << "category " << category;
    }
    EXPECT_EQ(canCarryAttachments(0, entry.item), entry.carriesAttachments);
  }
}

TEST(FieldAddress, FirstExplosiveStartsAtItsCategoryBase) {
  for (int version = 0; version < versionCount; ++version) {
    // Item 131 must map to record 0, which holds only if the category's first item is subtracted.
    // Multiplying the bare item number by the stride of 7 would land 917 bytes too far.
    EXPECT_EQ(fieldAddress(version, 4, fieldLabelled(4, "Exp Type"), 131),
              static_cast<std::uint32_t>(categoryLayout(version, 4).base));
  }
}

TEST(Fields, ReadExtendsAndWriteKeepsTheLowBits) {
  struct {
    std::vector<std::uint8_t> bytes;
  } image{std::vector<std::uint8_t>(4, 0)};
  // Writing keeps the low 8 or 16 bits: 300 less 256 leaves 44, and 0x12345 leaves 0x2345, stored
  // low byte first as 0x45, 0x23. Reading a signed type extends the sign, so 128 written as s8
  // comes back as -128. For one-byte types the high column is not used.
  const struct {
    FieldType type;
    std::int32_t written;
    std::uint8_t low, high;
    std::int32_t read;
  } cases[] = {
      {FieldType::u8, 255, 0xFF, 0, 255},     {FieldType::u8, 256, 0x00, 0, 0},
      {FieldType::u8, -1, 0xFF, 0, 255},      {FieldType::u8, 300, 0x2C, 0, 44},
      {FieldType::s8, -1, 0xFF, 0, -1},       {FieldType::s8, 128, 0x80, 0, -128},
      {FieldType::s8, 127, 0x7F, 0, 127},     {FieldType::u16, 0x1234, 0x34, 0x12, 0x1234},
      {FieldType::u16, 65535, 0xFF, 0xFF, 65535}, {FieldType::u16, 0x12345, 0x45, 0x23, 0x2345},
      {FieldType::s16, -2, 0xFE, 0xFF, -2},   {FieldType::s16, 0x8000, 0x00, 0x80, -32768},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.written);
    // The filler differs from zero, so a stray write of 0 beside the field shows up. Bytes 0 and 3
    // guard both sides of the field at offset 1.
    image.bytes.assign(4, 0xAA);
    writeField(image.bytes, 1, entry.type, entry.written);
    EXPECT_EQ(image.bytes[1], entry.low);
    const bool wide = entry.type == FieldType::u16 || entry.type == FieldType::s16;
    EXPECT_EQ(image.bytes[2], wide ? entry.high : 0xAA);
    EXPECT_EQ(image.bytes[0], 0xAA);
    EXPECT_EQ(image.bytes[3], 0xAA);
    EXPECT_EQ(readField(image.bytes, 1, entry.type), entry.read);
  }
}

}  // namespace
}  // namespace catalogue
