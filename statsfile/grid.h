// The stats grid: the rows and cells that make writes, walked from the
// column table in one order for both of its encodings, the tab-delimited text
// and the workbook. A row holds, cell for cell:
//
// - the header: the 73 headings;
// - an item line: its record cell (I n), its five texts, a cell per stat
//   field and per attachment kind, each a number or n/a;
// - an A line: its record cell and two names;
// - an S line: its record cell and its text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/fields.h"
#include "catalogue/versions.h"
#include "game/exe_image.h"
#include "statsfile/cells.h"
#include "statsfile/columns.h"
#include "stores/attachments.h"
#include "stores/descriptions.h"

namespace statsfile {

// The longest text a field can hold: a shop description.
constexpr std::size_t longestText = 320;

// A text as its bytes in Windows-1252, up to its terminator or the end of
// its field.
struct TextBytes {
  char bytes[longestText];
  std::size_t length = 0;
};

// A text of 16-bit units; `shifted` for the description files' encoding.
inline TextBytes unitText(const std::uint8_t* units, int width, bool shifted) {
  TextBytes text;
  for (int index = 0; index < width; ++index) {
    const std::uint8_t low = units[index * 2];
    const std::uint8_t byte = shifted ? stores::decodeDescChar(low) : low;
    if (byte == 0) break;
    text.bytes[text.length++] = static_cast<char>(byte);
  }
  return text;
}

inline TextBytes byteText(const std::uint8_t* bytes, int width) {
  TextBytes text;
  while (text.length < static_cast<std::size_t>(width) && bytes[text.length] != 0) {
    text.bytes[text.length] = static_cast<char>(bytes[text.length]);
    ++text.length;
  }
  return text;
}

// Texts as make writes them, up to their terminator or the end of their
// field, description texts decoded; `offset` is an A name's in the image.
inline std::string descriptionTextOf(const stores::DescriptionStore& store, const stores::DescriptionText& field, int item) {
  const TextBytes text =
      unitText(stores::bufferOf(store, field.file).data() + stores::textAt(item, field.offset), field.units, true);
  return std::string(text.bytes, text.length);
}

inline std::string aNameOf(const ExeImage& image, std::uint32_t offset) {
  const TextBytes text = unitText(image.bytes.data() + offset, catalogue::aNameUnits, false);
  return std::string(text.bytes, text.length);
}

inline std::string sTextOf(const ExeImage& image, int number) {
  const std::uint32_t offset =
      layoutOf(image).sTexts + static_cast<std::uint32_t>(number) * catalogue::sTextBytes;
  const TextBytes text = byteText(image.bytes.data() + offset, catalogue::sTextBytes);
  return std::string(text.bytes, text.length);
}

// Walks the whole grid in order, by the column table for the header and
// the item rows. `Visitor` has:
//   startRow(char letter, int number)   letter 0 for the header
//   heading(const char* label, bool attachment)   attachment headings end in "?"
//   record(char letter, int number)
//   text(const TextBytes& text)
//   stat(int category, const catalogue::StatField& field, std::int32_t value)
//   attachment(bool attached)
//   notApplicable(ColumnKind kind)   a stat or attachment cell outside its item's range
template <typename Visitor>
void walkStatsGrid(const ExeImage& image, const stores::DescriptionStore& store, Visitor& visitor) {
  visitor.startRow(0, 0);
  for (const Column& column : gridColumns) visitor.heading(column.heading, column.kind == ColumnKind::attachment);

  for (int item = 0; item < catalogue::itemCount; ++item) {
    visitor.startRow('I', item);
    bool inRange[catalogue::categoryCount];
    for (int category = 0; category < catalogue::categoryCount; ++category) {
      inRange[category] = catalogue::inRange(image.version, category, item);
    }
    const bool carries = catalogue::canCarryAttachments(image.version, item);
    for (const Column& column : gridColumns) {
      switch (column.kind) {
        case ColumnKind::record:
          visitor.record('I', item);
          break;
        case ColumnKind::text: {
          const std::uint8_t* units =
              stores::bufferOf(store, column.text->file).data() + stores::textAt(item, column.text->offset);
          visitor.text(unitText(units, column.text->units, true));
          break;
        }
        case ColumnKind::stat:
          if (!inRange[column.category]) {
            visitor.notApplicable(ColumnKind::stat);
          } else {
            const catalogue::StatField& field = *column.field;
            visitor.stat(column.category, field,
                         catalogue::readField(image.bytes,
                                              catalogue::fieldAddress(image.version, column.category, field, item),
                                              field.type));
          }
          break;
        case ColumnKind::attachment:
          if (!carries) {
            visitor.notApplicable(ColumnKind::attachment);
          } else {
            visitor.attachment(stores::hasAttachment(image, item, column.attachment->item));
          }
          break;
      }
    }
  }

  const catalogue::VersionLayout& layout = layoutOf(image);
  for (int number = 0; number < catalogue::aNameCount; ++number) {
    visitor.startRow('A', number);
    visitor.record('A', number);
    const std::uint32_t offset = static_cast<std::uint32_t>(number) * catalogue::aNameBytes;
    visitor.text(unitText(image.bytes.data() + layout.aFirst + offset, catalogue::aNameUnits, false));
    visitor.text(unitText(image.bytes.data() + layout.aSecond + offset, catalogue::aNameUnits, false));
  }
  for (int number = 0; number < catalogue::sTextCount; ++number) {
    visitor.startRow('S', number);
    visitor.record('S', number);
    const std::uint32_t offset = layout.sTexts + static_cast<std::uint32_t>(number) * catalogue::sTextBytes;
    visitor.text(byteText(image.bytes.data() + offset, catalogue::sTextBytes));
  }
}

// The game as it is and as it was before the first patch, for a mod of
// the difference.
struct ModSource {
  const ExeImage& original;
  const stores::DescriptionStore& originalStore;
  const ExeImage& current;
  const stores::DescriptionStore& currentStore;
};

// What a mod holds.
struct ModCount {
  int records = 0;
  int cells = 0;
};

namespace grid_detail {

inline TextBytes markedText(const TextBytes& text) {
  if (text.length > 0) return text;
  TextBytes mark;
  for (const char* character = emptyTextMark; *character != '\0'; ++character) mark.bytes[mark.length++] = *character;
  return mark;
}

inline bool sameText(const TextBytes& first, const TextBytes& second) {
  return first.length == second.length && std::equal(first.bytes, first.bytes + first.length, second.bytes);
}

}  // namespace grid_detail

// Walks the grid of a mod: the header with the mod's mark in place of
// "Offset", then only the rows of records whose shown cells differ, in
// those rows only the cells that differ, the others empty (a visitor's
// empty()). A text that became empty is the empty-text mark. `count` gets
// the rows and cells.
template <typename Visitor>
void walkModGrid(const ModSource& source, Visitor& visitor, ModCount& count) {
  using grid_detail::markedText;
  using grid_detail::sameText;
  count = ModCount{};
  visitor.startRow(0, 0);
  for (const Column& column : gridColumns) {
    visitor.heading(column.kind == ColumnKind::record ? modMark : column.heading, column.kind == ColumnKind::attachment);
  }
  const ExeImage& was = source.original;
  const ExeImage& now = source.current;
  for (int item = 0; item < catalogue::itemCount; ++item) {
    // Each column's cell, or none when it is unchanged.
    struct Cell {
      bool changed = false;
      TextBytes text;
      std::int32_t value = 0;
    } cells[columnCount];
    int changed = 0;
    const bool carries = catalogue::canCarryAttachments(now.version, item);
    for (int at = 1; at < columnCount; ++at) {
      const Column& column = gridColumns[at];
      Cell& cell = cells[at];
      switch (column.kind) {
        case ColumnKind::record:
          break;
        case ColumnKind::text: {
          const auto textOf = [&](const stores::DescriptionStore& store) {
            return unitText(stores::bufferOf(store, column.text->file).data() + stores::textAt(item, column.text->offset),
                            column.text->units, true);
          };
          cell.text = textOf(source.currentStore);
          cell.changed = !sameText(cell.text, textOf(source.originalStore));
          cell.text = markedText(cell.text);
          break;
        }
        case ColumnKind::stat: {
          if (!catalogue::inRange(now.version, column.category, item)) break;
          const std::uint32_t offset = catalogue::fieldAddress(now.version, column.category, *column.field, item);
          cell.value = catalogue::readField(now.bytes, offset, column.field->type);
          cell.changed = cell.value != catalogue::readField(was.bytes, offset, column.field->type);
          break;
        }
        case ColumnKind::attachment: {
          if (!carries) break;
          const bool attached = stores::hasAttachment(now, item, column.attachment->item);
          cell.value = attached ? 1 : 0;
          cell.changed = attached != stores::hasAttachment(was, item, column.attachment->item);
          break;
        }
      }
      changed += cell.changed ? 1 : 0;
    }
    if (changed == 0) continue;
    ++count.records;
    count.cells += changed;
    visitor.startRow('I', item);
    visitor.record('I', item);
    for (int at = 1; at < columnCount; ++at) {
      const Cell& cell = cells[at];
      if (!cell.changed) {
        visitor.empty();
      } else if (gridColumns[at].kind == ColumnKind::text) {
        visitor.text(cell.text);
      } else if (gridColumns[at].kind == ColumnKind::stat) {
        visitor.stat(gridColumns[at].category, *gridColumns[at].field, cell.value);
      } else {
        visitor.attachment(cell.value != 0);
      }
    }
  }

  const catalogue::VersionLayout& layout = layoutOf(now);
  const auto rowOfTexts = [&](char letter, int number, const TextBytes* before, const TextBytes* after, int texts) {
    int changed = 0;
    for (int index = 0; index < texts; ++index) changed += sameText(before[index], after[index]) ? 0 : 1;
    if (changed == 0) return;
    ++count.records;
    count.cells += changed;
    visitor.startRow(letter, number);
    visitor.record(letter, number);
    for (int index = 0; index < texts; ++index) {
      if (sameText(before[index], after[index])) {
        visitor.empty();
      } else {
        visitor.text(markedText(after[index]));
      }
    }
  };
  for (int number = 0; number < catalogue::aNameCount; ++number) {
    const std::uint32_t offset = static_cast<std::uint32_t>(number) * catalogue::aNameBytes;
    const TextBytes before[2] = {unitText(was.bytes.data() + layout.aFirst + offset, catalogue::aNameUnits, false),
                                 unitText(was.bytes.data() + layout.aSecond + offset, catalogue::aNameUnits, false)};
    const TextBytes after[2] = {unitText(now.bytes.data() + layout.aFirst + offset, catalogue::aNameUnits, false),
                                unitText(now.bytes.data() + layout.aSecond + offset, catalogue::aNameUnits, false)};
    rowOfTexts('A', number, before, after, 2);
  }
  for (int number = 0; number < catalogue::sTextCount; ++number) {
    const std::uint32_t offset = layout.sTexts + static_cast<std::uint32_t>(number) * catalogue::sTextBytes;
    const TextBytes before = byteText(was.bytes.data() + offset, catalogue::sTextBytes);
    const TextBytes after = byteText(now.bytes.data() + offset, catalogue::sTextBytes);
    rowOfTexts('S', number, &before, &after, 1);
  }
}

}  // namespace statsfile
