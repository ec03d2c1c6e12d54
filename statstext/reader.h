// The patch mode: reads an edited stats file back into the game.
#pragma once

#include <string>

#include "driver/exe_image.h"

namespace statstext {

// The patch mode. Returns 0, or prints the failure and returns 1.
int applyStatsText(ExeImage& image, const std::string& textPath);

}  // namespace statstext
