#!/usr/bin/env bash
# Runs kt9index headless where its outputs could land in the wrong place or be cut: folders with
# a period, read-only folders, outputs that cannot be installed, two runs on one <base>, includes
# of the run's own files, links in the place of temporaries, a file-size limit and long folders.
# Usage: kt9index_limits_e2e.sh BIN_DIR (holding kt9index, kt9index.ovr and kt9doc).
set -uo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/kt9index_lib.sh"

doc() {  # doc FILE NOTATION
  printf '%s' "$2" >"$1.txt"
  "$bin/kt9doc" make "$1.txt" "$1" && rm -f "$1.txt"
}

run() {  # run KEYS ARGS... : sets status, out and err
  out=$(printf "$1" | "$bin/kt9index" "${@:2}" 2>"$work/stderr")
  status=$?
  err=$(cat "$work/stderr")
}

style S.STY
style IDX.STY index
doc R.DOC '{#20:Report Me      0}Title
Some text.
'
doc WANT.BOD '{#20:Report Me      0}Title
Some text.
'

# A period in a folder's name is no extension: the outputs stay beside the document.
mkdir sub.d && cp R.DOC sub.d/A
run '' sub.d/A S.STY
check "folder with a period: status" [ "$status" = 0 ]
check "folder with a period: body beside the document" cmp -s sub.d/A.BOD WANT.BOD
check "folder with a period: nothing in the current folder" [ ! -e sub.BOD ]
mkdir up && cp R.DOC D
(cd up && "$bin/kt9index" ../D ../S.STY </dev/null >/dev/null 2>&1)
check "../D: body beside the document" cmp -s D.BOD WANT.BOD
check "../D: no ..BOD" [ ! -e ..BOD ] && [ ! -e up/..BOD ]

# A run that did not install all its outputs ends non-zero.
if [ "$(id -u)" != 0 ]; then
  mkdir ro && cp R.DOC ro/R.DOC && chmod a-w ro
  run '' ro/R.DOC S.STY
  check "read-only folder: status 1" [ "$status" = 1 ]
  check "read-only folder: message 2" grep -q 'Cannot open the file ro/R.$tc' <<<"$out"
  chmod u+w ro
fi
mkdir bf && cp R.DOC bf/R.DOC && mkdir bf/R.BOD
run '' bf/R.DOC S.STY
check "body document that is a folder: status 1" [ "$status" = 1 ]
check "body document that is a folder: message 2" grep -q 'Cannot open the file bf/R.BOD' <<<"$out"
check "body document that is a folder: still a folder" [ -d bf/R.BOD ]

# Two runs on one <base> at once: the second is refused before it writes anything, status 4.
# The first waits at the document prompt (BOOK.DOC does not exist) on a pipe kept open.
mkdir two && cp R.DOC two/BOOK.TXT
mkfifo keys
(cd two && "$bin/kt9index" BOOK.DOC ../S.STY <"$work/keys" >/dev/null 2>&1) &
first=$!
exec 9>keys
sleep 0.3
(cd two && "$bin/kt9index" BOOK.TXT ../S.STY </dev/null >"$work/out2" 2>"$work/err2")
status=$?
check "second run on one base: status 4" [ "$status" = 4 ]
check "second run on one base: told on stderr" grep -qx "kt9index: another run is writing the outputs of BOOK (BOOK.BOD, BOOK.TOC, BOOK.IDX); start this one when it has finished" "$work/err2"
check "second run on one base: nothing written" [ "$(ls two)" = BOOK.TXT ]
(cd two && "$bin/kt9index" book.txt ../S.STY </dev/null >/dev/null 2>&1)
check "another spelling of the base: status 4" [ "$?" = 4 ]
(cd two && "$bin/kt9index" ./BOOK.TXT ../S.STY </dev/null >/dev/null 2>&1)
check "another spelling of the path: status 4" [ "$?" = 4 ]
# A document typed at the prompt whose <base> is held: told on the screen (message 131), Escape
# ends.
out=$(cd two && printf '\033[3~\033[3~\033[3~\033[3~\033[3~\033[3~\033[3~\033[3~\033[3~\033[3~\033[3~BOOK.TXT\r' |
  "$bin/kt9index" MISSING.DOC ../S.STY 2>/dev/null)
