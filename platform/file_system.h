// The file system: each step the tool asks of the system to read, write,
// sync, rename, remove, lock and list files, behind one interface, so that
// a test can hand in a file system of its own. The one in use is passed in
// from the driver down to every function that touches a file: there is no
// file system in effect of its own.
//
// The steps report failure by their return value, leaving the system's
// error (errno, and on Windows the last error) as the failure left it, and
// print nothing. They take the structures of files.h; what a step means for
// the tool (a temporary beside its target, a durable rename) is composed
// from them in files.cpp.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/files.h"

namespace platform {

struct FolderLock;
enum class LockResult;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whether memory may be taken for the bytes of `file` (always, on the
  // system's own; a test's can refuse).
  virtual bool allocate(const Path& file) = 0;
  // Opens a regular file for binary reading into `file`; without
  // `followLinks` a link (a reparse point on Windows) is refused.
  virtual bool openInput(const Path& path, InputFile& file, bool followLinks) = 0;
  // Reads up to `count` bytes; how many arrived.
  virtual std::size_t readInput(InputFile& file, void* buffer, std::size_t count) = 0;

  // Whether `target` can be opened for writing; it is not truncated.
  virtual bool checkTarget(const Path& target) = 0;
  // Opens a new file for `file.target` (`requested` as the caller named
  // it): its temporary, created exclusively and given the permission bits
  // of `model`, or with `direct` the target itself, truncated.
  virtual bool createOutput(const Path& requested, OutputFile& file, const Path& model, bool direct) = 0;
  // Writes up to `count` bytes to the open file; how many were written.
  virtual std::size_t write(OutputFile& file, const void* data, std::size_t count) = 0;
  // Starts writing the open file's data to the disk without waiting for
  // it, so that the files of a save set travel together and each one's
  // later flush finds little left to do; nothing is promised durable.
  virtual void startSync(OutputFile& file) = 0;
  // Flushes the open file's data to the disk (a file written directly, with
  // no temporary, has nowhere further to go).
  virtual bool syncFile(OutputFile& file) = 0;
  // Flushes to the disk the file that a library filled by its path.
  virtual bool syncWritten(OutputFile& file) = 0;
  // Closes the open file.
  virtual bool close(OutputFile& file) = 0;
  // Closes the file if it is open and removes its temporary if it has one,
  // whatever fails: what is left of a write that failed.
  virtual void discard(OutputFile& file) = 0;

  // Whether `target` can be renamed over now (targetReplaceable).
  virtual bool checkReplace(const Path& target) = 0;
  // Renames `from` over `to`; `to` alone is named in a failure.
  virtual bool rename(const Path& from, const Path& to) = 0;
  // Gives the file at `existing` the second name `name`.
  virtual bool link(const Path& existing, const Path& name) = 0;
  // Makes the entries of `folder` (files created, renamed or removed in
  // it) durable; asked only of systems that sync a folder.
  virtual void syncFolder(const Path& folder) = 0;
  // Creates a folder (its parent must exist).
  virtual bool createFolder(const Path& folder) = 0;
  // Removes a file, or a folder if it is empty.
  virtual bool remove(const Path& path) = 0;
  // The entries of a folder, in no order.
  virtual std::vector<Path> list(const Path& folder) = 0;
  // Takes the lock of `lock.folder` (lock.h's lockFolder).
  virtual LockResult lock(FolderLock& lock) = 0;
};

// The system's own file system: the driver hands it to the run (main.cpp),
// a test its own over it.
FileSystem& realFileSystem();

}  // namespace platform
