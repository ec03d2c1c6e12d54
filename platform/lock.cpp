#include "platform/lock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {

FolderLock::~FolderLock() {
  unlockFolder(*this);
}

#if defined(_WIN32)

LockResult lockFolder(const Path& folder, FolderLock& lock) {
  unlockFolder(lock);
  lock.folder = folder.empty() ? Path(".") : folder;
  if (faultInjected(FileStep::lock, lock.folder)) return LockResult::heldByAnother;
  const Path file = lock.folder / lockFileName;
  // No sharing: a second run's open fails with a sharing violation while
  // this handle is open, and the file goes when the handle is closed, also
  // by the system when the process is killed.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? LockResult::heldByAnother
                                                                            : LockResult::failed;
  }
  lock.handle = handle;
  return LockResult::locked;
}

void unlockFolder(FolderLock& lock) {
  if (lock.handle != nullptr) CloseHandle(static_cast<HANDLE>(lock.handle));
  lock.handle = nullptr;
}

#else

LockResult lockFolder(const Path& folder, FolderLock& lock) {
  unlockFolder(lock);
  lock.folder = folder.empty() ? Path(".") : folder;
  if (faultInjected(FileStep::lock, lock.folder)) return LockResult::heldByAnother;
  const int descriptor = ::open(lock.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return LockResult::failed;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(descriptor);
    return held ? LockResult::heldByAnother : LockResult::failed;
  }
  lock.descriptor = descriptor;
  return LockResult::locked;
}

void unlockFolder(FolderLock& lock) {
  if (lock.descriptor >= 0) ::close(lock.descriptor);
  lock.descriptor = -1;
}

#endif

}  // namespace platform
