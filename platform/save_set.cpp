#include "platform/save_set.h"

#include <algorithm>
#include <future>
#include <string>
#include <system_error>
#include <utility>

#include "platform/checksum.h"
#include "platform/durable_replace.h"
#include "platform/file_system.h"

namespace platform {
namespace {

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
  for (auto target = inFolders.rbegin(); target != inFolders.rend(); ++target) syncFolderOf(files, *target);
}

}  // namespace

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
      const SystemError met = systemErrorNow();
      Status status = systemFailure(staged.message(WriteStage::rename, 0), met, staged.file.target);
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
      const SystemError met = systemErrorNow();
      Status status = systemFailure(staged.message(WriteStage::rename, 0), met, staged.file.target);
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
