#!/usr/bin/env bash
# Runs the Linux and the Windows binary (under Wine) on copies of the same
# demo game folders and checks that make writes the same stats file, that
# a patch of an edited file leaves the same game files, byte for byte, that
# restore puts the same files back, that each side patches the other's
# workbook to the same files, and that changes writes the same mod, which
# patches the same files.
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
exit "$status"
