// What a cell means when another cell of the file has already written its
// place: a stat whose bytes an earlier cell wrote (the categories' records
// overlap, and a record's line may be given twice), a text given twice, an
// attachment pair's flag given twice. The value is decided by the edit, not
// by the order of the rows: what differs from what the game held wins, and
// two different edits of one place are refused naming both cells.
//
// Each decision that refuses sets `failed` to "Error <place>: ... Keep one
// of the two edits." and returns false; the caller stops reading, and no
// file has been written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue/fields.h"
#include "catalogue/versions.h"
#include "game/exe_image.h"
#include "platform/reading.h"
#include "platform/status.h"
#include "statsfile/checks.h"
#include "statsfile/text_field.h"
#include "stores/attachments.h"

namespace statsfile {

// The attachment cells the file fills, as edits of the table: a flag that
// agrees with the table changes nothing, a 1 adds the pair, a 0 removes it,
// and pairs no cell shows stay. A pair's cell given twice (a weapon's line
// repeated) is decided as a stat's byte is: the flag that differs from what
// the table held wins. One edit per pair, in the order of each weapon's
// first line, its kinds in column order.
struct PairWrites {
  std::vector<stores::PairEdit> edits;
  std::vector<std::int32_t> editAt;  // per (item, kind): the index of its edit, or -1
  std::vector<bool> held;            // per (item, kind): whether the table held the pair
};

// The bytes of the executable that the file's stat cells have written.
// Two cells may name the same byte: the categories' records overlap, and a
// record's line may be given twice. Which value a byte keeps is then
// decided by the edit, not by the order of the rows: the value that differs
// from what the game held wins, and two different edits are refused.
struct StatWrites {
  // A stat cell the file wrote, and what its bytes held before it did.
  struct Place {
    std::int32_t line = 0;     // 0: the cell was not written
    std::int16_t column = -1;
    std::uint8_t original[2] = {};
  };
  std::vector<std::uint64_t> written;  // a bit per byte of the executable
  std::vector<Place> places;           // per stat cell (item, stat column)
};

// The texts the file's cells have written. A text given twice (a record's
// line repeated) is decided as a stat's byte is: the text that differs
// from what the game held wins, and two different edits are refused.
struct TextWrites {
  struct Place {
    std::int32_t line = 0;  // 0: the text was not written
    std::int16_t column = -1;
    std::uint16_t originalLength = 0;  // of what the game held, kept in `originals`
    std::uint32_t originalAt = 0;
  };
  std::vector<Place> places;  // per text, as textIndex numbers them
  // What the game held in each text the file writes, its stored bytes one
  // after another (one per character), kept as the text is first written.
  std::vector<std::uint8_t> originals;
  std::vector<std::uint8_t> again;  // a text given again, read aside until it is decided
};

// How the text writes number the texts: the five of each item, then the
// two names of each A record, then the S texts.
inline constexpr int aTextsFirst = catalogue::itemCount * 5;
inline constexpr int sTextsFirst = aTextsFirst + catalogue::aNameCount * 2;
// The most bytes a text field takes: Kestrel's Description, 320 units.
inline constexpr std::size_t largestTextBytes = 640;
static_assert(largestTextBytes >= catalogue::sTextBytes && largestTextBytes >= catalogue::aNameBytes &&
                  [] {
                    for (const stores::DescriptionText& text : stores::descriptionTexts) {
                      if (static_cast<std::size_t>(text.units) * 2 > largestTextBytes) return false;
                    }
                    return true;
                  }(),
              "every text fits the buffer a text given again is read into");

// The writes of a file not yet read, for an executable of `imageBytes`.
std::unique_ptr<StatWrites> newStatWrites(std::size_t imageBytes);
std::unique_ptr<TextWrites> newTextWrites();
// No pair edited yet; what the image's table holds for each weapon's kinds.
void startPairWrites(PairWrites& pairs, const ExeImage& image);

// Where each category's fields start among the stat columns.
inline constexpr std::array<int, catalogue::categoryCount> categoryColumnStarts = [] {
  std::array<int, catalogue::categoryCount> starts{};
  for (int category = 1; category < catalogue::categoryCount; ++category) {
    starts[static_cast<std::size_t>(category)] =
        starts[static_cast<std::size_t>(category - 1)] + catalogue::categoryFieldCounts[category - 1];
  }
  return starts;
}();

// A stat cell's index among all (item, stat column).
inline std::size_t statCellIndex(int item, int category, const catalogue::StatField& field) {
  const auto index = static_cast<std::size_t>(&field - catalogue::statCategories[category].fields);
  return static_cast<std::size_t>(item) * catalogue::statColumnCount() +
         static_cast<std::size_t>(categoryColumnStarts[static_cast<std::size_t>(category)]) + index;
}

// A stat cell of a value in its field's range whose bytes (at `address` in
// `bytes`, an executable of build `version`) an earlier cell of the file
// already wrote: the value is stored when it is the edit, kept out when it
// is the game's own, and refused when both cells edit the byte differently.
bool storeOverlappingStat(StatWrites& writes, platform::ByteBuffer& bytes, int version, const CellPlace& place,
                          int item, int category, const catalogue::StatField& field, std::int32_t value,
                          std::uint32_t address, platform::Status& failed);

// Before a text cell is stored: numbers the text `index` in the field and
// keeps what the game holds in it when the file writes it for the first
// time; when an earlier cell wrote it, points the field at `again`, so
// that the text is read aside.
void keepOriginalText(TextWrites& writes, TextField& text, int index);
// After a text cell is stored, terminated: notes the cell that wrote a
// text written for the first time. For a text given again, keeps the edit
// of the two (an empty cell of a mod is none); false, `failed` set naming
// both cells, for two different edits.
bool decideRepeatedText(TextWrites& writes, TextField& field, const CellPlace& place, platform::Status& failed);
// Whether `text`, stored as the field's are, holds the same characters as
// what the game held in the field's text, up to their terminators.
bool sameAsOriginal(const TextField& field, const std::uint8_t* text, const TextWrites& writes);

// An attachment cell's flag for the pair of weapon `item` and attachment
// kind `kind` (its index among the kinds): the pair's edit when the cell is
// the first to give it, or when it differs from what the table held.
void notePairFlag(PairWrites& pairs, int item, int kind, bool marked);

}  // namespace statsfile
