// Files: whole-file reads, and writes that replace a file only once its new
// contents are safely on the disk.
//
// A replacement is written to a temporary file beside its target (links are
// followed, so the file a link names is the one replaced), flushed to the
// disk, and renamed over the target only when the caller commits it. Until
// then the target is untouched; discarding a replacement removes the
// temporary.
//
// Every step asked of the system goes through the FileSystem
// (file_system.h) that the caller hands in: a function that names a file
// takes it as its first parameter, and an open file (InputFile,
// OutputFile) and a SaveSet keep the one they were opened with, so that a
// test's file system sees every step of a run.
//
// Every function here reports failure by its return value and prints
// nothing: a write's messages are composed by its caller, for each stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace platform {

using Path = std::filesystem::path;

// A command-line argument (UTF-8 on Windows, bytes elsewhere) as a path.
Path pathFromArgument(const std::string& argument);

// The steps of a file system, by which a test's file system names the one
// it makes fail (allocate: the buffer a whole file is read into).
enum class FileStep {
  allocate, openInput, readInput, checkTarget, createTemporary, write, flush, close, rename, createFolder,
  lock,  // taking a folder's lock: a fault plays another run holding it
  // Making durable, each just before it is asked of the system: a file's
  // data (the path is the file flushed, a temporary itself), and a folder's
  // entries (the path is the folder). A fault makes a file's flush fail; a
  // folder's sync is then left out, as when the system refuses it.
  syncFile, syncFolder,
  checkReplace,  // opening a target the way its replacement needs: a fault plays another program holding it
};

class FileSystem;

// An allocator whose elements are not zeroed when a vector grows: the bytes
// of a file are read over them, and memory a reader never touches (the
// parts of an executable a run does not read) is never faulted in.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};
// Bytes read from a file: an executable's image.
using ByteBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// Sizes `buffer` to hold a whole file of `length` bytes; false if there is
// not the memory for it. A ByteBuffer's new bytes are left unset.
bool allocateBuffer(FileSystem& files, std::vector<std::uint8_t>& buffer, std::uint64_t length, const Path& file);
bool allocateBuffer(FileSystem& files, ByteBuffer& buffer, std::uint64_t length, const Path& file);

struct InputFile {
  std::FILE* handle = nullptr;
  Path path;
  FileSystem* files = nullptr;  // the one that opened it, which reads it
  bool injectedError = false;   // a test made a read fail
};

// Opens a regular file for binary reading; false if it cannot be opened.
bool openInput(FileSystem& files, const Path& path, InputFile& file);
// The same, but a link (a reparse point on Windows) is refused, not
// followed.
bool openPlainInput(FileSystem& files, const Path& path, InputFile& file);
// The file's length found by seeking to its end; false if it cannot be told.
bool inputLength(InputFile& file, std::uint64_t& length);
// Reads up to `count` bytes; returns how many arrived (fewer at the end of
// the file or on a read error).
std::size_t readInput(InputFile& file, void* buffer, std::size_t count);
// Whether the file can be read again from its start (not a pipe).
bool inputRewindable(InputFile& file);
// Goes back to the file's start; false if that fails.
bool rewindInput(InputFile& file);
// Goes to byte `offset` of the file; false if that fails.
bool seekInput(InputFile& file, std::uint64_t offset);
// Whether a read error (not the end of the file) has occurred.
bool inputFailed(const InputFile& file);
void closeInput(InputFile& file);

struct OutputFile {
  Path target;     // the file that is replaced or written, links followed
  Path temporary;  // empty when the target itself is being written
  int descriptor = -1;
  FileSystem* files = nullptr;  // the one that created it, which writes, syncs and renames it
};

// Whether the target can be opened for writing; it is not truncated.
bool targetWritable(FileSystem& files, const Path& target);
// Whether `path` names something that exists but is not a regular file
// (a device, a pipe): such a target cannot be replaced, only written.
bool isSpecialFile(const Path& path);
// Whether the two paths name the same file on disk.
bool sameFile(const Path& first, const Path& second);
// Whether `target` can be renamed over now: on Windows it is opened with
// DELETE access offering every sharing mode, which fails while another
// program (the game, an editor, a virus scanner) holds it open without
// letting it be replaced; elsewhere its folder must be writable.
bool targetReplaceable(FileSystem& files, const Path& target);

