/*
 * Puts a predicate in front of another file system, so that chosen steps fail on demand. Most
 * operations ask failed() first, and the short circuit of && then keeps a refused step from
 * reaching the inner file system at all. Starting a sync, discarding, linking, removing and
 * listing are passed on without asking, so no failure can be played for them.
 */
#include "testkit/faulty_file_system.h"

#include <cerrno>

#include "platform/lock.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace testkit {

bool FaultyFileSystem::failed(FileStep step, const Path& path) {
  // An empty predicate is tested first, as calling an empty std::function throws; without one, no
  // step fails.
  if (!fails_ || !fails_(step, path)) return false;
  // Clears what an earlier call left behind, so that a caller reading the system error finds none.
  errno = 0;
#if defined(_WIN32)
  SetLastError(0);
#endif
  return true;
}

bool FaultyFileSystem::allocate(const Path& file) {
  return !failed(FileStep::allocate, file) && inner_.allocate(file);
}

bool FaultyFileSystem::openInput(const Path& path, InputFile& file, bool followLinks) {
  return !failed(FileStep::openInput, path) && inner_.openInput(path, file, followLinks);
}

std::size_t FaultyFileSystem::readInput(InputFile& file, void* buffer, std::size_t count) {
  if (failed(FileStep::readInput, file.path)) {
    // A count of 0 could also be the end of the input, so the flag marks this one as an error.
    file.injectedError = true;
    return 0;
  }
  return inner_.readInput(file, buffer, count);
}

bool FaultyFileSystem::checkTarget(const Path& target) {
  return !failed(FileStep::checkTarget, target) && inner_.checkTarget(target);
}

bool FaultyFileSystem::createOutput(const Path& requested, OutputFile& file, const Path& model, bool direct) {
  return !failed(FileStep::createTemporary, requested) && inner_.createOutput(requested, file, model, direct);
}

std::size_t FaultyFileSystem::write(OutputFile& file, const void* data, std::size_t count) {
  return failed(FileStep::write, file.target) ? 0 : inner_.write(file, data, count);
}

void FaultyFileSystem::startSync(OutputFile& file) {
  inner_.startSync(file);
}

// Asks about two steps in order, the flush by the target's path and then the sync by the
// temporary's. A refused flush ends it before the second question, and with no temporary only the
// flush is asked about.
bool FaultyFileSystem::syncFile(OutputFile& file) {
  if (failed(FileStep::flush, file.target)) return false;
  if (!file.temporary.empty() && failed(FileStep::syncFile, file.temporary)) return false;
  return inner_.syncFile(file);
}

bool FaultyFileSystem::syncWritten(OutputFile& file) {
  if (failed(FileStep::flush, file.target)) return false;
  if (!file.temporary.empty() && failed(FileStep::syncFile, file.temporary)) return false;
  return inner_.syncWritten(file);
}

// The predicate is asked only once the inner close has succeeded.
bool FaultyFileSystem::close(OutputFile& file) {
  // Closed whatever is played: the file goes on being closed.
  return inner_.close(file) && !failed(FileStep::close, file.target);
}

void FaultyFileSystem::discard(OutputFile& file) {
  inner_.discard(file);
}

bool FaultyFileSystem::checkReplace(const Path& target) {
  return !failed(FileStep::checkReplace, target) && inner_.checkReplace(target);
}

bool FaultyFileSystem::rename(const Path& from, const Path& to) {
  return !failed(FileStep::rename, to) && inner_.rename(from, to);
}

bool FaultyFileSystem::link(const Path& existing, const Path& name) {
  return inner_.link(existing, name);
}

void FaultyFileSystem::syncFolder(const Path& folder) {
  // There is no result to return, so a played failure shows only in the inner sync not being made.
  if (!failed(FileStep::syncFolder, folder)) inner_.syncFolder(folder);
}

bool FaultyFileSystem::createFolder(const Path& folder) {
  return !failed(FileStep::createFolder, folder) && inner_.createFolder(folder);
}

bool FaultyFileSystem::remove(const Path& path) {
  return inner_.remove(path);
}

std::vector<Path> FaultyFileSystem::list(const Path& folder) {
  return inner_.list(folder);
}

LockResult FaultyFileSystem::lock(FolderLock& lock) {
  // A played failure looks like a folder in use, and the inner lock is not attempted.
  return failed(FileStep::lock, lock.folder) ? LockResult::heldByAnother : inner_.lock(lock);
}

}  // namespace testkit
