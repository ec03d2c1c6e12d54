// The in-memory game the fuzz targets work on: a V1.05 demo game with
// awkward texts, built once.
#pragma once

#include "demo/demo_game.h"

namespace fuzzing {

inline const demo::DemoGame& fuzzGame() {
  static const demo::DemoGame game = [] {
    demo::DemoOptions options;
    options.awkwardTexts = true;
    return demo::makeDemoGame(1, options);
  }();
  return game;
}

}  // namespace fuzzing
