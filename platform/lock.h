// One run at a time per game folder: a run that reads or writes the game's
// files holds the folder's lock until it ends. The lock is the system's
// own, so a killed run leaves none behind: on Linux flock() on the folder
// itself; on Windows a file in the folder opened for exclusive use and
// deleted when closed.
#pragma once

#include "platform/files.h"
#include "platform/status.h"

namespace platform {

struct FolderLock {
  Path folder;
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

enum class LockResult { locked, heldByAnother, failed };

// Takes the lock of `folder` (an existing folder; empty for the working
// folder) without waiting.
LockResult lockFolder(const Path& folder, FolderLock& lock);

// Gives the lock up; also done when the lock goes.
void unlockFolder(FolderLock& lock);

}  // namespace platform
