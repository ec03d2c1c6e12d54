/*
 * Writes the differences between the game's kept originals and its present state as a mod file.
 * The present executable and texts are loaded first, then the originals, and writeModFile compares
 * the two pairs and counts what it wrote. Each step runs only if the one before succeeded.
 */
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "statsfile/stats_file.h"

namespace modes {

int changes(platform::FileSystem& files, const GameFolder& game, const std::string& modPath) {
  ExeImage image;
  // The tables are enough, as this mode writes no executable.
  platform::Status status = loadExecutable(files, game.executableArgument, image, ImageExtent::tables);
  if (!status.ok()) return failedLoading(status);
  stores::DescriptionStore store;
  status = loadTexts(files, store, game);
  if (!status.ok()) return failed(status);
  platform::print("\nReading the original files from armsmith-backup...");
  OriginalGame original;
  status = loadOriginalGame(files, game, image, original);
  if (!status.ok()) return failed(status);
  platform::print("\nWriting the changes as a mod...");
  // Checked before writeModFile runs, so a path naming one of the game's files is refused without
  // being written.
  status = refuseGameFile(game, modPath);
  statsfile::ModCount count;
  if (status.ok()) {
    const statsfile::ModSource source{original.image, original.store, image, store};
    status = statsfile::writeModFile(files, modPath, source, count);
  }
  if (!status.ok()) return failed(status);
  if (count.records == 0) {
    platform::print("\nThe game holds nothing changed since the first patch: the mod holds no records.\nDone!\n");
  } else {
    platform::print("\nThe mod holds %d record%s, %d cell%s.\nDone!\n", count.records, count.records == 1 ? "" : "s",
                    count.cells, count.cells == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace modes
