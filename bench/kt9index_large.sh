#!/usr/bin/env bash
# kt9index's peak memory on a large body: a document that includes a document of headings,
# labels, page references and index entries COPIES times (360: a body of about 820 MB), with
# the index on, beside the same run over one copy; the peak must not grow with the body.
# Also cp of the body's size for the time. Usage: kt9index_large.sh BIN_DIR [COPIES]
set -euo pipefail
bin=$(cd "$1" && pwd)
copies=${2:-360}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$copies" <<'PY'
import sys
s = bytearray(4096)
s[1:12] = b"{STYLE 1.5}"
s[0x23C] = 65
s[0x6AA] = 1  # the index on
for i, (name, style, suffix) in enumerate([(b"Chapter ", 1, b"."), (b"Section ", 1, b""),
                                           (b"", 4, b")"), (b"", 3, b"")]):
    at = 0xAED + 105 * i
    s[at:at + len(name)] = name
    s[at + 0x21] = style
    s[at + 0x22:at + 0x22 + len(suffix)] = suffix
open("S.STY", "wb").write(bytes(s))
M = b"\x7f"
for name, n in (("B.DOC", int(sys.argv[1])), ("ONE.DOC", 1)):
    d = M + b" Bench Generator      0 " + M + M + b"v" + M
    for i in range(n):
        d += b"Part %d " % i + M + b"\x12part\xff%d sub 0 \x12" % (i % 1000) + M
        d += M + b"QINC.DOC Q" + M + b"\r\n"
    d += M + b"\x01" + M
    open(name, "wb").write(d)
PY
"$bin/kt9index_toc_gen" headings INC.DOC
read -r kt_s kt_kb < <("$bin/kt9index_bench_run" "$bin/kt9index" B.DOC S.STY 2>&1 >/dev/null | tail -1)
body=$(stat -c %s B.BOD)
read -r cp_s _ < <("$bin/kt9index_bench_run" cp B.BOD COPY.BOD 2>&1 >/dev/null | tail -1)
rm -f B.BOD B.TOC B.IDX COPY.BOD
read -r one_s one_kb < <("$bin/kt9index_bench_run" "$bin/kt9index" ONE.DOC S.STY 2>&1 >/dev/null | tail -1)
ls ./*'$'* >/dev/null 2>&1 && { echo "temporary files were left" >&2; exit 1; }
echo "body: $body bytes ($copies copies of a $(stat -c %s INC.DOC)-byte document)"
echo "kt9index: ${kt_s} s, peak ${kt_kb} KB (one copy: ${one_s} s, peak ${one_kb} KB)"
echo "cp of the body: ${cp_s} s"
awk "BEGIN{printf \"peak: %d KB (goal: at most 65536 KB); ratio kt9index / cp: %.2f\n\", $kt_kb, $kt_s / $cp_s}"
