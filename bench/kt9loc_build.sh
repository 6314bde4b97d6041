#!/usr/bin/env bash
# The catalogue benchmark: kt9loc builds a new catalogue of a generated directory (2000 files
# of words, 200 MB), and in the same run cindex (Debian package codesearch, its own trigram
# indexer) indexes the same directory and cat reads it. Then kt9loc starts again over the
# unchanged directory (the incremental run, which finds nothing to do). The new catalogue is
# built twice: with the default threads (the machine's cores) and with KT9LOC_THREADS=1. Best
# of three timings each, with peak memory. The incremental run is timed once more as the mean
# of 20 runs to the millisecond, since hundredths of a second are coarse beside a run that
# short. Goals: kt9loc faster than cindex, at most 1 x cat (one thread: 2.5 x cat), peak memory
# at most 64 MB, incremental run at most 10 ms.
# Usage: kt9loc_build.sh BIN_DIR [FILES [BYTES_PER_FILE]]
set -euo pipefail
bin=$(cd "$1" && pwd)
files=${2:-2000}
bytes=${3:-100000}
if ! command -v cindex >/dev/null; then
  echo "cindex is missing: install the Debian package codesearch (apt-get install codesearch)" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: install the Debian package time (apt-get install time)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/docs" "$work/cwd"
"$bin/kt9loc_bench_gen" "$work/docs" "$files" "$bytes"
# The generated 200 MB go to disk before any timing, so that no run waits for their writeback.
sync
export CSEARCHINDEX=$work/csearchindex

# measure NAME KEYS COMMAND...: "seconds kilobytes" of one run, keys on standard input.
measure() {
  local keys=$1
  shift
  printf "$keys" >"$work/keys"
  (cd "$work/cwd" && /usr/bin/time -f "%e %M" -o "$work/time" "$@" <"$work/keys" >/dev/null 2>&1)
  cat "$work/time"
}
# best PREPARE KEYS COMMAND...: the best of three runs, each after PREPARE.
best() {
  local prepare=$1 keys=$2
  shift 2
  local best_s="" best_kb=""
  for _ in 1 2 3; do
    eval "$prepare"
    read -r s kb < <(measure "$keys" "$@")
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s; best_kb=$kb; fi
  done
  echo "$best_s $best_kb"
}

fresh_catalogue='rm -f "$work"/docs/kt9loc*'
kt9loc=("$bin/kt9loc" ../docs 31 30 7 15 112 "")
read -r cat_s cat_kb < <(best : '' sh -c "cat '$work'/docs/*.TXT >/dev/null")
read -r cindex_s cindex_kb < <(best 'rm -f "$CSEARCHINDEX"' '' cindex "$work/docs")
read -r one_s one_kb < <(best "$fresh_catalogue" '\r\033' env KT9LOC_THREADS=1 "${kt9loc[@]}")
read -r new_s new_kb < <(best "$fresh_catalogue" '\r\033' "${kt9loc[@]}")
[ -f "$work/docs/kt9loc.ctl" ] || { echo "kt9loc made no catalogue" >&2; exit 1; }
records=$(od -An -tu2 -N2 "$work/docs/kt9loc.ctl" | tr -d ' ')
read -r inc_s inc_kb < <(best : '\033' "${kt9loc[@]}")
# mean_ms RUNS KEYS COMMAND...: mean wall time of RUNS runs in milliseconds.
mean_ms() {
  local runs=$1 keys=$2
  shift 2
  printf "$keys" >"$work/keys"
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do
    (cd "$work/cwd" && "$@" <"$work/keys" >/dev/null 2>&1)
  done
  end=$(date +%s%N)
  awk "BEGIN{printf \"%.1f\", ($end - $start) / 1e6 / $runs}"
}
inc_ms=$(mean_ms 20 '\033' "${kt9loc[@]}")

echo "directory: $files files, $((files * bytes)) bytes;" \
  "catalogue: $records records, $(ls "$work"/docs/kt9loc*.tdx | wc -l) content files"
echo "cat:                 ${cat_s} s, peak ${cat_kb} KB"
echo "cindex:              ${cindex_s} s, peak ${cindex_kb} KB"
echo "kt9loc new:          ${new_s} s, peak ${new_kb} KB ($(nproc) cores)"
echo "kt9loc new, 1 thread: ${one_s} s, peak ${one_kb} KB"
echo "kt9loc incremental:  ${inc_s} s, peak ${inc_kb} KB; mean of 20 runs ${inc_ms} ms"
awk "BEGIN{printf \"kt9loc / cindex: %.2f (goal: below 1)\n\", $new_s / $cindex_s}"
awk "BEGIN{printf \"kt9loc / cat: %.2f (goal: at most 1)\n\", $new_s / $cat_s}"
awk "BEGIN{printf \"kt9loc 1 thread / cat: %.2f (goal: at most 2.5)\n\", $one_s / $cat_s}"
awk "BEGIN{printf \"peak memory: %.1f MB (goal: at most 64)\n\", ($new_kb > $one_kb ? $new_kb : $one_kb) / 1024}"
echo "incremental: mean of 20 runs ${inc_ms} ms (goal: at most 10 ms)"
