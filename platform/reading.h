// Reading files: a file opened for reading in blocks or from an offset,
// and a whole file read into memory, through the file system handed in.
//
// Takes: the file system and a path. Returns: whether the file could be
// opened and read (a read error is told by inputFailed). On failure no
// file is left open but the InputFile that a failed read leaves to its
// caller's closeInput, and nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

// An allocator whose elements are not zeroed when a vector grows: the bytes
// of a file are read over them, and memory a reader never touches (the
// parts of an executable a run does not read) is never faulted in.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};
// Bytes read from a file: an executable's image.
using ByteBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// Sizes `buffer` to hold a whole file of `length` bytes; false if there is
// not the memory for it. A ByteBuffer's new bytes are left unset.
bool allocateBuffer(FileSystem& files, std::vector<std::uint8_t>& buffer, std::uint64_t length, const Path& file);
bool allocateBuffer(FileSystem& files, ByteBuffer& buffer, std::uint64_t length, const Path& file);


// Opens a regular file for binary reading; false if it cannot be opened.
bool openInput(FileSystem& files, const Path& path, InputFile& file);
// The same, but a link (a reparse point on Windows) is refused, not
// followed.
bool openPlainInput(FileSystem& files, const Path& path, InputFile& file);
// The file's length found by seeking to its end; false if it cannot be told.
bool inputLength(InputFile& file, std::uint64_t& length);
// Reads up to `count` bytes; returns how many arrived (fewer at the end of
// the file or on a read error).
std::size_t readInput(InputFile& file, void* buffer, std::size_t count);
// Whether the file can be read again from its start (not a pipe).
bool inputRewindable(InputFile& file);
// Goes back to the file's start; false if that fails.
bool rewindInput(InputFile& file);
// Goes to byte `offset` of the file; false if that fails.
bool seekInput(InputFile& file, std::uint64_t offset);
// Whether a read error (not the end of the file) has occurred.
bool inputFailed(const InputFile& file);
void closeInput(InputFile& file);

// Reads a whole file into `bytes`. Fails if it cannot be opened or read,
// or if it is longer than `limit` bytes (then `tooLarge` is set). Without
// `followLinks`, a link (a reparse point on Windows) is not opened: it fails.
bool readWholeFile(FileSystem& files, const Path& path, std::string& bytes, std::uint64_t limit, bool& tooLarge,
                   bool followLinks = true);

// The lines of `text` as std::getline reads them: split at each '\n', which
// no line keeps, with no line after a last '\n'. Without a stream, whose
// locale a run would otherwise set up only for a few short files.
std::vector<std::string> textLines(const std::string& text);

}  // namespace platform
