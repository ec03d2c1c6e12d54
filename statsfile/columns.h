// The columns of the stats grid, in the order make writes them: the record
// cell, the five description texts, a column per stat field of every
// category, a column per attachment kind. This table is the one place that
// knows a column's position, heading, field, ranges and width; both writers,
// both readers and check walk it.
//
// A and S rows hold their record cell and their texts only; their layout
// is the readers' and writers' own, as it has no catalogue behind it.
#pragma once

#include <array>
#include <cstdint>

#include "catalogue/fields.h"
#include "stores/descriptions.h"

namespace statsfile {

enum class ColumnKind { record, text, stat, attachment };

// Whole numbers from `lowest` to `highest`.
struct ValueRange {
  std::int32_t lowest;
  std::int32_t highest;
};

// What the readers store into a stat field: any value its width holds,
// signed or not (an 8-bit field takes -128 to 255, whatever its sign).
constexpr ValueRange acceptedRange(catalogue::FieldType type) {
  return catalogue::fieldBytes(type) == 2 ? ValueRange{-32768, 65535} : ValueRange{-128, 255};
}

// What a workbook's validation rule suggests for a stat field: the values
// of its own sign.
constexpr ValueRange suggestedRange(catalogue::FieldType type) {
  switch (type) {
    case catalogue::FieldType::s8:
      return {-128, 127};
    case catalogue::FieldType::u16:
      return {0, 65535};
    case catalogue::FieldType::s16:
      return {-32768, 32767};
    default:
      return {0, 255};
  }
}

struct Column {
  ColumnKind kind = ColumnKind::record;
  const char* heading = "";  // as make writes it, but for an attachment's "?"
  const stores::DescriptionText* text = nullptr;      // a text column's field
  int category = -1;                                  // a stat column's category
  const catalogue::StatField* field = nullptr;        // a stat column's field
  const catalogue::AttachmentKind* attachment = nullptr;  // an attachment column's kind
  ValueRange suggested = {0, 0};  // a stat or attachment column's validation rule
  double width = 0;               // the workbook's column width
};

inline constexpr int columnCount = catalogue::columnCount;
inline constexpr int firstStatColumn = 1 + catalogue::descriptionColumns;
inline constexpr int firstAttachmentColumn = columnCount - catalogue::kindCount;

namespace columns_detail {

constexpr double labelWidth(const char* label, int extra) {
  int length = 0;
  while (label[length] != '\0') ++length;
  return length + extra > 7 ? length + extra : 7;
}

constexpr std::array<Column, columnCount> makeColumns() {
  std::array<Column, columnCount> table{};
  table[0] = Column{ColumnKind::record, "Offset", nullptr, -1, nullptr, nullptr, {0, 0}, 8};
  constexpr double textWidths[catalogue::descriptionColumns] = {16, 24, 40, 20, 40};
  int at = 1;
  for (int index = 0; index < catalogue::descriptionColumns; ++index, ++at) {
    const stores::DescriptionText& text = stores::descriptionTexts[index];
    table[at] = Column{ColumnKind::text, text.label, &text, -1, nullptr, nullptr, {0, 0}, textWidths[index]};
  }
  for (int category = 0; category < catalogue::categoryCount; ++category) {
    for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index, ++at) {
      const catalogue::StatField& field = catalogue::statCategories[category].fields[index];
      table[at] = Column{ColumnKind::stat,    field.label, nullptr, category, &field, nullptr, suggestedRange(field.type),
                         labelWidth(field.label, 4)};
    }
  }
  for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) {
    table[at++] = Column{ColumnKind::attachment, kind.label, nullptr, -1, nullptr, &kind, {0, 1},
                         labelWidth(kind.label, 5)};
  }
  return table;
}

}  // namespace columns_detail

inline constexpr std::array<Column, columnCount> gridColumns = columns_detail::makeColumns();

}  // namespace statsfile
