/*
 * Turns parsed cells into edits of the executable image and the description buffers, refusing one
 * that does not fit. A text takes three steps: a field is built for it, its characters are put in
 * one by one, and finishText ends it and has it decided against what earlier cells wrote. The
 * write records that startStatWrites makes must exist before the first field is built, since a
 * field is pointed at their buffer only then. One running number per text ties a field to its
 * edit, and cellsChangedGame turns that number back into a place in the game.
 */
#include "statsfile/cells.h"

#include <algorithm>

#include "platform/charset.h"

namespace statsfile {

using platform::failure;

namespace {

// Indexes `seen` without a check of its own, so the number must already be known to lie within its
// table.
void noteRecord(RecordTarget& target, char letter, int number) {
  if (target.order == nullptr) return;
  const int index = recordIndex(letter, number);
  if (target.order->seen[index]) return;
  target.order->seen[index] = true;
  target.order->records.push_back({letter, number});
}

}  // namespace

bool checkRecordNumber(RecordTarget& target, const CellPlace& place, char letter, NumberStatus status,
                       std::int32_t value, int count, const Echo& echo) {
  if (status == NumberStatus::none) {
    target.failure =
        failure("Error %s: the record \"%s\" has no number.\n", describePlace(place).c_str(), echo.shown().c_str());
    return false;
  }
  if (!recordNumberFits(status, value, count)) {
    target.failure = failure("Error %s: the record \"%s\" is out of range (%c 0 to %c %d).\n",
                          describePlace(place).c_str(), echo.shown().c_str(), letter, letter, count - 1);
    return false;
  }
  // Clearing bit 0x20 makes an ASCII letter a capital: 'i' (0x69) becomes 'I' (0x49). The number
  // is noted only after the range check, because it becomes an array index.
  noteRecord(target, static_cast<char>(letter & ~0x20), value);
  noteLine(target.lines.get(), place, static_cast<char>(letter & ~0x20), value);
  return true;
}

namespace {

// The characters of `emptyTextMark`, without its terminator.
constexpr int emptyMarkLength = 7;

// Points the text at the text writes' buffer, so that it is read aside
// and decided when it ends, and keeps what the first characters of a
// mod's text overwrite. `index` numbers the text among all (the five of
// each item, then the A names, then the S texts).
void saveStart(TextField& text, RecordTarget& target, int index) {
  text.mod = target.mod.isMod;
  if (TextWrites* writes = target.textWrites.get(); writes != nullptr) startTextAside(*writes, text, index);
  if (!text.mod) return;
  const int bytes = std::min(emptyMarkLength, text.limit) * text.stride;
  // Once the text is read aside, `first` may point at the buffer, so what the game holds is taken
  // from `target` when that is set.
  const std::uint8_t* held = text.target != nullptr ? text.target : text.first;
  std::copy(held, held + bytes, text.saved);
}

// Where each text lies and how it is stored, before anything is kept of it.
TextField descriptionShape(RecordTarget& target, const stores::DescriptionText& field, int item) {
  TextField text;
  text.kind = TextField::Kind::description;
  text.number = item;
  text.label = field.label;
  const std::size_t offset = stores::textAt(item, field.offset);
  text.first = stores::bufferOf(target.store, field.file).data() + offset;
  text.stride = 2;
  text.limit = field.units;
  return text;
}

TextField aNameShape(RecordTarget& target, bool second, int number) {
  TextField text;
  text.kind = second ? TextField::Kind::secondName : TextField::Kind::firstName;
  text.number = number;
  text.first = target.image.bytes.data() + catalogue::aNameAddress(target.image.version, second, number);
  text.stride = 2;
  text.limit = catalogue::aNameUnits;
  return text;
}

TextField sTextShape(RecordTarget& target, int number) {
  TextField text;
  text.number = number;
  text.first = target.image.bytes.data() + catalogue::sTextAddress(target.image.version, number);
  text.limit = catalogue::sTextBytes;
  return text;
}

}  // namespace

TextField descriptionField(RecordTarget& target, const stores::DescriptionText& field, int item) {
  TextField text = descriptionShape(target, field, item);
  // The column is the distance from the start of the table, so `field` must be an element of
  // stores::descriptionTexts itself, not a copy. Item 3, column 2 gives text 17.
  const int column = static_cast<int>(&field - stores::descriptionTexts);
  saveStart(text, target, item * 5 + column);
  return text;
}

TextField aNameField(RecordTarget& target, bool second, int number) {
  TextField text = aNameShape(target, second, number);
  // Both names of a record are neighbours: number 4 gives 8 for the first and 9 for the second,
  // counted from aTextsFirst.
  saveStart(text, target, aTextsFirst + number * 2 + (second ? 1 : 0));
  return text;
}

TextField sTextField(RecordTarget& target, int number) {
  TextField text = sTextShape(target, number);
  saveStart(text, target, sTextsFirst + number);
  return text;
}

// The length stays the same, so this works in a full field too: 'e' followed by U+0301 becomes
// 0xE9 in the place of the 'e'. A composition to 0xFF is refused in a description, as
// putTextCharacter refuses that character typed directly.
bool composeWithLast(TextField& field, int character) {
  if (field.length == 0) return false;
  const int composed = platform::composedWindows1252(storedCharacter(field, field.length - 1),
                                                     static_cast<char32_t>(character));
  if (composed < 0 || (composed == 0xFF && field.kind == TextField::Kind::description)) return false;
  const auto byte = static_cast<std::uint8_t>(composed);
  field.first[(field.length - 1) * field.stride] =
      field.kind == TextField::Kind::description ? stores::encodeDescChar(byte) : byte;
  return true;
}

namespace {

// A mod's text is compared with the mark as typed, so a description's bytes are decoded first. On
// a match the saved start goes back and the length becomes 0, so the terminator below is the one
// change left. A length of 7 means the limit is at least 7, so the saved bytes cover the whole
// mark.
void endText(TextField& field) {
  if (field.mod) {
    bool mark = field.length == emptyMarkLength;
    for (int index = 0; mark && index < emptyMarkLength; ++index) {
      const std::uint8_t stored = field.first[index * field.stride];
      const std::uint8_t typed = field.kind == TextField::Kind::description ? stores::decodeDescChar(stored) : stored;
      mark = typed == static_cast<std::uint8_t>(emptyTextMark[index]);
    }
    if (mark) {
      std::copy(field.saved, field.saved + emptyMarkLength * field.stride, field.first);
      field.length = 0;
    }
  }
  // The terminator is a plain 0 even in a description, whose characters are encoded.
  if (field.length < field.limit) field.first[field.length * field.stride] = 0;
}

}  // namespace

bool finishText(RecordTarget& target, TextField& field, const CellPlace& place) {
  // An empty cell of a mod leaves the text as it is.
  if (field.mod && field.length == 0) return true;
  // Outside a mod an empty cell gets here with length 0, and its terminator empties the text.
  endText(field);
  TextWrites* writes = target.textWrites.get();
  if (writes == nullptr) return true;
  return decideText(*writes, field, place, target.failure);
}

void startStatWrites(RecordTarget& target) {
  target.writes = newStatWrites();
  target.textWrites = newTextWrites();
  target.lines = std::make_unique<RecordLines>();
  startPairWrites(target.pairs, target.image);
}

bool cellsChangedGame(RecordTarget& target) {
  // Without the record of what was written, anything may have changed.
  if (target.writes == nullptr || target.textWrites == nullptr) return true;
  // Only a cell that changes a byte is kept as an edit.
  for (const StatWrites::Edit& edit : target.writes->edits) {
    // Bit 0 of `changedBytes` stands for the byte at the address and bit 1 for the one after it;
    // with a value of 2 only the second is compared. The image is read as it is now, so a byte
    // that is back to its original does not count.
    for (int at = 0; at < 2; ++at) {
      if ((edit.changedBytes >> at & 1) != 0 && target.image.bytes[edit.address + at] != edit.original[at]) {
        return true;
      }
    }
  }
  const TextWrites& texts = *target.textWrites;
  for (const TextWrites::Edit& edit : texts.edits) {
    const int at = edit.text;
    // Undoes the numbering of the field functions: 17 is column 2 of item 3, and aTextsFirst + 9
    // is the second name of number 4. The shape functions are used because they point at the
    // game's own bytes and start no new text aside.
    TextField field = at < aTextsFirst   ? descriptionShape(target, stores::descriptionTexts[at % 5], at / 5)
                      : at < sTextsFirst ? aNameShape(target, (at - aTextsFirst) % 2 == 1, (at - aTextsFirst) / 2)
                                         : sTextShape(target, at - sTextsFirst);
    field.index = at;
    if (!sameAsOriginal(field, field.first, texts)) return true;
  }
  return false;
}

bool storeAttachment(RecordTarget& target, const CellPlace& place, int item, const catalogue::AttachmentKind& kind,
                     CellStatus status, std::int32_t value, const Echo& echo) {
  if (target.mod.isMod && status == CellStatus::empty) return true;
  if (status != CellStatus::ok) {
    target.failure = refuseNumberCell(place, kind.label, catalogue::attachmentMark, item, status, echo);
    return false;
  }
  // The kind's number is its distance from the start of catalogue::attachmentKinds, so `kind` must
  // be an element of that table.
  notePairFlag(target.pairs, item, static_cast<int>(&kind - catalogue::attachmentKinds), value != 0);
  return true;
}

}  // namespace statsfile
