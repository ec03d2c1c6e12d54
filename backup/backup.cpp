#include "backup/backup.h"

#include "platform/console.h"
#include "stores/descriptions.h"

namespace backup {
namespace {

std::string shown(const platform::Path& path) {
  return platform::shownPath(path.generic_u8string());
}

}  // namespace

std::array<BackupFile, 3> backupFiles(const std::string& executablePath) {
  const platform::Path executable = platform::pathFromArgument(executablePath);
  const platform::Path folder = executable.parent_path() / backupFolderName;
  const auto inFolder = [&](const platform::Path& original) {
    return BackupFile{original, folder / original.filename()};
  };
  return {inFolder(executable), inFolder(stores::itemTextsPath), inFolder(stores::shopTextsPath)};
}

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

platform::Status keepOriginals(const std::string& executablePath, BackupRun& run,
                               const std::function<void()>& started) {
  run = BackupRun{};
  if (backupComplete(executablePath)) return platform::Status();
  if (started) started();
  const std::array<BackupFile, 3> files = backupFiles(executablePath);
  const platform::Path folder = files[0].copy.parent_path();
  if (!platform::isFolder(folder)) {
    if (!platform::createFolder(folder)) {
      return platform::Status::failure(platform::formatted("Unable to create %s!\n", shown(folder).c_str()));
    }
    run.createdFolder = folder;
  }
  for (const BackupFile& file : files) {
    if (platform::isRegularFile(file.copy)) continue;
    const std::string message = "Error writing " + shown(file.copy) + "!\n";
    const platform::Status status =
        platform::copyFile(file.original, file.copy, [&](platform::WriteStage, std::size_t) { return message; });
    if (!status.ok()) {
      undoBackup(run);
      return status;
    }
    run.createdFiles.push_back(file.copy);
  }
  return platform::Status();
}

void undoBackup(BackupRun& run) {
  for (const platform::Path& file : run.createdFiles) platform::removeEntry(file);
  if (!run.createdFolder.empty()) platform::removeEntry(run.createdFolder);
  run = BackupRun{};
}

platform::Status checkRestorable(const std::string& executablePath) {
  if (backupComplete(executablePath)) return platform::Status();
  return platform::Status::failure(platform::formatted(
      "Error: %s holds no complete backup to restore (the executable, itemdesc.edt and kestdesc.edt); nothing was "
      "changed.\n",
      shown(backupFiles(executablePath)[0].copy.parent_path()).c_str()));
}

}  // namespace backup
