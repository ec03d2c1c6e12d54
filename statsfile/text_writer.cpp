#include "statsfile/text_writer.h"

#include "catalogue/fields.h"
#include "statsfile/game_diff.h"
#include "statsfile/grid.h"
#include "stores/attachments.h"

namespace statsfile {
namespace {

// Writes a text as one cell. A text holding a double quote, a tab or a line
// break byte would split its cell or lose characters on the way back, so it
// is written quoted, its double quotes doubled.
void putCell(platform::TextWriter& writer, const TextBytes& text) {
  bool needsQuotes = false;
  for (std::size_t index = 0; index < text.length && !needsQuotes; ++index) {
    const char byte = text.bytes[index];
    needsQuotes = byte == '"' || byte == '\t' || byte == '\r' || byte == '\n';
  }
  if (!needsQuotes) {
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
  bool firstCell = true;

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
    platform::putText(writer, catalogue::headingMark(attachment));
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
  void notApplicable(ColumnKind) {
    startCell();
    platform::putText(writer, "n/a");
  }
  void empty() { startCell(); }
};

}  // namespace

void writeStats(platform::TextWriter& writer, const ExeImage& image, const stores::DescriptionStore& store) {
  TextGridWriter gridWriter{writer};
  walkStatsGrid(image, store, gridWriter);
}

void writeMod(platform::TextWriter& writer, const ModSource& source, ModCount& count) {
  TextGridWriter gridWriter{writer};
  walkModGrid(source, gridWriter, count);
  // A header alone still ends its line, as a reader needs it to.
  if (count.records == 0) platform::putByte(writer, '\n');
}

}  // namespace statsfile
