#!/usr/bin/env bash
# Runs the Linux and the Windows binary (under Wine) on copies of the same
# demo game folders and checks that make writes the same stats file, that
# a patch of an edited file leaves the same game files, byte for byte, that
# restore puts the same files back, that each side patches the other's
# workbook to the same files, and that changes writes the same mod, which
# patches the same files. Then a player's menu session and drops, in a
# window of their own, print the same transcripts on both sides.
#
#   windows/compare-with-linux.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
wine="${WINE:-/usr/lib/wine/wine64}"
work="$(mktemp -d)"
chmod a+rwx "$work"
trap 'rm -rf "$work"' EXIT

status=0
# Runs the same armsmith command line in both folders of a build.
on_both() {
  (cd "$work/linux-$build" && "$linux/armsmith" "$@" >/dev/null)
  (cd "$work/windows-$build" && "$wine" "$windows/armsmith.exe" "$@" >/dev/null)
}
# Fails the comparison unless the three game files are the same on both sides.
same_game_files() {
  for file in GAME.EXE data/binarydata/itemdesc.edt data/binarydata/kestdesc.edt; do
    if ! cmp "$work/linux-$build/$file" "$work/windows-$build/$file"; then
      echo "build $build: $1 leaves $file different on Linux and Windows"
      status=1
    fi
  done
}
for build in 0 1 2 3 4; do
  "$linux/armsmith-demo" "$work/linux-$build" "$build" --awkward >/dev/null
  cp -r "$work/linux-$build" "$work/windows-$build"
  chmod -R a+rwX "$work"
  on_both GAME.EXE stats.txt make
  if ! cmp "$work/linux-$build/stats.txt" "$work/windows-$build/stats.txt"; then
    echo "build $build: make differs between Linux and Windows"
    status=1
    continue
  fi
  # The same edit on both sides, then patch.
  sed -i 's/\tGun 7\t/\tEdited gun\t/' "$work/linux-$build/stats.txt"
  cp "$work/linux-$build/stats.txt" "$work/windows-$build/stats.txt"
  on_both GAME.EXE stats.txt patch
  same_game_files patch
  # Both kept the same backup, and restore puts the same files back.
  on_both GAME.EXE stats.txt restore
  same_game_files restore
  # Each side patches the workbook the other one made (a workbook holds the
  # time it was made, so the two files differ in that alone).
  on_both GAME.EXE stats.xlsx make
  mv "$work/linux-$build/stats.xlsx" "$work/from-linux.xlsx"
  mv "$work/windows-$build/stats.xlsx" "$work/linux-$build/stats.xlsx"
  mv "$work/from-linux.xlsx" "$work/windows-$build/stats.xlsx"
  on_both GAME.EXE stats.xlsx patch
  same_game_files "patching the other side's workbook"
  # changes writes the same mod, and a restore then a patch with it leaves
  # the same game files.
  on_both GAME.EXE mod.txt changes
  if ! cmp "$work/linux-$build/mod.txt" "$work/windows-$build/mod.txt"; then
    echo "build $build: changes differs between Linux and Windows"
    status=1
  fi
  on_both GAME.EXE stats.txt restore
  on_both GAME.EXE mod.txt patch
  same_game_files "patching with a mod"
  echo "build $build: make, patch, restore, changes and a mod's patch give the same bytes on Linux and Windows, and so do workbooks"
done

# The menu and drops as a player's double click starts them: on Windows in
# the folder of armsmith.exe, on Linux in the working folder. The folders'
# paths are written as FOLDER, as the two systems name them differently.
"$linux/armsmith-demo" "$work/menu-linux" V1.05 >/dev/null
cp -r "$work/menu-linux" "$work/menu-windows"
cp "$windows/armsmith.exe" "$work/menu-windows/armsmith.exe"
printf 'Notes\r\nGAME.EXE is no game\r\n' >"$work/menu-linux/notes.txt"
printf 'PK\003\004' >"$work/menu-linux/sheet.ods"
cp "$work/menu-linux/notes.txt" "$work/menu-linux/sheet.ods" "$work/menu-windows/"
chmod -R a+rwX "$work"
windows_folder="Z:$(printf '%s' "$work/menu-windows" | tr / '\\')"
# Runs a player's session on both sides and compares the transcripts.
player_session() {
  local what="$1" input="$2"
  shift 2
  local linux_arguments=() windows_arguments=()
  for file in "$@"; do
    linux_arguments+=("$work/menu-linux/$file")
    windows_arguments+=("$windows_folder\\$file")
  done
  (cd "$work/menu-linux" &&
    printf '%b' "$input" | ARMSMITH_OWN_WINDOW=1 "$linux/armsmith" "${linux_arguments[@]}" >"$work/linux.out" || true)
  (cd "$work" && printf '%b' "$input" |
    ARMSMITH_OWN_WINDOW=1 "$wine" "$work/menu-windows/armsmith.exe" "${windows_arguments[@]}" >"$work/windows.out" ||
    true)
  sed -i "s|$work/menu-linux/|FOLDER\\\\|g" "$work/linux.out"
  sed -i "s|$(printf '%s' "$windows_folder" | sed 's/\\/\\\\/g')\\\\|FOLDER\\\\|g" "$work/windows.out"
  if cmp -s "$work/linux.out" "$work/windows.out"; then
    echo "the menu: $what prints the same transcript on Linux and Windows ($(wc -l <"$work/linux.out") lines)"
  else
    echo "the menu: $what prints different transcripts on Linux and Windows:"
    diff "$work/linux.out" "$work/windows.out" || true
    status=1
  fi
}
player_session "a session of a wrong letter and make" 'x\nm\nq\n'
# The game changed since: stats.xlsx holds a change to patch.
for side in linux windows; do
  (cd "$work/menu-$side" && "$linux/armsmith" GAME.EXE edited.txt make >/dev/null &&
    sed -i 's/\tGun 7\t/\tRenamed\t/' edited.txt && "$linux/armsmith" GAME.EXE edited.txt patch >/dev/null)
done
player_session "a session of answers, patch, a mod and restore" 'p\nno\np\nYes\nw\nr\n\nq\n'
# Restored, the game no longer holds what stats.xlsx holds.
(cd "$work/menu-linux" && "$linux/armsmith" GAME.EXE x restore >/dev/null)
(cd "$work/menu-windows" && "$wine" "$work/menu-windows/armsmith.exe" GAME.EXE x restore >/dev/null)
player_session "the menu with stats.xlsx older than the game" 'q\n'
player_session "a dropped text file that is no stats file" '' notes.txt
player_session "a dropped .ods" '' sheet.ods
exit "$status"
