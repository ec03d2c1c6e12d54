// All three game files from one version, also through a crash: before a run
// creates the backup, and again before its first rename, it writes durably
// a journal beside the executable naming what it is about to do; once done
// it moves the journal into the backup folder, where it is the record of
// the last save (backup/backup.h). The next run, holding the game folder's lock,
// finds a journal left by a run that was killed and first finishes its
// renames (every temporary it names was complete and on the disk before
// the journal was written), or takes away the unfinished backup, or, where
// neither can be done, puts the originals back from a backup that
// verifies. Temporaries of killed runs are removed then too.
//
// A target counts as renamed only in the state the journal recorded (the
// temporary's identity, size and write time): one written in place since
// is neither version, and the run refuses, naming it. Nothing is renamed
// until every target is known, and a target another program holds keeps
// the journal and names the file to close; a backup cut short while the
// old one was being moved aside after an update has the old one moved
// back.
#pragma once

#include <string>

#include "backup/backup.h"
#include "game/game_folder.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/save_set.h"
#include "platform/status.h"

namespace recovery {

inline constexpr const char* journalName = ::journalName;

// The journal lies where the game folder says (GameFolder::journal), its
// path derived once with the others.

// Records the backup about to be created: its folder, if this run creates
// it, its files, and the moves of an old backup.
platform::Status recordBackup(platform::FileSystem& files, const GameFolder& game, const backup::BackupPlan& plan);

// Records the renames `set` is about to make, each temporary with its
// target, size, file identity and write time (which the target has once
// renamed, until something writes it in place), and the record of what
// the save writes (backup::savedLines). Replaces a backup's record: by now
// the backup is whole. Every staged file must be flushed.
platform::Status recordRenames(const GameFolder& game, const platform::SaveSet& set);

// Removes the journal, its work done or undone. The removal is not made
// durable: a journal that a loss of power brings back names work the next
// run finds done, or finishes or undoes as after a run cut short.
void clearJournal(platform::FileSystem& files, const GameFolder& game);
// The journal of a save whose renames are all made becomes the record of
// the last save: moved over it into the backup folder, not synced, as
// clearJournal removes it (a move lost with the power leaves the journal,
// whose renames the next run finds made, and moves it again). Where it
// cannot be moved, the old record is removed and then the journal.
void keepJournalAsRecord(platform::FileSystem& files, const GameFolder& game);

// The one way the originals go back from the backup, for restore and for
// a recovery that cannot finish a save: `set` holds the game's files
// staged from their copies (each path with its own messages) and flushed,
// the executable first. Checks that each holds its copy's bytes as the
// manifest records them (backup::checkStagedCopies), then records the
// renames in the journal (recordRenames); the caller then renames them
// (platform::commitSaveSet). Fails, the journal as it was, when a staged
// file is not its copy or the journal cannot be written.
platform::Status recordPutBack(const GameFolder& game, const platform::SaveSet& set);

// Takes the lock of the executable's folder, then finishes or undoes what a
// journal left there names and removes the temporaries killed runs left
// behind. `report` is set to the line saying what was finished, if
// anything was. Fails with "Another armsmith is working on this game (%s);
// nothing was changed.\n" while another run holds the lock, and with
// "Error: an earlier run was cut short while saving, ..." when it can
// neither finish nor undo the save (nothing changed, the journal kept), and
// folderRefused's message when the folder cannot be locked (no permission
// to list it, or on Windows to write in it): no run goes on unlocked. A
// folder that does not exist is passed over: there is nothing in it to
// keep whole, and the run fails at opening the executable.
platform::Status guardGame(platform::FileSystem& files, const GameFolder& game, platform::FolderLock& lock,
                           std::string& report);

// The refusal of a run whose game folder (`folder`, the executable's or one
// below it that a save writes in; empty for the working folder) cannot be
// locked, or (`writing`) written, for the system's `error`
// (FolderLock::error): "Error: armsmith cannot lock the game's folder %s
// (%s); nothing was changed. " and what to do next.
platform::Status folderRefused(const platform::Path& folder, long error, bool writing);

}  // namespace recovery
