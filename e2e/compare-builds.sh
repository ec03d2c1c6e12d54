#!/usr/bin/env bash
# Runs two builds of armsmith (an earlier one and the current one) through
# the same runs on demo game folders of every build and checks that they
# print the same transcripts, end with the same statuses and leave the same
# files, byte for byte: make's text file and workbook (every part but the
# time it was made), and the game files after patch, check and restore,
# also after refused runs.
#
#   e2e/compare-builds.sh EARLIER_BUILD_DIR CURRENT_BUILD_DIR
set -euo pipefail
earlier="$(cd "$1" && pwd)"
current="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
# Runs one armsmith command line in both folders, keeping each transcript
# and exit status.
step=0
on_both() {
  step=$((step + 1))
  for side in earlier current; do
    local binary="$earlier/armsmith"
    [ "$side" = current ] && binary="$current/armsmith"
    set +e
    (cd "$work/$side-$build" && "$binary" "$@" </dev/null >"$work/$side-$build.out" 2>&1)
    echo "status $?" >>"$work/$side-$build.out"
    set -e
  done
  if ! cmp -s "$work/earlier-$build.out" "$work/current-$build.out"; then
    echo "build $build, run $step ($*): the transcripts differ"
    diff "$work/earlier-$build.out" "$work/current-$build.out" | head -20
    status=1
  fi
  compare_folders "$*"
}
# Every file of both folders, workbooks by their parts.
compare_folders() {
  for side in earlier current; do
    (cd "$work/$side-$build" && find . -type f | sort | while read -r file; do
      # A workbook, whatever its name, without the time it was made.
      if [ "$(head -c 2 "$file")" = PK ] && unzip -tq "$file" >/dev/null 2>&1; then
        unzip -p "$file" -x docProps/core.xml | sha256sum | sed "s|-|$file|"
      elif [[ "$(basename "$file")" =~ ^armsmith-(manifest|last-save|journal)\.txt$ ]]; then
        # A record of a save holds each file's identity on the disk, the
        # time it was written, its temporary's run and its whole path,
        # which no two runs share.
        sed -E -e 's/\t[0-9a-f]{16}\t[0-9a-f]{16}\t/\t\t\t/' -e 's/\.armsmith-[0-9-]+-new/.armsmith-new/g' \
          -e "s|$PWD/||g" "$file" | sha256sum | sed "s|-|$file|"
      else
        sha256sum "$file"
      fi
    done) >"$work/$side-$build.files"
  done
  if ! cmp -s "$work/earlier-$build.files" "$work/current-$build.files"; then
    echo "build $build, after $1: the files differ"
    diff "$work/earlier-$build.files" "$work/current-$build.files" | head -20
    status=1
  fi
}
edit_workbook() {
  python3 - "$1" <<'EOF'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
sheet["B9"] = "Edited gun"
sheet["O13"] = 99
sheet["BN2"] = 0
sheet["B356"] = "Café ±1"
book.save(sys.argv[1])
EOF
}

for build in 0 1 2 3 4; do
  for side in earlier current; do "$current/armsmith-demo" "$work/$side-$build" "$build" --awkward >/dev/null; done
  # The command line's own refusals, and a restore with nothing kept yet.
  on_both
  on_both GAME.EXE
  on_both NONE.EXE stats.txt make
  on_both GAME.EXE stats.txt restore
  on_both GAME.EXE stats.txt make
  on_both GAME.EXE stats.xlsx make
  on_both GAME.EXE /dev/null make
  on_both GAME.EXE stats.txt check
  # Other character sets, and each format under the other's name.
  for side in earlier current; do
    iconv -f ISO-8859-1 -t UTF-16 "$work/$side-$build/stats.txt" >"$work/$side-$build/utf16.txt"
    cp "$work/$side-$build/stats.xlsx" "$work/$side-$build/disguised.txt"
    cp "$work/$side-$build/stats.txt" "$work/$side-$build/plain.xlsx"
    head -c 1000 "$work/$side-$build/GAME.EXE" >"$work/$side-$build/SHORT.EXE"
  done
  on_both GAME.EXE utf16.txt check
  on_both GAME.EXE disguised.txt check
  on_both GAME.EXE plain.xlsx check
  on_both SHORT.EXE stats.txt make
  for side in earlier current; do rm "$work/$side-$build/"{utf16.txt,disguised.txt,plain.xlsx,SHORT.EXE}; done
  on_both GAME.EXE stats.txt dump
  for side in earlier current; do
    sed -i -e 's/\tGun 7\t/\tEdited gun\t/' -e 's/^\(I 12\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t\)[0-9]*/\1200/' \
      "$work/$side-$build/stats.txt"
  done
  on_both GAME.EXE stats.txt check
  on_both GAME.EXE stats.txt patch
  on_both GAME.EXE stats.txt make
  on_both GAME.EXE stats.txt restore
  if python3 -c 'import openpyxl' 2>/dev/null; then
    for side in earlier current; do edit_workbook "$work/$side-$build/stats.xlsx"; done
    on_both GAME.EXE stats.xlsx check
    on_both GAME.EXE stats.xlsx patch
  fi
  # Refusals: a bad cell, a cut file, a missing description file.
  for side in earlier current; do
    sed -i 's/^\(I 3\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t\)[0-9]*/\1lots/' "$work/$side-$build/stats.txt"
  done
  on_both GAME.EXE stats.txt patch
  for side in earlier current; do head -c 5000 "$work/$side-$build/stats.txt" >"$work/$side-$build/cut.txt"; done
  on_both GAME.EXE cut.txt patch
  on_both GAME.EXE GAME.EXE make
  on_both GAME.EXE stats.txt restore
  for side in earlier current; do rm "$work/$side-$build/data/binarydata/kestdesc.edt"; done
  on_both GAME.EXE stats.xlsx make
  on_both GAME.EXE stats.txt patch
  echo "build $build: $step runs compared"
done
[ "$status" -eq 0 ] && echo "The two builds print and write the same bytes on every build."
exit "$status"
