// Any bytes as a worksheet's XML, read whole and in pieces at once: both
// give the same rows, then the same outcome. The first byte chooses how
// many pieces (2 to 9) and at which row the handler fails, if it does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "statsfile/workbook/sheet_pieces.h"

namespace {

std::string transcriptOf(std::string_view xml, int pieces, long failAt) {
  static const workbook::SharedStrings shared = [] {
    workbook::SharedStrings strings;
    for (const char* text : {"n/a", "_x0041_ sword", ""}) {
      strings.starts.push_back(static_cast<std::uint32_t>(strings.pool.size()));
      strings.pool += text;
    }
    return strings;
  }();
  static const std::vector<workbook::SheetCell::Shown> formats{workbook::SheetCell::Shown::asItIs,
                                                               workbook::SheetCell::Shown::percentage,
                                                               workbook::SheetCell::Shown::dateOrTime};
  const workbook::SheetSource source{shared, formats, 4, "book.xlsx"};
  std::string transcript;
  const platform::Status status = workbook::readSheetXml(
      xml, pieces, "xl/worksheets/sheet1.xml", source, [&](long row, const std::vector<workbook::SheetCell>& cells) {
        transcript += std::to_string(row) + ":";
        for (const workbook::SheetCell& cell : cells) {
          transcript += " " + std::to_string(static_cast<int>(cell.kind)) +
                        std::to_string(static_cast<int>(cell.shown)) + cell.value + "|" +
                        std::to_string(cell.text.size());
          for (const char32_t character : cell.text)
            transcript += std::to_string(static_cast<unsigned long>(character)) + ",";
        }
        transcript += "\n";
        return row == failAt ? platform::Status::failure("stop\n") : platform::Status();
      });
  return transcript + (status.ok() ? "read" : status.message());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int pieces = 2 + data[0] % 8;
  const long failAt = data[0] >> 3;  // 0: no row fails
  const std::string_view xml(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (transcriptOf(xml, 1, failAt) != transcriptOf(xml, pieces, failAt)) std::abort();
  return 0;
}
