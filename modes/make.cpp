/*
 * Loads the executable's tables, then the texts, and writes both to the stats file, ending with 1
 * at the first failure.
 */
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "statsfile/stats_file.h"

namespace modes {

int make(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath) {
  ExeImage image;
  platform::Status status = loadExecutable(files, game.executableArgument, image, ImageExtent::tables);
  if (!status.ok()) return failedLoading(status);
  stores::DescriptionStore store;
  status = loadTexts(files, store, game);
  if (!status.ok()) return failed(status);
  platform::print("\nDumping weapon stats...");
  // Checked before the write, so a refused path is left untouched; its message follows the
  // progress line.
  status = refuseGameFile(game, statsPath);
  if (status.ok()) status = statsfile::writeStatsFile(files, statsPath, image, store);
  if (!status.ok()) return failed(status);
  platform::print("\nDone!\n");
  return 0;
}

}  // namespace modes
