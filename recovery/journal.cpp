#include "recovery/journal.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/console.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"
#include "platform/save_set.h"
#include "recovery/journal_file.h"

namespace recovery {
namespace {

// Whether `path` is the renamed temporary as it was written: the same
// file, of its size, not written since.
bool holds(const Rename& rename) {
  std::uint64_t size = 0;
  return rename.identity != 0 && rename.writeTime != 0 && platform::isPlainFile(rename.target, size) &&
         size == rename.size && platform::fileIdentity(rename.target) == rename.identity &&
         platform::fileWriteTime(rename.target) == rename.writeTime;
}

// Whether the target is the renamed temporary, written in place since (a
// player copying a file back by hand, an updater): neither version.
bool rewrittenSince(const Rename& rename) {
  return rename.identity != 0 && rename.writeTime != 0 && platform::fileIdentity(rename.target) == rename.identity &&
         !holds(rename);
}

// A game file a journal names (by its absolute path), as the run names it.
std::string shownGameFile(const GameFolder& game, const platform::Path& target) {
  const platform::Path files[] = {game.executable, game.itemTexts, game.shopTexts, backup::manifestPath(game)};
  for (const platform::Path& file : files) {
    if (platform::sameFile(file, target)) return shown(file);
  }
  return shown(target);
}

// A recovery that another program keeps from renaming: nothing is
// changed, and the journal stays for a run once it is closed.
platform::Status heldRefusal(const GameFolder& game, const platform::Path& target) {
  return platform::failure(
      "Error: an earlier run was cut short while saving, and its save can be neither finished nor undone while %s "
      "cannot be replaced (another program may hold it: the game, an editor or a virus scanner); nothing was "
      "changed. Close that program and run armsmith again.\n",
      shownGameFile(game, target).c_str());
}

// A save that can be neither finished nor undone, for want of a backup
// that verifies.
platform::Status cannotPutBack(const backup::BackupCheck& check) {
  return platform::failure(
      "Error: an earlier run was cut short while saving, and neither its save can be finished nor the originals put "
      "back: %s",
      check.state == backup::BackupState::untrusted ? check.refusal.message().c_str()
                                                    : "there is no backup that verifies.\n");
}

// A recovery's put-back of the three originals from the backup, all or
// none; nothing is renamed, nor the journal rewritten, while a file cannot
// be replaced.
platform::Status putBackAfterCutShortSave(platform::FileSystem& files, const GameFolder& game) {
  const backup::BackupCheck check = backup::examineBackup(files, game, true);
  if (check.state != backup::BackupState::kept) return cannotPutBack(check);
  platform::SaveSet set(files);
  // Each copy's bytes stay until the set is flushed.
  std::array<std::string, 3> copies;
  std::size_t index = 0;
  for (const backup::BackupFile& file : backup::backupFiles(game)) {
    std::string& bytes = copies[index++];
    bool tooLarge = false;
    const std::string message = "Error writing " + shown(file.original) + "!\n";
    if (!platform::readWholeFile(files, file.copy, bytes, UINT64_MAX, tooLarge)) {
      return platform::Status::failure("Error reading " + shown(file.copy) + "!\n");
    }
    const platform::Status status = platform::stageFile(
        set, file.original, bytes.data(), bytes.size(), [message](platform::WriteStage, std::size_t) { return message; });
    if (!status.ok()) return status;
  }
  platform::Status status = platform::flushSaveSet(set);
  if (!status.ok()) return status;
  for (const platform::SaveSet::Staged& staged : set.staged) {
    if (!platform::targetReplaceable(files, staged.file.target)) return heldRefusal(game, staged.file.target);
  }
  status = recordPutBack(game, set);
  if (status.ok()) status = platform::commitSaveSet(set);
  if (!status.ok() && set.renamed == 0) {
    // The journal now names the put-back renames, whose temporaries are
    // gone: the next run puts the originals back again.
    for (const backup::BackupFile& file : backup::backupFiles(game)) {
      if (!platform::targetReplaceable(files, file.original)) return heldRefusal(game, file.original);
    }
  }
  return status;
}

void removeTemporariesIn(platform::FileSystem& files, const platform::Path& folder) {
  for (const platform::Path& entry : platform::folderEntries(files, folder)) {
    std::uint64_t size = 0;
    if (platform::isTemporaryName(entry.filename().u8string()) && platform::isPlainFile(entry, size)) {
      platform::removeEntry(files, entry);
    }
  }
}

// Finishes or undoes what the journal names; `report` says which.
platform::Status actOnJournal(platform::FileSystem& files, const GameFolder& game, const Journal& journal,
                              std::string& report) {
  if (journal.renames.empty()) {
    // Cut short while keeping the originals: no game file was replaced.
    // A copy whose old one is not moved yet is that old one, and stays;
    // the moved ones come back.
    for (const platform::Path& file : journal.backupFiles) {
      bool old = false;
      for (const auto& [from, to] : journal.moved) old = old || (from == file && !platform::entryExists(to));
      if (!old) platform::removeEntry(files, file);
    }
    for (auto move = journal.moved.rbegin(); move != journal.moved.rend(); ++move) {
      if (platform::entryExists(move->second)) platform::renameFile(files, move->second, move->first);
    }
    if (!journal.previousFolder.empty()) {
      removeTemporariesIn(files, journal.previousFolder);
      platform::removeEntry(files, journal.previousFolder);
    }
    if (!journal.createdFolder.empty()) {
      removeTemporariesIn(files, journal.createdFolder);
      platform::removeEntry(files, journal.createdFolder);
    }
    report = "An earlier run was cut short while keeping the original files; what it had kept is taken away, and "
             "the game's files are as they were.\n";
    return platform::Status();
  }
  // What each rename left: its temporary whole, to be renamed; its target
  // the renamed temporary; or neither (lost). Nothing is renamed before all
  // are known.
  bool finishable = true;
  std::vector<const Rename*> toRename;
  for (const Rename& rename : journal.renames) {
    std::uint64_t size = 0;
    if (platform::isPlainFile(rename.temporary, size) && size == rename.size) {
      toRename.push_back(&rename);
    } else if (rewrittenSince(rename)) {
      return platform::failure(
          "Error: an earlier run was cut short while saving, and %s has been written since by another program; "
          "armsmith cannot tell which version of the game it is from, so nothing was changed. Put the game's files "
          "back as you want them (copy them from armsmith-backup yourself, or reinstall the game), then delete %s.\n",
          shownGameFile(game, rename.target).c_str(), shown(game.journal).c_str());
    } else if (!holds(rename)) {
      finishable = false;
    }
  }
  if (finishable) {
    for (const Rename* rename : toRename) {
      if (!platform::targetReplaceable(files, rename->target)) return heldRefusal(game, rename->target);
    }
    for (const Rename* rename : toRename) {
      // Checked just now: a rename failing here is a rare race, and the
      // journal stays for the next run.
      if (!platform::renameFile(files, rename->temporary, rename->target)) {
        return heldRefusal(game, rename->target);
      }
    }
    report = "An earlier run was cut short while saving; its save is now finished, and the game's files are all "
             "from it.\n";
    return platform::Status();
  }
  const platform::Status status = putBackAfterCutShortSave(files, game);
  if (!status.ok()) return status;
  report = "An earlier run was cut short while saving, and its save could not be finished; the original files are "
           "put back from armsmith-backup.\n";
  return platform::Status();
}

// Temporaries killed runs left beside the game's files and in the backup.
void removeLeftovers(platform::FileSystem& files, const GameFolder& game) {
  const platform::Path folders[] = {game.folder.empty() ? platform::Path(".") : game.folder,
                                    game.itemTexts.parent_path(), game.backupFolder};
  for (const platform::Path& folder : folders) removeTemporariesIn(files, folder);
}

}  // namespace

platform::Status recordPutBack(const GameFolder& game, const platform::SaveSet& set) {
  const platform::Status status = backup::checkStagedCopies(set.files, game, set);
  return status.ok() ? recordRenames(game, set) : status;
}

platform::Status folderRefused(const platform::Path& folder, long error, bool writing) {
  // The folder as the player finds it: its whole path.
  std::error_code failure;
  platform::Path whole = folder.empty() ? std::filesystem::current_path(failure)
                                        : std::filesystem::absolute(folder, failure).lexically_normal();
  if (failure) whole = folder.empty() ? platform::Path(".") : folder;
  if (whole.filename().empty() && whole.has_relative_path()) whole = whole.parent_path();
  const std::string shownFolder = platform::shownPath(whole.u8string());
#if defined(_WIN32)
  const char* next = error == platform::linkRefused
                         ? "Remove that link and run armsmith again."
                         : "Copy the game's folder out of Program Files to a folder of your own and run armsmith "
                           "there, or run armsmith as administrator.";
#else
  const char* next = "Give yourself permission to list and write in it, or copy the game to a folder of your own and "
                     "run armsmith there.";
#endif
  return platform::failure("Error: armsmith cannot %s the game's folder %s (%s); nothing was changed. %s\n",
                           writing ? "write in" : "lock", shownFolder.c_str(),
                           platform::lockFailureCause(error, writing).c_str(), next);
}

platform::Status guardGame(platform::FileSystem& files, const GameFolder& game, platform::FolderLock& lock,
                           std::string& report) {
  report.clear();
  switch (platform::lockFolder(files, game.folder, lock)) {
    case platform::LockResult::heldByAnother:
      return platform::failure("Another armsmith is working on this game (%s); nothing was changed.\n",
                               platform::shownPath(game.executableArgument).c_str());
    case platform::LockResult::failed:
      return folderRefused(game.folder, lock.error, false);
    case platform::LockResult::missing:
      return platform::Status();
    case platform::LockResult::locked:
      break;
  }
  const platform::Path& path = game.journal;
  std::uint64_t size = 0;
  if (platform::isLink(path)) {
    return platform::failure(
        "Error: %s is a link, not a journal armsmith wrote, and armsmith never follows it; nothing was changed. "
        "Remove the link and run armsmith again.\n",
        shown(path).c_str());
  }
  if (platform::isPlainFile(path, size)) {
    std::string text;
    bool tooLarge = false;
    Journal journal;
    if (!platform::readWholeFile(files, path, text, largestJournal, tooLarge, false) || !parseJournal(text, journal) ||
        !namesOnlyTheGame(game, journal)) {
      return platform::failure("Error: %s is not a journal armsmith wrote; nothing was changed.\n", shown(path).c_str());
    }
    const platform::Status status = actOnJournal(files, game, journal, report);
    if (!status.ok()) return status;
    // A save finished, or the originals put back by a save of their own.
    if (journal.renames.empty()) {
      clearJournal(files, game);
    } else {
      keepJournalAsRecord(files, game);
    }
  }
  removeLeftovers(files, game);
  return platform::Status();
}

}  // namespace recovery
