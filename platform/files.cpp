/*
 * Answers questions about paths straight from the operating system or the standard library, while
 * steps that change the disk, probe a target or list a folder go through the FileSystem passed in.
 * Failures are told in two steps: systemErrorNow copies the system's error, then systemFailure
 * turns the copy into a cause, a code and a reason. That error is process state which a later call
 * may overwrite, so the copy has to come first. A change that must outlast a loss of power is made
 * first and followed by syncFolderOf.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/file_system.h"

#if defined(_WIN32)
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

Path pathFromArgument(const std::string& argument) {
#if defined(_WIN32)
  // The first call only measures and the second fills the string. The length is passed explicitly,
  // so no terminating null is counted; an empty argument measures 0 and gives an empty path.
  std::wstring wide(static_cast<std::size_t>(
                        MultiByteToWideChar(CP_UTF8, 0, argument.data(), static_cast<int>(argument.size()), nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_UTF8, 0, argument.data(), static_cast<int>(argument.size()), wide.data(),
                      static_cast<int>(wide.size()));
  return Path(wide);
#else
  return Path(argument);
#endif
}

int processId() {
#if defined(_WIN32)
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(::getpid());
#endif
}

bool targetWritable(FileSystem& files, const Path& target) {
  return files.checkTarget(target);
}

bool isSpecialFile(const Path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Links are followed. A missing path gives false, while a folder gives true, since it exists and
  // is no regular file.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool sameFile(const Path& first, const Path& second) {
  std::error_code error;
  // If either path names nothing the comparison fails, and the answer is false.
  return std::filesystem::equivalent(first, second, error) && !error;
}

bool targetReplaceable(FileSystem& files, const Path& target) {
  // Only what this check meets is its cause.
  errno = 0;
  return files.checkReplace(target);
}

namespace {

#if defined(_WIN32)
// A refusal of access on Windows is also what a rename over a file another
// program holds open gives: opening the file for writing and deleting, as
// a rename needs, tells which it is.
Cause causeOfDeniedAccess(const Path& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Cause::noPermission;  // its folder refused the new file
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Cause::none;
  // OPEN_EXISTING keeps the probe from creating anything. Because it offers every sharing mode, a
  // sharing violation means that another handle refuses the access asked for here.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    // The file itself can be opened this way, so the refusal did not come from its attributes or
    // from another holder.
    return Cause::noPermission;
  }
  const DWORD error = GetLastError();
  // Has to be read before any other system call, and is tested before the read-only attribute, so
  // a read-only file that is also held open is reported as held open.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Cause::heldOpen;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Cause::readOnlyFile;
  if (error == ERROR_WRITE_PROTECT) return Cause::readOnlyDisk;
  return error == ERROR_ACCESS_DENIED ? Cause::noPermission : Cause::none;
}
#endif

}  // namespace

SystemError systemErrorNow() {
  SystemError met;
  met.error = errno;
#if defined(_WIN32)
  met.windowsError = GetLastError();
#endif
  return met;
}

Status systemFailure(std::string message, const SystemError& met, const Path& file) {
  const int error = met.error;
  std::string reason = error != 0 ? std::strerror(error) : "";
  Cause cause = Cause::none;
  int code = error;
#if defined(_WIN32)
  // The file calls of the C runtime set errno, the system's own calls (a
  // rename) only the last error: either may tell.
  const DWORD windowsError = met.windowsError;
  // The order matters: the C runtime also turns a sharing violation or a write-protected disk into
  // EACCES, so the precise Windows errors are tested before the general refusal. Only that last
  // case probes the file, which changes the last error; the copy in `met` is unaffected.
  if (windowsError == ERROR_SHARING_VIOLATION || windowsError == ERROR_LOCK_VIOLATION) {
    cause = Cause::heldOpen;
  } else if (windowsError == ERROR_DISK_FULL || windowsError == ERROR_HANDLE_DISK_FULL || error == ENOSPC) {
    cause = Cause::diskFull;
  } else if (windowsError == ERROR_WRITE_PROTECT) {
    cause = Cause::readOnlyDisk;
  } else if (windowsError == ERROR_ACCESS_DENIED || error == EACCES) {
    cause = causeOfDeniedAccess(file);
  }
  // errno has priority for the code and the reason. A rename refused with errno 0 and last error
  // 32 (a sharing violation) gets code 32 and the system's text for it; with errno 13 the code
  // stays 13, whatever the last error says.
  if (error == 0 && windowsError != 0) {
    code = static_cast<int>(windowsError);
    reason = std::system_category().message(code);
  }
#else
  switch (error) {
    case ETXTBSY:
    case EBUSY:
      cause = Cause::heldOpen;
      break;
    case EACCES:
    case EPERM:
      cause = Cause::noPermission;
      break;
    case EROFS:
      cause = Cause::readOnlyDisk;
      break;
    case ENOSPC:
    case EDQUOT:
      cause = Cause::diskFull;
      break;
    default:
      break;
  }
#endif
  return Status::systemFailure(std::move(message), std::move(reason), code, cause, file.u8string());
}

// Reads errno as it is now, so it must be called before anything else can change it.
std::string systemReason() {
  return errno != 0 ? std::strerror(errno) : "";
}

Status systemFailure(std::string message, const Path& file) {
  return systemFailure(std::move(message), systemErrorNow(), file);
}

bool isRegularFile(const Path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

Path programFolder() {
#if defined(_WIN32)
  // Windows paths reach at most 32767 characters plus a terminator. A path that does not fit is
  // cut and its length returned as the full buffer size, which the check below treats as unknown.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return Path();
  path.resize(length);
  return Path(path).parent_path();
#else
  std::error_code error;
  const Path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? Path() : program.parent_path();
#endif
}

bool setWorkingFolder(const Path& folder) {
  // The working folder belongs to the whole process: every relative path used afterwards is
  // resolved against the new one.
  std::error_code error;
  std::filesystem::current_path(folder, error);
  return !error;
}

namespace {

// The size of a regular file at `path`, a link followed or not; false for
// anything else. One call where the standard library makes two.
bool regularFileSize(const Path& path, bool followLink, std::uint64_t& size) {
#if defined(_WIN32)
  std::error_code error;
  const auto status = followLink ? std::filesystem::status(path, error) : std::filesystem::symlink_status(path, error);
  // A failed status has no regular type, so it ends here too. Without `followLink` a link also
  // stops here, before file_size, which would follow it.
  if (!std::filesystem::is_regular_file(status)) return false;
  size = std::filesystem::file_size(path, error);
  return !error;
#else
  struct stat status {};
  // lstat describes the link itself, which is never S_ISREG, so one test refuses links, folders
  // and devices alike.
  if ((followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0 ||
      !S_ISREG(status.st_mode)) {
    return false;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
#endif
}

}  // namespace

bool fileSize(const Path& path, std::uint64_t& size) {
  return regularFileSize(path, true, size);
}

bool lastWritten(const Path& path, std::uint64_t& time) {
#if defined(_WIN32)
  // The C runtime's stat tells whole seconds only.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == 0) return false;
  // The high half is widened before the shift; shifted as a 32-bit value it would be lost.
  time = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  return true;
#else
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
  time = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
  return true;
#endif
}

std::uint64_t fileIdentity(const Path& path) {
#if defined(_WIN32)
  // Access 0 asks for the file's information only, not its contents, and
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well.
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) return 0;
  return (static_cast<std::uint64_t>(information.dwVolumeSerialNumber) << 48) ^
         (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow);
#else
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  // The device number goes into the top 16 bits: device 1 and inode 5 give 0x0001000000000005.
  return (static_cast<std::uint64_t>(status.st_dev) << 48) ^ static_cast<std::uint64_t>(status.st_ino);
#endif
}

// Gives the same value as lastWritten, but tells failure by 0 instead of a separate result.
std::uint64_t fileWriteTime(const Path& path) {
#if defined(_WIN32)
  WIN32_FILE_ATTRIBUTE_DATA information{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &information) == 0) return 0;
  return static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
         information.ftLastWriteTime.dwLowDateTime;
#else
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
#endif
}

bool renameFile(FileSystem& files, const Path& from, const Path& to) {
  if (!files.rename(from, to)) return false;
  // Only a rename that succeeded is synced, and the folder synced is the one holding `to`.
  syncFolderOf(files, to);
  return true;
}

bool moveFile(FileSystem& files, const Path& from, const Path& to) {
  return files.rename(from, to);
}

// Makes the entries of the folder holding `file` (a rename into it, a file
// created there) durable.
// On Windows a rename is written through (MOVEFILE_WRITE_THROUGH) and a
// folder has nothing of its own to sync.
void syncFolderOf([[maybe_unused]] FileSystem& files, [[maybe_unused]] const Path& file) {
#if !defined(_WIN32)
  Path folder = file.parent_path();
  // A bare name such as "save.bin" has an empty parent, which means the working folder.
  if (folder.empty()) folder = ".";
  files.syncFolder(folder);
#endif
}

bool isPlainFile(const Path& path, std::uint64_t& size) {
  return regularFileSize(path, false, size);
}

bool isLink(const Path& path) {
#if defined(_WIN32)
  // Any reparse point (a symbolic link, a junction), which the standard
  // library does not tell on Windows.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
#endif
  std::error_code error;
  // Looks at the link itself, so one whose target is gone still counts.
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

bool entryExists(const Path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::vector<Path> folderEntries(FileSystem& files, const Path& folder) {
  return files.list(folder);
}

bool isFolder(const Path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool createFolder(FileSystem& files, const Path& folder) {
  if (!files.createFolder(folder)) return false;
  // The new folder's entry lies in its parent, so the parent is what gets synced.
  syncFolderOf(files, folder);
  return true;
}

// The removal is not synced here; a caller that needs it durable follows with syncFolderOf.
void removeEntry(FileSystem& files, const Path& path) {
  files.remove(path);
}


}  // namespace platform
