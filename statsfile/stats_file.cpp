#include "statsfile/stats_file.h"

#include <string_view>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/workbook.h"
#include "statsfile/text_reader.h"
#include "statsfile/text_writer.h"
#include "statsfile/workbook.h"

namespace statsfile {

using platform::Status;

bool isWorkbookPath(const std::string& path) {
  if (path.size() < 5) return false;
  const std::string suffix = platform::asciiLowered(path.substr(path.size() - 5));
  // .xlsm: a spreadsheet's macro-enabled save of the same sheet.
  return suffix == ".xlsx" || suffix == ".xlsm";
}

namespace {

platform::WriteMessage messageFor(const std::string& argument) {
  const std::string shown = platform::shownPath(argument);
  return [shown](platform::WriteStage stage, std::size_t) {
    const bool writing = stage == platform::WriteStage::write || stage == platform::WriteStage::flush;
    return platform::formatted(writing ? "Error writing %s!\n" : "Unable to create %s!\n", shown.c_str());
  };
}

// Writes a text file durably, or directly to a device or a pipe; `fill`
// writes its lines.
template <typename Fill>
Status writeTextFile(const platform::Path& path, const platform::WriteMessage& message, Fill&& fill) {
  platform::ReplaceOptions options;
  options.direct = platform::isSpecialFile(path);
  platform::OutputFile file;
  Status status = platform::startReplacement(path, file, message, options);
  if (!status.ok()) return status;
  platform::TextWriter writer;
  writer.file = &file;
  fill(writer);
  if (!platform::flushText(writer)) {
    platform::discardOutput(file);
    return Status::failure(message(platform::WriteStage::write, 0));
  }
  status = platform::finishReplacement(file, message);
  return status.ok() ? platform::commitReplacement(file, message) : status;
}

}  // namespace

Status writeStatsFile(const std::string& argument, const ExeImage& image, const stores::DescriptionStore& store) {
  const platform::Path path = platform::pathFromArgument(argument);
  const platform::WriteMessage message = messageFor(argument);
  if (isWorkbookPath(argument)) return writeStatsWorkbook(image, store, path, message);
  return writeTextFile(path, message, [&](platform::TextWriter& writer) { writeStats(writer, image, store); });
}

Status writeModFile(const std::string& argument, const ModSource& source, ModCount& count) {
  const platform::Path path = platform::pathFromArgument(argument);
  const platform::WriteMessage message = messageFor(argument);
  if (isWorkbookPath(argument)) return writeModWorkbook(source, path, message, count);
  return writeTextFile(path, message, [&](platform::TextWriter& writer) { writeMod(writer, source, count); });
}

Status openStatsFile(const std::string& argument, StatsInput& input) {
  input.path = platform::pathFromArgument(argument);
  input.shownName = platform::shownPath(argument);
  input.workbook = isWorkbookPath(argument);
  if (input.workbook) {
    bool tooLarge = false;
    if (platform::readWholeFile(input.path, input.bytes, largestStatsWorkbook, tooLarge)) return Status();
    if (tooLarge) {
      return platform::failure("Error: %s is larger than %d MiB, far more than a stats workbook.\n",
                               input.shownName.c_str(), static_cast<int>(largestStatsWorkbook >> 20));
    }
    return Status::failure(platform::formatted("Unable to read %s!\n", input.shownName.c_str()),
                           platform::systemReason());
  }
  if (!platform::openInput(input.path, input.file)) {
    return Status::failure(platform::formatted("Unable to read %s!\n", input.shownName.c_str()),
                           platform::systemReason());
  }
  return Status();
}

Status startStatsFile(StatsInput& input, std::string& notice) {
  notice.clear();
  if (input.workbook) return Status();
  input.reader = platform::fileReader(input.file);
  const std::string_view first(reinterpret_cast<const char*>(input.reader.data), input.reader.available);
  if (platform::startsLikeSpreadsheet(first)) {
    // A spreadsheet's own file under a text file's name: say what it is.
    platform::closeInput(input.file);
    std::string bytes;
    bool tooLarge = false;
    const platform::FileKind kind = platform::readWholeFile(input.path, bytes, largestStatsWorkbook, tooLarge)
                                        ? platform::identifyFile(bytes)
                                        : platform::FileKind::otherZip;
    if (kind == platform::FileKind::xlsx) {
      return platform::failure(
          "Error: %s is a workbook (.xlsx): give its name with .xlsx at the end to read it as one.\n",
          input.shownName.c_str());
    }
    return Status::failure(platform::refusalOf(kind, input.shownName));
  }
  if (input.reader.encoding != platform::TextEncoding::windows1252) {
    notice = platform::formatted("\nThe text file is in %s: its characters are converted to Windows-1252.",
                                 platform::encodingName(input.reader.encoding));
  }
  return Status();
}

Status readStatsFile(StatsInput& input, RecordTarget& target, std::string& notice) {
  if (input.workbook) return readStatsWorkbook(input.bytes, input.shownName, target, notice);
  const Status status = readStats(input.reader, target);
  platform::closeInput(input.file);
  return status;
}

}  // namespace statsfile
