#include "platform/checksum.h"

#include <zlib.h>

namespace platform {

std::uint32_t checksumOf(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes counts as uInt: a large file goes in parts.
  while (count > 0) {
    const uInt part = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
    crc = crc32(crc, bytes, part);
    bytes += part;
    count -= part;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace platform
