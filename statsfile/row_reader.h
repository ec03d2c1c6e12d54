// One row of the stats grid applied to the game, for both formats. A format
// turns its bytes into the cells of a row; this walk asks for them in the
// columns' order and hands each to the cell checks, so which cells a row
// holds, which of them apply to an item, and how each is stored are known
// here alone.
//
// A format's row is any type with these members; each sets the target's
// failure when it returns failed or false:
//   RowStep itemStart(int item)   after an item's record cell: more, or the
//                                 row ends there (a mod's line may)
//   bool text(int column, TextField field)
//                                 the text cell into its field, finished
//   RowStep atCell(int column, int item)
//                                 before a stat or attachment cell: more, or
//                                 the row ended before it
//   bool skip(int column, int item)
//                                 a cell of a field the item does not have
//   bool number(int column, int item, NumberCell& read)
//                                 a stat or attachment cell as read
//   RowStep end(char letter, int number)
//                                 after the row's last cell: next or
//                                 inputEnded
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/fields.h"
#include "statsfile/cells.h"
#include "statsfile/columns.h"

namespace statsfile {

// Where a row's reading stands: more cells to read, on to the next row, the
// end of the input, or a refusal.
enum class RowStep { more, next, inputEnded, failed };

// A stat or attachment cell as a format read it.
struct NumberCell {
  CellPlace place;
  CellStatus status = CellStatus::empty;
  std::int32_t value = 0;
  const Echo* echo = nullptr;  // the cell as read, for a message about it
};

template <typename Row>
RowStep readItemRow(Row& row, RecordTarget& target, int item) {
  RowStep step = row.itemStart(item);
  if (step != RowStep::more) return step;
  // Where each category's record of the item starts in the executable, or
  // nothing for a category the item is not in.
  bool inRange[catalogue::categoryCount];
  std::uint32_t recordStart[catalogue::categoryCount] = {};
  for (int category = 0; category < catalogue::categoryCount; ++category) {
    inRange[category] = catalogue::inRange(target.image.version, category, item);
    if (inRange[category]) recordStart[category] = catalogue::recordAddress(target.image.version, category, item);
  }
  const bool carries = catalogue::canCarryAttachments(target.image.version, item);
  for (int at = 1; at < columnCount; ++at) {
    const Column& column = gridColumns[static_cast<std::size_t>(at)];
    if (column.kind == ColumnKind::text) {
      if (!row.text(at, descriptionField(target, *column.text, item))) return RowStep::failed;
      continue;
    }
    step = row.atCell(at, item);
    if (step != RowStep::more) return step;
    const bool attachment = column.kind == ColumnKind::attachment;
    if (attachment ? !carries : !inRange[column.category]) {
      if (!row.skip(at, item)) return RowStep::failed;
      continue;
    }
    NumberCell read;
    if (!row.number(at, item, read)) return RowStep::failed;
    const bool stored =
        attachment ? storeAttachment(target, read.place, item, *column.attachment, read.status, read.value, *read.echo)
                   : storeStat(target, read.place, item, column.category, *column.field,
                               static_cast<std::uint32_t>(recordStart[column.category] + column.field->offset),
                               read.status, read.value,
                               *read.echo);
    if (!stored) return RowStep::failed;
  }
  return row.end('I', item);
}

// The row of a record whose letter and number the format has read and
// checked: an item's texts and cells, an A record's two names, or an S
// record's text.
template <typename Row>
RowStep readRecordRow(Row& row, RecordTarget& target, char letter, int number) {
  switch (letter | 0x20) {
    case 'i':
      return readItemRow(row, target, number);
    case 'a':
      if (!row.text(1, aNameField(target, false, number)) || !row.text(2, aNameField(target, true, number))) {
        return RowStep::failed;
      }
      return row.end('A', number);
    default:
      if (!row.text(1, sTextField(target, number))) return RowStep::failed;
      return row.end('S', number);
  }
}

}  // namespace statsfile
