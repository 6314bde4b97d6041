#!/usr/bin/env bash
# Runs kt9index headless on a document with headings, labels, page references and includes,
# and compares the body document and the table of contents with bytes worked out by hand.
# Usage: kt9index_toc_e2e.sh BIN_DIR (holding kt9index, kt9index.ovr and kt9doc).
set -uo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/kt9index_lib.sh"

poke() {  # poke FILE OFFSET TEXT: writes TEXT (printf escapes) at OFFSET
  printf "$3" | dd of="$1" bs=1 seek=$(($2)) conv=notrunc status=none
}

doc() {  # doc FILE NOTATION
  printf '%s' "$2" >"$1.txt"
  "$bin/kt9doc" make "$1.txt" "$1" && rm -f "$1.txt"
}

# toc_width 40, full TOC numbers, the contents title, "Chapter 1." and "Section 1".
head -c 4096 /dev/zero >S.STY
poke S.STY 1 '{STYLE 1.5}'
poke S.STY 0x23C '\050'
poke S.STY 0x23F '\001'
poke S.STY 0x903 'Contents'
poke S.STY 0xAED 'Chapter '
poke S.STY 0xB0E '\001.'
poke S.STY 0xB56 'Section '
poke S.STY 0xB77 '\001'

ruler() {  # ruler A B C D: the notation of a ruler command (margins as two hex digits)
  printf '{[:\\x%s\\x%s\\(FF*62)\\x%s\\x%s\\(FF*62)}' "$1" "$2" "$3" "$4"
}
K='{k:  1   0   0    0    0}'
L='{l:  1   0   0    0    0}'

doc M.DOC "{#20:Main Doc      0}$(ruler 00 3C 02 3C)Top{v}
${K}Intro
${K}See page{#0C:end }.
{Q:PART.DOC }{Q:NONE.DOC }{G:x}{#0B:end }Done{#0C:nowhere }{#01}ignored"
doc PART.DOC "{#20:Part X      0}{v}Part text
${L}Sub${L}{Q:PART.DOC }"

doc WANT.BOD "{#20:Main Doc      0}$(ruler 00 3C 02 3C)Top{v}
Chapter 1.Intro
See page 2 .
Part text
Section 1Sub\\n{G:x}Done 0 "
dots() { printf '%*s' "$1" '' | tr ' ' .; }
doc WANT.TOC "{#20:Main Doc      0}$(ruler 02 28 02 28)Top{v}{W:0 }Contents\\n\\
\\n$(ruler 02 28 03 28)\\n1.Intro\\r$(dots 29)1\\n$(ruler 03 28 05 28)1.1Sub$(dots 28)1\\n\\n\\n"

out=$(printf '' | "$bin/kt9index" M.DOC S.STY 2>err)
status=$?
check "status: outputs written, an include lost" [ "$status" = 5 ]
same_bytes "body document" M.BOD WANT.BOD
same_bytes "table of contents" M.TOC WANT.TOC
check "TOC temporary removed" [ ! -e 'M.$tc' ] && [ ! -e 'M.$TC' ]
check "body temporary removed" [ ! -e 'M.$bd' ]
check "missing include shown" grep -q "Cannot open the included document NONE.DOC" <<<"$out"
# Headless, each warning also goes to standard error as it is shown, with the document and
# the offset the reading stood at.
# Each names the offset of its command's marker: M.DOC's head is 19 bytes, the ruler 132,
# "Top", {v} and the line end 8 (159); the two lines that follow 65 (224); the reference to end
# 8 and the 3 bytes after it, the include of PART.DOC 13 (248: the include of NONE.DOC, 13
# bytes); {G:x} 5, {#0B:end } 8 and "Done" 4 (278: the reference to nowhere).
check "warnings on standard error" [ "$(cat err)" = "kt9index: M.DOC:248: warning: Cannot open the included document NONE.DOC
kt9index: M.DOC:278: warning: No label is defined for the page reference nowhere " ]
check "undefined label warned" grep -q "No label is defined for the page reference nowhere" <<<"$out"
check "TOC progress shown" grep -q "Building the table of contents of M" <<<"$out"

# Without headings there is no table of contents, and its temporary is gone all the same.
doc N.DOC '{#20:No Heads      0}{v}Plain text.'
printf '' | "$bin/kt9index" N.DOC S.STY >/dev/null
check "no headings: no TOC" [ ! -e N.TOC ]
check "no headings: TOC temporary removed" [ ! -e 'N.$tc' ]
same_bytes "no headings: body" N.BOD N.DOC

echo "kt9index_toc_e2e: $passed passed, $failed failed"
[ "$failed" = 0 ]
