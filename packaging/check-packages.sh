#!/usr/bin/env bash
# Checks the two packages in build/package: lists the zip's files and that
# its text files end every line with CR LF, that the .deb holds the manual
# page and that it renders, then has
# the armsmith.exe from the zip (under Wine) and the armsmith from the .deb
# (unpacked) each make the stats file and the workbook of a demo game, and
# compares them with what the Linux build makes.
#
#   packaging/check-packages.sh LINUX_BUILD_DIR
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
linux="$(cd "$1" && pwd)"
version="$(sed -n 's/^project(armsmith VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
zip="$top/build/package/armsmith-$version-windows-x64.zip"
deb="$top/build/package/armsmith_${version}_amd64.deb"
wine="${WINE:-/usr/lib/wine/wine64}"
work="$(mktemp -d)"
chmod a+rwx "$work"
trap 'rm -rf "$work"' EXIT

echo "== $(basename "$zip")"
unzip -l "$zip"
for file in armsmith.exe readme.txt LICENSE stats-file.md spreadsheets.md; do
  unzip -l "$zip" "$file" >/dev/null || { echo "the zip lacks $file"; exit 1; }
done
echo "== $(basename "$deb")"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"
if ! dpkg-deb --contents "$deb" | grep -q ' ./usr/share/man/man1/armsmith.1.gz$'; then
  echo "the .deb lacks the manual page"
  exit 1
fi

mkdir -p "$work/zip" "$work/deb"
unzip -q "$zip" -d "$work/zip"
dpkg-deb -x "$deb" "$work/deb"
status=0
# The installed manual page renders, with no warning.
if command -v man >/dev/null; then
  page="$work/deb/usr/share/man/man1/armsmith.1.gz"
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/man.txt")"
  if [ -n "$warnings" ] || ! grep -q '^EXIT STATUS' "$work/man.txt"; then
    echo "debian package: its manual page does not render: $warnings"
    status=1
  else
    echo "debian package: its manual page renders ($(wc -l <"$work/man.txt") lines)"
  fi
fi
# Every text file in the zip has CR LF line ends throughout, as older
# Notepad shows only those as line breaks.
for file in readme.txt LICENSE stats-file.md spreadsheets.md; do
  lines="$(tr -cd '\n' <"$work/zip/$file" | wc -c)"
  crlf="$(grep -c $'\r$' "$work/zip/$file" || true)"
  returns="$(tr -cd '\r' <"$work/zip/$file" | wc -c)"
  if [ "$lines" -eq 0 ] || [ "$crlf" -ne "$lines" ] || [ "$returns" -ne "$lines" ]; then
    echo "windows package: $file has $lines lines, $crlf of them ending in CR LF"
    status=1
  else
    echo "windows package: $file ends all its $lines lines with CR LF"
  fi
done
for side in linux windows debian; do
  "$linux/armsmith-demo" "$work/$side" V1.05 --awkward >/dev/null
done
chmod -R a+rwX "$work"
(cd "$work/linux" && "$linux/armsmith" GAME.EXE stats.txt make >/dev/null)
(cd "$work/windows" && "$wine" "$work/zip/armsmith.exe" GAME.EXE stats.txt make >/dev/null)
(cd "$work/debian" && "$work/deb/usr/bin/armsmith" GAME.EXE stats.txt make >/dev/null)
for side in windows debian; do
  if cmp "$work/linux/stats.txt" "$work/$side/stats.txt"; then
    echo "$side package: make writes the same stats file as the Linux build"
  else
    echo "$side package: make writes a different stats file"
    status=1
  fi
done
# A workbook holds the time it was made: each package's workbook is patched
# by the Linux build instead, which must give the same game as its own.
(cd "$work/windows" && "$wine" "$work/zip/armsmith.exe" GAME.EXE stats.xlsx make >/dev/null)
(cd "$work/debian" && "$work/deb/usr/bin/armsmith" GAME.EXE stats.xlsx make >/dev/null)
(cd "$work/linux" && "$linux/armsmith" GAME.EXE stats.txt patch >/dev/null)
for side in windows debian; do
  (cd "$work/$side" && "$linux/armsmith" GAME.EXE stats.xlsx patch >/dev/null)
  if cmp "$work/linux/GAME.EXE" "$work/$side/GAME.EXE" && cmp "$work/linux/data/binarydata/itemdesc.edt" \
    "$work/$side/data/binarydata/itemdesc.edt"; then
    echo "$side package: its workbook patches the game as the stats file does"
  else
    echo "$side package: its workbook patches the game differently"
    status=1
  fi
done
exit "$status"