check "held base typed at the prompt: status 4" [ "$?" = 4 ]
check "held base typed at the prompt: shown" grep -q "Another run is writing the files of BOOK: try again" <<<"$out"
check "held base typed at the prompt: nothing written" [ "$(ls two)" = BOOK.TXT ]
(cd two && "$bin/kt9index" OTHER.TXT ../S.STY </dev/null >/dev/null 2>&1)
check "another base goes ahead (to its prompt)" [ "$?" = 3 ]
exec 9>&-
wait "$first"
check "the first run ends at its prompt" [ "$?" = 3 ]
(cd two && "$bin/kt9index" BOOK.TXT ../S.STY </dev/null >/dev/null 2>&1)
check "the lock goes with the first run" [ "$?" = 0 ] && cmp -s two/BOOK.BOD WANT.BOD

# A link in the place of a temporary is removed, never written through: the file it points to
# stays as it was, and the run goes on to its outputs.
mkdir ln && cd ln
doc L.DOC '{#20:Report Me      0}Title
{k:  1   0   0    0    0}One{k:  1   0   0    0    0}
See{#0C:here }.{#0B:here }
'
doc WANT.BOD '{#20:Report Me      0}Title
One\n
See 1 .
'
echo outside >"$work/OUTSIDE"
for t in '$tc' '$bd' '$bo' '$to'; do ln -s "$work/OUTSIDE" "L.$t"; done
run '' L.DOC ../S.STY
check "links as temporaries: status" [ "$status" = 0 ]
check "links as temporaries: the outside file untouched" [ "$(cat "$work/OUTSIDE")" = outside ]
check "links as temporaries: body document" cmp -s L.BOD WANT.BOD
check "links as temporaries: a table of contents" [ -f L.TOC ] && [ ! -L L.TOC ]
check "links as temporaries: none left" [ -z "$(find . -name 'L.$*')" ]
cd ..

# A file-size limit: the write comes up short as on a full disk (error 102), the run's files
# are removed and the previous body document is kept.
mkdir fs && cd fs
doc BIG.DOC "{#20:Big      0}{v}$(for _ in $(seq 2000); do echo 'A line of the big document.'; done)"
printf 'previous body' >BIG.BOD
out=$(ulimit -f 1; "$bin/kt9index" BIG.DOC ../IDX.STY </dev/null 2>/dev/null)
status=$?
check "file-size limit: status 1" [ "$status" = 1 ]
check "file-size limit: error 102" grep -q "A file could not be written completely" <<<"$out"
check "file-size limit: no temporary or work file left" [ "$(ls)" = "BIG.BOD
BIG.DOC" ]
check "file-size limit: previous body kept" [ "$(cat BIG.BOD)" = "previous body" ]
cd ..

# A document in a long folder: no buffer of the old system limits a path on the host (the
# index's work files, an include made from the document, the outputs beside it).
long="$work/a-folder-whose-path-is-far-longer-than-fifty-three-characters/and-deeper-still"
mkdir -p "$long"
doc "$long/INC.DOC" 'Included'
doc "$long/R.DOC" "{#20:Report Me      0}Title
Some {Q:$long/INC.DOC }text.
"
doc WANT.LONG "{#20:Report Me      0}Title
Some Includedtext.
"
run '' "$long/R.DOC" IDX.STY
check "long folder: status" [ "$status" = 0 ]
check "long folder: body with its include" cmp -s "$long/R.BOD" WANT.LONG
check "long folder: an index" [ -f "$long/R.IDX" ]
check "long folder: no work files left" [ -z "$(find "$long" -name '*.$$?')" ]

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
