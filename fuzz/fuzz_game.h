// The in-memory game the fuzz targets work on: a V1.05 demo game with
// awkward texts, built once.
#pragma once

#include <cstdlib>
#include <string>

#include "demo/demo_game.h"
#include "game/exe_image.h"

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
// readers must: with status 0 and nothing printed, or status 1 and one
// message starting "Error" and ending its line, the image's size unchanged.
inline void checkReaderOutcome(int status, const std::string& output, const ExeImage& image) {
  if (image.bytes.size() != fuzzGame().executable.size()) std::abort();
  if (status == 0 && !output.empty()) std::abort();
  if (status == 1 && (output.rfind("Error", 0) != 0 || output.back() != '\n')) std::abort();
  if (status != 0 && status != 1) std::abort();
}

}  // namespace fuzzing
