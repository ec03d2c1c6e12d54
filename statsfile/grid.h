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

  for (int number = 0; number < catalogue::aNameCount; ++number) {
    visitor.startRow('A', number);
    visitor.record('A', number);
    for (const bool second : {false, true}) {
      visitor.text(unitText(image.bytes.data() + catalogue::aNameAddress(image.version, second, number),
                            catalogue::aNameUnits, false));
    }
  }
  for (int number = 0; number < catalogue::sTextCount; ++number) {
    visitor.startRow('S', number);
    visitor.record('S', number);
    visitor.text(
        byteText(image.bytes.data() + catalogue::sTextAddress(image.version, number), catalogue::sTextBytes));
  }
}

}  // namespace statsfile
