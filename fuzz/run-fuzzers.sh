#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, starting
# from the seed corpus in fuzz/corpus (which it leaves as it is). Fails on
# any finding; the input that caused it is kept in build/fuzz/findings.
#
#   fuzz/run-fuzzers.sh [SECONDS [JOBS]]   (per target; 60 s and one job by default)
#   FUZZ_TARGETS="workbook_file" fuzz/run-fuzzers.sh ...   (only those targets)
#
# With JOBS above 1 each target runs as that many processes at once
# (libFuzzer's -fork). The workbook readers' memory limit is their bound:
# what the process takes at rest (about 60 MiB with the small quarantine
# set below) plus the largest input and 32 MiB, and no single allocation
# beyond 48 MiB; a reader that takes more is a finding.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
jobs="${2:-1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=8:malloc_context_size=8}"
cd "$top"
cmake --workflow --preset fuzz >/dev/null

findings="$top/build/fuzz/findings"
mkdir -p "$findings"
status=0
# The round trip's input is a list of four-byte edits: longer inputs from
# the start make more edits per run.
declare -A options=(
  [patch_reader]="-max_len=65536 -rss_limit_mb=4096"
  [round_trip]="-max_len=2048 -len_control=0 -rss_limit_mb=4096"
  [workbook_reader]="-max_len=131072 -rss_limit_mb=112 -malloc_limit_mb=48"
  [workbook_file]="-max_len=1048576 -rss_limit_mb=112 -malloc_limit_mb=48 -dict=fuzz/workbook_file.dict"
  [sheet_pieces]="-max_len=65536 -rss_limit_mb=4096"
)
fork=""
if [ "$jobs" -gt 1 ]; then fork="-fork=$jobs -ignore_crashes=0"; fi
for target in ${FUZZ_TARGETS:-patch_reader workbook_reader workbook_file sheet_pieces round_trip}; do
  corpus="$(mktemp -d)"
  echo "== ${target}_fuzz for ${seconds} s"
  # shellcheck disable=SC2086
  if ! build/fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 ${options[$target]} $fork \
      -print_final_stats=1 -artifact_prefix="$findings/${target}-" "$corpus" "fuzz/corpus/$target" \
      > "build/fuzz/${target}.log" 2>&1; then
    status=1
    tail -n 60 "build/fuzz/${target}.log"
  fi
  grep -E '^#[0-9]+\s+DONE|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "build/fuzz/${target}.log" || true
  rm -rf "$corpus"
done
exit "$status"
