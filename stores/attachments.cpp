#include "stores/attachments.h"

#include "platform/status.h"

namespace stores {
namespace {

std::uint32_t wordAt(const ExeImage& image, std::uint32_t offset) {
  const std::uint8_t* bytes = image.bytes.data() + offset;
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void putWord(ExeImage& image, std::uint32_t offset, std::uint32_t word) {
  std::uint8_t* bytes = image.bytes.data() + offset;
  for (int shift = 0; shift < 32; shift += 8) *bytes++ = static_cast<std::uint8_t>(word >> shift);
}

}  // namespace

bool hasAttachment(const ExeImage& image, int host, int attachment) {
  const catalogue::VersionLayout& layout = layoutOf(image);
  const auto wanted = (static_cast<std::uint32_t>(host) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(attachment) & 0xFFFF);
  for (std::uint32_t offset = layout.attachStart; offset < layout.attachEnd; offset += 4) {
    if (wordAt(image, offset) == wanted) return true;
  }
  return false;
}

void addAttachment(AttachmentCollector& collector, int host, int attachment) {
  for (int kind = 0; kind < catalogue::kindCount; ++kind) {
    if (catalogue::attachmentKinds[kind].item != attachment) continue;
    const std::uint64_t slot = collector.counts[kind]++;
    if (slot < catalogue::attachmentSlots) {
      collector.rows[kind][slot] = static_cast<std::uint32_t>(attachment) + static_cast<std::uint32_t>(host) * 65536u;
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
      if (cursor >= capacity || slot >= catalogue::attachmentSlots) continue;
      lastWord = collector.rows[kind][slot];
      putWord(image, layout.attachStart + static_cast<std::uint32_t>(cursor) * 4, lastWord);
    }
  }
  for (std::uint64_t entry = cursor; entry < capacity; ++entry) {
    putWord(image, layout.attachStart + static_cast<std::uint32_t>(entry) * 4, lastWord);
  }
  return {cursor, capacity};
}

std::string packingSummary(const PackResult& result) {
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
