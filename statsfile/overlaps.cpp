#include "statsfile/overlaps.h"

#include <algorithm>

#include "platform/reading.h"
#include "stores/descriptions.h"

namespace statsfile {

using platform::failure;

// Whether a text of the field's shape is the same characters as the one
// the game held, up to their terminators.
bool sameAsOriginal(const TextField& field, const std::uint8_t* text, const TextWrites& writes) {
  const TextWrites::Place& place = writes.places[static_cast<std::size_t>(field.index)];
  const std::uint8_t* original = writes.originals.data() + place.originalAt;
  for (int index = 0; index < field.limit; ++index) {
    const std::uint8_t held = index < place.originalLength ? original[index] : 0;
    const std::uint8_t stored = text[index * field.stride];
    if (stored != held) return false;
    if (stored == 0) return true;
  }
  return true;
}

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

}  // namespace

void keepOriginalText(TextWrites& writes, TextField& text, int index) {
  text.index = index;
  TextWrites::Place& place = writes.places[static_cast<std::size_t>(index)];
  if (place.line != 0) {
    // Given again: the text is read aside, and what the earlier cell
    // wrote stays in place until the two are decided.
    text.repeated = true;
    text.target = text.first;
    text.first = writes.again.data();
  } else {
    place.originalAt = static_cast<std::uint32_t>(writes.originals.size());
    int length = 0;
    for (; length < text.limit && text.first[length * text.stride] != 0; ++length) {
      writes.originals.push_back(text.first[length * text.stride]);
    }
    place.originalLength = static_cast<std::uint16_t>(length);
  }
}

bool decideRepeatedText(TextWrites& writes, TextField& field, const CellPlace& place, platform::Status& failed) {
  TextWrites::Place& written = writes.places[static_cast<std::size_t>(field.index)];
  const auto record = [&] {
    written.line = static_cast<std::int32_t>(place.line);
    written.column = static_cast<std::int16_t>(place.column);
  };
  if (!field.repeated) {
    record();
    return true;
  }
  // An empty cell of a mod leaves the text as it is.
  if (field.mod && field.length == 0) return true;
  const std::uint8_t* again = field.first;
  const std::uint8_t* previous = field.target;
  // The same text again, or the game's own where the earlier cell made an
  // edit, which stands; else the earlier cell left the game's own, and this
  // edit is stored.
  if (sameText(field, again, previous) || sameAsOriginal(field, again, writes)) return true;
  if (sameAsOriginal(field, previous, writes)) {
    // The characters and the terminator, as storing the text in place
    // writes them: the high bytes of 16-bit units stay as they are.
    const int stored = std::min(field.length + 1, field.limit);
    for (int index = 0; index < stored; ++index) field.target[index * field.stride] = again[index * field.stride];
    record();
    return true;
  }
  CellPlace earlier;
  earlier.line = written.line;
  earlier.column = written.column;
  failed = failure("Error %s: %s is given twice, and both change it: to \"%s\" here and to \"%s\" %s. Keep one of "
                   "the two edits.\n",
                   describePlace(place).c_str(), nameOf(field).c_str(), shownStored(field, again).c_str(),
                   shownStored(field, previous).c_str(), describePlace(earlier).c_str());
  return false;
}

std::unique_ptr<StatWrites> newStatWrites(std::size_t imageBytes) {
  auto writes = std::make_unique<StatWrites>();
  writes->written.assign(imageBytes / 64 + 1, 0);
  writes->places.resize(static_cast<std::size_t>(catalogue::itemCount) * catalogue::statColumnCount());
  return writes;
}

std::unique_ptr<TextWrites> newTextWrites() {
  auto texts = std::make_unique<TextWrites>();
  texts->places.resize(static_cast<std::size_t>(sTextsFirst + catalogue::sTextCount));
  texts->again.resize(largestTextBytes);
  // Room for what most games hold, so that it is seldom moved.
  texts->originals.reserve(1 << 17);
  return texts;
}

