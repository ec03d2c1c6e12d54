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

int check(const ExeImage& image, const std::string& statsPath, int* changes) {
  ExeImage edited = image;
  stores::DescriptionStore storeAfter;
  auto collector = std::make_unique<stores::AttachmentCollector>();
  auto order = std::make_unique<statsfile::RecordOrder>();
  statsfile::RecordTarget target{edited, storeAfter, *collector, order.get()};
  platform::Status status = readEditedFile(statsPath, target);
  if (!status.ok()) return failed(status);
  stores::DescriptionStore storeBefore;
  status = stores::loadDescriptions(storeBefore);
  if (!status.ok()) return failed(status);
  // A mod's edits of pairs, or the table a stats file rebuilds.
  bool pairsChanged = false;
  const stores::PackResult packed = target.mod.isMod
                                        ? stores::editAttachmentTable(edited, target.mod.attachments, pairsChanged)
                                        : stores::packAttachmentTable(edited, *collector);

  ChangeListing listing;
  OriginalGame original;
  if (target.mod.isMod && loadOriginalGame(image, original).ok()) {
    listing.original = &original.image;
    listing.originalStore = &original.store;
  }
  listRecords(listing, *order, image, edited, storeBefore, storeAfter);
  if (!target.mod.isMod) listDroppedPairs(listing, image, edited, *order);

  const char* plural = listing.changes == 1 ? "" : "s";
  const backup::BackupCheck kept = backup::examineBackup(image.path, true);
  std::string backupLine;
  switch (kept.state) {
    case backup::BackupState::kept:
      backupLine = "The files from before the first patch are kept in armsmith-backup.\n";
      break;
    case backup::BackupState::unrecorded:
      backupLine = "The files from before the first patch are kept in armsmith-backup by an earlier armsmith; the "
                   "next patch records them.\n";
      break;
    case backup::BackupState::untrusted:
      backupLine = "WARNING:  the backup in armsmith-backup does not verify, and patch and restore refuse it:\n" +
                   kept.refusal.message();
      break;
    case backup::BackupState::none:
      backupLine = "No backup yet: a patch first keeps the game's files in armsmith-backup.\n";
      break;
  }
  if (packed.pairs > packed.capacity) {
    platform::print("\n%d change%s; the attachment table would hold %d of %d pairs.\nWARNING:  %d too many weapon "
                    "attachments would be ignored.\n",
                    listing.changes, plural, static_cast<int>(packed.capacity), static_cast<int>(packed.capacity),
                    static_cast<int>(packed.pairs - packed.capacity));
  } else {
    platform::print("\n%d change%s; the attachment table would hold %d of %d pairs.\n", listing.changes, plural,
                    static_cast<int>(packed.pairs), static_cast<int>(packed.capacity));
  }
  if (!target.mod.isMod) {
    const int weapons = weaponsWithoutLine(image, *order);
    if (weapons > 0) {
      platform::print("WARNING:  %d weapon%s with attachments %s no line in the file and would lose them all. To "
                      "change only some records, patch with a mod (see the CHANGES option).\n",
                      weapons, weapons == 1 ? "" : "s", weapons == 1 ? "has" : "have");
    }
  }
  platform::print("%s", backupLine.c_str());
  if (changes != nullptr) *changes = listing.changes;
  return 0;
}

}  // namespace modes
