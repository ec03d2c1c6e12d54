/*
 * Loads the backup's three files into memory and saves them over the game's: checked, loaded,
 * staged, journaled, then renamed.
 */
#include "backup/backup.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "platform/save_set.h"
#include "recovery/journal.h"

namespace modes {

int restore(platform::FileSystem& files, const GameFolder& game) {
  platform::Status status = backup::checkRestorable(files, game);
  if (!status.ok()) return failed(status);
  const std::array<backup::BackupFile, 3> copies = backup::backupFiles(game);
  ExeImage image;
  status = loadExecutable(files, copies[0].copy.u8string(), image);
  if (!status.ok()) return failed(status);
  // The image was read from the backup copy; its path must name the game's executable before
  // staging, which is handed the image to open the staged file.
  image.path = game.executableArgument;
  stores::DescriptionStore store;
  status = loadTexts(files, store, copies[1].copy, copies[2].copy);
  if (!status.ok()) return failed(status);
  platform::print("\nRestoring the original files from armsmith-backup...");
  platform::SaveSet saveSet(files);
  status = stageGame(game, image, store, nullptr, saveSet);
  // The copies go back as recovery puts them back: checked once more as
  // staged, journaled, renamed.
  if (status.ok()) status = recovery::recordPutBack(game, saveSet);
  if (status.ok()) {
    status = commitSave(game, saveSet);
  } else {
    // Only for a failure before the renames: commitSave settles the journal itself, and may leave
    // it for the next run to finish.
    recovery::clearJournal(files, game);
  }
  return status.ok() ? 0 : failed(status, GameLeft{"restore", game.executableArgument, saveSet.renamed == 0});
}

}  // namespace modes
