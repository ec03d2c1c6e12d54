/*
 * Opens, measures, reads and positions C streams held in an InputFile, and loads whole files into
 * memory. Opening, reading and the memory check go through the given FileSystem, while seeking,
 * error checks and closing act on the stream's handle. An open call comes first because it stores
 * the FileSystem pointer that readInput later uses, so that object must outlive the reads.
 */
#include "platform/reading.h"

#include <cstdio>

#include "platform/file_system.h"

namespace platform {

namespace {

template <typename Buffer>
bool sizeBuffer(FileSystem& files, Buffer& buffer, std::uint64_t length, const Path& file) {
  // Checked before the cast below: where size_t has 32 bits, a length of 4294967297 would become
  // 1. It also keeps resize from throwing length_error, which the catch does not cover.
  if (!files.allocate(file) || length > buffer.max_size()) return false;
  try {
    buffer.clear();
    buffer.resize(static_cast<std::size_t>(length));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool allocateBuffer(FileSystem& files, std::vector<std::uint8_t>& buffer, std::uint64_t length, const Path& file) {
  return sizeBuffer(files, buffer, length, file);
}

bool allocateBuffer(FileSystem& files, ByteBuffer& buffer, std::uint64_t length, const Path& file) {
  return sizeBuffer(files, buffer, length, file);
}

bool openInput(FileSystem& files, const Path& path, InputFile& file) {
  file = InputFile{};
  file.files = &files;
  return files.openInput(path, file, true);
}

bool openPlainInput(FileSystem& files, const Path& path, InputFile& file) {
  file = InputFile{};
  file.files = &files;
  return files.openInput(path, file, false);
}

bool inputLength(InputFile& file, std::uint64_t& length) {
  if (std::fseek(file.handle, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file.handle);
  if (end < 0 || std::fseek(file.handle, 0, SEEK_SET) != 0) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

std::size_t readInput(InputFile& file, void* buffer, std::size_t count) {
  return file.files->readInput(file, buffer, count);
}

bool inputRewindable(InputFile& file) {
  return std::ftell(file.handle) >= 0;
}

bool rewindInput(InputFile& file) {
  if (std::fseek(file.handle, 0, SEEK_SET) != 0) return false;
  // fseek resets only the end-of-file mark; this drops an earlier read error too, which
  // inputFailed would still report.
  std::clearerr(file.handle);
  return true;
}

bool seekInput(InputFile& file, std::uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(file.handle, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file.handle, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool inputFailed(const InputFile& file) {
  return file.handle == nullptr || file.injectedError || std::ferror(file.handle) != 0;
}

void closeInput(InputFile& file) {
  if (file.handle != nullptr) std::fclose(file.handle);
  file.handle = nullptr;
}

bool readWholeFile(FileSystem& files, const Path& path, std::string& bytes, std::uint64_t limit, bool& tooLarge,
                   bool followLinks) {
  tooLarge = false;
  InputFile input;
  std::uint64_t length = 0;
  if (!(followLinks ? openInput(files, path, input) : openPlainInput(files, path, input))) return false;
  if (!inputLength(input, length) || length > limit) {
    // A length that could not be told is still 0 here, so it does not count as too large.
    tooLarge = length > limit;
    closeInput(input);
    return false;
  }
  bool read = false;
  try {
    bytes.resize(static_cast<std::size_t>(length));
    // An empty file succeeds with 0 == 0; a file that shrank since it was measured fails.
    read = files.allocate(path) && readInput(input, bytes.data(), bytes.size()) == bytes.size();
  } catch (const std::bad_alloc&) {
  }
  closeInput(input);
  return read;
}

std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without '\n' ends at the text's end, and start then passes it and stops the
    // loop.
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return lines;
}

}  // namespace platform
