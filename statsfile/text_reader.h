// The stats file as tab-delimited text, read back into the game.
//
// The reader is one forward pass over the text with fixed memory. It takes
// the file as spreadsheets save it: cells in double quotes (with doubled
// quotes inside), numbers in quotes or with spaces around them, every line
// padded with empty cells to the widest. A cell beyond a line's last that
// holds anything, a number in an n/a cell, and a record given twice while
// another of its kind is missing (a pasted row) are refused. What it could
// only store wrongly it refuses with
// "Error on line N: ..." naming the cell and showing it.
#pragma once

#include <string>
#include <vector>

#include "game/exe_image.h"
#include "platform/status.h"
#include "platform/textstream.h"
#include "statsfile/cells.h"
#include "stores/attachments.h"
#include "stores/descriptions.h"

namespace statsfile {

// Reads the header and every record into the image and the descriptions,
// and the attachment cells into `pairEdits` (edits of the table, which the
// image does not hold yet), noting the records in `order` if it is given.
// Returns ok when the input ended cleanly (ready to save), or the first
// refusal; what was read before it stays in the buffers, which the caller
// then drops.
platform::Status readStats(platform::TextReader& reader, ExeImage& image, stores::DescriptionStore& store,
                           std::vector<stores::PairEdit>& pairEdits, RecordOrder* order = nullptr);
// The same into a target, whose mod state tells afterwards whether the file
// was a mod (its header's first cell "Mod"), and whose pair writes hold the
// attachment cells' edits.
// `shownName` is the file as messages show it.
platform::Status readStats(platform::TextReader& reader, RecordTarget& target,
                           const std::string& shownName = "The file");

// Reads only the header, refused as readStats refuses it; `cause` gets the
// line that names why a refused header is no stats file's, when it is
// recognised, else is empty.
platform::Status checkHeader(platform::TextReader& reader, const std::string& shownName, std::string& cause);

}  // namespace statsfile
