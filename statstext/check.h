// The check mode: reads an edited stats file exactly as patch does and
// lists, one line each, what a patch would change, without writing.
#pragma once

#include <string>

#include "game/exe_image.h"

namespace statstext {

// Prints each change a patch of `textPath` would make, in the order of the
// records in the file and of the catalogue within each record, then a
// summary line. Returns 0 when the file would patch cleanly, or prints the
// reader's failure (as patch prints it) and returns 1. Writes no file.
int checkStatsText(const ExeImage& image, const std::string& textPath);

}  // namespace statstext
