// Any bytes as the stats file: the reader either reads them or reports one
// of its messages, and never touches memory outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_game.h"
#include "platform/console.h"
#include "statsfile/text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What earlier inputs wrote into the image and the descriptions stays:
  // the reader must cope with any contents, so nothing is reset.
  static ExeImage image{imageBytes(fuzzing::fuzzGame().executable), "GAME.EXE", fuzzing::fuzzGame().version};
  static stores::DescriptionStore store{fuzzing::fuzzGame().itemTexts, fuzzing::fuzzGame().shopTexts};
  static std::string output;
  std::vector<stores::PairEdit> pairEdits;
  output.clear();
  platform::captureConsole(&output);
  platform::TextReader reader = platform::memoryReader(std::string_view(reinterpret_cast<const char*>(data), size));
  const platform::Status status = statsfile::readStats(reader, image, store, pairEdits);
  platform::captureConsole(nullptr);
  fuzzing::checkReaderOutcome(status, output, image);
  return 0;
}
