// The cells of an edited stats grid, checked and stored. Both readers, of
// the tab-delimited text and of the workbook, hand each cell they read to
// these functions: a record number within its table, a text within its
// field and the game's character set, a whole number that fits its stat,
// an attachment flag. The checks' words are in checks.h, the numbers'
// reading in numbers.h, and what a cell means whose place an earlier cell
// wrote in overlaps.h.
//
// Each store that fails sets the target's failure to "Error <place>: ..."
// naming the cell, and returns false; the caller then stops reading, and
// no file has been written. <place> is "on line 14" for the text file, "in
// cell O14" for the workbook.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue/fields.h"
#include "catalogue/versions.h"
#include "game/exe_image.h"
#include "platform/status.h"
#include "statsfile/checks.h"
#include "statsfile/columns.h"
#include "statsfile/numbers.h"
#include "statsfile/overlaps.h"
#include "statsfile/text_field.h"
#include "stores/attachments.h"
#include "stores/descriptions.h"

namespace statsfile {

// The records a file names, each once, in the order they first appear.
struct RecordOrder {
  struct Record {
    char letter;  // 'I', 'A' or 'S'
    int number;
  };
  std::vector<Record> records;
  bool seen[recordSlots] = {};
};

// What a mod holds beyond the cells stored as they are read. A mod (its
// header starts with `modMark`, checks.h) fills only the cells it changes.
// An empty cell leaves its value as the game holds it, and a text cell
// holding `emptyTextMark` empties the text.
inline constexpr const char* emptyTextMark = "<empty>";
struct ModEdits {
  bool isMod = false;  // set by a reader from the header
};

// Where the read values go.
struct RecordTarget {
  ExeImage& image;
  stores::DescriptionStore& store;
  RecordOrder* order;  // may be nullptr
  platform::Status failure = {};  // why reading stopped, once a check has failed
  ModEdits mod = {};
  std::unique_ptr<StatWrites> writes = {};  // made by the readers as they start
  std::unique_ptr<TextWrites> textWrites = {};
  PairWrites pairs = {};
  std::unique_ptr<RecordLines> lines = {};
};

// Keeps the executable as it is, before a reader stores the first cell.
void startStatWrites(RecordTarget& target);

// Whether the cells read so far changed a byte of the executable or of the
// description buffers: each written stat against its original bytes, each
// written text against what the game held. The attachment cells' edits are
// not in the image yet, and are not counted.
bool cellsChangedGame(RecordTarget& target);

// A record's number, read after its letter, within its table of `count`
// records; `echo` holds the record cell as read. Notes the record in the
// target's order and lines.
bool checkRecordNumber(RecordTarget& target, const CellPlace& place, char letter, NumberStatus status,
                       std::int32_t value, int count, const Echo& echo);

// The field of each text, ready to take its cell's characters.
TextField descriptionField(RecordTarget& target, const stores::DescriptionText& field, int item);
TextField aNameField(RecordTarget& target, bool second, int number);
TextField sTextField(RecordTarget& target, int number);

// Replaces the text's last character with its composition (NFC) with the
// combining mark `character`, when Windows-1252 holds one; false if not.
bool composeWithLast(TextField& field, int character);

// Stores the next character, or sets `failure` to why it cannot be and
// returns false: a character outside Windows-1252, 0xFF in a description,
// a text longer than its field. Inline, since it runs for every character
// of every text.
inline bool putTextCharacter(TextField& field, const CellPlace& place, int character, platform::Status& failure) {
  const bool description = field.kind == TextField::Kind::description;
  if (character > 0xFF || (character == 0xFF && description) || field.length == field.limit) {
    // A combining mark after its letter, as pasted from a web page: the
    // one character Windows-1252 holds for the two.
    if (character > 0xFF && composeWithLast(field, character)) return true;
    failure = refuseTextCharacter(field, place, character);
    return false;
  }
  const auto byte = static_cast<std::uint8_t>(character);
  field.first[field.length * field.stride] = description ? stores::encodeDescChar(byte) : byte;
  ++field.length;
  return true;
}
// Ends the text: its terminator, unless it fills its field. In a mod an
// empty cell leaves the text as it was, and the empty-text mark empties it.
// A text that changes the field is stored in it, and one an earlier cell
// changed keeps the edit of the two (decideText); false, the target's
// failure set naming both cells, for two different edits.
bool finishText(RecordTarget& target, TextField& field, const CellPlace& place);

// A stat cell of an item in its category's range: checked against the
// field's width and stored; a value that changes its bytes is decided by
// storeStatEdit.
// `address` is the field's in the executable, as fieldAddress gives it.
// Inline, since it runs for every stat cell.
inline bool storeStat(RecordTarget& target, const CellPlace& place, int item, int category,
                      const catalogue::StatField& field, std::uint32_t address, CellStatus status, std::int32_t value,
                      const Echo& echo) {
  if (status == CellStatus::empty && target.mod.isMod) return true;
  const ValueRange accepted = acceptedRange(field.type);
  if (status != CellStatus::ok || value < accepted.lowest || value > accepted.highest) {
    target.failure = refuseStat(place, item, field, status, value, echo);
    return false;
  }
  // The value its bytes hold already, as most cells of a file give: nothing
  // to store.
  const std::uint8_t* held = target.image.bytes.data() + address;
  if (held[0] == static_cast<std::uint8_t>(value) &&
      (catalogue::fieldBytes(field.type) == 1 || held[1] == static_cast<std::uint8_t>(value >> 8))) {
    return true;
  }
  if (StatWrites* writes = target.writes.get(); writes != nullptr) {
    return storeStatEdit(*writes, target.image.bytes, place, item, category, field, value, address, target.failure);
  }
  catalogue::writeField(target.image.bytes, address, field.type, value);
  return true;
}

// An attachment cell of a weapon: any whole number but 0 marks the pair,
// 0 unmarks it; either becomes the pair's edit in the target's pair
// writes. In a mod an empty cell is no edit.
bool storeAttachment(RecordTarget& target, const CellPlace& place, int item, const catalogue::AttachmentKind& kind,
                     CellStatus status, std::int32_t value, const Echo& echo);

}  // namespace statsfile

