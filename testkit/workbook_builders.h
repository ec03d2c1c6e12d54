// Workbooks built in memory, part by part, for the tests and the fuzz
// targets; linked by them alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testkit {

// A zip archive of `entries` (name, contents), deflated, in memory.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries);
// A workbook whose one worksheet, Stats, is `sheetXml`, its texts inline.
std::string workbookOfSheet(const std::string& sheetXml);

struct Sheet {
  std::string name;
  std::string xml;
};
// A workbook of `sheets` in their order and, when `styles` is given, that
// styles part.
std::string workbookOf(const std::vector<Sheet>& sheets, const std::string& styles = "");

}  // namespace testkit
