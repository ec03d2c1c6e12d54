/*
 * Converts between the image's packed table of attachment words and lists of host and attachment
 * pairs. Packing walks a collector kind by kind, writes what fits and fills the rest, while
 * editing reads the distinct pairs back, changes that list and sends it through the same collector
 * and packer. Counts keep running past the table's end, so the summary can tell how many pairs
 * were left out. Entries are read and written byte by byte in little-endian order, whatever the
 * host machine uses.
 */
#include "stores/attachments.h"

#include <algorithm>

#include "platform/status.h"

namespace stores {
namespace {

// The casts come before the shifts because a byte of 128 or more, promoted to a signed int, would
// reach the sign bit when shifted by 24. The offset must leave four bytes within the image.
std::uint32_t wordAt(const ExeImage& image, std::uint32_t offset) {
  const std::uint8_t* bytes = image.bytes.data() + offset;
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void putWord(ExeImage& image, std::uint32_t offset, std::uint32_t word) {
  std::uint8_t* bytes = image.bytes.data() + offset;
  // The low byte goes first: host 12 with attachment 207 is 0x000C00CF and is stored as CF 00 0C
  // 00.
  for (int shift = 0; shift < 32; shift += 8) *bytes++ = static_cast<std::uint8_t>(word >> shift);
}

}  // namespace

bool hasAttachment(const ExeImage& image, int host, int attachment) {
  const catalogue::VersionLayout& layout = layoutOf(image);
  const std::uint32_t wanted = attachmentWord(host, attachment);
  for (std::uint32_t offset = layout.attachStart; offset < layout.attachEnd; offset += 4) {
    if (wordAt(image, offset) == wanted) return true;
  }
  return false;
}

std::vector<std::uint32_t> tablePairs(const ExeImage& image) {
  const catalogue::VersionLayout& layout = layoutOf(image);
  std::vector<std::uint32_t> pairs;
  for (std::uint32_t offset = layout.attachStart; offset < layout.attachEnd; offset += 4) {
    const std::uint32_t word = wordAt(image, offset);
    // Only the first occurrence is kept, so the filler at the end collapses into the pair it
    // repeats. The linear search is cheap for a table this small.
    if (word != 0 && std::find(pairs.begin(), pairs.end(), word) == pairs.end()) pairs.push_back(word);
  }
  return pairs;
}

void addAttachment(AttachmentCollector& collector, int host, int attachment) {
  for (int kind = 0; kind < catalogue::kindCount; ++kind) {
    if (catalogue::attachmentKinds[kind].item != attachment) continue;
    // The count rises even when the row is full. The 183rd pair of a kind gets slot 182, which is
    // counted but not stored. An item of no kind matches nothing and is dropped, so callers must
    // keep such pairs themselves.
    const std::uint64_t slot = collector.counts[kind]++;
    if (slot < catalogue::attachmentSlots) {
      collector.rows[kind][slot] = attachmentWord(host, attachment);
    }
    return;
  }
}

PackResult packAttachmentTable(ExeImage& image, const AttachmentCollector& collector) {
  const catalogue::VersionLayout& layout = layoutOf(image);
  const std::uint64_t capacity = (layout.attachEnd - layout.attachStart) / 4;
  std::uint64_t cursor = 0;  // in entries from attachStart, counting words that did not fit
  std::uint32_t lastWord = 0;
  for (int kind = 0; kind < catalogue::kindCount; ++kind) {
    for (std::uint64_t slot = 0; slot < collector.counts[kind]; ++slot, ++cursor) {
      // Skipping with continue still advances both slot and cursor, so surplus pairs are counted.
      // The slot test also keeps the read within the row, since a count may exceed what the row
      // stores.
      if (cursor >= capacity || slot >= catalogue::attachmentSlots) continue;
      lastWord = collector.rows[kind][slot];
      putWord(image, layout.attachStart + static_cast<std::uint32_t>(cursor) * 4, lastWord);
    }
  }
  // When the pairs overran the table, cursor is already past capacity and nothing is filled. With
  // no pairs at all, lastWord is still 0 and the table is cleared.
  for (std::uint64_t entry = cursor; entry < capacity; ++entry) {
    putWord(image, layout.attachStart + static_cast<std::uint32_t>(entry) * 4, lastWord);
  }
  return {cursor, capacity};
}

PackResult editAttachmentTable(ExeImage& image, const std::vector<PairEdit>& edits, bool& changed) {
  const catalogue::VersionLayout& layout = layoutOf(image);
  const std::uint64_t capacity = (layout.attachEnd - layout.attachStart) / 4;
  std::vector<std::uint32_t> pairs = tablePairs(image);
  changed = false;
  for (const PairEdit& edit : edits) {
    const std::uint32_t word = attachmentWord(edit.host, edit.attachment);
    const auto found = std::find(pairs.begin(), pairs.end(), word);
    if (edit.marked && found == pairs.end()) {
      // Among its kind's pairs by host, as a stats file's rows would put
      // it: an unedited table and one patched from a stats file then match.
      auto at = pairs.end();
      // Adding host 6 between hosts 4 and 9 of one kind stops at 9 and inserts before it. If the
      // kind has no pairs yet, the word goes to the end of the list, and packing by kind later
      // moves it to its group.
      for (auto other = pairs.begin(); other != pairs.end(); ++other) {
        if (attachmentOf(*other) != attachmentOf(word)) continue;
        if (hostOf(*other) > hostOf(word)) {
          at = other;
          break;
        }
        at = other + 1;
      }
      pairs.insert(at, word);
      changed = true;
    } else if (!edit.marked && found != pairs.end()) {
      pairs.erase(found);
      changed = true;
    }
  }
  // Returning before any write is what leaves the original filler and order untouched.
  if (!changed) return {pairs.size(), capacity};
  AttachmentCollector collector;
  // addAttachment would lose these words, so they are set aside here and written after the packed
  // ones.
  std::vector<std::uint32_t> ofNoKind;
  for (const std::uint32_t word : pairs) {
    const int attachment = attachmentOf(word);
    bool known = false;
    for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) known = known || kind.item == attachment;
    if (known) {
      addAttachment(collector, hostOf(word), attachment);
    } else {
      ofNoKind.push_back(word);
    }
  }
  PackResult result = packAttachmentTable(image, collector);
  // The last pair that really fitted sits at the smaller of the two counts minus one, as
  // result.pairs may exceed the table. It remains the filler when no words were set aside.
  std::uint32_t lastWord = result.pairs > 0 ? wordAt(image, layout.attachStart + static_cast<std::uint32_t>(std::min(result.pairs, capacity) - 1) * 4) : 0;
  std::uint64_t cursor = result.pairs;
  for (const std::uint32_t word : ofNoKind) {
    if (cursor < capacity) putWord(image, layout.attachStart + static_cast<std::uint32_t>(cursor) * 4, word);
    if (cursor < capacity) lastWord = word;
    ++cursor;
  }
  // The packer already filled this stretch with its own last pair. Filling it again makes the
  // filler repeat the last word written, including one of no kind.
  for (std::uint64_t entry = cursor; entry < capacity; ++entry) {
    putWord(image, layout.attachStart + static_cast<std::uint32_t>(entry) * 4, lastWord);
  }
  return {cursor, capacity};
}

std::string packingSummary(const PackResult& result) {
  // Exactly 182 pairs are no surplus and take the normal message, while 190 give a warning about
  // 8. The casts match the %d arguments, as the counts are 64 bits wide.
  if (result.pairs > result.capacity) {
    return platform::formatted(
        "\n\nWARNING:  You have %d too many weapon attachments.\nThe maximum limit is %d.  The extra attachments have "
        "been ignored.\n",
        static_cast<int>(result.pairs - result.capacity), static_cast<int>(result.capacity));
  }
  return platform::formatted("\n%d of %d attachments added...", static_cast<int>(result.pairs),
                             static_cast<int>(result.capacity));
}

}  // namespace stores
