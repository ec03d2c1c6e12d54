#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, starting
# from the seed corpus in fuzz/corpus (which it leaves as it is). Fails on
# any finding; the input that caused it is kept in build/fuzz/findings.
#
#   fuzz/run-fuzzers.sh [SECONDS]   (per target; 60 by default)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
cd "$top"
cmake --workflow --preset fuzz >/dev/null

findings="$top/build/fuzz/findings"
mkdir -p "$findings"
status=0
# The round trip's input is a list of four-byte edits: longer inputs from
# the start make more edits per run.
declare -A options=(
  [patch_reader]="-max_len=65536"
  [round_trip]="-max_len=2048 -len_control=0"
  [workbook_reader]="-max_len=131072"
)
for target in patch_reader workbook_reader round_trip; do
  corpus="$(mktemp -d)"
  echo "== ${target}_fuzz for ${seconds} s"
  # shellcheck disable=SC2086
  if ! build/fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 ${options[$target]} \
      -print_final_stats=1 -artifact_prefix="$findings/${target}-" "$corpus" "fuzz/corpus/$target" \
      > "build/fuzz/${target}.log" 2>&1; then
    status=1
    tail -n 60 "build/fuzz/${target}.log"
  fi
  grep -E '^#[0-9]+\s+DONE|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "build/fuzz/${target}.log" || true
  rm -rf "$corpus"
done
exit "$status"