// ---- The durable write ----
//
// Every file the tool writes goes through these: a temporary beside the
// target (created exclusively), written, flushed to the disk and closed,
// then renamed over the target and the rename itself made durable; or, on
// any failure, the temporary removed and the target untouched.

// Where a durable write failed, for its caller's message.
enum class WriteStage { create, write, flush, rename };
// Composes the message of a write that failed at `stage` after `written`
// bytes had been written.
using WriteMessage = std::function<std::string(WriteStage stage, std::size_t written)>;

struct ReplaceOptions {
  bool checkTarget = false;      // fail at `create` unless the target can be opened for writing
  bool direct = false;           // write the target itself (a device or a pipe cannot be replaced)
  const Path* model = nullptr;   // whose permission bits the new file takes (by default the target's)
  bool followLinks = true;       // false: a link at the target is replaced itself, never written through
};

// A temporary is named after its target: "<target>.armsmith-<run>-new".
inline constexpr const char* temporaryInfix = ".armsmith-";
inline constexpr const char* temporarySuffix = "-new";
// Whether `name` (a file name) is such a temporary, of any run.
bool isTemporaryName(const std::string& name);

// The system's reason for the failure just met (errno's text), empty when
// it gave none; a failed write's status carries it beside its message.
std::string systemReason();
// The failure just met on `file` with `message`, carrying the system's
// error and what it means: another program holding the file (on Windows a
// refusal of access is told from a read-only file by opening the file), no
// permission, a read-only medium, a full disk. Call it before anything else
// touches the system's error. A step that a test made fail has no cause.
Status systemFailure(std::string message, const Path& file);

// Creates the temporary for replacing `target`. On failure nothing is left
// behind.
Status startReplacement(FileSystem& files, const Path& target, OutputFile& file, const WriteMessage& message,
                        const ReplaceOptions& options = {});
// Writes all of `data` to the started file. On failure discards it.
Status writeReplacement(OutputFile& file, const void* data, std::size_t count, const WriteMessage& message);
// The low-level write under writeReplacement, for a stream that buffers
// its own writes: returns the count written (less on failure).
std::size_t writeOutput(OutputFile& file, const void* data, std::size_t count);
// Flushes and closes the still empty temporary so that a library can fill
// the file by its path; finishReplacement then flushes what it wrote. A
// failure is reported as one to create the file.
Status handOverTemporary(OutputFile& file, const WriteMessage& message);
// Flushes the file to the disk and closes it. On failure discards it.
Status finishReplacement(OutputFile& file, const WriteMessage& message);
// Renames the finished temporary over its target. On failure discards it.
Status commitReplacement(OutputFile& file, const WriteMessage& message);
// Closes the file if it is open and removes the temporary if there is one.
void discardOutput(OutputFile& file);

// The whole durable write of `count` bytes at `target`.
Status replaceFile(FileSystem& files, const Path& target, const void* data, std::size_t count,
                   const WriteMessage& message, const ReplaceOptions& options = {});

// The folder holding the running program; empty if it cannot be told.
Path programFolder();
// Makes `folder` the working folder; false if it cannot be.
bool setWorkingFolder(const Path& folder);
// A file's size, links followed; false if it has none (no regular file).
bool fileSize(const Path& path, std::uint64_t& size);
// When a file was last written, links followed, in the system's finest
// ticks (only for comparing with another such time); false if that cannot
// be told.
bool lastWritten(const Path& path, std::uint64_t& time);

// Whether `path` names a regular file (links followed), or a folder.
bool isRegularFile(const Path& path);
bool isFolder(const Path& path);
// Whether `path` is itself a regular file, not a link to one; and its size.
bool isPlainFile(const Path& path, std::uint64_t& size);
// Whether `path` itself is a link (on Windows any reparse point).
bool isLink(const Path& path);
// Whether anything is at `path`: a file, a folder, a link (even a broken
// one).
bool entryExists(const Path& path);
// The entries of a folder, in no order; empty if it cannot be listed.
std::vector<Path> folderEntries(FileSystem& files, const Path& folder);
// Creates a folder (its parent must exist) and makes its entry durable;
// false if it cannot be created.
bool createFolder(FileSystem& files, const Path& folder);
// The identity of the file at `path` on its disk (device and inode, or
// volume and file index), which a rename keeps; 0 if it has none.
std::uint64_t fileIdentity(const Path& path);
// When the contents of the file at `path` were last written (in
// nanoseconds, or Windows' 100-nanosecond units), which a rename keeps and
// any write in place changes; 0 if it has none. (The change time would not
// do: a rename changes it on Linux.)
std::uint64_t fileWriteTime(const Path& path);

