#include "backup/backup.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"

namespace modes {

int restore(const GameFolder& game) {
  platform::Status status = backup::checkRestorable(game.executableArgument);
  if (!status.ok()) return failed(status);
  const std::array<backup::BackupFile, 3> files = backup::backupFiles(game.executableArgument);
  ExeImage image;
  status = loadExecutable(files[0].copy.u8string(), image);
  if (!status.ok()) return failed(status);
  image.path = game.executableArgument;
  stores::DescriptionStore store;
  status = loadTexts(store, files[1].copy, files[2].copy);
  if (!status.ok()) return failed(status);
  platform::print("\nRestoring the original files from armsmith-backup...");
  platform::SaveSet saveSet;
  status = saveGame(game, image, store, nullptr, saveSet);
  return status.ok() ? 0 : failed(status, GameLeft{"restore", game.executableArgument, saveSet.renamed == 0});
}

}  // namespace modes
