// Files: the structures of a file system's steps, what the tool asks of a
// file without reading or writing it (its kind, size, identity, whether it
// can be replaced), the folder operations (list, create, rename, remove)
// and the failure of a step told in the player's words.
//
// The jobs built on these have headers of their own: reading a file
// (reading.h), the durable replace of one (durable_replace.h) and the save
// set that replaces several together (save_set.h).
//
// Every step asked of the system goes through the FileSystem
// (file_system.h) that the caller hands in: a function that names a file
// takes it as its first parameter, and an open file (InputFile,
// OutputFile) and a SaveSet keep the one they were opened with, so that a
// test's file system sees every step of a run.
//
// Every function here reports failure by its return value and prints
// nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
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

struct InputFile {
  std::FILE* handle = nullptr;
  Path path;
  FileSystem* files = nullptr;  // the one that opened it, which reads it
  bool injectedError = false;   // a test made a read fail
};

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

// This run's process id, which names its temporaries.
int processId();

// The system's reason for the failure just met (errno's text), empty when
// it gave none; a failed write's status carries it beside its message.
std::string systemReason();
// The failure just met on `file` with `message`, carrying the system's
// error and what it means: another program holding the file (on Windows a
// refusal of access is told from a read-only file by opening the file), no
// permission, a read-only medium, a full disk. Call it before anything else
// touches the system's error. A step that a test made fail has no cause.
Status systemFailure(std::string message, const Path& file);
// The same for an error taken before the message was composed: the
// system's error just met (errno, and on Windows the last error), which
// systemErrorNow takes.
struct SystemError {
  int error = 0;
  unsigned long windowsError = 0;
};
SystemError systemErrorNow();
Status systemFailure(std::string message, const SystemError& met, const Path& file);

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

}  // namespace platform
