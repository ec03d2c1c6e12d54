// The make mode: writes the stats file, one tab-delimited line per item
// (five texts, the stat fields, the attachment flags) followed by the A
// names and the S texts, all walked from the catalogue tables.
#pragma once

#include <string>

#include "driver/exe_image.h"
#include "platform/textstream.h"
#include "stores/descriptions.h"

namespace statstext {

// Writes the whole stats file for the image and the loaded descriptions.
void writeStats(platform::TextWriter& writer, const ExeImage& image, const stores::DescriptionStore& store);

// The make mode: loads the descriptions and writes the stats file at
// `textPath`, replacing any earlier file only once the new one is whole.
// Returns 0, or prints the failure and returns 1 with no file changed.
int writeStatsText(const ExeImage& image, const std::string& textPath);

}  // namespace statstext
