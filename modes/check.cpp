#include <algorithm>
#include <memory>

#include "backup/backup.h"
#include "catalogue/fields.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "statsfile/columns.h"
#include "statsfile/grid.h"

namespace modes {
namespace {

using statsfile::RecordOrder;

// A text in double quotes, its own double quotes doubled as make quotes
// them, its control characters shown visibly.
std::string shown(const std::string& text) {
  std::string result = "\"";
  for (const char character : text) {
    if (character == '"') result += '"';
    platform::appendShownCharacter(result, static_cast<unsigned char>(character));
  }
  return result + "\"";
}

struct Listing {
  int changes = 0;

  void text(const RecordOrder::Record& record, const char* what, const std::string& before, const std::string& after) {
    if (before == after) return;
    platform::print("\n%c %d  %s: %s -> %s", record.letter, record.number, what, shown(before).c_str(),
                    shown(after).c_str());
    ++changes;
  }
  void value(int item, const char* label, std::int32_t before, std::int32_t after) {
    if (before == after) return;
    platform::print("\nI %d  %s: %d -> %d", item, label, before, after);
    ++changes;
  }
  void pair(int host, const char* label, bool added) {
    platform::print("\nI %d  %s?: %s", host, label, added ? "added" : "removed");
    ++changes;
  }
};

const catalogue::AttachmentKind* kindOf(int attachment) {
  for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) {
    if (kind.item == attachment) return &kind;
  }
  return nullptr;
}

void listItem(Listing& listing, int item, const ExeImage& before, const ExeImage& after,
              const stores::DescriptionStore& storeBefore, const stores::DescriptionStore& storeAfter) {
  using statsfile::ColumnKind;
  const RecordOrder::Record record{'I', item};
  const bool carries = catalogue::canCarryAttachments(before.version, item);
  for (const statsfile::Column& column : statsfile::gridColumns) {
    switch (column.kind) {
      case ColumnKind::record:
        break;
      case ColumnKind::text:
        listing.text(record, column.heading, statsfile::descriptionTextOf(storeBefore, *column.text, item),
                     statsfile::descriptionTextOf(storeAfter, *column.text, item));
        break;
      case ColumnKind::stat: {
        if (!catalogue::inRange(before.version, column.category, item)) break;
        const catalogue::StatField& field = *column.field;
        const std::uint32_t offset = catalogue::fieldAddress(before.version, column.category, field, item);
        listing.value(item, field.label, catalogue::readField(before.bytes, offset, field.type),
                      catalogue::readField(after.bytes, offset, field.type));
        break;
      }
      case ColumnKind::attachment: {
        if (!carries) break;
        const int attachment = column.attachment->item;
        const bool had = stores::hasAttachment(before, item, attachment);
        if (had != stores::hasAttachment(after, item, attachment)) listing.pair(item, column.heading, !had);
        break;
      }
    }
  }
}

// Pairs of the table that no column of the file shows (an attachment of no
// kind, a host that is no weapon, a weapon without a line) and that the
// rebuilt table will not hold.
void listDroppedPairs(Listing& listing, const ExeImage& before, const ExeImage& after, const RecordOrder& order) {
  const catalogue::VersionLayout& layout = layoutOf(before);
  for (std::uint32_t offset = layout.attachStart; offset < layout.attachEnd; offset += 4) {
    const std::uint8_t* bytes = before.bytes.data() + offset;
    const int attachment = bytes[0] | bytes[1] << 8;
    const int host = bytes[2] | bytes[3] << 8;
    if (attachment == 0 && host == 0) continue;  // an empty entry
    bool listedBefore = false;
    for (std::uint32_t earlier = layout.attachStart; earlier < offset && !listedBefore; earlier += 4) {
      listedBefore = std::equal(bytes, bytes + 4, before.bytes.data() + earlier);
    }
    const catalogue::AttachmentKind* kind = kindOf(attachment);
    const bool shownByColumn = kind != nullptr && catalogue::canCarryAttachments(before.version, host) && order.seen[host];
    if (listedBefore || shownByColumn || stores::hasAttachment(after, host, attachment)) continue;
    if (kind != nullptr) {
      listing.pair(host, kind->label, false);
    } else {
      platform::print("\nI %d  attachment item %d: removed", host, attachment);
      ++listing.changes;
    }
  }
}

}  // namespace

int check(const ExeImage& image, const std::string& statsPath) {
  ExeImage edited = image;
  stores::DescriptionStore storeAfter;
  auto collector = std::make_unique<stores::AttachmentCollector>();
  auto order = std::make_unique<RecordOrder>();
  statsfile::RecordTarget target{edited, storeAfter, *collector, order.get()};
  platform::Status status = readEditedFile(statsPath, target);
  if (!status.ok()) return failed(status);
  stores::DescriptionStore storeBefore;
  status = stores::loadDescriptions(storeBefore);
  if (!status.ok()) return failed(status);
  const stores::PackResult packed = stores::packAttachmentTable(edited, *collector);

  Listing listing;
  for (const RecordOrder::Record& record : order->records) {
    const catalogue::VersionLayout& layout = layoutOf(image);
    const std::uint32_t aOffset = static_cast<std::uint32_t>(record.number) * catalogue::aNameBytes;
    switch (record.letter) {
      case 'I':
        listItem(listing, record.number, image, edited, storeBefore, storeAfter);
        break;
      case 'A':
        listing.text(record, "first name", statsfile::aNameOf(image, layout.aFirst + aOffset), statsfile::aNameOf(edited, layout.aFirst + aOffset));
        listing.text(record, "second name", statsfile::aNameOf(image, layout.aSecond + aOffset),
                     statsfile::aNameOf(edited, layout.aSecond + aOffset));
        break;
      default:
        listing.text(record, "text", statsfile::sTextOf(image, record.number), statsfile::sTextOf(edited, record.number));
        break;
    }
  }
  listDroppedPairs(listing, image, edited, *order);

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
  platform::print("%s", backupLine.c_str());
  return 0;
}

}  // namespace modes
