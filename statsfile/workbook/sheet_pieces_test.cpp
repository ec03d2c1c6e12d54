/*
 * Compares two readings of the same worksheet XML: in one parse, and cut into several pieces.
 * Small builders put sheets together as strings, and each reading is flattened into one transcript
 * of the rows its handler got, followed by the outcome. Equal transcripts therefore mean the same
 * rows, in the same order, before the same end. One test takes a sound sheet and also checks that
 * it really was cut; the other takes sheets whose cuts or contents can send the reading back to
 * one parse.
 */
#include "statsfile/workbook/sheet_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace workbook {
namespace {

// Shared texts 0 to 2, and cell formats 0 (as it is) and 1 (a percentage).
struct Workbook {
  SharedStrings shared;
  std::vector<SheetCell::Shown> formats{SheetCell::Shown::asItIs, SheetCell::Shown::percentage};
  Workbook() {
    for (const char* text : {"n/a", "Long sword of the north", "_x0041_"}) {
      // The start is taken before the text is appended: the three texts begin at 0, 3 and 26, and
      // the last ends with the pool, at 33.
      shared.starts.push_back(static_cast<std::uint32_t>(shared.pool.size()));
      shared.pool += text;
    }
  }
};

// What a reading gave: each row given to the handler, then the outcome.
// The handler fails at the row numbered `failAt`.
std::string transcriptOf(std::string_view xml, int pieces, long failAt = 0) {
  // The source below holds references into the workbook, so it must outlive the reading; one
  // serves every call.
  static const Workbook workbook;
  // Six kept columns are A to F, so the K cell of each built row falls beyond them.
  const SheetSource source{workbook.shared, workbook.formats, 6, "book.xlsx"};
  std::string transcript;
  const platform::Status status =
      readSheetXml(xml, pieces, "xl/worksheets/sheet1.xml", source, [&](long row, const std::vector<SheetCell>& cells) {
        transcript += std::to_string(row) + ":";
        for (const SheetCell& cell : cells) {
          transcript += " " + std::to_string(static_cast<int>(cell.kind)) + "/" +
                        std::to_string(static_cast<int>(cell.shown)) + "/" + cell.value;
          // Characters are written as numbers, which shows a wrong decoding: the accent's two
          // bytes give 233 as UTF-8 but 195,169 as Latin-1.
          for (const char32_t character : cell.text) {
            transcript += std::to_string(static_cast<unsigned long>(character)) + ",";
          }
        }
        transcript += "\n";
        // The row is in the transcript before it fails. The rows built here count from 1, so the
        // default of 0 fails none.
        return row == failAt ? platform::Status::failure("Error in row " + std::to_string(row) + ".\n") : platform::Status();
      });
  return transcript + (status.ok() ? "read" : status.message());
}

// A row of the cells a stats sheet holds: a shared text, numbers, an
// inline text, a boolean, and one past the kept columns.
std::string rowOf(long number) {
  const std::string row = std::to_string(number);
  // The remainder keeps the shared text's index within the three there are: row 5 refers to text
  // 2, and its B cell holds 35.
  return "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(number % 3) + "</v></c><c r=\"B" +
         row + "\" s=\"1\"><v>" + std::to_string(number * 7) + "</v></c><c r=\"D" + row +
         "\" t=\"inlineStr\"><is><t>caf\xC3\xA9 " + row + "</t></is></c><c r=\"E" + row +
         "\" t=\"b\"><v>1</v></c><c r=\"K" + row + "\"><v>" + row + "</v></c></row>\n";
}

// Both ends are included: 11 to 20 gives ten rows.
std::string rowsOf(long first, long last) {
  std::string rows;
  for (long number = first; number <= last; ++number) rows += rowOf(number);
  return rows;
}

// `depth` elements, each in the one before.
std::string nested(int depth) {
  std::string elements;
  for (int level = 0; level < depth; ++level) elements += "<a>";
  for (int level = 0; level < depth; ++level) elements += "</a>";
  return elements;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// `before` comes ahead of the root, so it lies in the first piece alone. The margins after the
// rows fall in the last piece, which is parsed with the sheet's own closing tags.
std::string sheetOf(const std::string& rows, const std::string& before = declaration) {
  return before + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>\n" +
         rows + "</sheetData><pageMargins left=\"0.7\"/></worksheet>\n";
}

TEST(SheetPieces, ASheetReadInPiecesGivesTheRowsOfTheWhole) {
  const std::string sheet = sheetOf(rowsOf(1, 60));
  const std::string whole = transcriptOf(sheet, 1);
  // Two readings refused alike would also compare equal, so the whole must first be shown to give
  // all 60 rows and succeed.
  ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 60);
  ASSERT_EQ(whole.substr(whole.size() - 5), "\nread");
  for (const int pieces : {2, 3, 5, 8}) {
    const Workbook workbook;
    const SheetSource source{workbook.shared, workbook.formats, 6, "book.xlsx"};
    std::vector<std::vector<SheetRow>> rows;
    // Asked directly, since readSheetXml falls back to one parse without saying so and its
    // transcript would match even if no piece were used.
    ASSERT_TRUE(readSheetInPieces(sheet, pieces, source, rows)) << pieces;
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(pieces));
    EXPECT_EQ(transcriptOf(sheet, pieces), whole) << pieces;
    // Row 50 lies after the first piece at each of these counts; the handler's failure must end
    // the reading there, with no later row given.
    EXPECT_EQ(transcriptOf(sheet, pieces, 50), transcriptOf(sheet, 1, 50)) << pieces;
  }
}

