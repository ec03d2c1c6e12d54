#include "statstext/reader.h"

#include "platform/console.h"

namespace statstext {

int applyStatsText(ExeImage&, const std::string&) {
  platform::print("\nThe PATCH option is not built yet.\n");
  return 1;
}

}  // namespace statstext
