#!/usr/bin/env bash
# The body pass of kt9index over a generated document beside cp of the same file, in one
# run: the best of five timings each (with their user and system time), their ratio, and the
# peak memory at two document sizes (it must not grow with the document). Usage: kt9index_body.sh BIN_DIR [MEGABYTES]
set -euo pipefail
bin=$(cd "$1" && pwd)
mb=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 4096 /dev/zero >S.STY
printf '{STYLE 1.5}' | dd of=S.STY bs=1 seek=1 conv=notrunc status=none
"$bin/kt9index_bench_gen" B.DOC "$mb"
"$bin/kt9index_bench_gen" SMALL.DOC 5

best() {  # best COMMAND...: the fastest of five runs, "seconds kilobytes user system"
  local best_s="" best_rest=""
  for _ in 1 2 3 4 5; do
    rm -f B.BOD COPY.DOC
    read -r s rest < <("$bin/kt9index_bench_run" -u "$@" 2>&1 >/dev/null | tail -1)
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then
      best_s=$s
      best_rest=$rest
    fi
  done
  echo "$best_s $best_rest"
}

read -r cp_s cp_kb cp_user cp_sys < <(best cp B.DOC COPY.DOC)
read -r kt_s kt_kb kt_user kt_sys < <(best "$bin/kt9index" B.DOC S.STY)
cmp -s <(head -c -3 B.DOC) B.BOD || { echo "body document differs from the document" >&2; exit 1; }
read -r small_s small_kb < <("$bin/kt9index_bench_run" "$bin/kt9index" SMALL.DOC S.STY 2>&1 >/dev/null | tail -1)
size=$(stat -c %s B.DOC)
echo "document: $size bytes"
echo "cp:       ${cp_s} s (user ${cp_user} s, system ${cp_sys} s), peak ${cp_kb} KB"
echo "kt9index: ${kt_s} s (user ${kt_user} s, system ${kt_sys} s), peak ${kt_kb} KB" \
  "(5 MB document: peak ${small_kb} KB)"
awk "BEGIN{printf \"ratio kt9index / cp: %.2f (goal: at most 3)\n\", $kt_s / $cp_s}"
