// Any bytes as the XML of a workbook's first sheet, put in a workbook: the
// reader either reads them or reports one of its messages, and never
// touches memory outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_game.h"
#include "testkit/workbook_builders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::readWorkbookAndCheck(testkit::workbookOfSheet(std::string(reinterpret_cast<const char*>(data), size)));
  return 0;
}
