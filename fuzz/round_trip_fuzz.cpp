// Any bytes as the game's tables and description texts: make, then patch of
// what make wrote, gives every byte back (the attachment table aside, which
// a patch repacks).
//
// The input is read in chunks of four bytes, each setting one byte where it
// matters: a description text, an A name, an S text, a stat field or the
// attachment table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "catalogue/fields.h"
#include "fuzz/fuzz_game.h"
#include "platform/console.h"
#include "statsfile/text_reader.h"
#include "statsfile/text_writer.h"

namespace {

void mutate(ExeImage& image, stores::DescriptionStore& store, const std::uint8_t* chunk) {
  const catalogue::VersionLayout& layout = layoutOf(image);
  const int index = chunk[1] | chunk[2] << 8;
  switch (chunk[0] % 5) {
    case 0: {
      const stores::DescriptionText& field = stores::descriptionTexts[(chunk[0] / 5) % 5];
      const std::size_t unit = static_cast<std::size_t>(chunk[2] % field.units);
      stores::bufferOf(store, field.file)[stores::textAt(chunk[1] % catalogue::itemCount, field.offset) + unit * 2] =
          chunk[3];
      break;
    }
    case 1: {
      const std::uint32_t name =
          catalogue::aNameAddress(image.version, (chunk[0] & 0x80) == 0, chunk[1] % catalogue::aNameCount);
      image.bytes[name + static_cast<std::uint32_t>(chunk[2] % catalogue::aNameUnits) * 2] = chunk[3];
      break;
    }
    case 2:
      image.bytes[catalogue::sTextAddress(image.version, index % catalogue::sTextCount) +
                  static_cast<std::uint32_t>(chunk[0] % catalogue::sTextBytes)] = chunk[3];
      break;
    case 3: {
      const int category = (chunk[0] / 5) % catalogue::categoryCount;
      const catalogue::CategoryLayout& placement = catalogue::categoryLayout(image.version, category);
      const int item = placement.first + index % (placement.last - placement.first + 1);
      const catalogue::StatField& field =
          catalogue::statCategories[category].fields[chunk[2] % catalogue::categoryFieldCounts[category]];
      image.bytes[catalogue::fieldAddress(image.version, category, field, item)] = chunk[3];
      break;
    }
    default:
      image.bytes[layout.attachStart + static_cast<std::uint32_t>(index % (catalogue::attachmentSlots * 4))] = chunk[3];
      break;
  }
}

// What a patch of make's output must give back: the original, but a stored
// 0x21 in a description text comes back as 0x20 (it prints as a space),
// and 0x1A bytes that end the very last S text read as the file's end mark.
void expectedAfterRoundTrip(ExeImage& image, stores::DescriptionStore& store) {
  for (int item = 0; item < catalogue::itemCount; ++item) {
    for (const stores::DescriptionText& field : stores::descriptionTexts) {
      std::uint8_t* units = stores::bufferOf(store, field.file).data() + stores::textAt(item, field.offset);
      for (int unit = 0; unit < field.units && units[unit * 2] != 0; ++unit) {
        if (units[unit * 2] == 0x21) units[unit * 2] = 0x20;
      }
    }
  }
  std::uint8_t* last = image.bytes.data() + catalogue::sTextAddress(image.version, catalogue::sTextCount - 1);
  int length = 0;
  while (length < catalogue::sTextBytes && last[length] != 0) ++length;
  int kept = length;
  while (kept > 0 && last[kept - 1] == 0x1A) --kept;
  if (kept < length) last[kept] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const demo::DemoGame& game = fuzzing::fuzzGame();
  // Buffers kept from run to run and refilled: allocating them afresh costs
  // more than the rest of a run.
  static ExeImage original{imageBytes(game.executable), "GAME.EXE", game.version};
  static ExeImage patched = original;
  static stores::DescriptionStore originalStore{game.itemTexts, game.shopTexts};
  static stores::DescriptionStore patchedStore = originalStore;
  static platform::TextWriter writer;
  original.bytes.assign(game.executable.begin(), game.executable.end());
  originalStore.itemTexts.assign(game.itemTexts.begin(), game.itemTexts.end());
  originalStore.shopTexts.assign(game.shopTexts.begin(), game.shopTexts.end());
  for (std::size_t offset = 0; offset + 4 <= size; offset += 4) mutate(original, originalStore, data + offset);

  writer.buffer.clear();
  statsfile::writeStats(writer, original, originalStore);

  patched.bytes.assign(original.bytes.begin(), original.bytes.end());
  patchedStore.itemTexts.assign(originalStore.itemTexts.begin(), originalStore.itemTexts.end());
  patchedStore.shopTexts.assign(originalStore.shopTexts.begin(), originalStore.shopTexts.end());
  std::vector<stores::PairEdit> pairEdits;
  std::string output;
  platform::captureConsole(&output);
  platform::TextReader reader = platform::memoryReader(writer.buffer);
  const platform::Status status = statsfile::readStats(reader, patched, patchedStore, pairEdits);
  platform::captureConsole(nullptr);
  if (!status.ok() || !output.empty()) std::abort();

  expectedAfterRoundTrip(original, originalStore);
  const catalogue::VersionLayout& layout = layoutOf(original);
  const std::uint8_t* before = original.bytes.data();
  const std::uint8_t* after = patched.bytes.data();
  if (std::memcmp(before, after, layout.attachStart) != 0 ||
      std::memcmp(before + layout.attachEnd, after + layout.attachEnd, original.bytes.size() - layout.attachEnd) != 0) {
    std::abort();
  }
  if (originalStore.itemTexts != patchedStore.itemTexts || originalStore.shopTexts != patchedStore.shopTexts) {
    std::abort();
  }
  return 0;
}
