#!/usr/bin/env bash
# Times armsmith against the I/O floor of the same work and against wc -w,
# the workbook's make and patch against the text file's, and measures peak
# memory. Needs hyperfine, GNU time and openpyxl
# (apt-get install hyperfine time python3-openpyxl).
#
#   bench/run-benchmarks.sh [SIZE_MB]   (the large file's size, 300 by default)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
size_mb="${1:-300}"
build="$top/build/bench"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DARMSMITH_TESTS=OFF -DARMSMITH_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j 4 >/dev/null
tool="$build/armsmith"
floor="$build/armsmith-io-floor"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/armsmith-demo" "$work" V1.05 --awkward >/dev/null
cd "$work"
"$tool" GAME.EXE reference.txt make >/dev/null
# A patch of a file that changes nothing writes nothing: the patches timed
# here change the Damage of item 12 (stats.txt) after a first patch made
# it 99 (first.txt), each run starting from the game as that first patch
# left it, the record of its save included (--prepare puts the files back,
# outside the time). The first patch also keeps the originals.
awk 'BEGIN { FS = OFS = "\t" } $1 == "I 12" { $15 = 99 } { print }' reference.txt > first.txt
awk 'BEGIN { FS = OFS = "\t" } $1 == "I 12" { $15 = 98 } { print }' reference.txt > stats.txt
mkdir original
cp -p GAME.EXE data/binarydata/itemdesc.edt data/binarydata/kestdesc.edt original/
"$tool" GAME.EXE first.txt patch >/dev/null
mkdir patched
ln GAME.EXE data/binarydata/itemdesc.edt data/binarydata/kestdesc.edt armsmith-backup/armsmith-last-save.txt patched/
# Put back as second names of the files the first patch wrote, not as new
# copies: a patch renames over its files and never writes into them, so
# these stay as they are, the game's files are those armsmith last wrote,
# and the timed syncs do not also write out a copy's bytes.
printf '%s\n' 'ln -f patched/GAME.EXE . && ln -f patched/itemdesc.edt patched/kestdesc.edt data/binarydata/ &&' \
  'ln -f patched/armsmith-last-save.txt armsmith-backup/' > reset-game.sh
reset_game="sh reset-game.sh"
# The game's files put back from copies of the originals, as another
# program would: neither what armsmith last wrote nor its backup's files,
# so each patch reads them whole to tell them from an update.
printf '%s\n' 'ln -f original/GAME.EXE . && ln -f original/itemdesc.edt original/kestdesc.edt data/binarydata/ &&' \
  'ln -f patched/armsmith-last-save.txt armsmith-backup/' > reset-original.sh

echo "== make of a demo folder, against its I/O floor"
hyperfine -N -w 3 -r 30 \
  "$tool GAME.EXE out.txt make" \
  "$floor make GAME.EXE out.txt reference.txt"

echo "== patch of a demo folder, against its I/O floor"
hyperfine -N -w 3 -r 30 --prepare "$reset_game" \
  "$tool GAME.EXE stats.txt patch" \
  "$floor patch GAME.EXE stats.txt"

echo "== patch of a demo folder whose files armsmith did not write, against its I/O floor"
hyperfine -N -w 3 -r 30 --prepare "sh reset-original.sh" \
  "$tool GAME.EXE stats.txt patch" \
  "$floor patch GAME.EXE stats.txt"

echo "== make of a workbook, against make of the text file"
hyperfine -N -w 3 -r 30 \
  "$tool GAME.EXE out.txt make" \
  "$tool GAME.EXE out.xlsx make"

echo "== patch of a workbook, against patch of the text file"
$reset_game
"$tool" GAME.EXE stats.xlsx make >/dev/null
/usr/bin/python3 -c 'import openpyxl; book = openpyxl.load_workbook("stats.xlsx"); book["Stats"]["O14"] = 98; book.save("stats.xlsx")'
hyperfine -N -w 3 -r 30 --prepare "$reset_game" \
  "$tool GAME.EXE stats.txt patch" \
  "$tool GAME.EXE stats.xlsx patch"

echo "== a mod: changes against make, and a mod's patch against the stats file's patch"
$reset_game
"$tool" GAME.EXE stats.txt patch >/dev/null
"$tool" GAME.EXE mod.txt changes >/dev/null
$reset_game
hyperfine -N -w 3 -r 30 \
  "$tool GAME.EXE out.txt make" \
  "$tool GAME.EXE out-mod.txt changes"
hyperfine -N -w 3 -r 30 --prepare "$reset_game" \
  "$tool GAME.EXE stats.txt patch" \
  "$tool GAME.EXE mod.txt patch"

echo "== patch of a ${size_mb} MB file of repeated records, against wc -w"
header_bytes=$(head -n 1 reference.txt | wc -c)
header_bytes=$((header_bytes - 2))
head -c "$header_bytes" reference.txt > big.txt
tail -c +$((header_bytes + 1)) reference.txt > body.txt
body_bytes=$(wc -c < body.txt)
repeats=$(( size_mb * 1000000 / body_bytes + 1 ))
for _ in $(seq "$repeats"); do cat body.txt; done >> big.txt
ls -l big.txt | awk '{print "big.txt: " $5 " bytes"}'
hyperfine -N -w 1 -r 5 \
  "wc -w big.txt" \
  "$tool GAME.EXE big.txt patch"

echo "== peak memory (maximum resident set size)"
for file in stats.txt big.txt; do
  $reset_game
  /usr/bin/time -f "patch of $file: %M KiB" "$tool" GAME.EXE "$file" patch >/dev/null
done
/usr/bin/time -f "make: %M KiB" "$tool" GAME.EXE out.txt make >/dev/null
/usr/bin/time -f "make of a workbook: %M KiB" "$tool" GAME.EXE out.xlsx make >/dev/null
$reset_game
/usr/bin/time -f "patch of a workbook: %M KiB" "$tool" GAME.EXE stats.xlsx patch >/dev/null
