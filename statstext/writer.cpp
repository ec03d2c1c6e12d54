#include "statstext/writer.h"

#include "backup/backup.h"
#include "catalogue/fields.h"
#include "platform/console.h"
#include "stores/attachments.h"

namespace statstext {
namespace {

using catalogue::categoryCount;
using catalogue::fieldCount;
using catalogue::statCategories;

// The longest text a field can hold: a shop description.
constexpr std::size_t longestText = 320;

struct TextBytes {
  char bytes[longestText];
  std::size_t length = 0;
};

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

// A text of 16-bit units up to its terminator or the end of its field.
TextBytes unitText(const std::uint8_t* units, int width, bool shifted) {
  TextBytes text;
  for (int index = 0; index < width; ++index) {
    const std::uint8_t low = units[index * 2];
    const std::uint8_t byte = shifted ? stores::decodeDescChar(low) : low;
    if (byte == 0) break;
    text.bytes[text.length++] = static_cast<char>(byte);
  }
  return text;
}

TextBytes byteText(const std::uint8_t* bytes, int width) {
  TextBytes text;
  while (text.length < static_cast<std::size_t>(width) && bytes[text.length] != 0) {
    text.bytes[text.length] = static_cast<char>(bytes[text.length]);
    ++text.length;
  }
  return text;
}

void putHeader(platform::TextWriter& writer) {
  platform::putText(writer, "Offset");
  for (const stores::DescriptionText& text : stores::descriptionTexts) {
    platform::putByte(writer, '\t');
    platform::putText(writer, text.label);
  }
  for (int category = 0; category < categoryCount; ++category) {
    for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index) {
      platform::putByte(writer, '\t');
      platform::putText(writer, statCategories[category].fields[index].label);
    }
  }
  for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) {
    platform::putByte(writer, '\t');
    platform::putText(writer, kind.label);
    platform::putByte(writer, '?');
  }
}

void putItemLine(platform::TextWriter& writer, const ExeImage& image, const stores::DescriptionStore& store,
                 int item) {
  platform::putText(writer, "\nI ");
  platform::putNumber(writer, item);
  for (const stores::DescriptionText& field : stores::descriptionTexts) {
    platform::putByte(writer, '\t');
    const std::uint8_t* units = stores::bufferOf(store, field.file).data() + stores::textAt(item, field.offset);
    putCell(writer, unitText(units, field.units, true));
  }
  for (int category = 0; category < categoryCount; ++category) {
    const bool inRange = catalogue::inRange(category, item);
    for (int index = 0; index < catalogue::categoryFieldCounts[category]; ++index) {
      const catalogue::StatField& field = statCategories[category].fields[index];
      if (!inRange) {
        platform::putText(writer, "\tn/a");
        continue;
      }
      platform::putByte(writer, '\t');
      platform::putNumber(writer, catalogue::readField(image, catalogue::fieldAddress(category, field, item), field.type));
    }
  }
  const bool carries = catalogue::canCarryAttachments(item);
  for (const catalogue::AttachmentKind& kind : catalogue::attachmentKinds) {
    platform::putText(writer, !carries                                      ? "\tn/a"
                              : stores::hasAttachment(image, item, kind.item) ? "\t1"
                                                                              : "\t0");
  }
}

}  // namespace

std::string descriptionTextOf(const stores::DescriptionStore& store, const stores::DescriptionText& field, int item) {
  const TextBytes text =
      unitText(stores::bufferOf(store, field.file).data() + stores::textAt(item, field.offset), field.units, true);
  return std::string(text.bytes, text.length);
}

std::string aNameOf(const ExeImage& image, std::uint32_t offset) {
  const TextBytes text = unitText(image.bytes.data() + offset, catalogue::aNameUnits, false);
  return std::string(text.bytes, text.length);
}

std::string sTextOf(const ExeImage& image, int number) {
  const std::uint32_t offset =
      catalogue::currentLayout().sTexts + static_cast<std::uint32_t>(number) * catalogue::sTextBytes;
  const TextBytes text = byteText(image.bytes.data() + offset, catalogue::sTextBytes);
  return std::string(text.bytes, text.length);
}

void writeStats(platform::TextWriter& writer, const ExeImage& image, const stores::DescriptionStore& store) {
  const catalogue::VersionLayout& layout = catalogue::currentLayout();
  putHeader(writer);
  for (int item = 0; item < catalogue::itemCount; ++item) putItemLine(writer, image, store, item);
  for (int number = 0; number < catalogue::aNameCount; ++number) {
    platform::putText(writer, "\nA ");
    platform::putNumber(writer, number);
    platform::putByte(writer, '\t');
    const std::uint32_t offset = static_cast<std::uint32_t>(number) * catalogue::aNameBytes;
    putCell(writer, unitText(image.bytes.data() + layout.aFirst + offset, catalogue::aNameUnits, false));
    platform::putByte(writer, '\t');
    putCell(writer, unitText(image.bytes.data() + layout.aSecond + offset, catalogue::aNameUnits, false));
  }
  for (int number = 0; number < catalogue::sTextCount; ++number) {
    platform::putText(writer, "\nS ");
    platform::putNumber(writer, number);
    platform::putByte(writer, '\t');
    const std::uint32_t offset = layout.sTexts + static_cast<std::uint32_t>(number) * catalogue::sTextBytes;
    putCell(writer, byteText(image.bytes.data() + offset, catalogue::sTextBytes));
  }
}

int writeStatsText(const ExeImage& image, const std::string& textPath) {
  platform::print("\nReading item descriptions...");
  stores::DescriptionStore store;
  if (stores::loadDescriptions(store) != 0) return 1;
  platform::print("\nDumping weapon stats...");

  const platform::Path path = platform::pathFromArgument(textPath);
  if (platform::sameFile(path, platform::pathFromArgument(image.path)) ||
      platform::sameFile(path, stores::itemTextsPath) || platform::sameFile(path, stores::shopTextsPath) ||
      backup::isBackupCopy(image.path, path)) {
    platform::print("Unable to create %s!\n", platform::shownPath(textPath).c_str());
    platform::print("It is one of the game's own files.\n");
    return 1;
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
