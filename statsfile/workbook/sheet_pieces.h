// Reading a worksheet's rows, on several threads when the sheet is large
// enough to gain from it: the sheet is cut before rows into pieces, each
// parsed on a thread of its own, set in the elements around the rows, as
// soon as the sheet is unpacked that far; the rows are given in order, a
// piece's once it and those before it have read. A sheet whose pieces do
// not all read cleanly one after another is read again whole, the rows
// already given not given again, so that its refusal is what it would be
// read whole: the same message, met at the same row. Internal to the
// workbook module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "statsfile/workbook/sheet_cells.h"
#include "statsfile/workbook/zip_archive.h"

namespace workbook {

// Reads the worksheet `entry` of `archive`, giving each row to `handler`:
// the refusal of a missing, damaged or oversized part, of XML that is not
// well-formed, of the sheet's rows or cells, or the handler's platform::failure.
platform::Status readSheet(Archive& archive, const std::string& entry, const SheetSource& source, const RowHandler& handler);

// The same for a sheet already unpacked into `xml`, cut into at most
// `pieces` pieces (1: read whole).
platform::Status readSheetXml(std::string_view xml, int pieces, const std::string& entry, const SheetSource& source,
                    const RowHandler& handler);

// Reads the rows of `xml` cut into at most `count` pieces, parsed at once,
// into `rows`, one list a piece, none given to a handler yet. False when
// the sheet must be read whole instead: it does not cut into two pieces or
// more; a piece does not parse in its setting or is refused; or a piece's
// first row is not after the last row before it (a row without its number
// is counted from that row, so it is not either).
bool readSheetInPieces(std::string_view xml, int count, const SheetSource& source,
                       std::vector<std::vector<SheetRow>>& rows);

}  // namespace workbook
