/*
 * Decides whether a game shows a cell and reads that cell's value, which the comparison templates
 * of the header build on. For an item line the column's kind selects the source: the description
 * store for a text, the executable image for a stat or an attachment. A and S cells are read from
 * the image by letter and number. cellOf makes no range check of its own, so isShownCell has to
 * accept the place first, as compareRecord sees to.
 */
#include "statsfile/game_diff.h"

#include <algorithm>

#include "catalogue/fields.h"
#include "stores/attachments.h"

namespace statsfile {

// The letter is tested first because an A or S line's cell is no index into gridColumns: cell 1 of
// an A line is its second name, not column 1.
bool isTextCell(const GameCell& place) {
  return place.letter != 'I' || gridColumns[place.cell].kind == ColumnKind::text;
}

bool isShownCell(int version, const GameCell& place) {
  if (place.letter != 'I') return true;
  const Column& column = gridColumns[place.cell];
  switch (column.kind) {
    case ColumnKind::record:
      return false;
    case ColumnKind::text:
      return true;
    case ColumnKind::stat:
      // The range belongs to the column's category, so one item can show some stat columns and not
      // others.
      return catalogue::inRange(version, column.category, place.number);
    case ColumnKind::attachment:
      return catalogue::canCarryAttachments(version, place.number);
  }
  return false;
}

CellValue cellOf(const GameState& game, const GameCell& place) {
  CellValue value;
  const ExeImage& image = game.image;
  if (place.letter == 'A') {
    const std::uint32_t offset = catalogue::aNameAddress(image.version, place.cell == 1, place.number);
    value.text = unitText(image.bytes.data() + offset, catalogue::aNameUnits, false);
    return value;
  }
  if (place.letter == 'S') {
    const std::uint32_t offset = catalogue::sTextAddress(image.version, place.number);
    value.text = byteText(image.bytes.data() + offset, catalogue::sTextBytes);
    return value;
  }
  const Column& column = gridColumns[place.cell];
  switch (column.kind) {
    case ColumnKind::record:
      break;
    case ColumnKind::text:
      value.text = unitText(
          stores::bufferOf(game.store, column.text->file).data() + stores::textAt(place.number, column.text->offset),
          column.text->units, true);
      break;
    case ColumnKind::stat: {
      const catalogue::StatField& field = *column.field;
      value.value = catalogue::readField(
          image.bytes, catalogue::fieldAddress(image.version, column.category, field, place.number), field.type);
      break;
    }
    case ColumnKind::attachment:
      value.value = stores::hasAttachment(image, place.number, column.attachment->item) ? 1 : 0;
      break;
  }
  return value;
}

bool sameCell(const GameCell& place, const CellValue& first, const CellValue& second) {
  // cellOf fills either the text or the number, so the kind of cell decides which one counts.
  if (!isTextCell(place)) return first.value == second.value;
  // Lengths go first: std::equal takes its count from the first text alone and would otherwise
  // match "ab" with "abc".
  return first.text.length == second.text.length &&
         std::equal(first.text.bytes, first.text.bytes + first.text.length, second.text.bytes);
}

// An emptied text needs a mark because a mod leaves unchanged cells empty, and the two would look
// alike.
TextBytes modText(const TextBytes& text) {
  if (text.length > 0) return text;
  TextBytes mark;
  for (const char* character = emptyTextMark; *character != '\0'; ++character) mark.bytes[mark.length++] = *character;
  return mark;
}

}  // namespace statsfile
