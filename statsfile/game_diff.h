// Which shown cells differ between two games: the one comparison that
// check's listing, a mod's count of what it changes, the mod that `changes`
// writes and the choice between a text file's two readings all make.
//
// A cell is compared as make shows it: a text up to its terminator or the
// end of its field (a description decoded), a stat's value, an attachment's
// flag. A stat or attachment cell outside its item's range is not shown and
// never differs. Both games are of one build; the first one given decides
// which cells an item shows.
#pragma once

#include <cstdint>

#include "catalogue/versions.h"
#include "game/exe_image.h"
#include "statsfile/cells.h"
#include "statsfile/columns.h"
#include "statsfile/grid.h"
#include "stores/descriptions.h"

namespace statsfile {

// A game as the grid shows it: its executable and its description files.
struct GameState {
  const ExeImage& image;
  const stores::DescriptionStore& store;
};

// One cell of a record's line: of an item line, the column's index in
// gridColumns; of an A line, its first (0) or second (1) name; of an S
// line, its text (0).
struct GameCell {
  char letter;  // 'I', 'A' or 'S'
  int number;
  int cell;
};

// The cells of a record's line, by index: from firstCell to before endCell
// (an item line's record cell is no cell of its game).
constexpr int firstCell(char letter) { return letter == 'I' ? 1 : 0; }
constexpr int endCell(char letter) { return letter == 'I' ? columnCount : letter == 'A' ? 2 : 1; }

// What a cell holds in one game.
struct CellValue {
  TextBytes text;          // a text's
  std::int32_t value = 0;  // a stat's value; an attachment's 1 when marked, else 0
};

// Whether the cell is a text: every cell of an A or S line, an item
// line's description columns.
bool isTextCell(const GameCell& place);

// Whether a game of `version` shows the cell: not a stat or an attachment
// outside its item's range.
bool isShownCell(int version, const GameCell& place);

// The cell as `game` holds it; the place is one the game shows.
CellValue cellOf(const GameState& game, const GameCell& place);

// Whether two values of the cell are the same.
bool sameCell(const GameCell& place, const CellValue& first, const CellValue& second);

// Calls `visit(place, was, now, differs)` for each cell the record's line
// shows, in the grid's order, `was` from `before` and `now` from `after`.
template <typename Visit>
void compareRecord(const GameState& before, const GameState& after, char letter, int number, Visit&& visit) {
  for (int cell = firstCell(letter); cell < endCell(letter); ++cell) {
    const GameCell place{letter, number, cell};
    if (!isShownCell(before.image.version, place)) continue;
    const CellValue was = cellOf(before, place);
    const CellValue now = cellOf(after, place);
    visit(place, was, now, !sameCell(place, was, now));
  }
}

// Calls `change(place, was, now)` for each shown cell of the record that
// differs between `before` and `after`, in the grid's order.
template <typename Change>
void forEachChange(const GameState& before, const GameState& after, char letter, int number, Change&& change) {
  compareRecord(before, after, letter, number,
                [&](const GameCell& place, const CellValue& was, const CellValue& now, bool differs) {
                  if (differs) change(place, was, now);
                });
}

// Calls `visit(letter, number)` for every record of the grid, in make's
// order: the items, the A lines, the S lines.
template <typename Visit>
void forEachRecord(Visit&& visit) {
  for (int item = 0; item < catalogue::itemCount; ++item) visit('I', item);
  for (int number = 0; number < catalogue::aNameCount; ++number) visit('A', number);
  for (int number = 0; number < catalogue::sTextCount; ++number) visit('S', number);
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

// A text as a mod shows it: one that became empty is the empty-text mark.
TextBytes modText(const TextBytes& text);

// Walks the grid of a mod: the header with the mod's mark in place of
// "Offset", then only the rows of records whose shown cells differ, in
// those rows only the cells that differ, the others empty (a visitor's
// empty()). A text that became empty is the empty-text mark. `count` gets
// the rows and cells. The visitor is walkStatsGrid's, with empty().
template <typename Visitor>
void walkModGrid(const ModSource& source, Visitor& visitor, ModCount& count) {
  count = ModCount{};
  visitor.startRow(0, 0);
  for (const Column& column : gridColumns) {
    visitor.heading(column.kind == ColumnKind::record ? modMark : column.heading, column.kind == ColumnKind::attachment);
  }
  const GameState was{source.original, source.originalStore};
  const GameState now{source.current, source.currentStore};
  forEachRecord([&](char letter, int number) {
    // Each cell's value now, or none when it is unchanged.
    struct Cell {
      bool changed = false;
      CellValue value;
    } cells[columnCount];
    int changed = 0;
    forEachChange(was, now, letter, number, [&](const GameCell& place, const CellValue&, const CellValue& value) {
      cells[place.cell] = Cell{true, value};
      ++changed;
    });
    if (changed == 0) return;
    ++count.records;
    count.cells += changed;
    visitor.startRow(letter, number);
    visitor.record(letter, number);
    for (int cell = firstCell(letter); cell < endCell(letter); ++cell) {
      const GameCell place{letter, number, cell};
      const Cell& shown = cells[cell];
      if (!shown.changed) {
        visitor.empty();
      } else if (isTextCell(place)) {
        visitor.text(modText(shown.value.text));
      } else if (gridColumns[cell].kind == ColumnKind::stat) {
        visitor.stat(gridColumns[cell].category, *gridColumns[cell].field, shown.value.value);
      } else {
        visitor.attachment(shown.value.value != 0);
      }
    }
  });
}

}  // namespace statsfile
