// A file system that makes chosen steps fail, over another that does the
// rest: a test plays a full disk, a refused rename, another program holding
// a file, or learns from it when each step is made.
//
// Before each step it asks `fails` with the step and the file it concerns:
// the target's path for a replacement's steps, the file flushed for a
// file's sync, the folder for a folder's. A step it names fails as the
// system's would, but with no system error (a failure the system did not
// report has no cause); every other step is passed on.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "testkit/file_system_names.h"

namespace testkit {

class FaultyFileSystem final : public FileSystem {
 public:
  using Fails = std::function<bool(FileStep, const Path&)>;
  FaultyFileSystem(FileSystem& inner, Fails fails) : inner_(inner), fails_(std::move(fails)) {}

  bool allocate(const Path& file) override;
  bool openInput(const Path& path, InputFile& file, bool followLinks) override;
  std::size_t readInput(InputFile& file, void* buffer, std::size_t count) override;
  bool checkTarget(const Path& target) override;
  bool createOutput(const Path& requested, OutputFile& file, const Path& model, bool direct) override;
  std::size_t write(OutputFile& file, const void* data, std::size_t count) override;
  void startSync(OutputFile& file) override;
  bool syncFile(OutputFile& file) override;
  bool syncWritten(OutputFile& file) override;
  bool close(OutputFile& file) override;
  void discard(OutputFile& file) override;
  bool checkReplace(const Path& target) override;
  bool rename(const Path& from, const Path& to) override;
  bool link(const Path& existing, const Path& name) override;
  void syncFolder(const Path& folder) override;
  bool createFolder(const Path& folder) override;
  bool remove(const Path& path) override;
  std::vector<Path> list(const Path& folder) override;
  LockResult lock(FolderLock& lock) override;

 private:
  bool failed(FileStep step, const Path& path);

  FileSystem& inner_;
  Fails fails_;
};

}  // namespace testkit
