/*
 * Lets minizip work on bytes in memory and turns an archive's directory into an index of its
 * entries. The callbacks share one MemoryFile, passed through minizip's opaque pointer, whose
 * position moves with reads, writes and seeks. The Archive constructor opens the zip over that
 * memory and walks the directory once; lookups then jump straight to a stored position. Each
 * successful lookup changes the archive's current entry, so the calls about one entry must follow
 * its lookup with no other lookup between them.
 */
#include "statsfile/workbook/zip_archive.h"

#include <algorithm>
#include <cstring>

#include "platform/charset.h"

namespace workbook {
namespace {

// The opaque pointer itself becomes the stream, so the file name and mode passed to minizip have
// no effect.
voidpf openMemory(voidpf opaque, const void*, int) {
  return opaque;
}
uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  if (file->writable) return 0;
  // A read near the end is cut short: with 100 bytes and the position at 90, a request for 64
  // gives 10. The subtraction cannot wrap, because seekMemory keeps a reading position within the
  // length.
  const uLong count = static_cast<uLong>(std::min<std::uint64_t>(size, file->length() - file->position));
  std::memcpy(buffer, file->reading.data() + file->position, count);
  file->position += count;
  return count;
}
uLong writeMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  if (!file->writable) return 0;
  // Grows only when the write passes the end, so going back to overwrite earlier bytes keeps what
  // follows them. A gap left by a seek past the end is filled with zeros.
  if (file->writing.size() < file->position + size) file->writing.resize(file->position + size);
  std::memcpy(&file->writing[file->position], buffer, size);
  file->position += size;
  return size;
}
ZPOS64_T tellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->position;
}
long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->position;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->length();
  if (base + offset > file->length() && !file->writable) return -1;
  file->position = base + offset;
  return 0;
}
// Nothing to release: the MemoryFile belongs to whoever made it, and what was written stays there
// after minizip closes.
int closeMemory(voidpf, voidpf) {
  return 0;
}
int errorMemory(voidpf, voidpf) {
  return 0;
}

}  // namespace

zlib_filefunc64_def memoryFunctions(MemoryFile& file) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openMemory;
  functions.zread_file = readMemory;
  functions.zwrite_file = writeMemory;
  functions.ztell64_file = tellMemory;
  functions.zseek64_file = seekMemory;
  functions.zclose_file = closeMemory;
  functions.zerror_file = errorMemory;
  functions.opaque = &file;
  return functions;
}

Archive::Archive(std::string_view bytes) {
  memory.reading = bytes;
  zlib_filefunc64_def functions = memoryFunctions(memory);
  zip = unzOpen2_64("", &functions);
  if (zip == nullptr) {
    // minizip looks for the archive's end record only in the last 65,535
    // bytes, which misses one followed by a comment of nearly that length.
    // Without its comment, such an archive is read as any other.
    const std::string_view endRecord("PK\x05\x06", 4);
    constexpr std::size_t endRecordSize = 22;
    // The earliest place the record can start with the longest comment: for 70,000 bytes, 70,000 -
    // 22 - 65,535 = 4,443.
    const std::size_t from = bytes.size() > endRecordSize + 0xFFFF ? bytes.size() - endRecordSize - 0xFFFF : 0;
    const std::size_t at = bytes.rfind(endRecord);
    if (at != std::string_view::npos && at >= from && at + endRecordSize <= bytes.size()) {
      const auto commentLength = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 20]) |
                                                          static_cast<unsigned char>(bytes[at + 21]) << 8);
      // The comment must reach exactly to the last byte, which rules out a chance match of the
      // signature elsewhere. Its length is stored low byte first: 0x34 0x12 is 4,660.
      if (at + endRecordSize + commentLength == bytes.size() && commentLength > 0) {
        memory.reading = bytes.substr(0, at + endRecordSize);
        functions = memoryFunctions(memory);
        zip = unzOpen2_64("", &functions);
      }
    }
  }
  if (zip == nullptr) return;
  char entryName[1024];
  for (int found = unzGoToFirstFile(zip); found == UNZ_OK; found = unzGoToNextFile(zip)) {
    // Tested before adding, so exactly mostWorkbookEntries entries are accepted and one more is
    // refused.
    if (entries.size() == mostWorkbookEntries) {
      directory = DirectoryStatus::tooManyEntries;
      return;
    }
    unz_file_info64 info;
    unz64_file_pos position;
    if (unzGetCurrentFileInfo64(zip, &info, entryName, sizeof entryName, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(zip, &position) != UNZ_OK) {
      return;
    }
    // A name too long for the buffer is cut; no part the tool reads has
    // one, so it can only differ from theirs.
    const std::size_t length = std::min<std::size_t>(info.size_filename, sizeof entryName - 1);
    const std::string key = platform::asciiLowered(std::string(entryName, length));
    // Names that differ only in case collide here; the index keeps the first, and duplicateName
    // gets the second as it is spelled.
    if (!entries.emplace(key, position).second) {
      directory = DirectoryStatus::duplicateEntry;
      duplicateName = std::string(entryName, length);
      return;
    }
  }
}

Archive::~Archive() {
  if (zip != nullptr) unzClose(zip);
}

bool hasEntry(Archive& archive, const std::string& name) {
  const auto found = archive.entries.find(platform::asciiLowered(name));
  // When the archive did not open, the index is empty, so minizip is not called with a null
  // handle.
  return found != archive.entries.end() && unzGoToFilePos64(archive.zip, &found->second) == UNZ_OK;
}

std::uint64_t declaredSize(Archive& archive, const std::string& name) {
  unz_file_info64 info;
  const bool found = hasEntry(archive, name) &&
                     unzGetCurrentFileInfo64(archive.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
  return found ? info.uncompressed_size : 0;
}

// On ok the entry is left open for reading and the caller must close it; on any other status
// nothing is open and `size` is untouched.
EntryStatus openEntry(Archive& archive, const std::string& name, std::uint64_t& size) {
  if (!hasEntry(archive, name)) return EntryStatus::missing;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(archive.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return EntryStatus::damaged;
  }
  // Refused by the size it declares, before any of it is unpacked; minizip
  // unpacks no more than that.
  if (info.uncompressed_size > largestWorkbookPart) return EntryStatus::tooLarge;
  if (unzOpenCurrentFile(archive.zip) != UNZ_OK) return EntryStatus::damaged;
  size = info.uncompressed_size;
  return EntryStatus::ok;
}

}  // namespace workbook
