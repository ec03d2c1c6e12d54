// The in-memory game the fuzz targets work on: a V1.05 demo game with
// awkward texts, built once.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "demo/demo_game.h"
#include "game/exe_image.h"
#include "platform/console.h"
#include "platform/status.h"
#include "statsfile/stats_workbook.h"

namespace fuzzing {

inline const demo::DemoGame& fuzzGame() {
  static const demo::DemoGame game = [] {
    demo::DemoOptions options;
    options.awkwardTexts = true;
    return demo::makeDemoGame(1, options);
  }();
  return game;
}

// Aborts, so that the fuzzer keeps the input, unless a reader ended as
// readers must: having printed nothing, either ok or failed with one
// message starting "Error" and ending its line, the image's size unchanged.
inline void checkReaderOutcome(const platform::Status& status, const std::string& printed, const ExeImage& image) {
  if (image.bytes.size() != fuzzGame().executable.size()) std::abort();
  if (!printed.empty()) std::abort();
  if (status.ok() != status.message().empty()) std::abort();
  const std::string& message = status.message();
  if (!status.ok() && (message.rfind("Error", 0) != 0 || message.back() != '\n')) std::abort();
  // Whatever the file holds, the message shows it escaped: no control
  // character but its line breaks, none of UTF-8's C1 controls.
  for (std::size_t index = 0; index < message.size(); ++index) {
    const auto byte = static_cast<unsigned char>(message[index]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) std::abort();
    if (byte == 0xC2 && index + 1 < message.size() && static_cast<unsigned char>(message[index + 1]) >= 0x80 &&
        static_cast<unsigned char>(message[index + 1]) <= 0x9F) {
      std::abort();
    }
  }
}

// Reads `workbook` as a stats workbook into the fuzz game, as patch does,
// and checks how the reader ended.
inline void readWorkbookAndCheck(const std::string& workbook) {
  static ExeImage image{imageBytes(fuzzGame().executable), "GAME.EXE", fuzzGame().version};
  static stores::DescriptionStore store{fuzzGame().itemTexts, fuzzGame().shopTexts};
  static std::string output;
  statsfile::RecordTarget target{image, store, nullptr};
  output.clear();
  platform::captureConsole(&output);
  const platform::Status status = statsfile::readStatsWorkbook(workbook, "stats.xlsx", target);
  platform::captureConsole(nullptr);
  checkReaderOutcome(status, output, image);
}

}  // namespace fuzzing
