// The make mode: writes the stats file, one tab-delimited line per item
// (five texts, the stat fields, the attachment flags) followed by the A
// names and the S texts, all walked from the catalogue tables.
#pragma once

#include <cstdint>
#include <string>

#include "game/exe_image.h"
#include "platform/textstream.h"
#include "stores/descriptions.h"

namespace statstext {

// Texts as make prints them: up to their terminator or the end of their
// field, description texts decoded.
std::string descriptionTextOf(const stores::DescriptionStore& store, const stores::DescriptionText& field, int item);
std::string aNameOf(const ExeImage& image, std::uint32_t offset);
std::string sTextOf(const ExeImage& image, int number);

// Writes the whole stats file for the image and the loaded descriptions.
void writeStats(platform::TextWriter& writer, const ExeImage& image, const stores::DescriptionStore& store);

// The make mode: loads the descriptions and writes the stats file at
// `textPath`, replacing any earlier file only once the new one is whole.
// Returns 0, or prints the failure and returns 1 with no file changed.
int writeStatsText(const ExeImage& image, const std::string& textPath);

}  // namespace statstext
