// The durable replace: every file the tool writes is written to a
// temporary beside its target (created exclusively; links at the target
// are followed, so the file a link names is the one replaced), written,
// flushed to the disk and closed, then renamed over the target and the
// rename itself made durable.
//
// Takes: the file system, the target, the bytes, and the message of a
// failure at each stage (the caller composes it). Returns: the status,
// carrying the system's error where the system told one. On any failure
// the temporary is removed and the target is untouched; nothing is
// printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"

namespace platform {

// Where a durable write failed, for its caller's message.
enum class WriteStage { create, write, flush, rename };
// Composes the message of a write that failed at `stage` after `written`
// bytes had been written.
using WriteMessage = std::function<std::string(WriteStage stage, std::size_t written)>;

struct ReplaceOptions {
  bool checkTarget = false;      // fail at `create` unless the target can be opened for writing
  bool direct = false;           // write the target itself (a device or a pipe cannot be replaced)
  const Path* model = nullptr;   // whose permission bits the new file takes (by default the target's)
  bool followLinks = true;       // false: a link at the target is replaced itself, never written through
};

// A temporary is named after its target: "<target>.armsmith-<run>-new".
inline constexpr const char* temporaryInfix = ".armsmith-";
inline constexpr const char* temporarySuffix = "-new";
// Whether `name` (a file name) is such a temporary, of any run.
bool isTemporaryName(const std::string& name);

// The name of the temporary for `resolved` (a target, links followed) at
// the `attempt`th try: a temporary's name holds the run's process id and,
// should a killed run with the same id have left one behind, a number, so
// that two runs never write to the same temporary and none removes
// another's.
Path temporaryFor(const Path& resolved, int attempt);

// Creates the temporary for replacing `target`. On failure nothing is left
// behind.
Status startReplacement(FileSystem& files, const Path& target, OutputFile& file, const WriteMessage& message,
                        const ReplaceOptions& options = {});
// Writes all of `data` to the started file. On failure discards it.
Status writeReplacement(OutputFile& file, const void* data, std::size_t count, const WriteMessage& message);
// The low-level write under writeReplacement, for a stream that buffers
// its own writes: returns the count written (less on failure).
std::size_t writeOutput(OutputFile& file, const void* data, std::size_t count);
// Flushes and closes the still empty temporary so that a library can fill
// the file by its path; finishReplacement then flushes what it wrote. A
// failure is reported as one to create the file.
Status handOverTemporary(OutputFile& file, const WriteMessage& message);
// Flushes the file to the disk and closes it. On failure discards it.
Status finishReplacement(OutputFile& file, const WriteMessage& message);
// Renames the finished temporary over its target. On failure discards it.
Status commitReplacement(OutputFile& file, const WriteMessage& message);
// Closes the file if it is open and removes the temporary if there is one.
void discardOutput(OutputFile& file);

// The whole durable write of `count` bytes at `target`.
Status replaceFile(FileSystem& files, const Path& target, const void* data, std::size_t count,
                   const WriteMessage& message, const ReplaceOptions& options = {});
// Renames a finished temporary over its target without making the rename
// durable (the caller syncs the target's folder); false, the temporary
// left as it is, when it cannot be renamed.
bool renameReplacement(OutputFile& file);

// Writes a copy of `source` at `target` durably, with the source's
// permission bits; the message is `message`'s at whatever step failed,
// reading the source included (as `create`).
Status copyFile(FileSystem& files, const Path& source, const Path& target, const WriteMessage& message);

}  // namespace platform
