// Files: whole-file reads, and writes that replace a file only once its new
// contents are safely on the disk.
//
// A replacement is written to a temporary file beside its target (links are
// followed, so the file a link names is the one replaced), flushed to the
// disk, and renamed over the target only when the caller commits it. Until
// then the target is untouched; discarding a replacement removes the
// temporary. Every step can be made to fail by a test through the fault hook.
//
// Every function here reports failure by its return value and prints
// nothing, the caller owning the messages; only commitSaveSet prints, since
// only it knows which of several files failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

using Path = std::filesystem::path;

// A command-line argument (UTF-8 on Windows, bytes elsewhere) as a path.
Path pathFromArgument(const std::string& argument);

// The steps a test can make fail (allocate: the buffer a whole file is
// read into).
enum class FileStep { allocate, openInput, readInput, checkTarget, createTemporary, write, flush, close, rename, createFolder };

// Called before each step with the step and the file it concerns (the
// target's path for replacements); returning true makes the step fail.
using FaultHook = std::function<bool(FileStep, const Path&)>;
void setFaultHook(FaultHook hook);

// Sizes `buffer` to hold a whole file of `length` bytes; false if there is
// not the memory for it.
bool allocateBuffer(std::vector<std::uint8_t>& buffer, std::uint64_t length, const Path& file);

struct InputFile {
  std::FILE* handle = nullptr;
  Path path;
  bool injectedError = false;  // a test made a read fail
};

// Opens a regular file for binary reading; false if it cannot be opened.
bool openInput(const Path& path, InputFile& file);
// The file's length found by seeking to its end; false if it cannot be told.
bool inputLength(InputFile& file, std::uint64_t& length);
// Reads up to `count` bytes; returns how many arrived (fewer at the end of
// the file or on a read error).
std::size_t readInput(InputFile& file, void* buffer, std::size_t count);
// Whether the file can be read again from its start (not a pipe).
bool inputRewindable(InputFile& file);
// Goes back to the file's start; false if that fails.
bool rewindInput(InputFile& file);
// Whether a read error (not the end of the file) has occurred.
bool inputFailed(const InputFile& file);
void closeInput(InputFile& file);

struct OutputFile {
  Path target;     // the file that is replaced or written, links followed
  Path temporary;  // empty when the target itself is being written
  int descriptor = -1;
};

// Whether the target can be opened for writing; it is not truncated.
bool targetWritable(const Path& target);
// Whether `path` names something that exists but is not a regular file
// (a device, a pipe): such a target cannot be replaced, only written.
bool isSpecialFile(const Path& path);
// Whether the two paths name the same file on disk.
bool sameFile(const Path& first, const Path& second);

// Creates the temporary for replacing `target`, with the permission bits of
// `model` (by default the target itself); false if it cannot be created.
bool createReplacement(const Path& target, OutputFile& file, const Path* model = nullptr);
// Opens `target` itself for writing, truncating it (for special files).
bool openDirect(const Path& target, OutputFile& file);
// Writes all of `data`; returns the count written (less on failure).
std::size_t writeOutput(OutputFile& file, const void* data, std::size_t count);
// Flushes the file to the disk and closes it; false if either fails.
bool finishOutput(OutputFile& file);
// Renames a finished temporary over its target; false if that fails, in
// which case the temporary is removed.
bool commitOutput(OutputFile& file);
// Closes the file if it is open and removes the temporary if there is one.
void discardOutput(OutputFile& file);

// Whether `path` names a regular file (links followed), or a folder.
bool isRegularFile(const Path& path);
bool isFolder(const Path& path);
// Creates a folder (its parent must exist) and makes its entry durable;
// false if it cannot be created.
bool createFolder(const Path& folder);
// Removes a file, or a folder if it is empty; a failure is ignored.
void removeEntry(const Path& path);

// Reads a whole file into `bytes`. Fails if it cannot be opened or read,
// or if it is longer than `limit` bytes (then `tooLarge` is set).
bool readWholeFile(const Path& path, std::string& bytes, std::uint64_t limit, bool& tooLarge);

// Flushes to the disk a temporary that another writer (a library given its
// path) filled, after its own descriptor was closed.
bool syncWrittenTemporary(const OutputFile& file);

// Writes a copy of `source` at `target` durably: read whole, written to a
// temporary beside the target with the source's permission bits, flushed
// and renamed. False on failure, with nothing left at the target.
bool copyFile(const Path& source, const Path& target);

// Finished replacements waiting to be renamed over their targets together.
// Whatever is still in the set when it is destroyed is discarded.
struct SaveSet {
  struct Staged {
    OutputFile file;
    std::string renameFailureMessage;
  };
  std::vector<Staged> staged;
  std::size_t renamed = 0;  // how many files commitSaveSet has renamed over their targets

  SaveSet() = default;
  SaveSet(const SaveSet&) = delete;
  SaveSet& operator=(const SaveSet&) = delete;
  ~SaveSet();
};

// Adds a finished replacement; `renameFailureMessage` is printed if its
// rename fails.
void stageOutput(SaveSet& set, OutputFile file, std::string renameFailureMessage);
// Renames every staged file over its target, in the order staged. On a
// failed rename prints that file's message, removes the temporaries left and
// returns false; files renamed before it stay new, the others old.
bool commitSaveSet(SaveSet& set);
// Removes every staged temporary.
void discardSaveSet(SaveSet& set);

}  // namespace platform
