// The I/O floor of make and patch: the same files read and the same bytes
// written, through the same safe replacement (temporary beside the target,
// flushed to the disk, renamed), with none of the work in between. A patch
// writes the journal of its renames first and removes it after, as
// armsmith does: that is durable I/O a patch cannot do without. The
// benchmark script times armsmith against it.
//
//   armsmith-io-floor make GAME.EXE TEXTFILE REFERENCE  writes REFERENCE's bytes as TEXTFILE
//   armsmith-io-floor patch GAME.EXE TEXTFILE           reads TEXTFILE, rewrites the three game files
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "recovery/journal.h"
#include "stores/descriptions.h"

namespace {

// Read as armsmith reads a file, into memory that is not zeroed first.
bool readWhole(const platform::Path& path, platform::ByteBuffer& bytes) {
  platform::InputFile file;
  std::uint64_t length = 0;
  if (!platform::openInput(path, file) || !platform::inputLength(file, length)) return false;
  bytes.resize(static_cast<std::size_t>(length));
  const bool whole = platform::readInput(file, bytes.data(), bytes.size()) == bytes.size();
  platform::closeInput(file);
  return whole;
}

bool replace(const platform::Path& target, const platform::ByteBuffer& bytes, platform::SaveSet& saveSet) {
  const auto message = [](platform::WriteStage, std::size_t) { return std::string("write failed\n"); };
  return platform::stageFile(saveSet, target, bytes.data(), bytes.size(), message).ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("Usage: armsmith-io-floor make|patch <executable> <textfile> [reference]\n");
    return 1;
  }
  const std::string mode = argv[1];
  platform::ByteBuffer executable, itemTexts, shopTexts;
  if (!readWhole(argv[2], executable) || !readWhole(stores::itemTextsPath, itemTexts) ||
      !readWhole(stores::shopTextsPath, shopTexts)) {
    std::printf("cannot read the game files\n");
    return 1;
  }
  platform::SaveSet saveSet;
  if (mode == "make" && argc >= 5) {
    platform::ByteBuffer text;
    if (!readWhole(argv[4], text) || !replace(argv[3], text, saveSet)) return 1;
  } else if (mode == "patch") {
    platform::InputFile file;
    if (!platform::openInput(argv[3], file)) return 1;
    std::vector<unsigned char> chunk(1 << 16);
    while (platform::readInput(file, chunk.data(), chunk.size()) == chunk.size()) {
    }
    platform::closeInput(file);
    if (!replace(stores::itemTextsPath, itemTexts, saveSet) || !replace(stores::shopTextsPath, shopTexts, saveSet) ||
        !replace(argv[2], executable, saveSet)) {
      return 1;
    }
  } else {
    return 1;
  }
  if (mode == "patch" && !recovery::recordRenames(argv[2], saveSet).ok()) return 1;
  const bool committed = platform::commitSaveSet(saveSet).ok();
  if (mode == "patch") recovery::clearJournal(argv[2]);
  return committed ? 0 : 1;
}
