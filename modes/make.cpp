#include "backup/backup.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "statsfile/stats_file.h"

namespace modes {

int make(const ExeImage& image, const std::string& statsPath) {
  stores::DescriptionStore store;
  platform::Status status = loadTexts(store);
  if (!status.ok()) return failed(status);
  platform::print("\nDumping weapon stats...");

  const platform::Path path = platform::pathFromArgument(statsPath);
  if (platform::sameFile(path, platform::pathFromArgument(image.path)) ||
      platform::sameFile(path, stores::itemTextsPath) || platform::sameFile(path, stores::shopTextsPath) ||
      backup::isBackupCopy(image.path, path)) {
    return failed(platform::failure("Unable to create %s!\nIt is one of the game's own files.\n",
                                    platform::shownPath(statsPath).c_str()));
  }
  status = statsfile::writeStatsFile(statsPath, image, store);
  if (!status.ok()) return failed(status);
  platform::print("\nDone!\n");
  return 0;
}

}  // namespace modes
