// What the tool edits inside each item record: the stat fields of the six
// categories, in the order of the stats file's columns, and the eight
// attachment kinds that follow them. The one rule that turns a category, a
// field and an item number into an offset in the executable lives here.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/versions.h"

namespace catalogue {

enum class FieldType : std::int8_t { none = 0, u8 = 1, s8 = -1, u16 = 2, s16 = -2 };

// The bytes a field of the type takes: 2 for 16 bits, else 1.
constexpr int fieldBytes(FieldType type) {
  return type == FieldType::u16 || type == FieldType::s16 ? 2 : 1;
}

struct StatField {
  std::int16_t offset;  // inside the item's record of its category
  FieldType type;
  const char* label;
};

inline constexpr int fieldSlots = 30;

// A category's fields, in column order, ended by the first entry of type
// none (the unused entries are all of type none).
struct StatCategory {
  StatField fields[fieldSlots];
};

inline constexpr StatCategory statCategories[categoryCount] = {
    {{{0, FieldType::u8, "Class1"},
      {1, FieldType::u8, "Class2"},
      {2, FieldType::u8, "Ammo Type"},
      {3, FieldType::u8, "Draw Cost"},
      {4, FieldType::u8, "Fire Rate"},
      {5, FieldType::u8, "Burst Size"},
      {6, FieldType::u8, "Burst Pen"},
      {7, FieldType::u8, "Unknown"},
      {8, FieldType::u8, "Damage"},
      {9, FieldType::u8, "Prestige"},
      {10, FieldType::u8, "Unknown"},
      {11, FieldType::u8, "Clip Size"},
      {12, FieldType::u16, "Range"},
      {14, FieldType::u8, "Unknown"},
      {15, FieldType::u8, "Unknown"},
      {16, FieldType::u8, "Loudness"},
      {17, FieldType::u8, "Unknown"},
      {18, FieldType::u8, "Fire Sound"},
      {19, FieldType::u8, "Unknown"},
      {20, FieldType::u8, "Burst Sound (Unused)"},
      {21, FieldType::u8, "Unknown"},
      {22, FieldType::u8, "Class3"},
      {23, FieldType::u8, "Unknown"},
      {24, FieldType::u8, "Class4"},
      {25, FieldType::u8, "Unknown"}}},
    {{{0, FieldType::u8, "Attack Type"},
      {1, FieldType::u8, "Usage"},
      {2, FieldType::u8, "Unknown"},
      {3, FieldType::u8, "Unknown"},
      {4, FieldType::u8, "Special Offset"},
      {5, FieldType::u8, "Unknown"},
      {6, FieldType::u8, "Unknown"},
      {7, FieldType::u8, "Graphic1"},
      {8, FieldType::u8, "Graphic2"},
      {9, FieldType::u8, "Weight"},
      {10, FieldType::u8, "Size"},
      {11, FieldType::u8, "Unknown"},
      {12, FieldType::u16, "Price"},
      {14, FieldType::u8, "Progress"},
      {15, FieldType::s8, "Durability"},
      {16, FieldType::s8, "Repair"},
      {17, FieldType::u8, "Unknown"},
      {18, FieldType::u8, "Hands"},
      {19, FieldType::u8, "Availability"}}},
    {{{0, FieldType::u8, "Clip Type"}, {1, FieldType::u8, "Clip Size"}, {2, FieldType::u8, "Clip Kind"}}},
    {{{0, FieldType::u8, "Armour Type"},
      {1, FieldType::u8, "Armour Strength"},
      {2, FieldType::u8, "Armour Durabilty"}}},
    {{{0, FieldType::u8, "Exp Type"},
      {1, FieldType::u8, "Exp Damage"},
      {2, FieldType::u8, "Exp Breath"},
      {3, FieldType::u8, "Unknown (Light?)"},
      {4, FieldType::u8, "Unknown (Sound?)"},
      {5, FieldType::u8, "Stability"},
      {6, FieldType::u8, "Animation"}}},
    {{{0, FieldType::u8, "Kestrel's Stock"}, {1, FieldType::u8, "KL's Used Stock"}}},
};

struct AttachmentKind {
  std::int16_t item;  // the item that is attached
  const char* label;
};

inline constexpr int kindCount = 8;

inline constexpr AttachmentKind attachmentKinds[kindCount] = {
    {207, "Silencer"}, {241, "Laser Scope"}, {208, "Sniper Scope"}, {209, "Bipod"},
    {50, "Talon"},     {244, "Duckbill"},    {307, "Rod & Spring"}, {310, "Barrel Extender"},
};

// An attachment column's heading is its kind's label followed by this mark
// ("Bipod?"); a stat's or a text's heading is its label alone.
inline constexpr const char* attachmentMark = "?";

// What follows a column's label in its heading.
constexpr const char* headingMark(bool attachment) { return attachment ? attachmentMark : ""; }

// The number of fields of a category: its entries before the first of type
// none.
constexpr int fieldCount(int category) {
  int count = 0;
  while (count < fieldSlots && statCategories[category].fields[count].type != FieldType::none) ++count;
  return count;
}

// The same, worked out once for the loops that walk every item.
inline constexpr int categoryFieldCounts[categoryCount] = {fieldCount(0), fieldCount(1), fieldCount(2),
                                                           fieldCount(3), fieldCount(4), fieldCount(5)};

// Columns of the stats file: the item cell, five texts, the fields of all
// categories and the attachment kinds.
inline constexpr int descriptionColumns = 5;
constexpr int statColumnCount() {
  int count = 0;
  for (int category = 0; category < categoryCount; ++category) count += fieldCount(category);
  return count;
}
inline constexpr int columnCount = 1 + descriptionColumns + statColumnCount() + kindCount;

// The lookups below run for every cell a file holds, so they are inline.

// Whether first <= item <= last in the category's placement in build
// `version`.
inline bool inRange(int version, int category, int item) {
  const CategoryLayout& layout = categoryLayout(version, category);
  return layout.first <= item && item <= layout.last;
}
// Offset in the executable of `item`'s record of the category, and of
// `field` in it; only meaningful when inRange holds.
inline std::uint32_t recordAddress(int version, int category, int item) {
  const CategoryLayout& layout = categoryLayout(version, category);
  return static_cast<std::uint32_t>(layout.base + (item - layout.first) * layout.stride);
}
inline std::uint32_t fieldAddress(int version, int category, const StatField& field, int item) {
  return static_cast<std::uint32_t>(recordAddress(version, category, item) + field.offset);
}
// Whether the item may carry attachments: at most the last weapon.
inline bool canCarryAttachments(int version, int item) {
  return item <= categoryLayout(version, weaponsCategory).last;
}

// The bytes of build `version` that hold every table the tool reads, from
// the first to the end of the last: the attachment table, the A names, the
// S texts and every field of every item's records. A run that writes no
// executable reads these alone.
struct ByteSpan {
  std::uint32_t start;
  std::uint32_t end;
};
constexpr ByteSpan dataSpan(int version) {
  const VersionLayout& layout = versionLayouts[version];
  ByteSpan span{layout.attachStart, layout.attachEnd};
  const auto cover = [&span](std::uint32_t start, std::uint32_t end) {
    if (start < span.start) span.start = start;
    if (end > span.end) span.end = end;
  };
  cover(layout.aSecond, layout.aSecond + aNameCount * aNameBytes);
  cover(layout.aFirst, layout.aFirst + aNameCount * aNameBytes);
  cover(layout.sTexts, layout.sTexts + sTextCount * sTextBytes);
  for (int category = 0; category < categoryCount; ++category) {
    const CategoryLayout& placement = categoryLayouts[version][category];
    for (int index = 0; index < fieldCount(category); ++index) {
      const StatField& field = statCategories[category].fields[index];
      const auto first = static_cast<std::uint32_t>(placement.base + field.offset);
      cover(first, first + static_cast<std::uint32_t>((placement.last - placement.first) * placement.stride +
                                                      fieldBytes(field.type)));
    }
  }
  return span;
}

// The field at `offset` of the executable's bytes (any contiguous
// container of them): u8 and u16 zero-extended, s8 and s16 sign-extended;
// 16 bits little-endian.
template <typename Bytes>
std::int32_t readField(const Bytes& image, std::uint32_t offset, FieldType type) {
  const std::uint8_t* bytes = image.data() + offset;
  switch (type) {
    case FieldType::u8:
      return bytes[0];
    case FieldType::s8:
      return static_cast<std::int8_t>(bytes[0]);
    case FieldType::u16:
      return bytes[0] | bytes[1] << 8;
    case FieldType::s16:
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    case FieldType::none:
      break;
  }
  return 0;
}
// Stores the low 8 or 16 bits of `value`, with no range check.
template <typename Bytes>
void writeField(Bytes& image, std::uint32_t offset, FieldType type, std::int32_t value) {
  std::uint8_t* bytes = image.data() + offset;
  const auto bits = static_cast<std::uint32_t>(value);
  switch (type) {
    case FieldType::u8:
    case FieldType::s8:
      bytes[0] = static_cast<std::uint8_t>(bits);
      break;
    case FieldType::u16:
    case FieldType::s16:
      bytes[0] = static_cast<std::uint8_t>(bits);
      bytes[1] = static_cast<std::uint8_t>(bits >> 8);
      break;
    case FieldType::none:
      break;
  }
}

}  // namespace catalogue
