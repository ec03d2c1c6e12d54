// Any bytes as a whole workbook file, zip archive and all: the reader
// either reads them or reports one of its messages, within its bounds of
// memory, and never touches memory outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_game.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::readWorkbookAndCheck(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
