/*
 * Carries out the FileSystem steps with real system calls. Two sets of helpers with the same
 * names, one for Windows and one for POSIX, take up most of the platform differences, so the class
 * below is largely written once. An output is created, written, synced and closed, then renamed
 * over its target and the folder synced; discard gives it up instead. An empty `temporary` in the
 * OutputFile means the target itself is being written, and syncing and discarding depend on it.
 */
#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>

#include "platform/durable_replace.h"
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

#if defined(_WIN32)

// Without _O_BINARY each '\n' byte would be written as "\r\n"; without _O_NOINHERIT a child
// process could keep the file open and block its renaming.
int openDescriptor(const Path& path, int flags) {
  return _wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int closeDescriptor(int descriptor) { return _close(descriptor); }
long writeDescriptor(int descriptor, const unsigned char* data, std::size_t count) {
  // _write takes an unsigned int and returns an int, so one call is capped at 1 GiB; write()
  // loops, and 3 GiB go out in three calls or more.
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
  // Asks for the delete right that renaming over the target needs; it fails while another program
  // holds the file without sharing deletion. Nothing is deleted.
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
  // 07777 covers the set-user-ID, set-group-ID and sticky bits besides the nine permission bits.
  // With no target to copy from, the bits from creation stay.
  if (::stat(target.c_str(), &status) == 0) ::fchmod(descriptor, status.st_mode & 07777);
}
void syncFolderEntries(const Path& folder) {
  // A rename changes the folder's entries, so the folder needs its own fsync for the new name to
  // outlast a loss of power.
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
      // Only a name already taken is worth another try; createFlags make that fail with EEXIST
      // instead of opening the file that has it.
      if (file.descriptor >= 0 || errno != EEXIST) break;
    }
    if (file.descriptor < 0) {
      // Cleared so that discard does not remove a file this call did not create.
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
      // One call may take only part: of 10 bytes, 4 may go first, then 6 from offset 4. An
      // interrupted call is repeated; any other error or a 0 ends the loop with a short count.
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
    // The close comes first in the && so that the descriptor is released even when the sync
    // failed.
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
    // The error_code forms do not throw on a failed step; an unreadable folder gives an empty
    // list, and an error midway keeps the entries found so far.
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
    // fopen opens a folder for reading on Linux and only the reads fail, so folders are turned
    // away here.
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
    // Asked of the open handle, not the path, so the answer is about the very file that will be
    // read.
    if (GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      CloseHandle(handle);
      return false;
    }
    // Once this succeeds the descriptor owns the handle, so a later failure is undone with _close,
    // not CloseHandle.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
      CloseHandle(handle);
      return false;
    }
    file.handle = _fdopen(descriptor, "rb");
    if (file.handle == nullptr) _close(descriptor);
#else
    // O_NOFOLLOW makes a link as the last part of the path fail; O_NONBLOCK keeps a pipe with no
    // writer from hanging the open before the S_ISREG check refuses it.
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

}  // namespace

FileSystem& realFileSystem() {
  // Built on the first call and kept until the program ends, so an InputFile may hold a pointer to
  // it.
  static RealFileSystem system;
  return system;
}

}  // namespace platform
