#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <future>
#include <new>
#include <system_error>
#include <utility>

#include "platform/checksum.h"
#include "platform/file_system.h"
#include "platform/lock.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

// The file a path finally names, with every link followed; the path itself
// when it names nothing yet.
Path resolvedTarget(const Path& target) {
  std::error_code error;
  Path resolved = std::filesystem::canonical(target, error);
  return error ? target : resolved;
}

int processId();

// A temporary's name holds the run's process id and, should a killed run
// with the same id have left one behind, a number: two runs never write to
// the same temporary, and none removes another's.
Path temporaryFor(const Path& resolved, int attempt) {
  Path temporary = resolved;
  temporary += temporaryInfix + std::to_string(processId());
  if (attempt > 0) temporary += "-" + std::to_string(attempt);
  temporary += temporarySuffix;
  return temporary;
}

#if defined(_WIN32)

int processId() { return static_cast<int>(GetCurrentProcessId()); }
int openDescriptor(const Path& path, int flags) {
  return _wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int closeDescriptor(int descriptor) { return _close(descriptor); }
long writeDescriptor(int descriptor, const unsigned char* data, std::size_t count) {
  const unsigned int chunk = count > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(count);
  return _write(descriptor, data, chunk);
}
int syncDescriptor(int descriptor) { return _commit(descriptor); }
// The system writes a file out by itself soon enough; a flush waits for it.
void startWritingOut(int) {}
bool renameOver(const Path& from, const Path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
void copyPermissions(const Path&, int) {}
void syncFolderEntries(const Path&) {}
bool replaceableNow(const Path& target) {
  const HANDLE handle = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}
bool secondName(const Path& existing, const Path& name) {
  return CreateHardLinkW(name.c_str(), existing.c_str(), nullptr) != 0;
}
constexpr int writeFlags = _O_WRONLY;
constexpr int truncateFlag = _O_TRUNC;
constexpr int createFlags = _O_WRONLY | _O_CREAT | _O_EXCL;

#else

int processId() { return static_cast<int>(::getpid()); }
int openDescriptor(const Path& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
}
int closeDescriptor(int descriptor) { return ::close(descriptor); }
long writeDescriptor(int descriptor, const unsigned char* data, std::size_t count) {
  return static_cast<long>(::write(descriptor, data, count));
}
int syncDescriptor(int descriptor) { return ::fsync(descriptor); }
// Asks the system to start writing the file's pages now rather than when
// its own timer comes round; a hint, whose failure changes nothing.
void startWritingOut(int descriptor) {
#ifdef __linux__
  ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)descriptor;
#endif
}
bool renameOver(const Path& from, const Path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
// The replacement keeps the permission bits of the file it replaces.
void copyPermissions(const Path& target, int descriptor) {
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) ::fchmod(descriptor, status.st_mode & 07777);
}
void syncFolderEntries(const Path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor >= 0) {
    ::fsync(descriptor);
    ::close(descriptor);
  }
}
bool replaceableNow(const Path& target) {
  Path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}
bool secondName(const Path& existing, const Path& name) { return ::link(existing.c_str(), name.c_str()) == 0; }
constexpr int writeFlags = O_WRONLY;
constexpr int truncateFlag = O_TRUNC;
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL;

#endif

class RealFileSystem final : public FileSystem {
 public:
  bool allocate(const Path&) override { return true; }

  bool openInput(const Path& path, InputFile& file, bool followLinks) override {
    file.path = path;
    return followLinks ? openFollowing(path, file) : openPlain(path, file);
  }

  std::size_t readInput(InputFile& file, void* buffer, std::size_t count) override {
    return std::fread(buffer, 1, count, file.handle);
  }

  bool checkTarget(const Path& target) override {
    const int descriptor = openDescriptor(target, writeFlags);
    if (descriptor < 0) return false;
    closeDescriptor(descriptor);
    return true;
  }

  bool createOutput(const Path&, OutputFile& file, const Path& model, bool direct) override {
    if (direct) {
      file.descriptor = openDescriptor(file.target, writeFlags | truncateFlag);
      return file.descriptor >= 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.temporary = temporaryFor(file.target, attempt);
      file.descriptor = openDescriptor(file.temporary, createFlags);
      if (file.descriptor >= 0 || errno != EEXIST) break;
    }
    if (file.descriptor < 0) {
      file.temporary.clear();
      return false;
    }
    copyPermissions(model, file.descriptor);
    return true;
  }

