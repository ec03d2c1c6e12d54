/*
 * Lets minizip work on an archive in memory through a table of file callbacks. memoryFunctions
 * passes the MemoryFile as the opaque pointer, and openMemory returns it as the stream the other
 * callbacks receive. They share its position, and its writable flag decides whether reads or
 * writes take effect.
 */
#include "platform/zip_archive.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

voidpf openMemory(voidpf opaque, const void*, int) {
  return opaque;
}
uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  if (file->writable) return 0;
  // At position 90 of 100 bytes, a request for 32 yields 10. seekMemory keeps a read position
  // within the size, so the subtraction cannot wrap.
  const uLong count = static_cast<uLong>(std::min<std::uint64_t>(size, file->size() - file->position));
  std::memcpy(buffer, file->reading.data() + file->position, count);
  file->position += count;
  return count;
}
uLong writeMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  if (!file->writable) return 0;
  // Grows only past the end, so writing over earlier bytes after a seek back keeps what follows
  // them.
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
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->size();
  if (base + offset > file->size() && !file->writable) return -1;
  file->position = base + offset;
  return 0;
}
int closeMemory(voidpf, voidpf) {
  return 0;
}
int errorMemory(voidpf, voidpf) {
  return 0;
}

// Entry names compared without regard to case, as Windows treats them.
constexpr int caseInsensitive = 2;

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
  // Only the address is kept: file must outlive the archive opened with it.
  functions.opaque = &file;
  return functions;
}

Archive::Archive(std::string_view bytes) {
  memory.reading = bytes;
  zlib_filefunc64_def functions = memoryFunctions(memory);
  zip = unzOpen2_64("", &functions);
}

Archive::~Archive() {
  if (zip != nullptr) unzClose(zip);
}

bool hasEntry(Archive& archive, const std::string& name) {
  // A match also becomes the archive's current entry.
  return unzLocateFile(archive.zip, name.c_str(), caseInsensitive) == UNZ_OK;
}

}  // namespace platform
