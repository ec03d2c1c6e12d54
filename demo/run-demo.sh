#!/usr/bin/env bash
# Builds the release binary if needed, writes a demo game folder and runs
# armsmith there, so the tool can be tried without the game.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$top/demo-game}"

if [ ! -x "$top/build/release/armsmith" ] || [ ! -x "$top/build/release/armsmith-demo" ]; then
  (cd "$top" && cmake --workflow --preset release >/dev/null)
fi
rm -rf "$folder"
"$top/build/release/armsmith-demo" "$folder" V1.05
cd "$folder"

echo "== armsmith GAME.EXE stats.txt make"
"$top/build/release/armsmith" GAME.EXE stats.txt make || true