  std::size_t write(OutputFile& file, const void* data, std::size_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < count) {
      const long result = writeDescriptor(file.descriptor, bytes + written, count - written);
      if (result < 0 && errno == EINTR) continue;
      if (result <= 0) break;
      written += static_cast<std::size_t>(result);
    }
    return written;
  }

  void startSync(OutputFile& file) override {
    if (!file.temporary.empty()) startWritingOut(file.descriptor);
  }

  bool syncFile(OutputFile& file) override {
    // Only a regular file can be flushed to a disk; a device or pipe
    // written directly has nowhere further to go.
    return file.temporary.empty() || syncDescriptor(file.descriptor) == 0;
  }

  bool syncWritten(OutputFile& file) override {
    const Path& written = file.temporary.empty() ? file.target : file.temporary;
    const int descriptor = openDescriptor(written, writeFlags);
    if (descriptor < 0) return false;
    const bool synced = file.temporary.empty() || syncDescriptor(descriptor) == 0;
    return closeDescriptor(descriptor) == 0 && synced;
  }

  bool close(OutputFile& file) override { return closeDescriptor(file.descriptor) == 0; }

  void discard(OutputFile& file) override {
    if (file.descriptor >= 0) closeDescriptor(file.descriptor);
    if (!file.temporary.empty()) {
      std::error_code error;
      std::filesystem::remove(file.temporary, error);
    }
  }

  bool checkReplace(const Path& target) override { return replaceableNow(target); }
  bool rename(const Path& from, const Path& to) override { return renameOver(from, to); }
  bool link(const Path& existing, const Path& name) override { return secondName(existing, name); }
  void syncFolder(const Path& folder) override { syncFolderEntries(folder); }

  bool createFolder(const Path& folder) override {
    std::error_code error;
    return std::filesystem::create_directory(folder, error);
  }

  bool remove(const Path& path) override {
    std::error_code error;
    return std::filesystem::remove(path, error);
  }

  std::vector<Path> list(const Path& folder) override {
    std::vector<Path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      entries.push_back(entry->path());
    }
    return entries;
  }

  LockResult lock(FolderLock& lock) override { return takeFolderLock(lock); }

 private:
  static bool openFollowing(const Path& path, InputFile& file) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;
#if defined(_WIN32)
    file.handle = _wfopen(path.c_str(), L"rb");
#else
    file.handle = std::fopen(path.c_str(), "rb");
#endif
    return file.handle != nullptr;
  }

  static bool openPlain(const Path& path, InputFile& file) {
#if defined(_WIN32)
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      CloseHandle(handle);
      return false;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
      CloseHandle(handle);
      return false;
    }
    file.handle = _fdopen(descriptor, "rb");
    if (file.handle == nullptr) _close(descriptor);
#else
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      return false;
    }
    file.handle = ::fdopen(descriptor, "rb");
    if (file.handle == nullptr) ::close(descriptor);
#endif
    return file.handle != nullptr;
  }
};

// Makes the entries of the folder holding `file` (a rename into it, a file
// created there) durable.
// On Windows a rename is written through (MOVEFILE_WRITE_THROUGH) and a
// folder has nothing of its own to sync.
void syncFolder([[maybe_unused]] FileSystem& files, [[maybe_unused]] const Path& file) {
#if !defined(_WIN32)
  Path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  files.syncFolder(folder);
#endif
}

}  // namespace

FileSystem& realFileSystem() {
  static RealFileSystem system;
  return system;
}

