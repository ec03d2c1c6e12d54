#include "statsfile/stats_file.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"
#include "statsfile/stats_workbook.h"
#include "statsfile/text_reader.h"
#include "statsfile/text_writer.h"
#include "statsfile/workbook/workbook.h"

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
Status writeTextFile(platform::FileSystem& files, const platform::Path& path, const platform::WriteMessage& message,
                     Fill&& fill) {
  platform::ReplaceOptions options;
  options.direct = platform::isSpecialFile(path);
  platform::OutputFile file;
  Status status = platform::startReplacement(files, path, file, message, options);
  if (!status.ok()) return status;
  platform::TextWriter writer;
  writer.file = &file;
  fill(writer);
  if (!platform::flushText(writer)) {
    Status failed = platform::systemFailure(message(platform::WriteStage::write, 0), path);
    platform::discardOutput(file);
    return failed;
  }
  status = platform::finishReplacement(file, message);
  return status.ok() ? platform::commitReplacement(file, message) : status;
}

}  // namespace

Status writeStatsFile(platform::FileSystem& files, const std::string& argument, const ExeImage& image,
                      const stores::DescriptionStore& store) {
  const platform::Path path = platform::pathFromArgument(argument);
  const platform::WriteMessage message = messageFor(argument);
  if (isWorkbookPath(argument)) return writeStatsWorkbook(files, image, store, path, message);
  return writeTextFile(files, path, message, [&](platform::TextWriter& writer) { writeStats(writer, image, store); });
}

Status writeModFile(platform::FileSystem& files, const std::string& argument, const ModSource& source,
                    ModCount& count) {
  const platform::Path path = platform::pathFromArgument(argument);
  const platform::WriteMessage message = messageFor(argument);
  if (isWorkbookPath(argument)) return writeModWorkbook(files, source, path, message, count);
  return writeTextFile(files, path, message, [&](platform::TextWriter& writer) { writeMod(writer, source, count); });
}

Status openStatsFile(platform::FileSystem& files, const std::string& argument, StatsInput& input) {
  input.path = platform::pathFromArgument(argument);
  input.shownName = platform::shownPath(argument);
  input.workbook = isWorkbookPath(argument);
  if (input.workbook) {
    bool tooLarge = false;
    if (platform::readWholeFile(files, input.path, input.bytes, largestStatsWorkbook, tooLarge)) return Status();
    if (tooLarge) {
      return platform::failure("Error: %s is larger than %d MiB, far more than a stats workbook.\n",
                               input.shownName.c_str(), static_cast<int>(largestStatsWorkbook >> 20));
    }
    return Status::failure(platform::formatted("Unable to read %s!\n", input.shownName.c_str()),
                           platform::systemReason());
  }
  if (!platform::openInput(files, input.path, input.file)) {
    return Status::failure(platform::formatted("Unable to read %s!\n", input.shownName.c_str()),
                           platform::systemReason());
  }
  return Status();
}

namespace {

// A pipe cannot be read twice: it is read into memory, so that its
// character set is decided from all of it, as a file's is.
void readPipe(StatsInput& input) {
  input.piped = true;
  char block[1 << 16];
  for (std::size_t count; (count = platform::readInput(input.file, block, sizeof block)) > 0;) {
    input.bytes.append(block, count);
  }
  input.pipeFailed = platform::inputFailed(input.file);
}

// A reader of the file from its start, its encoding decided from its
// bytes.
platform::TextReader freshReader(StatsInput& input) {
  if (!input.piped) {
    platform::rewindInput(input.file);
    return platform::fileReader(input.file);
  }
  platform::TextReader reader = platform::memoryReader(input.bytes);
  reader.errorAhead = input.pipeFailed;
  return reader;
}

// The same in `encoding`.
platform::TextReader readerFrom(StatsInput& input, platform::TextEncoding encoding) {
  platform::TextReader reader = freshReader(input);
  platform::setEncoding(reader, encoding);
  return reader;
}

// How the texts read compare with the game's: how many differ, and how
// many agree that hold a character beyond ASCII, where the two readings of
// a file differ.
struct TextAgreement {
  int differing = 0;
  int agreeingBeyondAscii = 0;
};

TextAgreement compareTexts(const GameState& read, const GameState& game) {
  TextAgreement agreement;
  forEachRecord([&](char letter, int number) {
    compareRecord(game, read, letter, number,
                  [&](const GameCell& place, const CellValue& held, const CellValue&, bool differs) {
                    if (!isTextCell(place)) return;
                    const TextBytes& text = held.text;
                    if (differs) {
                      ++agreement.differing;
                    } else if (std::any_of(text.bytes, text.bytes + text.length,
                                           [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; })) {
                      ++agreement.agreeingBeyondAscii;
                    }
                  });
  });
  return agreement;
}

// A file without a byte order mark that is valid UTF-8 is valid
// Windows-1252 too: "CafÃ©" in the game's own texts makes such a file. It
// is read both ways, and the reading whose texts differ less from what the
// game holds now wins, so that an unedited file reads back
// exactly, and UTF-8 wins a tie, as a spreadsheet's UTF-8 save of edited
// texts is. When only Windows-1252 reads it, that wins if some text beyond
// ASCII agrees with the game; otherwise UTF-8's refusal stands (U+FFFD,
// which a spreadsheet that misread the file left, read as Windows-1252
// would store "ï¿½").
platform::TextEncoding decideLookAlike(StatsInput& input, const RecordTarget& target) {
  struct Trial {
    bool read = false;
    TextAgreement agreement;
  } trials[2];
  const platform::TextEncoding encodings[2] = {platform::TextEncoding::utf8, platform::TextEncoding::windows1252};
  for (int index = 0; index < 2; ++index) {
    ExeImage image = target.image;
    stores::DescriptionStore store = target.store;
    RecordTarget trial{image, store, nullptr};
    platform::TextReader reader = readerFrom(input, encodings[index]);
    trials[index].read = readStats(reader, trial, input.shownName).ok();
    if (trials[index].read) trials[index].agreement = compareTexts({image, store}, {target.image, target.store});
  }
  const Trial& utf8 = trials[0];
  const Trial& windows1252 = trials[1];
  const bool chosen = windows1252.read && (utf8.read ? windows1252.agreement.differing < utf8.agreement.differing
                                                     : windows1252.agreement.agreeingBeyondAscii > 0);
  return chosen ? platform::TextEncoding::windows1252 : platform::TextEncoding::utf8;
}

std::string encodingNotice(platform::TextEncoding encoding) {
  return platform::formatted("\nThe text file is in %s: its characters are converted to Windows-1252.",
                             platform::encodingName(encoding));
}

}  // namespace

