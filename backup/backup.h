// The undo of every patch: before the first patch changes anything, the
// executable and both description files are copied into the folder
// "armsmith-backup" beside the executable, and later patches leave those
// copies alone. The restore mode puts them back.
//
// The backup is written once per file: a copy that is there is never
// replaced, so it always holds the game as it was before the first patch.
// Each copy is written durably (a temporary, flushed, renamed), so a copy
// is whole or absent.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace backup {

inline constexpr const char* backupFolderName = "armsmith-backup";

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
// lacks, creating the folder if need be, after printing "\nKeeping the
// original files in armsmith-backup..."; prints nothing when the backup is
// complete. Returns 0, or prints the failure and returns 1 with everything
// it created removed.
int keepOriginals(const std::string& executablePath, BackupRun& run);

// Removes the files and the folder that `run` created.
void undoBackup(BackupRun& run);

// The restore mode: puts the three files of the backup back over the game's
// files through the same all-or-nothing save as a patch, keeping the
// backup. The backup's executable must be of a known build. Returns 0, or
// prints the failure and returns 1 with no game file changed (unless a
// rename failed after others had succeeded: each file is then whole).
int restoreOriginals(const std::string& executablePath);

}  // namespace backup
