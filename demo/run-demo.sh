#!/usr/bin/env bash
# Builds the release binary if needed, writes a demo game folder and runs the
# whole cycle there: make, an edit of the text file, check (what patch would
# change), patch, and a second make that shows the edited value; then the
# same with a workbook (stats.xlsx), a mod of the changes applied to a game
# of another build, and restore, which puts the game back as it was.
# Nothing of the real game is needed.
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

echo
echo "== armsmith GAME.EXE stats.xlsx make"
"$armsmith" GAME.EXE stats.xlsx make
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  echo
  echo "== editing stats.xlsx as a spreadsheet would: the Damage of item 12 (cell O14) becomes 77"
  /usr/bin/python3 -c 'import openpyxl; book = openpyxl.load_workbook("stats.xlsx"); book["Stats"]["O14"] = 77; book.save("stats.xlsx")'
else
  echo "   (open stats.xlsx in a spreadsheet, edit it and save it; python3-openpyxl would do it here)"
fi

echo
echo "== armsmith GAME.EXE stats.xlsx check"
"$armsmith" GAME.EXE stats.xlsx check

echo
echo "== armsmith GAME.EXE stats.xlsx patch"
"$armsmith" GAME.EXE stats.xlsx patch

echo
echo "== armsmith GAME.EXE mymod.txt changes: only what differs from the originals, as a mod"
"$armsmith" GAME.EXE mymod.txt changes
tr -d '\r' < mymod.txt | awk -F'\t' '{ print "   " $1 " | " $2 " | " $15 }'

echo
echo "== the mod applied to a game of another build (V1.02r), in other-build"
other="$folder/other-build"
"$top/build/release/armsmith-demo" "$other" V1.02r >/dev/null
(cd "$other" && "$armsmith" GAME.EXE ../mymod.txt check && "$armsmith" GAME.EXE ../mymod.txt patch >/dev/null &&
  "$armsmith" GAME.EXE after.txt make >/dev/null)
show_damage "$other/after.txt"

echo
echo "== armsmith GAME.EXE stats.txt restore: the game as it was before the first patch"
"$armsmith" GAME.EXE stats.txt restore
"$armsmith" GAME.EXE restored.txt make >/dev/null
show_damage restored.txt
