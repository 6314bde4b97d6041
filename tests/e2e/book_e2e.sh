#!/usr/bin/env bash
# Runs kt9index headless on the sample book (BOOK.DOC including CHAP3.DOC) with the sample
# style library and compares BOOK.BOD, BOOK.TOC and BOOK.IDX with the expected documents,
# written in the kt9doc notation. A second run keeps the first index as BOOK.BAK.
# Usage: book_e2e.sh BIN_DIR BOOK_DIR EXPECTED_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
book=$(cd "$2" && pwd)
expected=$(cd "$3" && pwd)
. "$(dirname "$0")/kt9index_lib.sh"

same() {  # same NAME FILE WANT_NOTATION: the file against the document the notation stands for
  "$bin/kt9doc" make "$3" want.bin || { failed=$((failed + 1)); return; }
  same_bytes "$1" "$2" want.bin
  rm -f want.bin
}

cp "$book/BOOK.DOC" "$book/CHAP3.DOC" .
"$bin/kt9index" BOOK.DOC "$bin/STANDARD.STY" </dev/null >screen.txt 2>&1
status=$?
check "status 0" [ "$status" = 0 ]
same "body document" BOOK.BOD "$expected/BOOK.BOD.txt"
same "table of contents" BOOK.TOC "$expected/BOOK.TOC.txt"
same "index" BOOK.IDX "$expected/BOOK.IDX.txt"
leftovers=$(ls | grep -i -E '\.\$(tc|bd)$|\$\$' || true)
check "no temporary files left ($leftovers)" [ -z "$leftovers" ]

cp BOOK.IDX first.idx 2>/dev/null
"$bin/kt9index" BOOK.DOC "$bin/STANDARD.STY" </dev/null >/dev/null 2>&1
check "second run status 0" [ "$?" = 0 ]
check "the first index kept as BOOK.BAK" cmp -s BOOK.BAK first.idx
same "index of the second run" BOOK.IDX "$expected/BOOK.IDX.txt"

if [ "$failed" != 0 ]; then
  echo "screen of the first run:" >&2
  cat screen.txt >&2
fi
echo "book_e2e: $passed passed, $failed failed"
[ "$failed" = 0 ]
