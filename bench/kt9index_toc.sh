#!/usr/bin/env bash
# kt9index over a document of 20 000 headings, 20 000 labels and 20 000 page references (half
# forward) beside kt9index over a document of the same size without those commands, in one
# run: best of three timings each, their peak memory and their ratio.
# Usage: kt9index_toc.sh BIN_DIR [HEADINGS] (100000: 17 MB; 1200000: about 200 MB)
set -euo pipefail
bin=$(cd "$1" && pwd)
headings=${2:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A style library: level names and numbering styles, a TOC of 65 columns.
python3 - <<'PY'
s = bytearray(4096)
s[1:12] = b"{STYLE 1.5}"
s[0x23C] = 65
for i, (name, style, suffix) in enumerate([(b"Chapter ", 1, b"."), (b"Section ", 1, b""),
                                           (b"", 4, b")"), (b"", 3, b"")]):
    at = 0xAED + 105 * i
    s[at:at + len(name)] = name
    s[at + 0x21] = style
    s[at + 0x22:at + 0x22 + len(suffix)] = suffix
open("S.STY", "wb").write(bytes(s))
PY
"$bin/kt9index_toc_gen" headings H.DOC "$headings"
size=$(stat -c %s H.DOC)
"$bin/kt9index_toc_gen" plain P.DOC "$size"

best() {  # best DOC: the best of three runs of kt9index on DOC, "seconds kilobytes"
  local best_s="" kb=""
  for _ in 1 2 3; do
    rm -f ./*.BOD ./*.TOC
    read -r s kb < <("$bin/kt9index_bench_run" "$bin/kt9index" "$1" S.STY 2>&1 >/dev/null | tail -1)
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s; fi
  done
  echo "$best_s $kb"
}

read -r plain_s plain_kb < <(best P.DOC)
read -r head_s head_kb < <(best H.DOC)
[ -s H.BOD ] && [ -s H.TOC ] || { echo "the headings run wrote no body or TOC" >&2; exit 1; }
echo "documents: $size bytes each ($headings headings)"
echo "plain copy:                  ${plain_s} s, peak ${plain_kb} KB"
echo "headings, labels, references: ${head_s} s, peak ${head_kb} KB"
awk "BEGIN{printf \"ratio: %.2f (goal: at most 2)\n\", $head_s / $plain_s}"
