/*
 * Makes a complete set of game data in memory and writes it out as a folder. Each buffer is filled
 * with noise before records are laid over it, so bytes outside the records keep a recognisable,
 * repeatable content. The values and texts come from functions of their indexes and options alone,
 * which lets a caller compute what a record should hold without reading the data back.
 */
#include "demo/demo_game.h"

#include <algorithm>
#include <fstream>

#include "catalogue/fields.h"
#include "game/exe_image.h"
#include "platform/reading.h"
#include "stores/descriptions.h"

namespace demo {
namespace {

// Deterministic filler, so that every byte the tool must leave alone is
// unlikely to be mistaken for one it wrote.
void fillWithNoise(std::vector<std::uint8_t>& bytes, std::uint64_t seed) {
  // The same seed gives the same bytes on each run; the arithmetic is unsigned and wraps at 64
  // bits by design.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::uint8_t& byte : bytes) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the top byte because the low bits of such a generator repeat after short cycles.
    byte = static_cast<std::uint8_t>(state >> 56);
  }
}

std::string number(int value) {
  return std::to_string(value);
}

// Appends whole copies and then cuts: 22 copies of a 12-character pattern make 264, trimmed to
// 255. The pattern must not be empty, or the loop would never end.
std::string repeated(const std::string& pattern, std::size_t length) {
  std::string text;
  while (text.size() < length) text += pattern;
  text.resize(length);
  return text;
}

// The sum wraps at 256: category 1, field 2, item 40 gives 280 + 26 + 31 = 337, stored as 81.
std::uint8_t demoStatByte(int category, int fieldIndex, int item) {
  return static_cast<std::uint8_t>(item * 7 + fieldIndex * 13 + category * 31);
}

// Wraps at 65536: field 0 of item 250 gives 66750, stored as 1214. The category plays no part.
std::uint16_t demoStatWord(int fieldIndex, int item) {
  return static_cast<std::uint16_t>(item * 263 + fieldIndex * 17 + 1000);
}

// Writes one character per 16-bit unit, touching only the unit's low byte, and cuts the text at
// `units`. With `shifted` the characters go through the description encoding.
template <typename Buffer>
void putUnits(Buffer& buffer, std::size_t offset, const std::string& text, int units, bool shifted) {
  for (std::size_t index = 0; index < text.size() && index < static_cast<std::size_t>(units); ++index) {
    const auto byte = static_cast<std::uint8_t>(text[index]);
    buffer[offset + index * 2] = shifted ? stores::encodeDescChar(byte) : byte;
  }
  // A text that fills its field gets no terminator, since that zero would fall in whatever follows
  // the field. The zero itself is stored unencoded.
  if (text.size() < static_cast<std::size_t>(units)) buffer[offset + text.size() * 2] = 0;
}

bool writeFile(const platform::Path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes buffered bytes, so a write that fails only then still shows in the
  // stream's state. A failed open also ends up as false.
  file.close();
  return static_cast<bool>(file);
}

std::string withoutCarriageReturns(std::string text, const DemoOptions& options) {
  if (!options.carriageReturns) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

}  // namespace

// Must stay in step with the values makeDemoGame writes: u16 fields take the word formula, all
// other types the byte formula.
std::int32_t demoStatValue(int category, int fieldIndex, int item) {
  const catalogue::FieldType type = catalogue::statCategories[category].fields[fieldIndex].type;
  if (type == catalogue::FieldType::u16) return demoStatWord(fieldIndex, item);
  const std::uint8_t byte = demoStatByte(category, fieldIndex, item);
  // A signed byte is given as it reads back: a stored 200 becomes -56.
  return type == catalogue::FieldType::s8 ? static_cast<std::int8_t>(byte) : byte;
}

std::string demoText(int column, int item, const DemoOptions& options) {
  if (options.awkwardTexts) {
    // Rows are indexed by item number, so the empty row 0 is a placeholder that the range check
    // below never lets through.
    static const char* const awkward[][5] = {
        {},
        {"5\" Barrel", "Tab\there", "Line one\nLine two\r\nLine three", "  spaced  ", "Say \"hi\" and \"bye\""},
        {"007", "1e5", "=1+1", "12/3", "+10"},
        {"Caf\xE9 \xC0\xFE\x80", "\x7F\x81\x9F", "End\x1Amark", "\x01\x02ware", "ends in CR\r"},
    };
    static const char* const lookAlikes[5] = {"1/2", "25%", "12.50", "2026-12-22", " TRUE "};
    if (item >= 1 && item <= 3) return withoutCarriageReturns(awkward[item][column], options);
    if (item == 6) return lookAlikes[column];
    // Fills the column to its last unit, which leaves no room for a terminator.
    if (item == 4) return repeated("Full" + number(column), static_cast<std::size_t>(stores::descriptionTexts[column].units));
    if (item == 5) return "";
    if (item == 66 && column == 0) return "\"";
  }
  // Item 65 is the last weapon in the category tables.
  const bool weapon = item <= 65;
  switch (column) {
    case 0:
      return (weapon ? "Gun " : "Item ") + number(item);
    case 1:
      return (weapon ? "Demo weapon number " : "Demo item number ") + number(item);
    case 2:
      return "A made-up item for trying the editor. It weighs " + number(item % 40 + 1) + " units.";
    case 3:
      return "Shop item " + number(item);
    default:
      return "Sold at the demo shop for " + number(item * 5 + 10) + " credits.";
  }
}

std::string demoFirstAName(int number, const DemoOptions& options) {
  if (options.awkwardTexts && number == 1) return "Q\"uote";
  if (options.awkwardTexts && number == 2) return "ABCDEFGHIJKLMNOPQRST";
  // The parameter hides the helper of the same name, hence the qualified call.
  return "Alpha " + demo::number(number);
}

std::string demoSecondAName(int number, const DemoOptions& options) {
  if (options.awkwardTexts && number == 1) return "Tab\tName";
  if (options.awkwardTexts && number == 2) return "\xE9t\xE9";
  return "Omega " + demo::number(number);
}

std::string demoSText(int number, const DemoOptions& options) {
  // Comes before the other cases so that the option works with or without awkward texts.
  if (options.emptyLastSText && number == catalogue::sTextCount - 1) return "";
  if (options.awkwardTexts) {
    switch (number) {
      case 1:
        return "He said \"go\"";
      case 2:
        return "Tab\tinside";
      case 3:
        return withoutCarriageReturns("Two\nlines and\r\na CR LF", options);
      case 4:
        return "\xE9\xFF high";
      case 100:
        return repeated("Long S text ", catalogue::sTextBytes);
      default:
        break;
    }
  }
  return "Message " + demo::number(number) + " of the demo.";
}

bool demoHasPair(int weapon, int kind) {
  // Kind 0 goes with weapons 0, 3, 6 and so on, kind 1 with 1, 5, 9, so each kind gets its own
  // spacing.
  return (weapon + 3 * kind) % (kind + 3) == 0;
}

DemoGame makeDemoGame(int version, const DemoOptions& options) {
  using namespace catalogue;
  const VersionLayout& layout = versionLayouts[version];
  DemoGame game;
  game.version = version;
  game.executable.resize(layout.fileSize);
  fillWithNoise(game.executable, static_cast<std::uint64_t>(version) + 1);
  // The image holds a copy of the bytes. Records are written to that copy and brought back near
  // the end, so a change made to game.executable in between would be lost.
  ExeImage image{platform::ByteBuffer(game.executable.begin(), game.executable.end()), "", version};

  // Category order matters where records overlap. In V1.05 the armour record of item 198 covers
  // 0x237157 to 0x237159, while explosives begin at 0x237158, so explosives, written later, decide
  // the shared bytes.
  for (int category = 0; category < categoryCount; ++category) {
    for (int fieldIndex = 0; fieldIndex < fieldCount(category); ++fieldIndex) {
      const StatField& field = statCategories[category].fields[fieldIndex];
      for (int item = 0; item < itemCount; ++item) {
        if (!inRange(version, category, item)) continue;
        const std::int32_t value = field.type == FieldType::u16 ? demoStatWord(fieldIndex, item)
                                                                 : demoStatByte(category, fieldIndex, item);
        writeField(image.bytes, fieldAddress(version, category, field, item), field.type, value);
      }
    }
  }

  // The pairs in weapon order, as no patch would pack them, plus one pair
  // whose attachment is no kind the file shows and one duplicate.
  std::vector<std::uint32_t> words;
  for (int weapon = 0; weapon <= categoryLayout(version, weaponsCategory).last; ++weapon) {
    for (int kind = 0; kind < kindCount; ++kind) {
      if (demoHasPair(weapon, kind)) words.push_back(static_cast<std::uint32_t>(weapon) << 16 | static_cast<std::uint32_t>(attachmentKinds[kind].item));
    }
  }
  // Weapon in the upper half, attachment item in the lower: this word is 0x0005012C, stored as 2C
  // 01 05 00.
  words.push_back(5u << 16 | 300u);
  // Weapon 0 always pairs with kind 0, so there is a first word to repeat.
  words.push_back(words.front());
  // Slots beyond the list are zeroed so that no noise is left to look like pairs. A list longer
  // than the table would lose its tail, beginning with the two special pairs above.
  for (int entry = 0; entry < attachmentSlots; ++entry) {
    const std::uint32_t word = entry < static_cast<int>(words.size()) ? words[static_cast<std::size_t>(entry)] : 0;
    for (int shift = 0; shift < 32; shift += 8) {
      image.bytes[layout.attachStart + static_cast<std::uint32_t>(entry) * 4 + static_cast<std::uint32_t>(shift / 8)] =
          static_cast<std::uint8_t>(word >> shift);
    }
  }

  for (int number = 0; number < aNameCount; ++number) {
    putUnits(image.bytes, aNameAddress(image.version, false, number), demoFirstAName(number, options), aNameUnits,
             false);
    putUnits(image.bytes, aNameAddress(image.version, true, number), demoSecondAName(number, options), aNameUnits,
             false);
  }
  for (int number = 0; number < sTextCount; ++number) {
    const std::string text = demoSText(number, options);
    const std::size_t offset = sTextAddress(image.version, number);
    // Nothing here limits the length, so demoSText must return at most 255 bytes or the text would
    // run into the next record.
    for (std::size_t index = 0; index < text.size(); ++index) image.bytes[offset + index] = static_cast<std::uint8_t>(text[index]);
    if (text.size() < static_cast<std::size_t>(sTextBytes)) image.bytes[offset + text.size()] = 0;
  }
  game.executable.assign(image.bytes.begin(), image.bytes.end());

  game.itemTexts.resize(stores::descriptionFileSize);
  game.shopTexts.resize(stores::descriptionFileSize);
  // Different seeds keep the two files from holding the same filler, so mixing them up is
  // noticeable.
  fillWithNoise(game.itemTexts, 101);
  fillWithNoise(game.shopTexts, 202);
  for (int item = 0; item < itemCount; ++item) {
    for (int column = 0; column < catalogue::descriptionColumns; ++column) {
      const stores::DescriptionText& text = stores::descriptionTexts[column];
      std::vector<std::uint8_t>& buffer =
          text.file == stores::DescriptionFile::itemTexts ? game.itemTexts : game.shopTexts;
      putUnits(buffer, stores::textAt(item, text.offset), demoText(column, item, options), text.units, true);
    }
  }
  return game;
}

bool writeDemoGame(const DemoGame& game, const platform::Path& folder) {
  std::error_code error;
  // Creates missing parents, including the folder itself, and accepts ones that exist. Problems
  // are reported through the error code instead of an exception.
  std::filesystem::create_directories(folder / "data" / "binarydata", error);
  if (error) return false;
  // Stops at the first failure; files already written stay in place.
  return writeFile(folder / demoExecutableName, game.executable) &&
         writeFile(folder / stores::itemTextsPath, game.itemTexts) &&
         writeFile(folder / stores::shopTextsPath, game.shopTexts);
}

}  // namespace demo
