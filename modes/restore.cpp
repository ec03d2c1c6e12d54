#include "backup/backup.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"

namespace modes {

int restore(const std::string& executablePath) {
  platform::Status status = backup::checkRestorable(executablePath);
  if (!status.ok()) return failed(status);
  const std::array<backup::BackupFile, 3> files = backup::backupFiles(executablePath);
  ExeImage image;
  status = loadExecutable(files[0].copy.u8string(), image);
  if (!status.ok()) return failed(status);
  image.path = executablePath;
  stores::DescriptionStore store;
  status = loadTexts(store, files[1].copy, files[2].copy);
  if (!status.ok()) return failed(status);
  platform::print("\nRestoring the original files from armsmith-backup...");
  platform::SaveSet saveSet;
  status = saveGame(image, store, nullptr, saveSet);
  return status.ok() ? 0 : failed(status, GameLeft{"restore", executablePath, saveSet.renamed == 0});
}

}  // namespace modes