Status startStatsFile(StatsInput& input, std::string& notice) {
  notice.clear();
  if (input.workbook) return Status();
  if (!platform::inputRewindable(input.file)) readPipe(input);
  input.reader = freshReader(input);
  const std::string_view first(reinterpret_cast<const char*>(input.reader.data), input.reader.available);
  if (workbook::startsLikeSpreadsheet(first)) {
    // A spreadsheet's own file under a text file's name: say what it is.
    platform::FileSystem& files = *input.file.files;
    platform::closeInput(input.file);
    std::string bytes;
    bool tooLarge = false;
    const workbook::FileKind kind = platform::readWholeFile(files, input.path, bytes, largestStatsWorkbook, tooLarge)
                                        ? workbook::identifyFile(bytes)
                                        : workbook::FileKind::otherZip;
    if (kind == workbook::FileKind::xlsx) {
      return platform::failure(
          "Error: %s is a workbook (.xlsx): give its name with .xlsx at the end to read it as one.\n",
          input.shownName.c_str());
    }
    return Status::failure(workbook::refusalOf(kind, input.shownName));
  }
  // UTF-8 without a mark may be Windows-1252 as well: decided as the
  // file is read.
  input.lookAlike = input.reader.encoding == platform::TextEncoding::utf8 && !input.reader.byteOrderMark;
  if (input.reader.encoding != platform::TextEncoding::windows1252 && !input.lookAlike) {
    notice = encodingNotice(input.reader.encoding);
  }
  return Status();
}

Status readStatsFile(StatsInput& input, RecordTarget& target, std::string& notice) {
  notice.clear();
  if (input.workbook) return readStatsWorkbook(input.bytes, input.shownName, target, notice);
  if (input.lookAlike) {
    const platform::TextEncoding encoding = decideLookAlike(input, target);
    input.reader = readerFrom(input, encoding);
    notice = encoding == platform::TextEncoding::utf8
                 ? encodingNotice(encoding)
                 : "\nThe text file reads as UTF-8 and as Windows-1252: it is read as Windows-1252, the reading in "
                   "which its texts agree with the game's.";
  }
  Status status = readStats(input.reader, target, input.shownName);
  if (input.reader.oddLastByte) {
    // Whatever the cut made of the last cell, the file is not whole.
    status = platform::failure(
        "Error: %s ends in the middle of a UTF-16 character: one byte is left over at its end. The file was cut "
        "short or damaged; save it again from your spreadsheet.\n",
        input.shownName.c_str());
  }
  platform::closeInput(input.file);
  return status;
}

}  // namespace statsfile

namespace statsfile {

std::string whyNoStatsFile(platform::FileSystem& files, const std::string& argument) {
  StatsInput input;
  std::string notice;
  if (!openStatsFile(files, argument, input).ok() || input.workbook) return "";
  const Status started = startStatsFile(input, notice);
  if (!started.ok()) return started.message();
  std::string cause;
  checkHeader(input.reader, input.shownName, cause);
  return cause;
}

}  // namespace statsfile
