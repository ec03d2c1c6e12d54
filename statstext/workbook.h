// The stats grid as a workbook (.xlsx): the same rows and cells as the
// tab-delimited text, with texts as string cells whatever they look like
// and values as number cells, so that a spreadsheet opens and saves it with
// no settings. Reading hands every cell to the same checks as the text.
#pragma once

#include <string>
#include <string_view>

#include "game/exe_image.h"
#include "statstext/cells.h"
#include "stores/descriptions.h"

namespace statstext {

// Whether a stats file's path names a workbook: it ends in ".xlsx", in any
// letter case.
bool isWorkbookPath(const std::string& path);

// Writes the grid as a workbook at `path`, replacing any earlier file only
// once the new one is whole. Returns 0, or prints "Unable to create %s!" or
// "Error writing %s!" and returns 1 with no file changed.
int writeStatsWorkbook(const ExeImage& image, const stores::DescriptionStore& store, const std::string& path);

// Reads the first worksheet of the workbook held in `bytes` (the file
// `shownName`) into the target, as readStats reads the text. Returns 0, or
// prints the failure and returns 1.
int readStatsWorkbook(std::string_view bytes, const std::string& shownName, RecordTarget& target);

}  // namespace statstext
