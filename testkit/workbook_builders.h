// Workbooks built in memory, part by part, for the tests and the fuzz
// targets; linked by them alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testkit {

// A zip archive of `entries` (name, contents), deflated (or, with
// `stored`, not), in memory, with `comment` as the archive's comment.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                       const std::string& comment = "", bool stored = false);
// A workbook whose one worksheet, Stats, is `sheetXml`, its texts inline.
std::string workbookOfSheet(const std::string& sheetXml);

struct Sheet {
  std::string name;
  std::string xml;
};
// A workbook of `sheets` in their order and, when `styles` or
// `sharedStrings` is given, that part.
std::string workbookOf(const std::vector<Sheet>& sheets, const std::string& styles = "",
                       const std::string& sharedStrings = "");
// The parts of such a workbook, for a test to change before it zips them.
std::vector<std::pair<std::string, std::string>> workbookParts(const std::vector<Sheet>& sheets,
                                                               const std::string& styles = "",
                                                               const std::string& sharedStrings = "");

// Workbooks made to strain a reader: each within the bounds of a file a
// reader takes, built to cost time or memory, to meet undefined behaviour,
// or to be read loosely. `full` gives them the size that strains; without
// it each is as small as still shows its outcome, for a unit test.
struct CraftedWorkbook {
  std::string name;
  std::string bytes;
  std::string outcome;  // the reader's refusal for a workbook named book.xlsx, or "" if it is read
};
std::vector<CraftedWorkbook> craftedWorkbooks(bool full);

}  // namespace testkit
