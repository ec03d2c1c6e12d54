#include "statsfile/overlaps.h"

#include <algorithm>
#include <cstring>

#include "platform/reading.h"
#include "stores/descriptions.h"

namespace statsfile {

using platform::failure;

namespace {

// Whether two texts of the field's shape are the same characters, up to
// their terminators.
bool sameText(const TextField& field, const std::uint8_t* a, const std::uint8_t* b) {
  for (int index = 0; index < field.limit; ++index) {
    const std::uint8_t left = a[index * field.stride];
    if (left != b[index * field.stride]) return false;
    if (left == 0) return true;
  }
  return true;
}

// The text as messages show it, from its stored bytes.
std::string shownStored(const TextField& field, const std::uint8_t* bytes) {
  Echo echo;
  for (int index = 0; index < field.limit && bytes[index * field.stride] != 0; ++index) {
    const std::uint8_t stored = bytes[index * field.stride];
    echo.add(field.kind == TextField::Kind::description ? stores::decodeDescChar(stored) : stored);
  }
  return echo.shown();
}

// Whether the text read aside, `field.length` characters (none of them 0)
// and its terminator, is the one the field holds. Every text cell is
// compared, so four 16-bit units are compared at once, their high bytes
// masked out: only the low bytes are a text's.
bool sameAsField(const TextField& field, const std::uint8_t* aside, const std::uint8_t* inField) {
  const int stride = field.stride;
  int index = 0;
  if (stride == 1) {
    if (std::memcmp(aside, inField, static_cast<std::size_t>(field.length)) != 0) return false;
    index = field.length;
  } else {
    constexpr std::uint8_t lowBytes[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    std::uint64_t mask = 0;
    std::memcpy(&mask, lowBytes, sizeof mask);
    for (; index + 4 <= field.length; index += 4) {
      std::uint64_t left = 0, right = 0;
      std::memcpy(&left, aside + index * 2, sizeof left);
      std::memcpy(&right, inField + index * 2, sizeof right);
      if (((left ^ right) & mask) != 0) return false;
    }
  }
  for (; index < field.length; ++index) {
    if (aside[index * stride] != inField[index * stride]) return false;
  }
  return field.length == field.limit || inField[field.length * stride] == 0;
}

// The text's edit, or nullptr when no cell changed it.
const TextWrites::Edit* editOfText(const TextWrites& writes, int index) {
  const std::int16_t edit = writes.editOf[static_cast<std::size_t>(index)];
  return edit == 0 ? nullptr : &writes.edits[static_cast<std::size_t>(edit - 1)];
}

}  // namespace

bool sameAsOriginal(const TextField& field, const std::uint8_t* text, const TextWrites& writes) {
  const TextWrites::Edit* edit = editOfText(writes, field.index);
  // No cell changed the text: the field holds what the game held.
  if (edit == nullptr) return sameText(field, text, field.target != nullptr ? field.target : field.first);
  const std::uint8_t* original = writes.originals.data() + edit->originalAt;
  for (int index = 0; index < field.limit; ++index) {
    const std::uint8_t held = index < edit->originalLength ? original[index] : 0;
    const std::uint8_t stored = text[index * field.stride];
    if (stored != held) return false;
    if (stored == 0) return true;
  }
  return true;
}

void startTextAside(TextWrites& writes, TextField& text, int index) {
  text.index = index;
  text.target = text.first;
  text.first = writes.aside.data();
}

bool decideText(TextWrites& writes, TextField& field, const CellPlace& place, platform::Status& failed) {
  const std::uint8_t* aside = field.first;
  std::uint8_t* const inField = field.target;
  // The same text as the field's, or the game's own where an earlier cell
  // made an edit, which stands.
  if (sameAsField(field, aside, inField)) return true;
  const TextWrites::Edit* edit = editOfText(writes, field.index);
  if (edit == nullptr) {
    // The first edit: what the game held is kept, then the characters and
    // the terminator are stored as storing the text in place writes them:
    // the high bytes of 16-bit units stay as they are.
    TextWrites::Edit kept;
    kept.line = static_cast<std::int32_t>(place.line);
    kept.column = static_cast<std::int16_t>(place.column);
    kept.originalAt = static_cast<std::uint32_t>(writes.originals.size());
    kept.text = field.index;
    int length = 0;
    for (; length < field.limit && inField[length * field.stride] != 0; ++length) {
      writes.originals.push_back(inField[length * field.stride]);
    }
    kept.originalLength = static_cast<std::uint16_t>(length);
    writes.edits.push_back(kept);
    writes.editOf[static_cast<std::size_t>(field.index)] = static_cast<std::int16_t>(writes.edits.size());
    const int stored = std::min(field.length + 1, field.limit);
    for (int index = 0; index < stored; ++index) inField[index * field.stride] = aside[index * field.stride];
    return true;
  }
  if (sameAsOriginal(field, aside, writes)) return true;
  CellPlace earlier;
  earlier.line = edit->line;
  earlier.column = edit->column;
  failed = failure("Error %s: %s is given twice, and both change it: to \"%s\" here and to \"%s\" %s. Keep one of "
                   "the two edits.\n",
                   describePlace(place).c_str(), nameOf(field).c_str(), shownStored(field, aside).c_str(),
                   shownStored(field, inField).c_str(), describePlace(earlier).c_str());
  return false;
}

std::unique_ptr<StatWrites> newStatWrites() { return std::make_unique<StatWrites>(); }

std::unique_ptr<TextWrites> newTextWrites() {
  auto texts = std::make_unique<TextWrites>();
  texts->editOf.assign(static_cast<std::size_t>(sTextsFirst + catalogue::sTextCount), 0);
  texts->aside.resize(largestTextBytes);
  return texts;
}

void startPairWrites(PairWrites& pairs, const ExeImage& image) {
  pairs.edits.clear();
  const auto weapons = static_cast<std::size_t>(catalogue::categoryLayout(image.version, catalogue::weaponsCategory).last + 1);
  pairs.editAt.assign(weapons * catalogue::kindCount, -1);
  pairs.held.assign(pairs.editAt.size(), false);
  // One pass over the table's pairs, as asking for each pair would make
  // one for every weapon and kind.
  for (const std::uint32_t word : stores::tablePairs(image)) {
    const int host = stores::hostOf(word);
    if (static_cast<std::size_t>(host) >= weapons) continue;
    for (int kind = 0; kind < catalogue::kindCount; ++kind) {
      if (catalogue::attachmentKinds[kind].item == stores::attachmentOf(word)) {
        pairs.held[static_cast<std::size_t>(host * catalogue::kindCount + kind)] = true;
      }
    }
  }
}

void notePairFlag(PairWrites& pairs, int item, int kind, bool marked) {
  const auto at = static_cast<std::size_t>(item * catalogue::kindCount + kind);
  std::int32_t& edit = pairs.editAt[at];
  if (edit < 0) {
    edit = static_cast<std::int32_t>(pairs.edits.size());
    pairs.edits.push_back({item, catalogue::attachmentKinds[kind].item, marked});
  } else if (marked != pairs.held[at]) {
    // Given again: the flag that differs from the table's is the edit. Two
    // flags cannot be two different edits.
    pairs.edits[static_cast<std::size_t>(edit)].marked = marked;
  }
}

bool storeStatEdit(StatWrites& writes, platform::ByteBuffer& bytes, const CellPlace& place, int item, int category,
                   const catalogue::StatField& field, std::int32_t value, std::uint32_t address,
                   platform::Status& failed) {
  const int width = catalogue::fieldBytes(field.type);
  const std::uint8_t wanted[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  // What the game held in each byte: a byte no edit changed holds it still;
  // else the edit that changed it kept it. The earliest edit of the cell's
  // bytes is the one a refusal names.
  std::uint8_t original[2] = {};
  const StatWrites::Edit* earlier = nullptr;
  for (int at = 0; at < width; ++at) {
    const std::uint32_t byte = address + static_cast<std::uint32_t>(at);
    original[at] = bytes[byte];
    const auto found = writes.editOfByte.find(byte);
    if (found == writes.editOfByte.end()) continue;
    const StatWrites::Edit& edit = writes.edits[found->second];
    original[at] = edit.original[byte - edit.address];
    if (earlier == nullptr || &edit < earlier) earlier = &edit;
  }
  bool edited = false;
  for (int at = 0; at < width; ++at) edited = edited || wanted[at] != original[at];
  // The game's own value where an earlier cell made an edit: the bytes keep
  // what they hold.
  if (!edited) return true;
  if (earlier == nullptr) {
    StatWrites::Edit edit;
    edit.address = address;
    edit.line = static_cast<std::int32_t>(place.line);
    edit.column = static_cast<std::int16_t>(place.column);
    edit.item = static_cast<std::int16_t>(item);
    edit.category = static_cast<std::uint8_t>(category);
    edit.field = static_cast<std::uint8_t>(&field - catalogue::statCategories[category].fields);
    const auto index = static_cast<std::uint32_t>(writes.edits.size());
    for (int at = 0; at < width; ++at) {
      edit.original[at] = original[at];
      if (wanted[at] == original[at]) continue;
      edit.changedBytes = static_cast<std::uint8_t>(edit.changedBytes | 1 << at);
      writes.editOfByte.emplace(address + static_cast<std::uint32_t>(at), index);
    }
    writes.edits.push_back(edit);
    catalogue::writeField(bytes, address, field.type, value);
    return true;
  }
  // Two edits of one byte: name the earlier cell that made its edit.
  const catalogue::StatField& otherField = catalogue::statCategories[earlier->category].fields[earlier->field];
  CellPlace other;
  other.line = earlier->line;
  other.column = earlier->column;
  failed = failure(
      "Error %s: the \"%s\" cell of I %d and the \"%s\" cell of I %d (%s) are the same byte of the game, and both "
      "change it, to %d and to %d. Keep one of the two edits.\n",
      describePlace(place).c_str(), field.label, item, otherField.label, earlier->item, describePlace(other).c_str(),
      value, catalogue::readField(bytes, earlier->address, otherField.type));
  return false;
}

}  // namespace statsfile
