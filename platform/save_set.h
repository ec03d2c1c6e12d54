// The save set: finished replacements (durable_replace.h) of several files
// renamed over their targets together, all or none.
//
// Takes: the file system (kept by the set), each target with its bytes and
// its message of failure. Returns: the status of staging or committing;
// `renamed` tells how many targets hold their new contents after a commit.
// On a failure before the first rename, or one whose renames could be
// undone, every target is as it was and no temporary is left; nothing is
// printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

#include "platform/durable_replace.h"
#include "platform/files.h"

namespace platform {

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