// Renames `from` over `to` and makes the rename durable; false if it fails.
bool renameFile(FileSystem& files, const Path& from, const Path& to);
// Renames `from` over `to`, not synced: for a caller to whom either name
// is as good after a loss of power.
bool moveFile(FileSystem& files, const Path& from, const Path& to);
// Makes a change to the folder holding `file` (an entry removed) durable.
void syncFolderOf(FileSystem& files, const Path& file);
// Removes a file, or a folder if it is empty; a failure is ignored.
void removeEntry(FileSystem& files, const Path& path);

// Reads a whole file into `bytes`. Fails if it cannot be opened or read,
// or if it is longer than `limit` bytes (then `tooLarge` is set). Without
// `followLinks`, a link (a reparse point on Windows) is not opened: it fails.
bool readWholeFile(FileSystem& files, const Path& path, std::string& bytes, std::uint64_t limit, bool& tooLarge,
                   bool followLinks = true);

// Writes a copy of `source` at `target` durably, with the source's
// permission bits; the message is `message`'s at whatever step failed,
// reading the source included (as `create`).
Status copyFile(FileSystem& files, const Path& source, const Path& target, const WriteMessage& message);

// Replacements waiting to be renamed over their targets together: each
// temporary is written, then flushed to the disk with the others of its
// group (flushSaveSet), which lets the system write them out at once.
// Each is written, flushed, renamed and removed through `files`. Whatever
// is still in the set when it is destroyed is discarded.
struct SaveSet {
  struct Staged {
    OutputFile file;  // open until flushed
    WriteMessage message;
    std::uint64_t size = 0;      // of the contents written
    std::uint64_t identity = 0;  // the temporary's file identity, which its rename keeps
    std::uint64_t writeTime = 0;  // the temporary's, which its rename keeps too
    std::uint32_t checksum = 0;   // of the contents written (checksum.h), once flushed
    bool flushed = false;         // its contents on the disk and the file closed
    std::future<std::uint32_t> summing;  // the checksum, worked out while the file is written and flushed
  };
  std::vector<Staged> staged;
  // How many targets hold their new contents after commitSaveSet: all on
  // success, 0 when a failure was found before the first rename or the
  // renames made were undone.
  std::size_t renamed = 0;

  FileSystem& files;

  explicit SaveSet(FileSystem& system) : files(system) {}
  SaveSet(const SaveSet&) = delete;
  SaveSet& operator=(const SaveSet&) = delete;
  ~SaveSet();
};

// Creates a temporary for `target` and adds it to the set, to be written
// by writeStaged. On failure nothing of it is left.
Status openStaged(SaveSet& set, const Path& target, const WriteMessage& message);
// Writes `count` bytes to the temporary last added and starts writing them
// out to the disk; its size is then known, its checksum once flushed. The
// bytes must stay as they are until then. On failure nothing of it is
// left.
Status writeStaged(SaveSet& set, const void* data, std::size_t count);
// openStaged, then writeStaged (the bytes to stay until flushSaveSet).
Status stageFile(SaveSet& set, const Path& target, const void* data, std::size_t count, const WriteMessage& message);
// Flushes every temporary written since the last flush to the disk and
// closes it, in the order staged; its identity, write time and checksum
// are then known. On a failure returns that file's message, its temporary removed;
// the others stay in the set for the caller to discard.
Status flushSaveSet(SaveSet& set);
// Renames every staged file over its target, in the order staged, once
// each is flushed (flushSaveSet; the caller flushes them before it writes
// a journal naming them, a rename here flushes what it finds left). First
// every target is checked to be replaceable (targetReplaceable), so that a
// file another program holds is found before anything changes. Each file
// replaced is kept aside, as a second name of it (a temporary's name),
// until the whole set is renamed. On a failure returns that file's
// message: the renames made are undone, latest first, the temporaries
// removed, and every target is as it was (`renamed` is 0). Only when an
// undo fails too are the temporaries left kept, whole, and the set lets go
// of them, so that the save can still be finished from them (`renamed`
// then counts the targets left new). On a file system without second
// names no rename can be undone, and a failure after the first leaves the
// save to be finished in that way. The renames are made durable with one
// sync of each folder renamed into.
Status commitSaveSet(SaveSet& set);
// Removes every staged temporary.
void discardSaveSet(SaveSet& set);

}  // namespace platform
