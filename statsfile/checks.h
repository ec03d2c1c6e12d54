// The checks of an edited stats grid, and their messages: the header and
// its headings, a record's number, a cell beyond a row's last, a row
// pasted over another, a character no game text holds, a number that does
// not fit its stat, a cell where the item has no field. Both readers, of
// the tab-delimited text and of the workbook, call these, so that every
// refusal and its words exist once.
//
// A refusal is a failed status whose message is "Error <place>: ..."
// naming the cell, and an ok status when the check passes; nothing here
// prints or stores. <place> is "on line 14" for the text file, "in cell
// O14" for the workbook.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/fields.h"
#include "catalogue/versions.h"
#include "platform/status.h"
#include "statsfile/numbers.h"
#include "statsfile/text_field.h"

namespace statsfile {

// Where a cell is, for messages: a line of the text file, or a cell of the
// workbook by its row and column.
struct CellPlace {
  long line = 0;     // the text file's line, or the workbook's row
  int column = -1;   // the workbook's column, 0 for A; -1 for the text file
};
std::string describePlace(const CellPlace& place);

// A mod is a stats grid whose header starts with `modMark` in place of
// "Offset".
inline constexpr const char* modMark = "Mod";
// Whether a header's first cell (its Windows-1252 bytes) is the mark.
bool isModMark(const std::string& heading);

// Refuses a character that no game text can hold: one outside Windows-1252
// (from a file in UTF-8 or UTF-16, or a workbook), or U+FFFD, which a
// spreadsheet puts in place of a character it could not read. Returns the
// refusal, or ok for a character of Windows-1252.
platform::Status refuseForeignCharacter(const CellPlace& place, const std::string& what, int character,
                                        const Echo& echo);

// The header: nothing but its count of headings is examined, as tabs
// between them (72 for the 73 headings).
platform::Status checkHeadings(int tabs);

// Why a text file's first line (its Windows-1252 characters, a character
// the code page lacks as ?) is no stats file's header, as one line naming
// the cause and the fix: make's headings separated by commas or semicolons
// (a CSV), or no heading of make's at all. Empty when the cause is not
// recognised. `shownName` is the file as messages show it.
std::string headerProblem(const std::string& firstLine, const std::string& shownName);
// A text file's header of `tabs` tabs: make's 73 headings, followed only
// by empty cells (`emptyBeyond`: spreadsheets pad every row to the widest)
// if by any. Else refused with the count as checkHeadings gives it, then
// headerProblem's line in place of the two about an older version when it
// has one.
// `cause`, if given, gets headerProblem's line of a refused header.
platform::Status checkHeaderLine(int tabs, bool emptyBeyond, const std::string& firstLine,
                                 const std::string& shownName, std::string* cause = nullptr);

// The refusal of a cell beyond a row's last: `cell` is its number (74 for
// the first after an item's 73) in a text file, `place` names it in a
// workbook; `held` is what it holds as messages show it.
platform::Status refuseCellBeyond(const CellPlace& place, char letter, int number, int cell, const std::string& held);

// A heading of the header row at `column` (0 for the record column): a
// record there means the headings were deleted, another column's heading a
// moved column; with `strict` (a workbook) any other heading than make's is
// refused too, but in the columns make heads "Unknown", and a heading that
// an Excel table renamed (make's repeated heading with a number after it)
// is refused saying so. `heading` holds Windows-1252 bytes.
platform::Status checkHeading(const CellPlace& place, int column, const std::string& heading, bool strict);

// The size of the table a record letter (either case) numbers into, or 0
// for a letter that is no record's.
int recordCount(int letter);
// Whether a record's number, read after its letter, lies within its table
// of `count` records.
bool recordNumberFits(NumberStatus status, std::int32_t value, int count);

// A record among all: the items, then the A records, then the S records.
// `letter` is 'I', 'A' or 'S'.
inline constexpr int recordSlots = catalogue::itemCount + catalogue::aNameCount + catalogue::sTextCount;
inline int recordIndex(char letter, int number) {
  return letter == 'I'   ? number
         : letter == 'A' ? catalogue::itemCount + number
                         : catalogue::itemCount + catalogue::aNameCount + number;
}

// Where each record's line or row stands in the file, for the refusal of
// a pasted row: a record given twice while another of its kind is missing.
struct RecordLines {
  struct Record {
    std::int32_t first = 0;   // the line or row first giving it; 0: none
    std::int32_t again = 0;   // the first that gives it again; 0: none
    std::int32_t before = -1;  // the number of the record on the line before `again`, if of its kind
    std::int32_t after = -2;   // the same for the line after it; -2: another kind's, or none
  };
  Record records[recordSlots];
  int linesOfKind[3] = {};  // the lines of I, A and S records
  char lastLetter = 0;  // the record read last
  int lastNumber = -1;
  int againBefore = -1;  // the record just given again, for its `after`
  bool workbook = false;  // rows and cells rather than lines
};
// Notes the record `letter` `number` ('I', 'A' or 'S') at `place`, in
// the file's order; nothing without `lines`.
void noteLine(RecordLines* lines, const CellPlace& place, char letter, int number);
// A pasted row: a record given twice while another record of its kind is
// missing, refused naming both lines or rows, the missing record and the
// fix. Ok for a file that holds every record, or none twice, for a mod, and
// without `lines`.
platform::Status checkPastedRows(const RecordLines* lines, bool isMod);

// The text as messages name it: "the \"Long Name\" text of I 12", "the
// first name of A 3", "the text of S 40".
std::string nameOf(const TextField& field);
// The refusal of a character putTextCharacter cannot store: one outside
// Windows-1252, 0xFF in a description, one beyond the field's length.
platform::Status refuseTextCharacter(const TextField& field, const CellPlace& place, int character);

// Why a numeric cell holds no usable number (empty, not a whole number,
// too large to store), or ok; `suffix` is the heading's mark (catalogue::headingMark).
platform::Status refuseNumberCell(const CellPlace& place, const char* heading, const char* suffix, int item,
                                  CellStatus status, const Echo& echo);
// The refusal of a stat cell storeStat cannot store: as refuseNumberCell,
// or a whole number outside the field's range.
platform::Status refuseStat(const CellPlace& place, int item, const catalogue::StatField& field, CellStatus status,
                            std::int32_t value, const Echo& echo);

// A stat or attachment cell of a stats file outside its item's range in
// this build, which make writes as n/a: refused unless it is empty or n/a.
platform::Status refuseNotApplicableCell(const CellPlace& place, int item, int column, const Echo& echo);

// A stat or attachment cell of a mod outside its item's range in this
// build ("n/a" in a stats file): refused unless it is empty or n/a.
platform::Status refuseModCellOutOfRange(const CellPlace& place, int item, const char* heading, const char* suffix,
                                         const Echo& echo);

}  // namespace statsfile
