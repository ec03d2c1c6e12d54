// A checksum of a file's bytes, to tell a kept copy from a changed one:
// CRC-32 (zlib's), which with the length catches every change of up to 32
// bits in a row and all but one in four thousand million others. It guards
// against accidents (a truncated or replaced copy, another build's file),
// not against a file made to match.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

std::uint32_t checksumOf(const void* data, std::size_t count);

}  // namespace platform
