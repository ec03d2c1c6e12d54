#include "backup/backup.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "platform/save_set.h"

namespace modes {

int restore(platform::FileSystem& files, const GameFolder& game) {
  platform::Status status = backup::checkRestorable(files, game.executableArgument);
  if (!status.ok()) return failed(status);
  const std::array<backup::BackupFile, 3> copies = backup::backupFiles(game.executableArgument);
  ExeImage image;
  status = loadExecutable(files, copies[0].copy.u8string(), image);
  if (!status.ok()) return failed(status);
  image.path = game.executableArgument;
  stores::DescriptionStore store;
  status = loadTexts(files, store, copies[1].copy, copies[2].copy);
  if (!status.ok()) return failed(status);
  platform::print("\nRestoring the original files from armsmith-backup...");
  platform::SaveSet saveSet(files);
  status = saveGame(game, image, store, nullptr, saveSet);
  return status.ok() ? 0 : failed(status, GameLeft{"restore", game.executableArgument, saveSet.renamed == 0});
}

}  // namespace modes
