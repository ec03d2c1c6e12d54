// The patch mode: reads an edited stats file back into the game.
//
// The reader is one forward pass over the text with fixed memory. It takes
// the file as spreadsheets save it: cells in double quotes (with doubled
// quotes inside), numbers in quotes or with spaces around them, A lines
// padded with empty cells. What it could only store wrongly it refuses with
// "Error on line N: ..." naming the cell and showing it, before any file is
// written.
#pragma once

#include <string>
#include <vector>

#include "catalogue/versions.h"
#include "game/exe_image.h"
#include "platform/textstream.h"
#include "statstext/cells.h"
#include "stores/attachments.h"
#include "stores/descriptions.h"

namespace statstext {

// Reads the header and every record into the image, the descriptions and
// the collector, noting the records in `order` if it is given. Returns 0
// when the input ended cleanly (ready to save), or prints the failure and
// returns 1.
int readStats(platform::TextReader& reader, ExeImage& image, stores::DescriptionStore& store,
              stores::AttachmentCollector& collector, RecordOrder* order = nullptr);

// Prints "\nReading item descriptions...", loads the descriptions, opens the
// stats file at `textPath`, prints "\nConverting text file..." and reads it
// whole. Returns 0, or prints the failure and returns 1.
int readStatsFile(const std::string& textPath, ExeImage& image, stores::DescriptionStore& store,
                  stores::AttachmentCollector& collector, RecordOrder* order = nullptr);

// The patch mode: loads the descriptions, reads the stats file at
// `textPath`, then saves both description files and the executable
// together. Returns 0, or prints the failure and returns 1; a failure leaves
// every file as it was.
int applyStatsText(ExeImage& image, const std::string& textPath);

}  // namespace statstext
