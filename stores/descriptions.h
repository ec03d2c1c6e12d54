// The two item-description files: the item texts and the shop texts, 351
// records of 800 bytes each, read whole and written whole. Texts are arrays
// of 16-bit units of which only the low byte is used, stored shifted by one.
//
// The files are those of the game's folder (GameFolder): a run names them
// by the executable's folder, not the working folder. A file may be longer
// than its 351 records: the bytes after them are kept as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/game_folder.h"
#include "platform/files.h"
#include "platform/save_set.h"

namespace stores {

// The files' paths relative to the game's folder.
inline constexpr const char* itemTextsPath = itemTextsName;
inline constexpr const char* shopTextsPath = shopTextsName;
inline constexpr int descriptionRecordSize = 800;
inline constexpr std::size_t descriptionFileSize = 351 * descriptionRecordSize;

enum class DescriptionFile { itemTexts, shopTexts };

// The five texts of an item, in the order of the stats file's columns 2 to 6.
struct DescriptionText {
  const char* label;
  DescriptionFile file;
  int offset;  // bytes into the item's record
  int units;   // width of the field in 16-bit units
};

inline constexpr DescriptionText descriptionTexts[5] = {
    {"Short Name", DescriptionFile::itemTexts, 0, 80},
    {"Long Name", DescriptionFile::itemTexts, 160, 80},
    {"Description", DescriptionFile::itemTexts, 320, 240},
    {"Kestrel's Name", DescriptionFile::shopTexts, 0, 80},
    {"Kestrel's Description", DescriptionFile::shopTexts, 160, 320},
};

// Each buffer holds its whole file: the 351 records, then whatever bytes
// the file holds after them, which are written back unchanged.
struct DescriptionStore {
  std::vector<std::uint8_t> itemTexts;
  std::vector<std::uint8_t> shopTexts;
};

// Loads both files whole (the item texts first) from `itemTexts` and
// `shopTexts` (a game's files, or its copies in the backup). A file shorter
// than its records fails ("Error while reading item descriptions (Read %d
// of %d bytes).\n"); on failure the message names the file ("Error reading
// item descriptions. ...").
platform::Status loadDescriptions(platform::FileSystem& files, DescriptionStore& store,
                                  const platform::Path& itemTexts, const platform::Path& shopTexts);
// The same for the game's own two files.
inline platform::Status loadDescriptions(platform::FileSystem& files, DescriptionStore& store, const GameFolder& game) {
  return loadDescriptions(files, store, game.itemTexts, game.shopTexts);
}

// Writes both buffers, each whole, durably to replacements of the game's
// two files, staged in `saveSet` for renaming with the executable. On
// failure nothing of either is staged and no file has changed.
platform::Status saveDescriptions(const DescriptionStore& store, const GameFolder& game, platform::SaveSet& saveSet);

// Stored byte to text byte: 0x21 to 0xFF are lowered by one.
constexpr std::uint8_t decodeDescChar(std::uint8_t stored) {
  return stored > 0x20 ? static_cast<std::uint8_t>(stored - 1) : stored;
}
// Text byte to stored byte: 0x21 to 0xFE are raised by one. 0xFF has no
// stored form; the stats reader refuses it before it gets here.
constexpr std::uint8_t encodeDescChar(std::uint8_t text) {
  return text > 0x20 && text < 0xFF ? static_cast<std::uint8_t>(text + 1) : text;
}

const std::vector<std::uint8_t>& bufferOf(const DescriptionStore& store, DescriptionFile file);
std::vector<std::uint8_t>& bufferOf(DescriptionStore& store, DescriptionFile file);

// Offset in a description buffer of the text field at `fieldOffset` of
// `item`'s record.
constexpr std::size_t textAt(int item, int fieldOffset) {
  return static_cast<std::size_t>(item) * descriptionRecordSize + static_cast<std::size_t>(fieldOffset);
}

}  // namespace stores
