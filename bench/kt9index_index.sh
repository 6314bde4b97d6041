#!/usr/bin/env bash
# The whole kt9index run over a document with 20 000 (or COMMANDS) index commands beside
# makeindex on the same entries, in one run: best of three timings each and their ratio.
# Usage: kt9index_index.sh BIN_DIR [COMMANDS]
set -euo pipefail
bin=$(cd "$1" && pwd)
commands=${2:-20000}
if ! command -v makeindex >/dev/null; then
  # The peer comes with Debian's texlive-binaries.
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get install -y texlive-binaries >/dev/null
  fi
  command -v makeindex >/dev/null || {
    echo "makeindex is missing: install it with 'apt-get install texlive-binaries'" >&2
    exit 1
  }
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A style library with the index on (0x6AA), letter headings (0x6AD) and two columns (0x6AC).
head -c 4096 /dev/zero >S.STY
printf '{STYLE 1.5}' | dd of=S.STY bs=1 seek=1 conv=notrunc status=none
printf '\x01' | dd of=S.STY bs=1 seek=$((0x6AA)) conv=notrunc status=none
printf '\x02\x01' | dd of=S.STY bs=1 seek=$((0x6AC)) conv=notrunc status=none
printf 'Index' | dd of=S.STY bs=1 seek=$((0x9C7)) conv=notrunc status=none
# The makeindex input has a name of its own: B.idx would be B.IDX to a DOS name lookup.
"$bin/kt9index_index_gen" B.DOC M.idx "$commands"

best() {  # best COMMAND...: the best of three runs, "seconds kilobytes"
  local best_s="" best_kb=""
  for _ in 1 2 3; do
    rm -f B.IDX B.BAK M.ind M.ilg
    read -r s kb < <("$bin/kt9index_bench_run" "$@" 2>&1 >/dev/null | tail -1)
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s; fi
    best_kb=$kb
  done
  echo "$best_s $best_kb"
}

read -r mi_s mi_kb < <(best makeindex -q M.idx)
read -r kt_s kt_kb < <(best "$bin/kt9index" B.DOC S.STY)
[ -s B.IDX ] || { echo "kt9index wrote no index" >&2; exit 1; }
ls ./*'$'* >/dev/null 2>&1 && { echo "temporary files were left" >&2; exit 1; }
echo "index commands: $commands, index document: $(stat -c %s B.IDX) bytes, md5 $(md5sum <B.IDX | cut -c1-32)"
echo "makeindex: ${mi_s} s, peak ${mi_kb} KB"
echo "kt9index:  ${kt_s} s, peak ${kt_kb} KB (the whole run: body, index and TOC passes)"
awk "BEGIN{printf \"ratio kt9index / makeindex: %.2f (goal: at most 0.5, peak at most 65536 KB)\n\", $kt_s / $mi_s}"
