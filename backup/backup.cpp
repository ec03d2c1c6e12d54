#include "backup/backup.h"

#include <array>

#include "game/exe_image.h"
#include "platform/console.h"
#include "stores/descriptions.h"

namespace backup {
namespace {

// A game file and its copy in the backup folder.
struct BackupFile {
  platform::Path original;
  platform::Path copy;
};

// The executable first, then the item texts and the shop texts, each copy
// under its file's own name.
std::array<BackupFile, 3> backupFiles(const std::string& executablePath) {
  const platform::Path executable = platform::pathFromArgument(executablePath);
  const platform::Path folder = executable.parent_path() / backupFolderName;
  const auto inFolder = [&](const platform::Path& original) {
    return BackupFile{original, folder / original.filename()};
  };
  return {inFolder(executable), inFolder(stores::itemTextsPath), inFolder(stores::shopTextsPath)};
}

std::string shown(const platform::Path& path) {
  return platform::shownPath(path.generic_u8string());
}

}  // namespace

bool backupComplete(const std::string& executablePath) {
  for (const BackupFile& file : backupFiles(executablePath)) {
    if (!platform::isRegularFile(file.copy)) return false;
  }
  return true;
}

bool isBackupCopy(const std::string& executablePath, const platform::Path& path) {
  for (const BackupFile& file : backupFiles(executablePath)) {
    if (platform::sameFile(path, file.copy)) return true;
  }
  return false;
}

int keepOriginals(const std::string& executablePath, BackupRun& run) {
  run = BackupRun{};
  if (backupComplete(executablePath)) return 0;
  platform::print("\nKeeping the original files in armsmith-backup...");
  const std::array<BackupFile, 3> files = backupFiles(executablePath);
  const platform::Path folder = files[0].copy.parent_path();
  if (!platform::isFolder(folder)) {
    if (!platform::createFolder(folder)) {
      platform::print("Unable to create %s!\n", shown(folder).c_str());
      return 1;
    }
    run.createdFolder = folder;
  }
  for (const BackupFile& file : files) {
    if (platform::isRegularFile(file.copy)) continue;
    if (!platform::copyFile(file.original, file.copy)) {
      platform::print("Error writing %s!\n", shown(file.copy).c_str());
      undoBackup(run);
      return 1;
    }
    run.createdFiles.push_back(file.copy);
  }
  return 0;
}

void undoBackup(BackupRun& run) {
  for (const platform::Path& file : run.createdFiles) platform::removeEntry(file);
  if (!run.createdFolder.empty()) platform::removeEntry(run.createdFolder);
  run = BackupRun{};
}

int restoreOriginals(const std::string& executablePath) {
  const std::array<BackupFile, 3> files = backupFiles(executablePath);
  if (!backupComplete(executablePath)) {
    platform::print("Error: %s holds no complete backup to restore (the executable, itemdesc.edt and "
                    "kestdesc.edt); nothing was changed.\n",
                    shown(files[0].copy.parent_path()).c_str());
    return 1;
  }
  ExeImage image;
  if (loadImage(files[0].copy.u8string(), image) != 0) return 1;
  image.path = executablePath;
  platform::print("\nReading item descriptions...");
  stores::DescriptionStore store;
  if (stores::loadDescriptions(store, files[1].copy, files[2].copy) != 0) return 1;
  platform::print("\nRestoring the original files from armsmith-backup...");
  platform::SaveSet saveSet;
  if (stores::saveDescriptions(store, saveSet) != 0) return 1;
  return saveImage(image, saveSet);
}

}  // namespace backup
