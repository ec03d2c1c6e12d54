// Test support: a disk that loses, when the power goes, every change not
// yet made durable, as a disk that caches writes does. A file's data is
// durable once the file is flushed; an entry of a folder (a file created,
// renamed or removed there) once the folder is synced. The disk learns
// both from the syncs asked of it, a file system over another that makes
// each step, and losePower() then puts everything below its folder back as it was
// made durable: each file written since its last flush gets its flushed
// contents again (none, if it never was), a file whose creation was not
// synced vanishes, and a rename or removal not followed by a sync of its
// folder is undone. Files keep their identity where the disk still has
// them, as recovery compares identities.
//
// For POSIX systems: a file held open keeps its identity from being given
// to another file while the disk remembers it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/lock.h"
#include "testkit/file_system_names.h"

namespace testkit {

class ForgetfulDisk final : public FileSystem {
 public:
  // Everything below `root` now is durable; `inner` does each step.
  ForgetfulDisk(FileSystem& inner, const Path& root)
      : inner_(inner), root_(std::filesystem::weakly_canonical(root)), lost_(root_.string() + "-lost") {
    remember(root_);
  }
  ForgetfulDisk(const ForgetfulDisk&) = delete;
  ForgetfulDisk& operator=(const ForgetfulDisk&) = delete;
  ~ForgetfulDisk() override {
    for (const int descriptor : held_) ::close(descriptor);
  }

  bool allocate(const Path& file) override { return inner_.allocate(file); }
  bool openInput(const Path& path, InputFile& file, bool followLinks) override {
    return inner_.openInput(path, file, followLinks);
  }
  std::size_t readInput(InputFile& file, void* buffer, std::size_t count) override {
    return inner_.readInput(file, buffer, count);
  }
  bool checkTarget(const Path& target) override { return inner_.checkTarget(target); }
  bool createOutput(const Path& requested, OutputFile& file, const Path& model, bool direct) override {
    return inner_.createOutput(requested, file, model, direct);
  }
  std::size_t write(OutputFile& file, const void* data, std::size_t count) override {
    return inner_.write(file, data, count);
  }
  // Only a sync makes a write durable.
  void startSync(OutputFile& file) override { inner_.startSync(file); }
  bool syncFile(OutputFile& file) override {
    if (!file.temporary.empty()) note(FileStep::syncFile, file.temporary);
    return inner_.syncFile(file);
  }
  bool syncWritten(OutputFile& file) override {
    if (!file.temporary.empty()) note(FileStep::syncFile, file.temporary);
    return inner_.syncWritten(file);
  }
  bool close(OutputFile& file) override { return inner_.close(file); }
  void discard(OutputFile& file) override { inner_.discard(file); }
  bool checkReplace(const Path& target) override { return inner_.checkReplace(target); }
  bool rename(const Path& from, const Path& to) override { return inner_.rename(from, to); }
  bool link(const Path& existing, const Path& name) override { return inner_.link(existing, name); }
  void syncFolder(const Path& folder) override {
    note(FileStep::syncFolder, folder);
    inner_.syncFolder(folder);
  }
  bool createFolder(const Path& folder) override { return inner_.createFolder(folder); }
  bool remove(const Path& path) override { return inner_.remove(path); }
  std::vector<Path> list(const Path& folder) override { return inner_.list(folder); }
  LockResult lock(FolderLock& lock) override { return inner_.lock(lock); }

  // The power goes: the folder is put back as it was made durable.
  void losePower() {
    std::filesystem::remove_all(lost_);
    std::filesystem::create_directory(lost_);
    setAside(root_);
    putBack(root_);
    std::filesystem::remove_all(lost_);
  }

 private:
  // Takes note of a step just before it is made: a flush makes the file's
  // contents durable, a folder's sync its entries.
  void note(FileStep step, const Path& path) {
    if (step == FileStep::syncFile) {
      const Path file = std::filesystem::weakly_canonical(path);
      if (below(file)) flushed_[identityOf(file)] = contentsOf(file);
    } else if (step == FileStep::syncFolder) {
      const Path folder = std::filesystem::weakly_canonical(path);
      if (below(folder)) takeEntries(folder);
    }
  }

  struct Entry {
    bool folder = false;
    std::uint64_t identity = 0;  // a file's
  };
  using Entries = std::map<std::string, Entry>;

  bool below(const Path& path) const {
    const std::string text = path.string();
    const std::string root = root_.string();
    return text == root || text.compare(0, root.size() + 1, root + "/") == 0;
  }

  std::uint64_t identityOf(const Path& file) {
    const std::uint64_t identity = platform::fileIdentity(file);
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) held_.push_back(descriptor);
    return identity;
  }

  static std::string contentsOf(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // All that is below `folder` now, as durable.
  void remember(const Path& folder) {
    takeEntries(folder);
    for (const auto& [name, entry] : folders_[folder]) {
      if (entry.folder) {
        remember(folder / name);
      } else {
        flushed_[entry.identity] = contentsOf(folder / name);
      }
    }
  }

  // The entries of `folder` now, as durable; a file never flushed is
  // durable with no contents, a folder new to the disk with no entries.
  void takeEntries(const Path& folder) {
    Entries entries;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      if (item.symlink_status().type() == std::filesystem::file_type::directory) {
        entries[name].folder = true;
        folders_.emplace(item.path(), Entries{});
      } else {
        const std::uint64_t identity = identityOf(item.path());
        entries[name].identity = identity;
        flushed_.emplace(identity, std::string());
      }
    }
    folders_[folder] = entries;
  }

  const Entries& durableEntries(const Path& folder) {
    return folders_[folder];
  }

  // Moves aside every file that is not where the disk made it durable,
  // under its identity, and removes every folder that was never durable.
  void setAside(const Path& folder) {
    const Entries durable = durableEntries(folder);
    std::vector<Path> items;
    for (const auto& item : std::filesystem::directory_iterator(folder)) items.push_back(item.path());
    for (const Path& item : items) {
      const auto found = durable.find(item.filename().string());
      if (std::filesystem::is_directory(std::filesystem::symlink_status(item))) {
        if (found != durable.end() && found->second.folder) {
          setAside(item);
        } else {
          std::filesystem::remove_all(item);
        }
        continue;
      }
      const std::uint64_t identity = platform::fileIdentity(item);
      if (found != durable.end() && !found->second.folder && found->second.identity == identity) continue;
      const Path aside = lost_ / std::to_string(identity);
      if (std::filesystem::exists(aside)) {
        std::filesystem::remove(item);
      } else {
        std::filesystem::rename(item, aside);
      }
    }
  }

  // Puts every durable entry back, each file with its flushed contents.
  void putBack(const Path& folder) {
    for (const auto& [name, entry] : durableEntries(folder)) {
      const Path item = folder / name;
      if (entry.folder) {
        std::filesystem::create_directory(item);
        putBack(item);
        continue;
      }
      const Path aside = lost_ / std::to_string(entry.identity);
      if (!std::filesystem::exists(std::filesystem::symlink_status(item)) && std::filesystem::exists(aside)) {
        std::filesystem::rename(aside, item);
      }
      const std::string& contents = flushed_[entry.identity];
      if (!std::filesystem::exists(item) || contentsOf(item) != contents) {
        std::ofstream out(item, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
      }
    }
  }

  FileSystem& inner_;
  Path root_;
  Path lost_;  // beside the root, on the same disk
  std::map<Path, Entries> folders_;
  std::map<std::uint64_t, std::string> flushed_;  // each file's durable contents, by identity
  std::vector<int> held_;
};

}  // namespace testkit