Path pathFromArgument(const std::string& argument) {
#if defined(_WIN32)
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

namespace {

template <typename Buffer>
bool sizeBuffer(FileSystem& files, Buffer& buffer, std::uint64_t length, const Path& file) {
  if (!files.allocate(file) || length > buffer.max_size()) return false;
  try {
    buffer.clear();
    buffer.resize(static_cast<std::size_t>(length));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool allocateBuffer(FileSystem& files, std::vector<std::uint8_t>& buffer, std::uint64_t length, const Path& file) {
  return sizeBuffer(files, buffer, length, file);
}

bool allocateBuffer(FileSystem& files, ByteBuffer& buffer, std::uint64_t length, const Path& file) {
  return sizeBuffer(files, buffer, length, file);
}

bool openInput(FileSystem& files, const Path& path, InputFile& file) {
  file = InputFile{};
  file.files = &files;
  return files.openInput(path, file, true);
}

bool openPlainInput(FileSystem& files, const Path& path, InputFile& file) {
  file = InputFile{};
  file.files = &files;
  return files.openInput(path, file, false);
}

bool inputLength(InputFile& file, std::uint64_t& length) {
  if (std::fseek(file.handle, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file.handle);
  if (end < 0 || std::fseek(file.handle, 0, SEEK_SET) != 0) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

std::size_t readInput(InputFile& file, void* buffer, std::size_t count) {
  return file.files->readInput(file, buffer, count);
}

bool inputRewindable(InputFile& file) {
  return std::ftell(file.handle) >= 0;
}

bool rewindInput(InputFile& file) {
  if (std::fseek(file.handle, 0, SEEK_SET) != 0) return false;
  std::clearerr(file.handle);
  return true;
}

bool seekInput(InputFile& file, std::uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(file.handle, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file.handle, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool inputFailed(const InputFile& file) {
  return file.handle == nullptr || file.injectedError || std::ferror(file.handle) != 0;
}

void closeInput(InputFile& file) {
  if (file.handle != nullptr) std::fclose(file.handle);
  file.handle = nullptr;
}

bool targetWritable(FileSystem& files, const Path& target) {
  return files.checkTarget(target);
}

bool isSpecialFile(const Path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool sameFile(const Path& first, const Path& second) {
  std::error_code error;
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
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return Cause::noPermission;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Cause::heldOpen;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Cause::readOnlyFile;
  if (error == ERROR_WRITE_PROTECT) return Cause::readOnlyDisk;
  return error == ERROR_ACCESS_DENIED ? Cause::noPermission : Cause::none;
}
#endif

// The system's error just met: errno, and on Windows the last error too.
struct SystemError {
  int error = errno;
#if defined(_WIN32)
  DWORD windowsError = GetLastError();
#endif
};

Status explained(std::string message, const SystemError& met, const Path& file) {
  const int error = met.error;
  std::string reason = error != 0 ? std::strerror(error) : "";
  Cause cause = Cause::none;
  int code = error;
#if defined(_WIN32)
  // The file calls of the C runtime set errno, the system's own calls (a
  // rename) only the last error: either may tell.
  const DWORD windowsError = met.windowsError;
  if (windowsError == ERROR_SHARING_VIOLATION || windowsError == ERROR_LOCK_VIOLATION) {
    cause = Cause::heldOpen;
  } else if (windowsError == ERROR_DISK_FULL || windowsError == ERROR_HANDLE_DISK_FULL || error == ENOSPC) {
    cause = Cause::diskFull;
  } else if (windowsError == ERROR_WRITE_PROTECT) {
    cause = Cause::readOnlyDisk;
  } else if (windowsError == ERROR_ACCESS_DENIED || error == EACCES) {
    cause = causeOfDeniedAccess(file);
  }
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

bool createTemporary(FileSystem& files, const Path& target, OutputFile& file, const Path* model, bool followLinks) {
  file = OutputFile{};
  file.files = &files;
  file.target = followLinks ? resolvedTarget(target) : target;
  return files.createOutput(target, file, model != nullptr ? *model : file.target, false);
}

bool openDirect(FileSystem& files, const Path& target, OutputFile& file) {
  file = OutputFile{};
  file.files = &files;
  file.target = target;
  return files.createOutput(target, file, target, true);
}

// Flushes to the disk a temporary that a library filled by its path.
bool syncHandedOver(OutputFile& file) {
  return file.files->syncWritten(file);
}

Status failed(OutputFile& file, const WriteMessage& message, WriteStage stage, std::size_t written) {
  const SystemError met;  // before composing the message or discarding changes it
  Status status = explained(message(stage, written), met, file.target);
  discardOutput(file);
  return status;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
  const std::size_t infix = name.rfind(temporaryInfix);
  const std::size_t suffixLength = std::char_traits<char>::length(temporarySuffix);
  if (infix == std::string::npos || infix == 0 || name.size() < suffixLength ||
      name.compare(name.size() - suffixLength, suffixLength, temporarySuffix) != 0) {
    return false;
  }
  // Between them the run's number, and an attempt's: digits and dashes.
  const std::size_t from = infix + std::char_traits<char>::length(temporaryInfix);
  const std::size_t to = name.size() - suffixLength;
  if (to <= from) return name.compare(infix, std::string::npos, ".armsmith-new") == 0;
  for (std::size_t index = from; index < to; ++index) {
    if ((name[index] < '0' || name[index] > '9') && name[index] != '-') return false;
  }
  return true;
}

std::string systemReason() {
  return errno != 0 ? std::strerror(errno) : "";
}

Status systemFailure(std::string message, const Path& file) {
  const SystemError met;
  return explained(std::move(message), met, file);
}

Status startReplacement(FileSystem& files, const Path& target, OutputFile& file, const WriteMessage& message,
                        const ReplaceOptions& options) {
  file = OutputFile{};
  file.files = &files;
  const bool started =
      (!options.checkTarget || targetWritable(files, target)) &&
      (options.direct ? openDirect(files, target, file)
                      : createTemporary(files, target, file, options.model, options.followLinks));
  if (started) return Status();
  if (file.target.empty()) file.target = target;  // the target itself was refused (resolving it would reset errno)
  return failed(file, message, WriteStage::create, 0);
}

std::size_t writeOutput(OutputFile& file, const void* data, std::size_t count) {
  return file.files->write(file, data, count);
}

Status writeReplacement(OutputFile& file, const void* data, std::size_t count, const WriteMessage& message) {
  const std::size_t written = writeOutput(file, data, count);
  return written == count ? Status() : failed(file, message, WriteStage::write, written);
}

Status handOverTemporary(OutputFile& file, const WriteMessage& message) {
  // The empty file is made durable first, so that the folder entry exists
  // whatever the library does; a failure here is one to create it.
  return finishReplacement(file, [&](WriteStage, std::size_t) { return message(WriteStage::create, 0); });
}

Status finishReplacement(OutputFile& file, const WriteMessage& message) {
  if (file.descriptor < 0) {
    // A library wrote the file by its path and closed it.
    const bool synced = syncHandedOver(file);
    return synced ? Status() : failed(file, message, WriteStage::flush, 0);
  }
  // Only a regular file can be flushed to a disk; a device or pipe written
  // directly has nowhere further to go.
  const bool flushed = file.files->syncFile(file);
  // Closed whatever happens: an open file could not be removed on Windows.
  const bool closed = file.files->close(file);
  file.descriptor = -1;
  return flushed && closed ? Status() : failed(file, message, WriteStage::flush, 0);
}

namespace {

// Renames a finished temporary over its target; false, the temporary left
// as it is, when it cannot be renamed. The rename is durable once the
// target's folder is synced.
bool renameReplacement(OutputFile& file) {
  if (file.temporary.empty()) return true;
  if (!file.files->rename(file.temporary, file.target)) return false;
  file.temporary.clear();
  return true;
}

// One sync of each folder in `renamed` (targets renamed over), the folder
// renamed into last first. The temporaries in a later folder were made
// durable by no earlier sync, so should its renames be lost, they would be
// too; those in the first folder (the executable's, where the journal is)
// were made durable with the journal, so once the later folders are
// synced, a loss of power can leave in the first only renames that the
// next run still finishes from them.
void syncFoldersOf(FileSystem& files, const std::vector<Path>& renamed) {
  std::vector<Path> inFolders;  // one target in each folder
  for (const Path& target : renamed) {
    const bool seen = std::any_of(inFolders.begin(), inFolders.end(),
                                  [&](const Path& other) { return other.parent_path() == target.parent_path(); });
    if (!seen) inFolders.push_back(target);
  }
  for (auto target = inFolders.rbegin(); target != inFolders.rend(); ++target) syncFolder(files, *target);
}

}  // namespace

Status commitReplacement(OutputFile& file, const WriteMessage& message) {
  const bool direct = file.temporary.empty();
  if (!renameReplacement(file)) return failed(file, message, WriteStage::rename, 0);
  if (!direct) syncFolder(*file.files, file.target);
  return Status();
}

void discardOutput(OutputFile& file) {
  if (file.files != nullptr) file.files->discard(file);
  file.descriptor = -1;
  file.temporary.clear();
}

Status replaceFile(FileSystem& files, const Path& target, const void* data, std::size_t count,
                   const WriteMessage& message, const ReplaceOptions& options) {
  OutputFile file;
  Status status = startReplacement(files, target, file, message, options);
  if (status.ok()) status = writeReplacement(file, data, count, message);
  if (status.ok()) status = finishReplacement(file, message);
  if (status.ok()) status = commitReplacement(file, message);
  return status;
}

bool isRegularFile(const Path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

Path programFolder() {
#if defined(_WIN32)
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
  std::error_code error;
  std::filesystem::current_path(folder, error);
  return !error;
}

bool fileSize(const Path& path, std::uint64_t& size) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  size = std::filesystem::file_size(path, error);
  return !error;
}

bool lastWritten(const Path& path, std::uint64_t& time) {
#if defined(_WIN32)
  // The C runtime's stat tells whole seconds only.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == 0) return false;
  time = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  return true;
#else
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  time = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
  return true;
#endif
}

std::uint64_t fileIdentity(const Path& path) {
#if defined(_WIN32)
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
  return (static_cast<std::uint64_t>(status.st_dev) << 48) ^ static_cast<std::uint64_t>(status.st_ino);
#endif
}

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
  syncFolder(files, to);
  return true;
}

bool moveFile(FileSystem& files, const Path& from, const Path& to) {
  return files.rename(from, to);
}

void syncFolderOf(FileSystem& files, const Path& file) {
  syncFolder(files, file);
}

bool isPlainFile(const Path& path, std::uint64_t& size) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return false;
  size = std::filesystem::file_size(path, error);
  return !error;
}

bool isLink(const Path& path) {
#if defined(_WIN32)
  // Any reparse point (a symbolic link, a junction), which the standard
  // library does not tell on Windows.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
#endif
  std::error_code error;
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
  syncFolder(files, folder);
  return true;
}

void removeEntry(FileSystem& files, const Path& path) {
  files.remove(path);
}

bool readWholeFile(FileSystem& files, const Path& path, std::string& bytes, std::uint64_t limit, bool& tooLarge,
                   bool followLinks) {
  tooLarge = false;
  InputFile input;
  std::uint64_t length = 0;
  if (!(followLinks ? openInput(files, path, input) : openPlainInput(files, path, input))) return false;
  if (!inputLength(input, length) || length > limit) {
    tooLarge = length > limit;
    closeInput(input);
    return false;
  }
  bool read = false;
  try {
    bytes.resize(static_cast<std::size_t>(length));
    read = files.allocate(path) && readInput(input, bytes.data(), bytes.size()) == bytes.size();
  } catch (const std::bad_alloc&) {
  }
  closeInput(input);
  return read;
}

Status copyFile(FileSystem& files, const Path& source, const Path& target, const WriteMessage& message) {
  InputFile input;
  std::uint64_t length = 0;
  std::vector<std::uint8_t> bytes;
  if (!openInput(files, source, input)) return Status::failure(message(WriteStage::create, 0));
  const bool read = inputLength(input, length) && allocateBuffer(files, bytes, length, source) &&
                    readInput(input, bytes.data(), bytes.size()) == bytes.size();
  closeInput(input);
  if (!read) return Status::failure(message(WriteStage::create, 0));
  ReplaceOptions options;
  options.model = &source;
  return replaceFile(files, target, bytes.data(), bytes.size(), message, options);
}

SaveSet::~SaveSet() {
  discardSaveSet(*this);
}

Status openStaged(SaveSet& set, const Path& target, const WriteMessage& message) {
  ReplaceOptions options;
  options.checkTarget = true;
  OutputFile file;
  const Status status = startReplacement(set.files, target, file, message, options);
  if (!status.ok()) return status;
  SaveSet::Staged staged;
  staged.file = std::move(file);
  staged.message = message;
  set.staged.push_back(std::move(staged));
  return status;
}

Status writeStaged(SaveSet& set, const void* data, std::size_t count) {
  SaveSet::Staged& staged = set.staged.back();
  // Worked out beside the write and the flush, which mostly wait for the
  // disk; without a thread, once flushed.
  try {
    staged.summing = std::async(std::launch::async, checksumOf, data, count);
  } catch (const std::system_error&) {
    staged.summing = std::async(std::launch::deferred, checksumOf, data, count);
  }
  const Status status = writeReplacement(staged.file, data, count, staged.message);
  if (!status.ok()) {
    set.staged.pop_back();
    return status;
  }
  set.files.startSync(staged.file);
  staged.size = count;
  return Status();
}

Status stageFile(SaveSet& set, const Path& target, const void* data, std::size_t count, const WriteMessage& message) {
  const Status status = openStaged(set, target, message);
  return status.ok() ? writeStaged(set, data, count) : status;
}

Status flushSaveSet(SaveSet& set) {
  for (std::size_t index = 0; index < set.staged.size(); ++index) {
    SaveSet::Staged& staged = set.staged[index];
    if (staged.flushed) continue;
    const Status status = finishReplacement(staged.file, staged.message);
    if (!status.ok()) {
      set.staged.erase(set.staged.begin() + static_cast<std::ptrdiff_t>(index));
      return status;
    }
    staged.flushed = true;
    staged.checksum = staged.summing.get();
    // Read once the file is closed: a system may settle its write time only then.
    staged.identity = fileIdentity(staged.file.temporary);
    staged.writeTime = fileWriteTime(staged.file.temporary);
  }
  return Status();
}

namespace {

// A second name of `target`, a temporary's, under which the file it holds
// now stays while the set is renamed; empty when the file system has none.
Path keepAside(FileSystem& files, const Path& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    Path aside = target;
    aside += temporaryInfix + std::to_string(processId()) + "-0";
    if (attempt > 0) aside += "-" + std::to_string(attempt);
    aside += temporarySuffix;
    if (entryExists(aside)) continue;
    return files.link(target, aside) ? aside : Path();
  }
  return Path();
}

// Puts back the files the first `count` renames replaced, latest first;
// false, with `set.renamed` counting the targets still new, when one
// cannot be.
bool undoRenames(SaveSet& set, std::vector<Path>& asides, std::size_t count) {
  for (std::size_t index = count; index-- > 0;) {
    if (asides[index].empty() || !renameFile(set.files, asides[index], set.staged[index].file.target)) return false;
    asides[index].clear();
    --set.renamed;
  }
  return true;
}

}  // namespace

Status commitSaveSet(SaveSet& set) {
  std::vector<Path> renamed;
  set.renamed = 0;
  Status flushed = flushSaveSet(set);
  if (!flushed.ok()) {
    discardSaveSet(set);
    return flushed;
  }
  for (SaveSet::Staged& staged : set.staged) {
    if (!targetReplaceable(set.files, staged.file.target)) {
      const SystemError met;
      Status status = explained(staged.message(WriteStage::rename, 0), met, staged.file.target);
      discardSaveSet(set);
      return status;
    }
  }
  std::vector<Path> asides(set.staged.size());
  const auto removeAsides = [&set, &asides] {
    for (const Path& aside : asides) {
      if (!aside.empty()) removeEntry(set.files, aside);
    }
  };
  for (std::size_t index = 0; index < set.staged.size(); ++index) {
    SaveSet::Staged& staged = set.staged[index];
    asides[index] = keepAside(set.files, staged.file.target);
    if (!renameReplacement(staged.file)) {
      const SystemError met;
      Status status = explained(staged.message(WriteStage::rename, 0), met, staged.file.target);
      syncFoldersOf(set.files, renamed);
      if (undoRenames(set, asides, index)) {
        removeAsides();
        discardSaveSet(set);
      } else {
        // The others' temporaries are what finishes the save now; the
        // files kept aside are leftovers the next run removes.
        set.staged.clear();
      }
      return status;
    }
    renamed.push_back(staged.file.target);
    ++set.renamed;
  }
  syncFoldersOf(set.files, renamed);
  removeAsides();
  set.staged.clear();
  return Status();
}

void discardSaveSet(SaveSet& set) {
  for (SaveSet::Staged& staged : set.staged) discardOutput(staged.file);
  set.staged.clear();
}

}  // namespace platform
