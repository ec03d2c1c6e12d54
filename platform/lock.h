// One run at a time per game folder: a run that reads or writes the game's
// files holds the folder's lock until it ends. The lock is the system's
// own, so a killed run leaves none behind: on Linux flock() on the folder
// itself; on Windows a file in the folder opened for exclusive use and
// deleted when closed.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/status.h"

namespace platform {

struct FolderLock {
  Path folder;
  // Why the lock could not be taken (errno, or GetLastError() on Windows;
  // linkRefused for a link where the lock file goes); 0 once locked.
  long error = 0;
#if defined(_WIN32)
  void* handle = nullptr;  // the lock file's HANDLE
#else
  int descriptor = -1;
#endif

  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
};

// The name of the lock file on Windows, in the locked folder.
inline constexpr const char* lockFileName = "armsmith.lock";

// failed: the folder cannot be locked (no permission to list it, or on
// Windows to write in it, a read-only disk); missing: there is no such
// folder.
enum class LockResult { locked, heldByAnother, failed, missing };

// The error of a lock refused because a link (a reparse point on Windows)
// stands where the lock file goes: it is never followed.
inline constexpr long linkRefused = -1;

// Takes the lock of `folder` (an existing folder; empty for the working
// folder) without waiting. Only another run holding it gives
// heldByAnother; `lock.error` says why it failed. The lock is taken
// through `files`.
LockResult lockFolder(FileSystem& files, const Path& folder, FolderLock& lock);
// The system's own taking of `lock.folder`'s lock, under lockFolder: the
// real file system's lock step.
LockResult takeFolderLock(FolderLock& lock);

// Whether the process may create and remove files in `folder` (empty for
// the working folder); if not, `error` is set as for a lock.
bool folderWritable(const Path& folder, long& error);

// The reason of a lock (or, `writing`, a write) refused with `error`, in a
// player's words ("you have no permission to list it").
std::string lockFailureCause(long error, bool writing);

// Gives the lock up; also done when the lock goes.
void unlockFolder(FolderLock& lock);

}  // namespace platform
