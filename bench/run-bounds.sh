#!/usr/bin/env bash
# Runs armsmith's check on each crafted workbook (bench/crafted.cpp) in a
# demo game folder and prints its time and peak memory against the reader's
# bounds: read or refused within 1 s, at a peak of at most the file's size
# plus 32 MiB (the whole run's, the program and the game's files
# included). Needs GNU time (apt-get install time). Fails if any case is
# over a bound.
#
#   bench/run-bounds.sh
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build/bench"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DARMSMITH_TESTS=OFF -DARMSMITH_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j 4 >/dev/null
tool="$build/armsmith"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/armsmith-demo" "$work" V1.05 >/dev/null
mkdir "$work/crafted"
"$build/armsmith-crafted" "$work/crafted"
cd "$work"

# Seconds and peak KiB of one check.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$tool" GAME.EXE "$1" check >/dev/null || true
  tail -n 1 "$work/time.txt"
}
"$tool" GAME.EXE small.xlsx make >/dev/null
read -r _ baseline_kib < <(measure small.xlsx)
echo "A check of make's workbook peaks at $((baseline_kib / 1024)) MiB; each case may peak at its size and 32 MiB more."
printf '%-40s %9s %8s %9s %10s %10s\n' case size_KiB seconds peak_MiB extra_MiB bound_MiB
over=0
while IFS=$'\t' read -r file name; do
  size_kib=$(( $(stat -c %s "crafted/$file") / 1024 ))
  read -r seconds peak_kib < <(measure "crafted/$file")
  peak_mib=$(( peak_kib / 1024 ))
  extra_mib=$(( (peak_kib - baseline_kib) / 1024 ))
  bound_mib=$(( size_kib / 1024 + 32 ))
  verdict=ok
  if awk "BEGIN { exit !($seconds > 1.0) }" || [ "$peak_mib" -gt "$bound_mib" ]; then
    verdict=OVER
    over=1
  fi
  printf '%-40s %9d %8s %9d %10d %10d  %s\n' "$name" "$size_kib" "$seconds" "$peak_mib" "$extra_mib" "$bound_mib" "$verdict"
done < crafted/names.txt
exit "$over"
