// Zip archives held in memory, through minizip: the workbook module's
// container, read by the sheet reader and written by the test builders.
// Internal to the workbook module; the rest of the tool includes
// statsfile/workbook/workbook.h.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <minizip/unzip.h>


namespace workbook {

// An archive being read (`reading`) or written (`writing`), and where in it.
struct MemoryFile {
  std::string_view reading;
  std::string writing;
  bool writable = false;
  std::uint64_t position = 0;
  std::uint64_t length() const { return writable ? writing.size() : reading.size(); }
};

// minizip's file functions over `file`, which must outlive the archive.
zlib_filefunc64_def memoryFunctions(MemoryFile& file);

// The most entries an archive may hold: a workbook holds a dozen or two.
constexpr std::size_t mostWorkbookEntries = 10000;

// What the archive's directory says of it, beyond being a zip archive.
enum class DirectoryStatus { ok, tooManyEntries, duplicateEntry };

// An archive read from bytes the caller keeps; `zip` is nullptr when the
// bytes are no complete zip archive. Its directory is read once into an
// index, so that finding a part costs the same however many it holds.
struct Archive {
  MemoryFile memory;
  unzFile zip = nullptr;
  DirectoryStatus directory = DirectoryStatus::ok;
  std::string duplicateName;  // the name given twice, for duplicateEntry
  std::unordered_map<std::string, unz64_file_pos> entries;  // by name in small letters

  explicit Archive(std::string_view bytes);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive();
};

// Whether the archive holds `name`, compared without regard to case as
// Windows treats names; a found entry becomes the current one.
bool hasEntry(Archive& archive, const std::string& name);

// The largest a part of a workbook may inflate to: a stats sheet is a few
// MiB.
constexpr std::uint64_t largestWorkbookPart = 16u << 20;

enum class EntryStatus { ok, missing, damaged, tooLarge, stopped };

// The size the entry `name` declares it unpacks to; 0 when it is not there.
std::uint64_t declaredSize(Archive& archive, const std::string& name);

// Makes the entry `name` the current one and gives its size unpacked.
EntryStatus openEntry(Archive& archive, const std::string& name, std::uint64_t& size);

// Unpacks the entry `name` whole into the buffer that `bufferFor` gives for
// its size, which is at most largestWorkbookPart bytes; `size` is set to it.
// `progress` is told how many bytes are there after each chunk is unpacked,
// so that they can be used while the rest is; ok comes only once they are
// all there and the entry's CRC is checked.
template <typename BufferFor, typename Progress>
EntryStatus inflateEntry(Archive& archive, const std::string& name, BufferFor&& bufferFor, std::size_t& unpacked,
                         Progress&& progress) {
  std::uint64_t size = 0;
  unpacked = 0;
  const EntryStatus opened = openEntry(archive, name, size);
  if (opened != EntryStatus::ok) return opened;
  if (size == 0) return unzCloseCurrentFile(archive.zip) == UNZ_OK ? EntryStatus::ok : EntryStatus::damaged;
  char* const buffer = bufferFor(static_cast<std::size_t>(size));
  if (buffer == nullptr) {
    unzCloseCurrentFile(archive.zip);
    return EntryStatus::tooLarge;
  }
  std::uint64_t read = 0;
  EntryStatus status = EntryStatus::ok;
  while (read < size) {
    const std::uint64_t left = size - read;
    const auto chunk = static_cast<unsigned>(std::min<std::uint64_t>(left, 1u << 16));
    const int count = unzReadCurrentFile(archive.zip, buffer + read, chunk);
    if (count <= 0) {
      status = EntryStatus::damaged;
      break;
    }
    read += static_cast<std::uint64_t>(count);
    progress(static_cast<std::size_t>(read));
  }
  // The check of the entry's CRC comes with its closing.
  if (unzCloseCurrentFile(archive.zip) != UNZ_OK && status == EntryStatus::ok) status = EntryStatus::damaged;
  unpacked = static_cast<std::size_t>(read);
  return status;
}

// The same, with no one told as it goes.
template <typename BufferFor>
EntryStatus inflateEntry(Archive& archive, const std::string& name, BufferFor&& bufferFor, std::size_t& unpacked) {
  return inflateEntry(archive, name, bufferFor, unpacked, [](std::size_t) {});
}

// Inflates the entry `name` in chunks, handing each to `consume`, which
// returns false to stop. Refuses an entry that declares, or unpacks to,
// more than largestWorkbookPart bytes.
template <typename Consume>
EntryStatus readEntry(Archive& archive, const std::string& name, Consume&& consume) {
  std::uint64_t size = 0;
  const EntryStatus opened = openEntry(archive, name, size);
  if (opened != EntryStatus::ok) return opened;
  char chunk[1 << 16];
  std::uint64_t total = 0;
  EntryStatus status = EntryStatus::ok;
  for (;;) {
    const int count = unzReadCurrentFile(archive.zip, chunk, sizeof chunk);
    if (count < 0) {
      status = EntryStatus::damaged;
      break;
    }
    total += static_cast<std::uint64_t>(count);
    if (total > largestWorkbookPart) {
      status = EntryStatus::tooLarge;
      break;
    }
    const bool last = count == 0;
    if (!consume(chunk, static_cast<std::size_t>(count), last)) {
      status = EntryStatus::stopped;
      break;
    }
    if (last) break;
  }
  // The check of the entry's CRC comes with its closing.
  if (unzCloseCurrentFile(archive.zip) != UNZ_OK && status == EntryStatus::ok) status = EntryStatus::damaged;
  return status;
}

}  // namespace workbook
