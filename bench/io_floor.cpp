// The I/O floor of make and patch: the same files read and the same bytes
// written, with the least durable I/O that an all-or-nothing replacement
// needs and none of the work in between. It calls the system directly, so
// that it stays the floor whatever armsmith's own file code does. The
// benchmark script times armsmith against it (on Linux).
//
// make: the text file written to a temporary, flushed, renamed over its
// target, and its folder synced.
// patch: each of the three temporaries written and flushed; the journal
// written, flushed and its folder synced; the three renames; one sync of
// each folder renamed into; the journal removed, not synced.
//
//   armsmith-io-floor make GAME.EXE TEXTFILE REFERENCE  writes REFERENCE's bytes as TEXTFILE
//   armsmith-io-floor patch GAME.EXE TEXTFILE           reads TEXTFILE, rewrites the three game files
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/reading.h"
#include "stores/descriptions.h"

namespace {

// As armsmith reads a file, into memory that is not zeroed first.
using Bytes = platform::ByteBuffer;

bool readWhole(const std::string& path, Bytes& bytes) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  bool whole = ::fstat(descriptor, &status) == 0;
  if (whole) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    whole = done == bytes.size();
  }
  ::close(descriptor);
  return whole;
}

// Creates `path`, writes `bytes` and flushes them to the disk.
bool writeDurably(const std::string& path, const Bytes& bytes) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  const bool synced = done == bytes.size() && ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && synced;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool syncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

std::string temporaryOf(const std::string& target) {
  return target + ".floor-new";
}

bool make(const std::string& textFile, const std::string& reference) {
  Bytes text;
  const std::string temporary = temporaryOf(textFile);
  return readWhole(reference, text) && writeDurably(temporary, text) &&
         ::rename(temporary.c_str(), textFile.c_str()) == 0 && syncFolder(folderOf(textFile));
}

bool patch(const std::string& executable, const std::string& textFile, const Bytes (&contents)[3]) {
  Bytes text;
  if (!readWhole(textFile, text)) return false;
  const std::string targets[3] = {executable, stores::itemTextsPath, stores::shopTextsPath};
  std::string journal = "journal\n";
  for (int index = 0; index < 3; ++index) {
    if (!writeDurably(temporaryOf(targets[index]), contents[index])) return false;
    journal += temporaryOf(targets[index]) + "\t" + targets[index] + "\n";
  }
  const std::string journalPath = folderOf(executable) + "/floor-journal.txt";
  if (!writeDurably(journalPath, Bytes(journal.begin(), journal.end())) || !syncFolder(folderOf(journalPath))) {
    return false;
  }
  std::vector<std::string> folders;
  for (const std::string& target : targets) {
    if (::rename(temporaryOf(target).c_str(), target.c_str()) != 0) return false;
    const std::string folder = folderOf(target);
    bool seen = false;
    for (const std::string& other : folders) seen = seen || other == folder;
    if (!seen) folders.push_back(folder);
  }
  for (const std::string& folder : folders) {
    if (!syncFolder(folder)) return false;
  }
  return ::unlink(journalPath.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("Usage: armsmith-io-floor make|patch <executable> <textfile> [reference]\n");
    return 1;
  }
  const std::string mode = argv[1];
  Bytes contents[3];
  if (!readWhole(argv[2], contents[0]) || !readWhole(stores::itemTextsPath, contents[1]) ||
      !readWhole(stores::shopTextsPath, contents[2])) {
    std::printf("cannot read the game files\n");
    return 1;
  }
  if (mode == "make" && argc >= 5) return make(argv[3], argv[4]) ? 0 : 1;
  if (mode == "patch") return patch(argv[2], argv[3], contents) ? 0 : 1;
  return 1;
}
