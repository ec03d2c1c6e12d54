/*
 * Reports what patching with a stats file would change, without staging anything for saving. The
 * edits go into a copy of the image and a separate description store, the attachment table is then
 * repacked in that copy, and listRecords compares before with after. The state of the backup is
 * examined last and ends the report.
 */
#include <algorithm>
#include <memory>

#include "backup/backup.h"
#include "catalogue/fields.h"
#include "modes/listing.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "statsfile/columns.h"
#include "statsfile/grid.h"

namespace modes {

int check(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath, int* changes) {
  ExeImage image;
  platform::Status status = loadExecutable(files, game.executableArgument, image, ImageExtent::tables);
  if (!status.ok()) return failedLoading(status);
  // Copied before the stats file is read, so that image keeps the values from before the edits for
  // the listing.
  ExeImage edited = image;
  stores::DescriptionStore storeAfter;
  auto order = std::make_unique<statsfile::RecordOrder>();
  statsfile::RecordTarget target{edited, storeAfter, order.get()};
  status = readEditedFile(files, game, statsPath, target);
  if (!status.ok()) return failed(status);
  // The target's store takes the edited texts, so the present ones are loaded into a store of
  // their own.
  stores::DescriptionStore storeBefore;
  status = stores::loadDescriptions(files, storeBefore, game);
  if (!status.ok()) return failed(status);
  // The attachment cells' edits of the table, as patch makes them.
  bool pairsChanged = false;
  // Attachment edits are collected while the file is read and applied together here. This has to
  // come before listRecords, which would otherwise compare the old table with itself.
  const stores::PackResult packed = stores::editAttachmentTable(edited, target.pairs.edits, pairsChanged);

  ChangeListing listing;
  // Declared outside the condition because the listing keeps pointers into it until listRecords is
  // done. Originals that can't be loaded are no error here: the listing simply goes without them.
  OriginalGame original;
  if (target.mod.isMod && loadOriginalGame(files, game, image, original).ok()) {
    listing.original = &original.image;
    listing.originalStore = &original.store;
  }
  listRecords(listing, *order, image, edited, storeBefore, storeAfter);

  const char* plural = listing.changes == 1 ? "" : "s";
  const backup::BackupCheck kept = backup::examineBackup(files, game, true);
  std::string backupLine;
  const std::string changed = backup::changedSinceKept(files, game);
  switch (kept.state) {
    case backup::BackupState::kept:
    case backup::BackupState::unrecorded:
      // Changed files take precedence over both backup states, since the kept files then no longer
      // belong to the present game.
      if (!changed.empty()) {
        backupLine = platform::formatted(
            "The game's files have changed since armsmith last wrote them (%s): the game was updated or reinstalled, "
            "and the files in armsmith-backup are from before. The next patch keeps the game's files as they are now "
            "as the originals, and the old ones beside them in armsmith-backup; restore refuses to put the older "
            "game back.\n",
            changed.c_str());
      } else if (kept.state == backup::BackupState::kept) {
        backupLine = "The files from before the first patch are kept in armsmith-backup.\n";
      } else {
        backupLine =
            "The files from before the first patch are kept in armsmith-backup by an earlier armsmith; the "
            "next patch records them.\n";
      }
      break;
    case backup::BackupState::untrusted:
      backupLine =
          std::string(kept.unusable ? "WARNING:  the backup in armsmith-backup is unusable, and patch and restore "
                                      "refuse it:\n"
                                    : "WARNING:  the backup in armsmith-backup does not verify, and patch and restore "
                                      "refuse it:\n") +
          kept.refusal.message();
      break;
    case backup::BackupState::none:
      backupLine = "No backup yet: a patch first keeps the game's files in armsmith-backup.\n";
      break;
  }
  // The count shown is capped at the capacity and the excess goes into the warning: 103 pairs for
  // a capacity of 100 print as "100 of 100" with 3 too many.
  if (packed.pairs > packed.capacity) {
    platform::print("\n%d change%s; the attachment table would hold %d of %d pairs.\nWARNING:  %d too many weapon "
                    "attachments would be ignored.\n",
                    listing.changes, plural, static_cast<int>(packed.capacity), static_cast<int>(packed.capacity),
                    static_cast<int>(packed.pairs - packed.capacity));
  } else {
    platform::print("\n%d change%s; the attachment table would hold %d of %d pairs.\n", listing.changes, plural,
                    static_cast<int>(packed.pairs), static_cast<int>(packed.capacity));
  }
  // Passed as an argument, not as the format, because the line can hold file names or a refusal
  // message containing a percent sign.
  platform::print("%s", backupLine.c_str());
  // Set only on success; the failure returns above leave the caller's value untouched. A null
  // pointer means the caller doesn't want the count.
  if (changes != nullptr) *changes = listing.changes;
  return 0;
}

}  // namespace modes