// Sheets that a piece alone cannot tell apart from a sound one, or that are
// refused: read in any number of pieces, each gives what it gives whole,
// the same rows and then the same message.
TEST(SheetPieces, WhatOnlyTheWholeSheetShowsIsReadAsTheWholeIs) {
  std::string utf16 = "\xFF\xFE";
  for (const char byte : sheetOf(rowsOf(1, 30), "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")) {
    if (static_cast<unsigned char>(byte) >= 0x80) continue;  // the texts' one accent, left out
    utf16 += byte;
    // With a zero after each byte, "<row" is nowhere found as four bytes in a row, so this sheet
    // is not cut at all.
    utf16 += '\0';
  }
  // Over the 32767 characters a cell may hold.
  const std::string longText(40000, 'x');
  // Some of these break a piece's parse, as a cut inside the comment or the CDATA text does.
  // Others parse piece by piece and only the row order tells: cut between the two rows 20, the
  // second piece starts at 20, which is not after 20.
  const struct {
    const char* name;
    std::string sheet;
  } cases[] = {
      {"a declaration of utf-8 in small letters, after a byte order mark",
       sheetOf(rowsOf(1, 30), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>")},
      {"no declaration", sheetOf(rowsOf(1, 30), "")},
      {"a comment holding rows", sheetOf(rowsOf(1, 10) + "<!-- " + rowsOf(11, 20) + " -->" + rowsOf(21, 30))},
      {"a text holding a row's tag",
       sheetOf(rowsOf(1, 14) + "<row r=\"15\"><c r=\"A15\" t=\"inlineStr\"><is><t><![CDATA[" + rowsOf(16, 20) +
               "]]></t></is></c></row>" + rowsOf(21, 30))},
      {"names with a prefix",
       "<x:worksheet xmlns:x=\"m\"><x:sheetData>" + rowsOf(1, 30) + "</x:sheetData></x:worksheet>"},
      {"rows without their numbers",
       sheetOf(rowsOf(1, 10) + "<row><c><v>1</v></c></row>\n<row><c><v>2</v></c></row>\n" + rowsOf(13, 30))},
      {"rows out of order", sheetOf(rowsOf(20, 40) + rowsOf(1, 19))},
      {"a row given twice", sheetOf(rowsOf(1, 20) + rowsOf(20, 30))},
      {"a tag that does not close late in the sheet",
       sheetOf(rowsOf(1, 25) + "<row r=\"26\"><c></row>\n" + rowsOf(27, 30))},
      {"a second root", sheetOf(rowsOf(1, 15) + "</sheetData></worksheet><worksheet><sheetData>" + rowsOf(16, 30))},
      {"the sheet's end cut off", sheetOf(rowsOf(1, 30)).substr(0, 2000)},
      {"a declaration of Latin-1, whose texts read otherwise as UTF-8",
       sheetOf(rowsOf(1, 30), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")},
      {"UTF-16 with its byte order mark", utf16},
      {"a shared text that is not there, late",
       sheetOf(rowsOf(1, 25) + "<row r=\"26\"><c t=\"s\"><v>9</v></c></row>" + rowsOf(27, 30))},
      {"a cell between rows", sheetOf(rowsOf(1, 15) + "<c r=\"B15\"><v>3</v></c>" + rowsOf(16, 30))},
      {"a cell out of its row between rows", sheetOf(rowsOf(1, 15) + "<c r=\"B9\"><v>3</v></c>" + rowsOf(16, 30))},
      {"a text too long for a cell, late", sheetOf(rowsOf(1, 25) + "<row r=\"26\"><c t=\"inlineStr\"><is><t>" +
                                                   longText + "</t></is></c></row>" + rowsOf(27, 30))},
      {"a document type", sheetOf(rowsOf(1, 30), declaration + "<!DOCTYPE worksheet [<!ENTITY e \"x\">]>")},
      {"elements nested too deep, late",
       sheetOf(rowsOf(1, 25) + "<row r=\"26\">" + nested(70) + "</row>" + rowsOf(27, 30))},
      {"a row's tag spelled on", sheetOf(rowsOf(1, 10) + "<rows/>" + rowsOf(11, 30))},
  };
  for (const auto& sheetCase : cases) {
    const std::string whole = transcriptOf(sheetCase.sheet, 1);
    // Each count moves the cuts, so the odd spot falls at a piece's start, middle or end. The
    // limit of eight pieces applies only in readSheet, so twelve can be asked for here.
    for (int pieces = 2; pieces <= 12; ++pieces) {
      EXPECT_EQ(transcriptOf(sheetCase.sheet, pieces), whole) << sheetCase.name << ", " << pieces << " pieces";
    }
  }
}

}  // namespace
}  // namespace workbook
