// The stats file as tab-delimited text: one line per item (five texts, the
// stat fields, the attachment flags) followed by the A names and the S
// texts, walked from the catalogue tables.
#pragma once

#include "game/exe_image.h"
#include "platform/textstream.h"
#include "statsfile/game_diff.h"
#include "stores/descriptions.h"

namespace statsfile {

// Writes the whole stats file for the image and the loaded descriptions.
void writeStats(platform::TextWriter& writer, const ExeImage& image, const stores::DescriptionStore& store);

// Writes a mod of what differs between the source's two games.
void writeMod(platform::TextWriter& writer, const ModSource& source, ModCount& count);

}  // namespace statsfile
