// Workbooks (.xlsx): the only module that speaks to the workbook libraries
// (libxlsxwriter to write; minizip and expat to read). The rest of the tool
// sees a sheet as rows of cells of Unicode text or numbers.
//
// Failures are values: a function that fails returns false or a status
// with its message in the tool's own words, and prints nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"

namespace workbook {

// What a file holds, told by its contents rather than its name: an
// Excel binary workbook (xlsb) is a zip archive too; an .xls, a workbook
// encrypted with a password and one protected by rights management or a
// sensitivity label (rightsProtected) are OLE compound files; Gnumeric's
// own workbook is gzip-compressed XML, or the XML itself.
enum class FileKind { other, xlsx, ods, otherZip, cutZip, xls, encrypted, xlsb, rightsProtected, gnumeric };
// Whether the first bytes of a file are those of a zip archive, of an OLE
// compound file (.xls, or a workbook protected with a password, rights
// management or a sensitivity label) or of Gnumeric's own workbook.
bool startsLikeSpreadsheet(std::string_view firstBytes);
FileKind identifyFile(std::string_view bytes);
// The refusal of a file that is not a workbook the tool can read (any kind
// but xlsx); `name` is the path as messages show it.
std::string refusalOf(FileKind kind, const std::string& name);

// ---- Writing ----

// text: the Text number format (@), so that what a player types in the
// cell stays the characters typed (007 stays 007, 1/2 stays a text).
enum class CellStyle { plain, heading, shaded, text };

struct WorkbookWriter;  // the library's workbook and sheet, while it is written

// Starts a workbook whose file the library writes at `file`, with one sheet
// named `sheetName`; nullptr if it cannot be started.
std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> startWorkbook(const platform::Path& file, const char* sheetName);
// Sets a column's width and, for a text column, the Text format for all
// its cells, the empty ones included.
void setColumnWidth(WorkbookWriter& writer, int column, double width, bool textColumn = false);
// Texts are UTF-8. Control characters and any text that looks like the
// workbook's own _xHHHH_ escape are written so that they read back as they
// were.
void writeText(WorkbookWriter& writer, int row, int column, const std::string& text, CellStyle style);
void writeNumber(WorkbookWriter& writer, int row, int column, double value);
// Cells `firstRow` to `lastRow` of `column` take only whole numbers from
// `lowest` to `highest`; a spreadsheet warns when another is typed.
void addWholeNumberRule(WorkbookWriter& writer, int firstRow, int lastRow, int column, double lowest, double highest);
// Freezes the rows above `row` and the columns left of `column`, and puts an
// autofilter on row 0 up to `lastColumn`.
void freezeAndFilter(WorkbookWriter& writer, int row, int column, int lastColumn);
// Writes the file and ends the workbook; false if the file could not be
// written.
bool finishWorkbook(std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> writer);

// ---- Reading ----

struct SheetCell {
  enum class Kind { empty, text, number, boolean, error, formulaWithoutValue };
  // How the cell's number format shows a number: as it is, or as a
  // percentage (1 shows as 100%), or as a date or time (13 shows as
  // 1900-01-13), where the value stored is not what the player sees.
  enum class Shown { asItIs, percentage, dateOrTime };
  Kind kind = Kind::empty;
  Shown shown = Shown::asItIs;
  std::u32string text;  // a text cell's characters, the _xHHHH_ escapes decoded
  std::string value;    // a number, boolean or error value as the file writes it ("12", "1.2E1", "1", "#N/A")
};

// Called for each row of the sheet, with its number (1 for the first) and
// its cells, column A first, up to its last non-empty cell; rows the file
// leaves out are not called. A platform::failure stops reading and is what
// readWorkbook returns.
using RowHandler = std::function<platform::Status(long row, const std::vector<SheetCell>& cells)>;

// The sheet a stats workbook keeps its grid in; a player may put others
// before it (a copy kept as a backup, notes).
inline constexpr const char* preferredSheet = "Stats";

// Which sheet was read and why: the one named preferredSheet; else the
// one sheet whose row 1 is what the caller looks for; else the first.
struct SheetChoice {
  enum class Reason { preferred, firstRow, first };
  std::string name;
  Reason reason = Reason::first;
  int sheets = 0;  // the workbook's worksheets
};

// Whether a sheet's row 1, its cells as a RowHandler is given them (none
// for an empty row 1), is the row a caller looks for.
using FirstRowTest = std::function<bool(const std::vector<SheetCell>& cells)>;

// Reads a worksheet of the workbook held in `bytes`: the one named
// preferredSheet wherever it stands; else, when `wanted` is given, the one
// sheet whose row 1 it takes, among the first 64 sheets (row 1 looked for
// in the first 256 KiB of each); else the first, in the workbook's own
// order. `name` is the
// file's name as messages show it; `choice`, if given, says which sheet
// was read. Of a row's cells after the first `keptColumns` the handler is
// given only the last that holds anything.
//
// Reading is strict and bounded: it fails with the refusal of a file that
// is no workbook it can read; of a damaged, missing or oversized part; of
// parts named twice or far too many; of rows or cells stored out of order
// or under a reference no sheet has; of a cell with two values, or a
// shared text by no number; of a text longer than a spreadsheet's cell
// holds; of a part whose names or attributes are far beyond a workbook's;
// or with the handler's platform::failure. No file takes much more memory than its
// size, nor more time.
platform::Status readWorkbook(std::string_view bytes, const std::string& name, const RowHandler& handler,
                    SheetChoice* choice = nullptr, int keptColumns = 16384, const FirstRowTest& wanted = {});

// The column letters of a 0-based column: A, B, ..., Z, AA, ...
std::string columnLetters(int column);

}  // namespace workbook
