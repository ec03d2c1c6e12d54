#include "platform/durable_replace.h"

#include <utility>

#include "platform/file_system.h"
#include "platform/reading.h"

namespace platform {
namespace {

// The file a path finally names, with every link followed; the path itself
// when it names nothing yet.
Path resolvedTarget(const Path& target) {
  std::error_code error;
  Path resolved = std::filesystem::canonical(target, error);
  return error ? target : resolved;
}

bool createTemporary(FileSystem& files, const Path& target, OutputFile& file, const Path* model, bool followLinks) {
  file = OutputFile{};
  file.files = &files;
  file.target = followLinks ? resolvedTarget(target) : target;
  return files.createOutput(target, file, model != nullptr ? *model : file.target, false);
}

bool openDirect(FileSystem& files, const Path& target, OutputFile& file) {
  file = OutputFile{};
  file.files = &files;
  file.target = target;
  return files.createOutput(target, file, target, true);
}

// Flushes to the disk a temporary that a library filled by its path.
bool syncHandedOver(OutputFile& file) {
  return file.files->syncWritten(file);
}

Status failed(OutputFile& file, const WriteMessage& message, WriteStage stage, std::size_t written) {
  const SystemError met = systemErrorNow();  // before composing the message or discarding changes it
  Status status = systemFailure(message(stage, written), met, file.target);
  discardOutput(file);
  return status;
}

}  // namespace

// A temporary's name holds the run's process id and, should a killed run
// with the same id have left one behind, a number: two runs never write to
// the same temporary, and none removes another's.
Path temporaryFor(const Path& resolved, int attempt) {
  Path temporary = resolved;
  temporary += temporaryInfix + std::to_string(processId());
  if (attempt > 0) temporary += "-" + std::to_string(attempt);
  temporary += temporarySuffix;
  return temporary;
}

bool isTemporaryName(const std::string& name) {
  const std::size_t infix = name.rfind(temporaryInfix);
  const std::size_t suffixLength = std::char_traits<char>::length(temporarySuffix);
  if (infix == std::string::npos || infix == 0 || name.size() < suffixLength ||
      name.compare(name.size() - suffixLength, suffixLength, temporarySuffix) != 0) {
    return false;
  }
  // Between them the run's number, and an attempt's: digits and dashes.
  const std::size_t from = infix + std::char_traits<char>::length(temporaryInfix);
  const std::size_t to = name.size() - suffixLength;
  if (to <= from) return name.compare(infix, std::string::npos, ".armsmith-new") == 0;
  for (std::size_t index = from; index < to; ++index) {
    if ((name[index] < '0' || name[index] > '9') && name[index] != '-') return false;
  }
  return true;
}

Status startReplacement(FileSystem& files, const Path& target, OutputFile& file, const WriteMessage& message,
                        const ReplaceOptions& options) {
  file = OutputFile{};
  file.files = &files;
  const bool started =
      (!options.checkTarget || targetWritable(files, target)) &&
      (options.direct ? openDirect(files, target, file)
                      : createTemporary(files, target, file, options.model, options.followLinks));
  if (started) return Status();
  if (file.target.empty()) file.target = target;  // the target itself was refused (resolving it would reset errno)
  return failed(file, message, WriteStage::create, 0);
}

std::size_t writeOutput(OutputFile& file, const void* data, std::size_t count) {
  return file.files->write(file, data, count);
}

Status writeReplacement(OutputFile& file, const void* data, std::size_t count, const WriteMessage& message) {
  const std::size_t written = writeOutput(file, data, count);
  return written == count ? Status() : failed(file, message, WriteStage::write, written);
}

Status handOverTemporary(OutputFile& file, const WriteMessage& message) {
  // The empty file is made durable first, so that the folder entry exists
  // whatever the library does; a failure here is one to create it.
  return finishReplacement(file, [&](WriteStage, std::size_t) { return message(WriteStage::create, 0); });
}

Status finishReplacement(OutputFile& file, const WriteMessage& message) {
  if (file.descriptor < 0) {
    // A library wrote the file by its path and closed it.
    const bool synced = syncHandedOver(file);
    return synced ? Status() : failed(file, message, WriteStage::flush, 0);
  }
  // Only a regular file can be flushed to a disk; a device or pipe written
  // directly has nowhere further to go.
  const bool flushed = file.files->syncFile(file);
  // Closed whatever happens: an open file could not be removed on Windows.
  const bool closed = file.files->close(file);
  file.descriptor = -1;
  return flushed && closed ? Status() : failed(file, message, WriteStage::flush, 0);
}


// Renames a finished temporary over its target; false, the temporary left
// as it is, when it cannot be renamed. The rename is durable once the
// target's folder is synced.
bool renameReplacement(OutputFile& file) {
  if (file.temporary.empty()) return true;
  if (!file.files->rename(file.temporary, file.target)) return false;
  file.temporary.clear();
  return true;
}

Status commitReplacement(OutputFile& file, const WriteMessage& message) {
  const bool direct = file.temporary.empty();
  if (!renameReplacement(file)) return failed(file, message, WriteStage::rename, 0);
  if (!direct) syncFolderOf(*file.files, file.target);
  return Status();
}

void discardOutput(OutputFile& file) {
  if (file.files != nullptr) file.files->discard(file);
  file.descriptor = -1;
  file.temporary.clear();
}

Status replaceFile(FileSystem& files, const Path& target, const void* data, std::size_t count,
                   const WriteMessage& message, const ReplaceOptions& options) {
  OutputFile file;
  Status status = startReplacement(files, target, file, message, options);
  if (status.ok()) status = writeReplacement(file, data, count, message);
  if (status.ok()) status = finishReplacement(file, message);
  if (status.ok()) status = commitReplacement(file, message);
  return status;
}

Status copyFile(FileSystem& files, const Path& source, const Path& target, const WriteMessage& message) {
  InputFile input;
  std::uint64_t length = 0;
  std::vector<std::uint8_t> bytes;
  if (!openInput(files, source, input)) return Status::failure(message(WriteStage::create, 0));
  const bool read = inputLength(input, length) && allocateBuffer(files, bytes, length, source) &&
                    readInput(input, bytes.data(), bytes.size()) == bytes.size();
  closeInput(input);
  if (!read) return Status::failure(message(WriteStage::create, 0));
  ReplaceOptions options;
  options.model = &source;
  return replaceFile(files, target, bytes.data(), bytes.size(), message, options);
}

}  // namespace platform
