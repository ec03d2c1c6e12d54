// A worksheet's rows of cells from its XML events: the checks of its rows
// and cells (their order, their references, their values) and the decoding
// of their values through the workbook's shared texts and number formats.
// Internal to the workbook module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "statsfile/workbook/workbook.h"
#include "statsfile/workbook/xml_parts.h"

namespace workbook {

// The longest text a spreadsheet's cell holds.
constexpr std::size_t longestCellText = 32767;

// The first characters of a long text, as a message shows them.
std::string beginningOf(std::string_view text);

// Appends a piece of a text being collected; false once the text holds
// more than longestCellText characters.
bool appendBounded(std::string& text, std::size_t& characters, const XML_Char* piece, int length);

// The strings a sheet's cells refer to by number, kept as UTF-8 one after
// another and decoded when a cell uses one.
struct SharedStrings {
  std::string pool;
  std::vector<std::uint32_t> starts;  // where each begins in the pool; the next's start is its end
  std::size_t count() const { return starts.size(); }
  std::string_view at(std::size_t index) const {
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : pool.size();
    return std::string_view(pool).substr(starts[index], end - starts[index]);
  }
};

// Shared texts decoded, the short ones kept: most cells of a stats sheet
// use a few of them ("n/a" above all). A small table keyed by the text's
// index keeps memory fixed whatever the workbook holds.
class DecodedTexts {
 public:
  explicit DecodedTexts(const SharedStrings& shared) : shared_(shared) { indexes_.fill(noIndex); }
  const std::u32string& at(std::size_t index);

 private:
  static constexpr std::size_t slotCount = 256;
  static constexpr std::size_t longestKept = 32;
  static constexpr std::size_t noIndex = static_cast<std::size_t>(-1);
  const SharedStrings& shared_;
  std::array<std::size_t, slotCount> indexes_;
  std::array<std::u32string, slotCount> texts_;
  std::u32string decoded_;
};

// What a sheet's cells are read against: the workbook's shared texts and
// how each cell format shows a number, how many columns of a row are kept
// (of those after, only the last that holds anything), and the workbook's
// name as messages show it.
struct SheetSource {
  const SharedStrings& shared;
  const std::vector<SheetCell::Shown>& formats;
  int keptColumns;
  std::string name;
};

struct SheetRow {
  long number = 0;
  std::vector<SheetCell> cells;
};

// The reading of a sheet's rows, or of a run of them. Each row, once read,
// goes to `handler`, whose platform::failure (kept in handlerStatus) stops the parse,
// or when there is none to the end of `rows`. A refusal of the sheet stops
// the parse through its part.
struct SheetScan {
  explicit SheetScan(const SheetSource& source);

  const SheetSource& source;
  DecodedTexts decodedShared;
  const RowHandler* handler = nullptr;
  platform::Status handlerStatus;
  std::vector<SheetRow>* rows = nullptr;
  long firstRow = 0;  // the number of the first row read; 0 before it
  long row = 0;       // the row being read, or the last

  // The row and cell being read. Of the cells after the first keptColumns
  // only the first that holds anything is kept, for the reader's message:
  // memory stays that of a few cells whatever a row holds.
  enum class CellType { number, shared, inlineText, formulaText, boolean, error };
  enum class Collect { nothing, cellValue, cellText };
  std::vector<SheetCell> cells;
  SheetCell beyond;
  int beyondColumn = -1;
  SheetCell::Shown shown = SheetCell::Shown::asItIs;
  int column = -1;
  CellType type = CellType::number;
  std::string value;  // its <v>
  bool hasValue = false;
  bool hasFormula = false;
  std::string inlineText;
  std::size_t characters = 0;  // of the value or text being collected
  int phonetic = 0;
  Collect collect = Collect::nothing;
};

// Gives `part` the handlers that read the sheet's rows into `scan`.
void scanSheet(SheetScan& scan, XmlPart& part);

}  // namespace workbook
