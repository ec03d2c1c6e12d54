// The undo of every patch: before the first patch changes anything, the
// executable and both description files are copied into the folder
// "armsmith-backup" beside the executable, and later patches leave those
// copies alone. The restore mode puts them back.
//
// The backup is written once per file: a copy that is there is never
// replaced, so it always holds the game as it was before the first patch.
// Each copy is written durably, so a copy is whole or absent.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"

namespace backup {

inline constexpr const char* backupFolderName = "armsmith-backup";

// A game file and its copy in the backup folder.
struct BackupFile {
  platform::Path original;
  platform::Path copy;
};

// The executable first, then the item texts and the shop texts, each copy
// under its file's own name in the folder beside the executable.
std::array<BackupFile, 3> backupFiles(const std::string& executablePath);

// What keepOriginals created, so that a patch that fails before it has
// replaced any game file can take it away again.
struct BackupRun {
  platform::Path createdFolder;         // empty unless this run created the folder
  std::vector<platform::Path> createdFiles;
};

// Whether the backup folder beside the executable holds all three files.
bool backupComplete(const std::string& executablePath);

// Whether `path` names one of the copies in the backup folder.
bool isBackupCopy(const std::string& executablePath, const platform::Path& path);

// Copies into the backup folder beside the executable each game file it
// lacks, creating the folder if need be; `started` is called first, unless
// the backup is complete and nothing is done. On failure ("Unable to create
// %s!\n" for the folder, "Error writing %s!\n" for a copy) everything it
// created has been removed.
platform::Status keepOriginals(const std::string& executablePath, BackupRun& run,
                               const std::function<void()>& started);

// Removes the files and the folder that `run` created.
void undoBackup(BackupRun& run);

// Fails, naming the folder, unless the backup is complete and so can be
// restored.
platform::Status checkRestorable(const std::string& executablePath);

}  // namespace backup
