/*
 * Compares two states of the game record by record and turns each cell that differs into one line,
 * which is printed or only counted. listRecords walks the records, listChange chooses the text,
 * value or pair form by the kind of cell, and each form ends in printChange. When a listing
 * carries the original game, its cell travels along as a pointer, null otherwise, and a line gains
 * a note if the value being replaced is not the original one.
 */
#include "modes/listing.h"

#include <string>

#include "platform/console.h"
#include "statsfile/columns.h"
#include "statsfile/game_diff.h"

namespace modes {
namespace {

using statsfile::GameCell;
using statsfile::CellValue;
using statsfile::RecordOrder;

// A text in double quotes, its own double quotes doubled as make quotes
// them, its control characters shown visibly.
std::string shown(const std::string& text) {
  std::string result = "\"";
  for (const char character : text) {
    if (character == '"') result += '"';
    // The cast keeps bytes above 127 from arriving as negative numbers where char is signed.
    platform::appendShownCharacter(result, static_cast<unsigned char>(character));
  }
  return result + "\"";
}

// A change's note when the game no longer held the original value.
std::string overlapNote(const std::string& original) {
  return " (replaces an earlier change; originally " + original + ")";
}

void printChange(ChangeListing& listing, const std::string& line) {
  // Passed as an argument, not as the format, since a game text may hold a percent sign.
  if (listing.print) platform::print("%s", line.c_str());
  // Counted even when nothing is printed, so a silent listing gives the same total.
  ++listing.changes;
}

void listTextChange(ChangeListing& listing, const GameCell& place, const char* what, const std::string& before,
                    const std::string& after, const std::string* original) {
  std::string line = platform::formatted("\n%c %d  %s: %s -> %s", place.letter, place.number, what,
                                         shown(before).c_str(), shown(after).c_str());
  if (original != nullptr && *original != before) line += overlapNote(shown(*original));
  printChange(listing, line);
}

void listValueChange(ChangeListing& listing, int item, const char* label, std::int32_t before, std::int32_t after,
                     const std::int32_t* original) {
  // With 188 originally, 120 before and 99 after, the line reads "I 12  Damage: 120 -> 99
  // (replaces an earlier change; originally 188)".
  std::string line = platform::formatted("\nI %d  %s: %d -> %d", item, label, before, after);
  if (original != nullptr && *original != before) line += overlapNote(std::to_string(*original));
  printChange(listing, line);
}

void listPairChange(ChangeListing& listing, int host, const char* label, bool added, const bool* original) {
  std::string line = platform::formatted("\nI %d  %s?: %s", host, label, added ? "added" : "removed");
  // A mark has two states, so the one before is the opposite of `added`, and an original equal to
  // `added` differs from it. A pair first marked, then removed by an earlier change, is now
  // "added" with the note "originally marked".
  if (original != nullptr && *original == added) line += overlapNote(*original ? "marked" : "not marked");
  printChange(listing, line);
}

std::string textOf(const CellValue& value) { return std::string(value.text.bytes, value.text.length); }

// The name a text cell goes by in its line.
const char* textName(const GameCell& place) {
  if (place.letter == 'I') return statsfile::gridColumns[place.cell].heading;
  if (place.letter == 'A') return place.cell == 1 ? "second name" : "first name";
  return "text";
}

// One cell that differs; `original` is the cell in the game before its
// first patch, when a mod is listed.
void listChange(ChangeListing& listing, const GameCell& place, const CellValue& before, const CellValue& after,
                const CellValue* original) {
  if (statsfile::isTextCell(place)) {
    // Held in a local so that the pointer handed on stays valid through the call.
    const std::string was = original != nullptr ? textOf(*original) : std::string();
    listTextChange(listing, place, textName(place), textOf(before), textOf(after),
                   original != nullptr ? &was : nullptr);
    return;
  }
  const statsfile::Column& column = statsfile::gridColumns[place.cell];
  if (column.kind == statsfile::ColumnKind::stat) {
    listValueChange(listing, place.number, column.field->label, before.value, after.value,
                    original != nullptr ? &original->value : nullptr);
    return;
  }
  const bool was = original != nullptr && original->value != 0;
  listPairChange(listing, place.number, column.heading, before.value == 0, original != nullptr ? &was : nullptr);
}

}  // namespace

void listRecords(ChangeListing& listing, const RecordOrder& order, const ExeImage& before, const ExeImage& after,
                 const stores::DescriptionStore& storeBefore, const stores::DescriptionStore& storeAfter) {
  const statsfile::GameState was{before, storeBefore};
  const statsfile::GameState now{after, storeAfter};
  for (const RecordOrder::Record& record : order.records) {
    statsfile::forEachChange(
        was, now, record.letter, record.number, [&](const GameCell& place, const CellValue& from, const CellValue& to) {
          // Only `original` is tested, yet `originalStore` is dereferenced with it: set both or
          // neither.
          if (listing.original == nullptr) {
            listChange(listing, place, from, to, nullptr);
            return;
          }
          const CellValue original = statsfile::cellOf({*listing.original, *listing.originalStore}, place);
          listChange(listing, place, from, to, &original);
        });
  }
}

}  // namespace modes
