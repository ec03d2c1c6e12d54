#include "modes/listing.h"

#include <algorithm>
#include <string>

#include "catalogue/fields.h"
#include "platform/console.h"
#include "statsfile/columns.h"
#include "statsfile/grid.h"
#include "stores/attachments.h"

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

// A change's note when the game no longer held the original value.
std::string overlapNote(const std::string& original) {
  return " (replaces an earlier change; originally " + original + ")";
}

void printChange(ChangeListing& listing, const std::string& line) {
  if (listing.print) platform::print("%s", line.c_str());
  ++listing.changes;
}

void listTextChange(ChangeListing& listing, const RecordOrder::Record& record, const char* what,
                    const std::string& before, const std::string& after, const std::string* original) {
  if (before == after) return;
  std::string line = platform::formatted("\n%c %d  %s: %s -> %s", record.letter, record.number, what,
                                         shown(before).c_str(), shown(after).c_str());
  if (original != nullptr && *original != before) line += overlapNote(shown(*original));
  printChange(listing, line);
}

void listValueChange(ChangeListing& listing, int item, const char* label, std::int32_t before, std::int32_t after,
                     const std::int32_t* original) {
  if (before == after) return;
  std::string line = platform::formatted("\nI %d  %s: %d -> %d", item, label, before, after);
  if (original != nullptr && *original != before) line += overlapNote(std::to_string(*original));
  printChange(listing, line);
}

void listPairChange(ChangeListing& listing, int host, const char* label, bool added, const bool* original) {
  std::string line = platform::formatted("\nI %d  %s?: %s", host, label, added ? "added" : "removed");
  if (original != nullptr && *original == added) line += overlapNote(*original ? "marked" : "not marked");
  printChange(listing, line);
}

void listItem(ChangeListing& listing, int item, const ExeImage& before, const ExeImage& after,
              const stores::DescriptionStore& storeBefore, const stores::DescriptionStore& storeAfter) {
  using statsfile::ColumnKind;
  const RecordOrder::Record record{'I', item};
  const bool carries = catalogue::canCarryAttachments(before.version, item);
  const ExeImage* original = listing.original;
  for (const statsfile::Column& column : statsfile::gridColumns) {
    switch (column.kind) {
      case ColumnKind::record:
        break;
      case ColumnKind::text: {
        std::string was;
        if (original != nullptr) was = statsfile::descriptionTextOf(*listing.originalStore, *column.text, item);
        listTextChange(listing, record, column.heading, statsfile::descriptionTextOf(storeBefore, *column.text, item),
                       statsfile::descriptionTextOf(storeAfter, *column.text, item),
                       original != nullptr ? &was : nullptr);
        break;
      }
      case ColumnKind::stat: {
        if (!catalogue::inRange(before.version, column.category, item)) break;
        const catalogue::StatField& field = *column.field;
        const std::uint32_t offset = catalogue::fieldAddress(before.version, column.category, field, item);
        const std::int32_t was = original != nullptr ? catalogue::readField(original->bytes, offset, field.type) : 0;
        listValueChange(listing, item, field.label, catalogue::readField(before.bytes, offset, field.type),
                        catalogue::readField(after.bytes, offset, field.type), original != nullptr ? &was : nullptr);
        break;
      }
      case ColumnKind::attachment: {
        if (!carries) break;
        const int attachment = column.attachment->item;
        const bool had = stores::hasAttachment(before, item, attachment);
        const bool was = original != nullptr && stores::hasAttachment(*original, item, attachment);
        if (had != stores::hasAttachment(after, item, attachment)) {
          listPairChange(listing, item, column.heading, !had, original != nullptr ? &was : nullptr);
        }
        break;
      }
    }
  }
}

}  // namespace

void listRecords(ChangeListing& listing, const RecordOrder& order, const ExeImage& before, const ExeImage& after,
                 const stores::DescriptionStore& storeBefore, const stores::DescriptionStore& storeAfter) {
  const catalogue::VersionLayout& layout = layoutOf(before);
  for (const RecordOrder::Record& record : order.records) {
    const std::uint32_t aOffset = static_cast<std::uint32_t>(record.number) * catalogue::aNameBytes;
    std::string was;
    const std::string* original = listing.original != nullptr ? &was : nullptr;
    switch (record.letter) {
      case 'I':
        listItem(listing, record.number, before, after, storeBefore, storeAfter);
        break;
      case 'A':
        for (const bool second : {false, true}) {
          const std::uint32_t offset = (second ? layout.aSecond : layout.aFirst) + aOffset;
          if (original != nullptr) was = statsfile::aNameOf(*listing.original, offset);
          listTextChange(listing, record, second ? "second name" : "first name", statsfile::aNameOf(before, offset),
                         statsfile::aNameOf(after, offset), original);
        }
        break;
      default:
        if (original != nullptr) was = statsfile::sTextOf(*listing.original, record.number);
        listTextChange(listing, record, "text", statsfile::sTextOf(before, record.number),
                       statsfile::sTextOf(after, record.number), original);
        break;
    }
  }
}

}  // namespace modes