void startPairWrites(PairWrites& pairs, const ExeImage& image) {
  pairs.edits.clear();
  pairs.editAt.assign(static_cast<std::size_t>(catalogue::itemCount) * catalogue::kindCount, -1);
  pairs.held.assign(pairs.editAt.size(), false);
  for (int item = 0; catalogue::canCarryAttachments(image.version, item); ++item) {
    for (int kind = 0; kind < catalogue::kindCount; ++kind) {
      pairs.held[static_cast<std::size_t>(item * catalogue::kindCount + kind)] =
          stores::hasAttachment(image, item, catalogue::attachmentKinds[kind].item);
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

namespace {

// Calls `visit(item, category, field, address)` for each written stat cell
// whose bytes meet [address, address + width).
template <typename Visit>
void forWrittenCellsAt(const StatWrites& writes, int version, std::uint32_t address, int width, Visit&& visit) {
  for (int item = 0; item < catalogue::itemCount; ++item) {
    for (int category = 0; category < catalogue::categoryCount; ++category) {
      if (!catalogue::inRange(version, category, item)) continue;
      for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index) {
        const catalogue::StatField& field = catalogue::statCategories[category].fields[index];
        if (writes.places[statCellIndex(item, category, field)].line == 0) continue;
        const std::uint32_t start = catalogue::fieldAddress(version, category, field, item);
        if (start >= address + static_cast<std::uint32_t>(width) ||
            start + static_cast<std::uint32_t>(catalogue::fieldBytes(field.type)) <= address) {
          continue;
        }
        if (!visit(item, category, field, start)) return;
      }
    }
  }
}

}  // namespace

bool storeOverlappingStat(StatWrites& writes, platform::ByteBuffer& bytes, int version, const CellPlace& place,
                          int item, int category, const catalogue::StatField& field, std::int32_t value,
                          std::uint32_t address, platform::Status& failed) {
  const int width = catalogue::fieldBytes(field.type);
  const std::uint8_t wanted[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  // The same value again, as every file make writes gives the cells that
  // share a byte, and every repeated line: nothing to decide. (The earlier
  // cell stays the one that kept the original bytes.)
  bool same = true;
  for (int at = 0; at < width; ++at) same = same && wanted[at] == bytes[address + at];
  if (same) return true;
  // What the game held in each byte: a byte no cell wrote yet holds it
  // still; else the cell that wrote it first kept it.
  std::uint8_t original[2] = {};
  for (int at = 0; at < width; ++at) {
    const std::uint32_t byte = address + static_cast<std::uint32_t>(at);
    original[at] = bytes[byte];
    if ((writes.written[byte / 64] >> (byte % 64) & 1) == 0) continue;
    const auto keepOriginal = [&](int other, int otherCategory, const catalogue::StatField& otherField,
                                  std::uint32_t start) {
      original[at] = writes.places[statCellIndex(other, otherCategory, otherField)].original[byte - start];
      return false;
    };
    forWrittenCellsAt(writes, version, byte, 1, keepOriginal);
  }
  bool edited = false, editedBefore = false;
  for (int at = 0; at < width; ++at) {
    edited = edited || wanted[at] != original[at];
    editedBefore = editedBefore || bytes[address + at] != original[at];
  }
  const auto record = [&] {
    for (int at = 0; at < width; ++at) writes.written[(address + at) / 64] |= 1ull << ((address + at) % 64);
    StatWrites::Place& own = writes.places[statCellIndex(item, category, field)];
    own.line = static_cast<std::int32_t>(place.line);
    own.column = static_cast<std::int16_t>(place.column);
    own.original[0] = original[0];
    own.original[1] = original[1];
  };
  // The game's own value where an earlier cell made an edit: the byte keeps
  // what it holds.
  if (!edited) {
    record();
    return true;
  }
  if (!editedBefore) {
    record();
    catalogue::writeField(bytes, address, field.type, value);
    return true;
  }
  // Two edits of one byte: name the earlier cell.
  bool named = false;
  const auto nameEarlier = [&](int other, int otherCategory, const catalogue::StatField& otherField,
                               std::uint32_t start) {
    CellPlace earlier;
    const StatWrites::Place& written = writes.places[statCellIndex(other, otherCategory, otherField)];
    earlier.line = written.line;
    earlier.column = written.column;
    failed = failure(
        "Error %s: the \"%s\" cell of I %d and the \"%s\" cell of I %d (%s) are the same byte of the game, and both "
        "change it, to %d and to %d. Keep one of the two edits.\n",
        describePlace(place).c_str(), field.label, item, otherField.label, other, describePlace(earlier).c_str(), value,
        catalogue::readField(bytes, start, otherField.type));
    named = true;
    return false;
  };
  forWrittenCellsAt(writes, version, address, width, nameEarlier);
  return !named;
}

}  // namespace statsfile
