#include "statstext/writer.h"

#include "platform/console.h"

namespace statstext {

void writeStats(platform::TextWriter&, const ExeImage&, const stores::DescriptionStore&) {}

int writeStatsText(const ExeImage&, const std::string&) {
  platform::print("\nThe MAKE option is not built yet.\n");
  return 1;
}

}  // namespace statstext
