#!/usr/bin/env bash
# Builds the release binary if needed, writes a demo game folder and runs the
# whole cycle there: make, an edit of the text file, check (what patch would
# change), patch, and a second make that shows the edited value. Nothing of the real game is needed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$top/demo-game}"
armsmith="$top/build/release/armsmith"

# Builds what changed since the last run (nothing, usually).
(cd "$top" && cmake --workflow --preset release >/dev/null)
rm -rf "$folder"
"$top/build/release/armsmith-demo" "$folder" V1.05
cd "$folder"

show_damage() {
  # Columns 1, 2 and 15 of item 12's line: its number, short name and Damage.
  tr -d '\r' < "$1" | awk -F'\t' 'NR == 1 || $1 == "I 12" { print "   " $1 " | " $2 " | " $15 }'
}

echo
echo "== armsmith GAME.EXE stats.txt make"
"$armsmith" GAME.EXE stats.txt make
show_damage stats.txt

echo
echo "== editing stats.txt: the Damage of item 12 becomes 99"
awk 'BEGIN { FS = OFS = "\t" } $1 == "I 12" { $15 = 99 } { print }' stats.txt > edited.txt
mv edited.txt stats.txt

echo
echo "== armsmith GAME.EXE stats.txt check"
"$armsmith" GAME.EXE stats.txt check

echo
echo "== armsmith GAME.EXE stats.txt patch"
"$armsmith" GAME.EXE stats.txt patch

echo
echo "== armsmith GAME.EXE after.txt make"
"$armsmith" GAME.EXE after.txt make
show_damage after.txt
