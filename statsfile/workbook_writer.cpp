#include "platform/charset.h"
#include "platform/durable_replace.h"
#include "statsfile/columns.h"
#include "statsfile/game_diff.h"
#include "statsfile/grid.h"
#include "statsfile/stats_workbook.h"
#include "statsfile/workbook/workbook.h"

namespace statsfile {
namespace {

using WorkbookPointer = std::unique_ptr<workbook::WorkbookWriter, void (*)(workbook::WorkbookWriter*)>;

std::string utf8Of(const TextBytes& text) {
  std::string result;
  result.reserve(text.length);
  for (std::size_t index = 0; index < text.length; ++index) {
    platform::appendUtf8(result, platform::unicodeOfWindows1252(static_cast<unsigned char>(text.bytes[index])));
  }
  return result;
}

// The grid as cells of the sheet: row 0 the headings, then a row per line.
struct WorkbookGridWriter {
  workbook::WorkbookWriter& writer;
  int row = -1;
  int column = 0;

  void startRow(char, int) {
    ++row;
    column = 0;
  }
  void heading(const char* label, bool attachment) {
    workbook::writeText(writer, row, column++, std::string(label) + catalogue::headingMark(attachment),
                        workbook::CellStyle::heading);
  }
  void record(char letter, int number) {
    workbook::writeText(writer, row, column++, std::string(1, letter) + " " + std::to_string(number),
                        workbook::CellStyle::text);
  }
  void text(const TextBytes& text) { workbook::writeText(writer, row, column++, utf8Of(text), workbook::CellStyle::text); }
  void stat(int, const catalogue::StatField&, std::int32_t value) { workbook::writeNumber(writer, row, column++, value); }
  void attachment(bool attached) { workbook::writeNumber(writer, row, column++, attached ? 1 : 0); }
  void notApplicable(ColumnKind) { workbook::writeText(writer, row, column++, "n/a", workbook::CellStyle::shaded); }
  void empty() { ++column; }
};

// The record column and the five texts, whose cells hold texts whatever
// they look like; A and S rows use the first of them for their texts.
bool isTextColumn(const Column& column) {
  return column.kind == ColumnKind::record || column.kind == ColumnKind::text;
}

// Column widths, the frozen header and record column, the autofilter, and
// a rule on every in-range stat and attachment cell.
void layOutSheet(workbook::WorkbookWriter& writer, int version) {
  int lastWeapon = 0;
  while (catalogue::canCarryAttachments(version, lastWeapon + 1)) ++lastWeapon;
  for (int at = 0; at < columnCount; ++at) {
    const Column& column = gridColumns[at];
    workbook::setColumnWidth(writer, at, column.width, isTextColumn(column));
    if (column.kind == ColumnKind::attachment) {
      workbook::addWholeNumberRule(writer, 1, lastWeapon + 1, at, column.suggested.lowest, column.suggested.highest);
    }
    if (column.kind != ColumnKind::stat) continue;
    // The rule covers each run of items that have a record in the
    // category; the item in row r is item r - 1.
    for (int item = 0; item < catalogue::itemCount; ++item) {
      if (!catalogue::inRange(version, column.category, item)) continue;
      int last = item;
      while (last + 1 < catalogue::itemCount && catalogue::inRange(version, column.category, last + 1)) ++last;
      workbook::addWholeNumberRule(writer, item + 1, last + 1, at, column.suggested.lowest, column.suggested.highest);
      item = last;
    }
  }
  workbook::freezeAndFilter(writer, 1, 1, columnCount - 1);
}

// Writes the workbook durably: `fill` lays out the sheet and writes its
// cells.
template <typename Fill>
platform::Status writeWorkbookFile(platform::FileSystem& files, const platform::Path& path,
                                   const platform::WriteMessage& message, Fill&& fill) {
  platform::OutputFile file;
  platform::Status status = platform::startReplacement(files, path, file, message);
  if (status.ok()) status = platform::handOverTemporary(file, message);
  if (!status.ok()) return status;
  WorkbookPointer writer = workbook::startWorkbook(file.temporary, "Stats");
  if (!writer) {
    platform::discardOutput(file);
    return platform::Status::failure(message(platform::WriteStage::create, 0));
  }
  fill(*writer);
  if (!workbook::finishWorkbook(std::move(writer))) {
    platform::discardOutput(file);
    return platform::Status::failure(message(platform::WriteStage::write, 0));
  }
  status = platform::finishReplacement(file, message);
  return status.ok() ? platform::commitReplacement(file, message) : status;
}

}  // namespace

platform::Status writeStatsWorkbook(platform::FileSystem& files, const ExeImage& image,
                                    const stores::DescriptionStore& store, const platform::Path& path,
                                    const platform::WriteMessage& message) {
  return writeWorkbookFile(files, path, message, [&](workbook::WorkbookWriter& writer) {
    layOutSheet(writer, image.version);
    WorkbookGridWriter gridWriter{writer};
    walkStatsGrid(image, store, gridWriter);
  });
}

platform::Status writeModWorkbook(platform::FileSystem& files, const ModSource& source, const platform::Path& path,
                                  const platform::WriteMessage& message, ModCount& count) {
  return writeWorkbookFile(files, path, message, [&](workbook::WorkbookWriter& writer) {
    // A mod's rows are only some records: no validation rule fits them.
    for (int at = 0; at < columnCount; ++at) {
      workbook::setColumnWidth(writer, at, gridColumns[at].width, isTextColumn(gridColumns[at]));
    }
    workbook::freezeAndFilter(writer, 1, 1, columnCount - 1);
    WorkbookGridWriter gridWriter{writer};
    walkModGrid(source, gridWriter, count);
  });
}

}  // namespace statsfile
