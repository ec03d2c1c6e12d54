/*
 * Turns the game's image and description texts into the stats grid, either as tab-delimited text
 * or by handing over to the workbook writer. One grid walk calls the row and cell methods of a
 * small text sink, which keeps only the state needed to place separators. The file routine loads
 * the descriptions, refuses targets that belong to the game, and then opens, fills, finishes and
 * commits the output in that order. Each failing step prints its own message and returns 1 before
 * the next step runs.
 */
#include "statstext/writer.h"

#include "backup/backup.h"
#include "catalogue/fields.h"
#include "platform/console.h"
#include "statstext/grid.h"
#include "statstext/workbook.h"
#include "stores/attachments.h"

namespace statstext {
namespace {

// Writes a text as one cell. A text holding a double quote, a tab or a line
// break byte would split its cell or lose characters on the way back, so it
// is written quoted, its double quotes doubled.
void putCell(platform::TextWriter& writer, const TextBytes& text) {
  // The scan stops at the first byte that needs quoting. For example, the text 6" gun is written
  // as "6"" gun", so the inner quote cannot be taken for the end of the cell.
  bool needsQuotes = false;
  for (std::size_t index = 0; index < text.length && !needsQuotes; ++index) {
    const char byte = text.bytes[index];
    needsQuotes = byte == '"' || byte == '\t' || byte == '\r' || byte == '\n';
  }
  if (!needsQuotes) {
    // Appending straight to the buffer skips putByte's line break translation, which is fine here
    // because the scan found no line break.
    writer.buffer.append(text.bytes, text.length);
    return;
  }
  platform::putByte(writer, '"');
  for (std::size_t index = 0; index < text.length; ++index) {
    if (text.bytes[index] == '"') platform::putByte(writer, '"');
    platform::putByte(writer, text.bytes[index]);
  }
  platform::putByte(writer, '"');
}

// The grid as tab-delimited text: a line per row, each line after the
// header starting with its line break, cells separated by tabs.
struct TextGridWriter {
  platform::TextWriter& writer;
  // True until the current row has its first cell. It puts tabs between cells only, so no row
  // starts or ends with a stray separator.
  bool firstCell = true;

  // A zero letter marks the header row, which gets no line break because nothing precedes it.
  // Breaks go before rows instead of after them, so the last row ends without one.
  void startRow(char letter, int) {
    if (letter != 0) platform::putByte(writer, '\n');
    firstCell = true;
  }
  void startCell() {
    if (!firstCell) platform::putByte(writer, '\t');
    firstCell = false;
  }
  void heading(const char* label, bool attachment) {
    startCell();
    platform::putText(writer, label);
    // The question mark tells the flag columns apart from the value columns in the header.
    if (attachment) platform::putByte(writer, '?');
  }
  void record(char letter, int number) {
    startCell();
    platform::putByte(writer, letter);
    platform::putByte(writer, ' ');
    platform::putNumber(writer, number);
  }
  void text(const TextBytes& text) {
    startCell();
    putCell(writer, text);
  }
  void stat(int, const catalogue::StatField&, std::int32_t value) {
    startCell();
    platform::putNumber(writer, value);
  }
  void attachment(bool attached) {
    startCell();
    platform::putByte(writer, attached ? '1' : '0');
  }
  void notApplicable(GridColumn) {
    startCell();
    platform::putText(writer, "n/a");
  }
};

}  // namespace

std::string descriptionTextOf(const stores::DescriptionStore& store, const stores::DescriptionText& field, int item) {
  // The final true asks for decoding, which description texts need; aNameOf passes false because
  // its texts are stored plain.
  const TextBytes text =
      unitText(stores::bufferOf(store, field.file).data() + stores::textAt(item, field.offset), field.units, true);
  return std::string(text.bytes, text.length);
}

std::string aNameOf(const ExeImage& image, std::uint32_t offset) {
  const TextBytes text = unitText(image.bytes.data() + offset, catalogue::aNameUnits, false);
  return std::string(text.bytes, text.length);
}

// S texts lie back to back in fixed-size slots counted from 0, so number 2 starts two slots past
// the start of the table. The number is not checked here and must lie within the table.
std::string sTextOf(const ExeImage& image, int number) {
  const std::uint32_t offset =
      layoutOf(image).sTexts + static_cast<std::uint32_t>(number) * catalogue::sTextBytes;
  const TextBytes text = byteText(image.bytes.data() + offset, catalogue::sTextBytes);
  return std::string(text.bytes, text.length);
}

void writeStats(platform::TextWriter& writer, const ExeImage& image, const stores::DescriptionStore& store) {
  TextGridWriter gridWriter{writer};
  walkStatsGrid(image, store, gridWriter);
}

int writeStatsText(const ExeImage& image, const std::string& textPath) {
  platform::print("\nReading item descriptions...");
  stores::DescriptionStore store;
  if (stores::loadDescriptions(store) != 0) return 1;
  platform::print("\nDumping weapon stats...");

  const platform::Path path = platform::pathFromArgument(textPath);
  // This test comes before the workbook branch and before any output is opened, so it covers both
  // formats and a refused path is left untouched.
  if (platform::sameFile(path, platform::pathFromArgument(image.path)) ||
      platform::sameFile(path, stores::itemTextsPath) || platform::sameFile(path, stores::shopTextsPath) ||
      backup::isBackupCopy(image.path, path)) {
    platform::print("Unable to create %s!\n", platform::shownPath(textPath).c_str());
    platform::print("It is one of the game's own files.\n");
    return 1;
  }
  if (isWorkbookPath(textPath)) {
    if (writeStatsWorkbook(image, store, textPath) != 0) return 1;
    platform::print("\nDone!\n");
    return 0;
  }
  // A device or a pipe cannot be replaced, only written.
  platform::OutputFile file;
  const bool opened =
      platform::isSpecialFile(path) ? platform::openDirect(path, file) : platform::createReplacement(path, file);
  if (!opened) {
    platform::print("Unable to create %s!\n", platform::shownPath(textPath).c_str());
    platform::discardOutput(file);
    return 1;
  }
  platform::TextWriter writer;
  writer.file = &file;
  writeStats(writer, image, store);
  // The buffered text must reach the file before the file is finished. If the flush fails,
  // finishOutput is not called, and both failures share one message.
  if (!platform::flushText(writer) || !platform::finishOutput(file)) {
    platform::print("Error writing %s!\n", platform::shownPath(textPath).c_str());
    platform::discardOutput(file);
    return 1;
  }
  if (!platform::commitOutput(file)) {
    platform::print("Unable to create %s!\n", platform::shownPath(textPath).c_str());
    return 1;
  }
  platform::print("\nDone!\n");
  return 0;
}

}  // namespace statstext
