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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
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
  std::vector<std::int32_t> editAt;  // per (weapon, kind): the index of its edit, or -1
  std::vector<bool> held;            // per (weapon, kind): whether the table held the pair
};

// The bytes of the executable that the file's stat cells have changed.
// Two cells may name the same byte: the categories' records overlap, and a
// record's line may be given twice. Which value a byte keeps is then
// decided by the edit, not by the order of the rows: the value that differs
// from what the game held wins, and two different edits are refused.
// A cell that leaves its bytes as they are is no edit and is not kept: a
// byte no edit names still holds what the game held.
struct StatWrites {
  // A stat cell that changed a byte, and what its bytes held before.
  struct Edit {
    std::uint32_t address = 0;  // of the cell's first byte
    std::int32_t line = 0;
    std::int16_t column = -1;
    std::int16_t item = 0;
    std::uint8_t category = 0;
    std::uint8_t field = 0;           // its index among the category's fields
    std::uint8_t original[2] = {};    // what the game held in the cell's bytes
    std::uint8_t changedBytes = 0;    // bit 0: its first byte, bit 1: its second
  };
  std::vector<Edit> edits;  // in the order the file made them
  // Each changed byte's address, to the index of the edit that changed it.
  std::unordered_map<std::uint32_t, std::uint32_t> editOfByte;
};

// The texts the file's cells have changed. A text given twice (a record's
// line repeated) is decided as a stat's byte is: the text that differs
// from what the game held wins, and two different edits are refused.
// Every text cell is read aside and compared with its field before it is
// stored, so that only a text that changes is written and kept.
struct TextWrites {
  // A text cell that changed its text, and what the game held there.
  struct Edit {
    std::int32_t line = 0;
    std::int16_t column = -1;
    std::uint16_t originalLength = 0;  // of what the game held, kept in `originals`
    std::uint32_t originalAt = 0;
    std::int32_t text = 0;  // its number among all texts, as below
  };
  std::vector<Edit> edits;
  std::vector<std::int16_t> editOf;  // per text: 1 + the index of its edit, or 0
  // What the game held in each text the file changes, its stored bytes one
  // after another (one per character).
  std::vector<std::uint8_t> originals;
  std::vector<std::uint8_t> aside;  // the text being read, until it is decided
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
              "every text fits the buffer a text cell is read aside into");

// The writes of a file not yet read.
std::unique_ptr<StatWrites> newStatWrites();
std::unique_ptr<TextWrites> newTextWrites();
// No pair edited yet; what the image's table holds for each weapon's kinds.
void startPairWrites(PairWrites& pairs, const ExeImage& image);

// A stat cell of a value in its field's range that differs from what its
// bytes (at `address` in `bytes`) hold: stored and kept as an edit when no
// earlier cell changed them, kept out when it is what the game held where
// an earlier cell made an edit, and refused when both cells edit them
// differently, naming the earlier cell that made the edit.
bool storeStatEdit(StatWrites& writes, platform::ByteBuffer& bytes, const CellPlace& place, int item, int category,
                   const catalogue::StatField& field, std::int32_t value, std::uint32_t address,
                   platform::Status& failed);

// Before a text cell is stored: numbers the text `index` in the field and
// points the field at the text writes' `aside`, so that the cell is read
// aside, the field left as it is until the two are compared.
void startTextAside(TextWrites& writes, TextField& text, int index);
// After a text cell is stored aside, terminated: a text the same as the
// field's, or as what the game held where an earlier cell made an edit,
// leaves the field as it is; else the text is stored in the field and
// kept as its edit when no earlier cell changed the field; false,
// `failed` set naming both cells, for two different edits.
bool decideText(TextWrites& writes, TextField& field, const CellPlace& place, platform::Status& failed);
// Whether `text`, stored as the field's are, holds the same characters as
// what the game held in the field's text, up to their terminators.
bool sameAsOriginal(const TextField& field, const std::uint8_t* text, const TextWrites& writes);

// An attachment cell's flag for the pair of weapon `item` and attachment
// kind `kind` (its index among the kinds): the pair's edit when the cell is
// the first to give it, or when it differs from what the table held.
void notePairFlag(PairWrites& pairs, int item, int kind, bool marked);

}  // namespace statsfile
