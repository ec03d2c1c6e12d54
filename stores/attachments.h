// The executable's attachment table: 182 words, each naming an attachment
// (low 16 bits) and the weapon it fits (high 16 bits). The stats file shows
// it as eight flags per weapon; a patch edits the table by those flags,
// keeping the pairs no flag shows, and rewrites it grouped by attachment
// kind only when a pair changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/fields.h"
#include "game/exe_image.h"

namespace stores {

// An attachment word: the attachment's item number in its low 16 bits,
// the host weapon's in its high 16 bits.
constexpr std::uint32_t attachmentWord(int host, int attachment) {
  return (static_cast<std::uint32_t>(host) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(attachment) & 0xFFFF);
}
constexpr int hostOf(std::uint32_t word) { return static_cast<int>(word >> 16); }
constexpr int attachmentOf(std::uint32_t word) { return static_cast<int>(word & 0xFFFF); }

// Pairs to pack into the table, one row per attachment kind in kind order.
// A row keeps at most as many words as the table holds, since no more can
// ever reach it, but counts every word handed to it, so the surplus is
// reported in full while memory stays fixed.
struct AttachmentCollector {
  std::uint32_t rows[catalogue::kindCount][catalogue::attachmentSlots] = {};
  std::uint64_t counts[catalogue::kindCount] = {};
};

// Whether the table holds the pair (host, attachment).
bool hasAttachment(const ExeImage& image, int host, int attachment);

// The distinct pairs the table holds, as attachment words in table order
// (the filler's repeats of the last pair, and zero words, left out).
std::vector<std::uint32_t> tablePairs(const ExeImage& image);

// Collects the pair; `attachment` is one of the kinds' item numbers.
void addAttachment(AttachmentCollector& collector, int host, int attachment);

// A change of one pair, as an attachment cell names it.
struct PairEdit {
  int host;
  int attachment;  // one of the kinds' item numbers
  bool marked;
};

// How many pairs were packed into the table and how many it holds.
struct PackResult {
  std::uint64_t pairs;     // every collected pair, including those that did not fit
  std::uint64_t capacity;  // entries of the table
};

// Rewrites the table from the collected pairs in kind order and fills what
// is left with repeats of the last pair (or with zero words when there is
// none). Prints nothing.
PackResult packAttachmentTable(ExeImage& image, const AttachmentCollector& collector);

// Applies the edits, in order, to the pairs the table holds now, keeping
// every other pair (those of no kind included). When they change nothing
// the table is left byte for byte as it is and `changed` is false;
// otherwise it is rewritten as packAttachmentTable writes one, the pairs of
// no kind after the kinds'.
PackResult editAttachmentTable(ExeImage& image, const std::vector<PairEdit>& edits, bool& changed);

// What a patch reports of the packing: the count of pairs added, or the
// warning when they did not all fit (which is no failure).
std::string packingSummary(const PackResult& result);

}  // namespace stores
