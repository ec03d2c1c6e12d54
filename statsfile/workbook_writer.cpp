#include <algorithm>
#include <cstring>

#include "platform/charset.h"
#include "platform/workbook.h"
#include "statsfile/grid.h"
#include "statsfile/workbook.h"

namespace statsfile {
namespace {

using WorkbookPointer = std::unique_ptr<platform::WorkbookWriter, void (*)(platform::WorkbookWriter*)>;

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
  platform::WorkbookWriter& writer;
  int row = -1;
  int column = 0;

  void startRow(char, int) {
    ++row;
    column = 0;
  }
  void heading(const char* label, bool attachment) {
    platform::writeText(writer, row, column++, std::string(label) + (attachment ? "?" : ""),
                        platform::CellStyle::heading);
  }
  void record(char letter, int number) {
    platform::writeText(writer, row, column++, std::string(1, letter) + " " + std::to_string(number),
                        platform::CellStyle::plain);
  }
  void text(const TextBytes& text) { platform::writeText(writer, row, column++, utf8Of(text), platform::CellStyle::plain); }
  void stat(int, const catalogue::StatField&, std::int32_t value) { platform::writeNumber(writer, row, column++, value); }
  void attachment(bool attached) { platform::writeNumber(writer, row, column++, attached ? 1 : 0); }
  void notApplicable(GridColumn) { platform::writeText(writer, row, column++, "n/a", platform::CellStyle::shaded); }
};

// What each stat field's cells may hold, as its width and sign allow.
void fieldRange(catalogue::FieldType type, double& lowest, double& highest) {
  switch (type) {
    case catalogue::FieldType::s8:
      lowest = -128, highest = 127;
      return;
    case catalogue::FieldType::u16:
      lowest = 0, highest = 65535;
      return;
    case catalogue::FieldType::s16:
      lowest = -32768, highest = 32767;
      return;
    default:
      lowest = 0, highest = 255;
      return;
  }
}

// Column widths, the frozen header and record column, the autofilter, and
// a rule on every in-range stat and attachment cell.
void layOutSheet(platform::WorkbookWriter& writer, int version) {
  constexpr int firstStatColumn = 6;
  const double textWidths[6] = {8, 16, 24, 40, 20, 40};
  for (int column = 0; column < firstStatColumn; ++column) platform::setColumnWidth(writer, column, textWidths[column]);
  int column = firstStatColumn;
  for (int category = 0; category < catalogue::categoryCount; ++category) {
    for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index, ++column) {
      const catalogue::StatField& field = catalogue::statCategories[category].fields[index];
      platform::setColumnWidth(writer, column, std::max<double>(7, std::strlen(field.label) + 4));
      double lowest = 0, highest = 0;
      fieldRange(field.type, lowest, highest);
      // The rule covers each run of items that have a record in the
      // category; the item in row r is item r - 1.
      for (int item = 0; item < catalogue::itemCount; ++item) {
        if (!catalogue::inRange(version, category, item)) continue;
        int last = item;
        while (last + 1 < catalogue::itemCount && catalogue::inRange(version, category, last + 1)) ++last;
        platform::addWholeNumberRule(writer, item + 1, last + 1, column, lowest, highest);
        item = last;
      }
    }
  }
  int lastWeapon = 0;
  while (catalogue::canCarryAttachments(version, lastWeapon + 1)) ++lastWeapon;
  for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) {
    platform::setColumnWidth(writer, column, std::max<double>(7, std::strlen(kind.label) + 5));
    platform::addWholeNumberRule(writer, 1, lastWeapon + 1, column++, 0, 1);
  }
  platform::freezeAndFilter(writer, 1, 1, column - 1);
}

}  // namespace

platform::Status writeStatsWorkbook(const ExeImage& image, const stores::DescriptionStore& store,
                                    const platform::Path& path, const platform::WriteMessage& message) {
  platform::OutputFile file;
  platform::Status status = platform::startReplacement(path, file, message);
  if (status.ok()) status = platform::handOverTemporary(file, message);
  if (!status.ok()) return status;
  WorkbookPointer writer = platform::startWorkbook(file.temporary, "Stats");
  if (!writer) {
    platform::discardOutput(file);
    return platform::Status::failure(message(platform::WriteStage::create, 0));
  }
  layOutSheet(*writer, image.version);
  WorkbookGridWriter gridWriter{*writer};
  walkStatsGrid(image, store, gridWriter);
  if (!platform::finishWorkbook(std::move(writer))) {
    platform::discardOutput(file);
    return platform::Status::failure(message(platform::WriteStage::write, 0));
  }
  status = platform::finishReplacement(file, message);
  return status.ok() ? platform::commitReplacement(file, message) : status;
}

}  // namespace statsfile
