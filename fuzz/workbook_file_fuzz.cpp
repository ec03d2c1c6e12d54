// Any bytes as a whole workbook file, zip archive and all: the reader
// either reads them or reports one of its messages, within its bounds of
// memory, and never touches memory outside its buffers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_game.h"
#include "platform/console.h"
#include "statsfile/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ExeImage image{fuzzing::fuzzGame().executable, "GAME.EXE", fuzzing::fuzzGame().version};
  static stores::DescriptionStore store{fuzzing::fuzzGame().itemTexts, fuzzing::fuzzGame().shopTexts};
  static std::string output;
  const std::string workbook(reinterpret_cast<const char*>(data), size);
  auto collector = std::make_unique<stores::AttachmentCollector>();
  statsfile::RecordTarget target{image, store, *collector, nullptr};
  output.clear();
  platform::captureConsole(&output);
  const platform::Status status = statsfile::readStatsWorkbook(workbook, "stats.xlsx", target);
  platform::captureConsole(nullptr);
  fuzzing::checkReaderOutcome(status, output, image);
  return 0;
}
