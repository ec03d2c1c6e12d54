#include "platform/lock.h"

#include "platform/file_system.h"

#include <cstring>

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

namespace {

bool isReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

LockResult lockFolder(FileSystem& files, const Path& folder, FolderLock& lock) {
  unlockFolder(lock);
  lock.folder = folder.empty() ? Path(".") : folder;
  lock.error = 0;
  return files.lock(lock);
}

LockResult takeFolderLock(FolderLock& lock) {
  const Path file = lock.folder / lockFileName;
  // A link where the lock goes was planted: it is neither followed nor
  // taken for the lock.
  if (isReparsePoint(GetFileAttributesW(file.c_str()))) {
    lock.error = linkRefused;
    return LockResult::failed;
  }
  // No sharing: a second run's open fails with a sharing violation while
  // this handle is open, and the file goes when the handle is closed, also
  // by the system when the process is killed.
  const HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return LockResult::heldByAnother;
    // Access is denied both in a folder this user may not write in and to
    // the lock file of another run that is just closing it (its deletion
    // pending; a run holding it open gives a sharing violation instead).
    // Opened only to look, the first has no lock file or one that opens;
    // a lock file being deleted does not open.
    if (error == ERROR_ACCESS_DENIED) {
      const HANDLE look = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      const DWORD lookError = GetLastError();
      if (look != INVALID_HANDLE_VALUE) {
        CloseHandle(look);
      } else if (lookError == ERROR_SHARING_VIOLATION || lookError == ERROR_ACCESS_DENIED) {
        return LockResult::heldByAnother;
      }
    }
    lock.error = static_cast<long>(error);
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ? LockResult::missing : LockResult::failed;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) != 0 && isReparsePoint(information.dwFileAttributes)) {
    CloseHandle(handle);
    lock.error = linkRefused;
    return LockResult::failed;
  }
  lock.handle = handle;
  return LockResult::locked;
}

void unlockFolder(FolderLock& lock) {
  if (lock.handle != nullptr) CloseHandle(static_cast<HANDLE>(lock.handle));
  lock.handle = nullptr;
}

// The lock itself is a file created in the folder: a folder it could be
// taken in can be written.
bool folderWritable(const Path&, long&) {
  return true;
}

std::string lockFailureCause(long error, bool) {
  switch (error) {
    case linkRefused:
      return std::string(lockFileName) + " in it is a link, which armsmith never follows";
    case ERROR_ACCESS_DENIED:
      return "access is denied: you have no permission to write in it";
    case ERROR_WRITE_PROTECT:
      return "it is on a write-protected disk";
    default:
      return "Windows error " + std::to_string(error);
  }
}

#else

LockResult lockFolder(FileSystem& files, const Path& folder, FolderLock& lock) {
  unlockFolder(lock);
  lock.folder = folder.empty() ? Path(".") : folder;
  lock.error = 0;
  return files.lock(lock);
}

LockResult takeFolderLock(FolderLock& lock) {
  const int descriptor = ::open(lock.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    lock.error = errno;
    return errno == ENOENT || errno == ENOTDIR ? LockResult::missing : LockResult::failed;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(descriptor);
    if (error == EWOULDBLOCK) return LockResult::heldByAnother;
    lock.error = error;
    return LockResult::failed;
  }
  lock.descriptor = descriptor;
  return LockResult::locked;
}

void unlockFolder(FolderLock& lock) {
  if (lock.descriptor >= 0) ::close(lock.descriptor);
  lock.descriptor = -1;
}

bool folderWritable(const Path& folder, long& error) {
  const Path checked = folder.empty() ? Path(".") : folder;
  // The effective user's rights, as the writes will have them.
  if (::faccessat(AT_FDCWD, checked.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  error = errno;
  return false;
}

std::string lockFailureCause(long error, bool writing) {
  switch (error) {
    case EACCES:
    case EPERM:
      return writing ? "you have no permission to write in it" : "you have no permission to list it";
    case EROFS:
      return "it is on a read-only disk";
    default:
      return std::strerror(static_cast<int>(error));
  }
}

#endif

}  // namespace platform
