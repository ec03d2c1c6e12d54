// Workbooks built in memory, part by part, for the tests and the fuzz
// targets; linked by them alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testkit {

// A zip archive of `entries` (name, contents), deflated, in memory.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries);
// A workbook whose one worksheet is `sheetXml`, its texts inline.
std::string workbookOfSheet(const std::string& sheetXml);

}  // namespace testkit
