#!/usr/bin/env bash
# Runs kt9index headless on small documents and checks the files it leaves and its exit
# statuses. Usage: kt9index_e2e.sh BIN_DIR (holding kt9index, kt9index.ovr and kt9doc).
set -uo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/kt9index_lib.sh"

doc() {  # doc FILE NOTATION
  printf '%s' "$2" >"$1.txt"
  "$bin/kt9doc" make "$1.txt" "$1" && rm -f "$1.txt"
}

run() {  # run KEYS ARGS... : sets status and out
  out=$(printf "$1" | "$bin/kt9index" "${@:2}")
  status=$?
}

style S.STY
style IDX.STY index

# The body document is the document up to its end-of-text command, its heading given the
# empty label of a style library without level names (and a line feed), the body temporary
# is gone.
doc R.DOC '{#20:Report Me      0}Title
{k:  1   0   0    0    0}One{k:  1   0   0    0    0}
Some text \x7F\xC1 and {W:5 } more.
{#01}after the end'
doc WANT.BOD '{#20:Report Me      0}Title
One\n
Some text \x7F\xC1 and {W:5 } more.
'
cp R.DOC R.ORIG
run '' R.DOC S.STY
check "body run status" [ "$status" = 0 ]
check "body document" cmp -s R.BOD WANT.BOD
check "body temporary removed" [ ! -e 'R.$bd' ]
check "document unchanged" cmp -s R.DOC R.ORIG
check "progress shown" grep -q "Writing the body document of R" <<<"$out"

# Too few arguments: the usage on standard error, status 2, no screen, nothing written.
mkdir one && cd one
out=$(printf '' | "$bin/kt9index" R.DOC 2>err)
status=$?
check "usage status" [ "$status" = 2 ]
check "usage on standard error" grep -q "Usage: kt9index" err
check "no screen with the usage" [ -z "$out" ]
rm err
check "usage writes nothing" [ -z "$(ls)" ]
cd ..

# The message file: missing (status 1) and damaged (status 255).
mkdir alone && cp "$bin/kt9index" alone/
out=$(cd alone && PATH=/nonexistent ./kt9index R.DOC S.STY </dev/null)
status=$?
check "missing message file status" [ "$status" = 1 ]
check "missing message file text" grep -q "Cannot open message file kt9index.ovr; looked for:" <<<"$out"
err=$(cd alone && PATH="/nonexistent:/also/not" ./kt9index R.DOC S.STY </dev/null 2>&1 >/dev/null)
check "missing message file on standard error, every place named" [ "$err" = "kt9index: cannot open the message file kt9index.ovr; looked for:
  kt9index.ovr
  /nonexistent/kt9index.ovr
  /also/not/kt9index.ovr
  $work/alone/kt9index.ovr" ]
head -c 70 "$bin/kt9index.ovr" >alone/kt9index.ovr
out=$(cd alone && PATH=/nonexistent ./kt9index R.DOC S.STY </dev/null)
status=$?
check "damaged message file status" [ "$status" = 255 ]
check "damaged message file text" grep -q "Cannot read message file" <<<"$out"
# Found along PATH when it is not beside the program.
rm alone/kt9index.ovr
mkdir msgdir && cp "$bin/kt9index.ovr" msgdir/
out=$(cd alone && PATH="/nonexistent:$work/msgdir" ./kt9index </dev/null 2>&1)
status=$?
check "message file along PATH" [ "$status" = 2 ]
check "message file along PATH text" grep -q "Usage: kt9index" <<<"$out"

# Prompts: Escape cancels with status 1 (nothing written); input that runs out ends with
# status 3.
run '\033' MISSING.DOC S.STY
check "escape at the prompt" [ "$status" = 1 ]
check "escape leaves the prompt" grep -q "Document to process: MISSING.DOC" <<<"$out"
run '' MISSING.DOC S.STY
check "input ends at the prompt" [ "$status" = 3 ]
check "nothing left by a cancelled run" [ ! -e 'MISSING.$tc' ]
mkdir FOLDER.DOC
run '' FOLDER.DOC S.STY
check "a directory as the document" [ "$status" = 3 ]
del='\033[3~'
run "$del$del$del$del$del$del$del$del$del$del${del}R.DOC\r" MISSING.DOC S.STY
check "a typed name is taken" [ "$status" = 0 ]

# The run never writes over its own inputs.
cp R.DOC 'NOTES.$TC'
run '' 'NOTES.$TC' S.STY
check "document named like a temporary" [ "$status" = 1 ]
check "refusal shown" grep -q 'Files ending in .$TC' <<<"$out"
check "document named like a temporary is kept" cmp -s 'NOTES.$TC' R.DOC
cp S.STY R.BOD
run '\033' R.DOC R.BOD
check "style library named like the body document" [ "$status" = 1 ]
check "style library kept" cmp -s R.BOD S.STY
run '' report.toc S.STY
check "output extension" grep -q 'Files ending in .TOC' <<<"$out"

# A fatal error removes the run's temporary files: the index store cannot be made in a
# directory where the name of every one of its work files is taken by a folder.
deep=dddddddddddddddddddddddddddddddddddddddddddddddddddddddd
mkdir "$deep" && cp R.DOC "$deep/R.DOC"
for letter in a b c d e f g h i j k l m n o p; do mkdir "$deep/OUTPUT.\$\$$letter"; done
run '' "$deep/R.DOC" IDX.STY
check "fatal status" [ "$status" = 1 ]
check "fatal shows its message" grep -q "Cannot create the work files of the index" <<<"$out"
check "fatal removes the TOC temporary" [ ! -e "$deep/R.\$tc" ]
check "fatal removes the body temporary" [ ! -e "$deep/R.\$bd" ]

# With an index the store's work files are made beside the document.
mkdir ix && cp R.DOC ix/R.DOC
run '' ix/R.DOC IDX.STY
check "index run status" [ "$status" = 0 ]
check "index run body" cmp -s ix/R.BOD WANT.BOD

# Index work files whose runs are gone do not keep their letters: with the leftovers of 16
# killed runs in the folder a run takes letter a back and writes its index; the leftovers of
# the other letters stay.
mkdir left && cp R.DOC left/R.DOC
for l in a b c d e f g h i j k l m n o p; do printf 'old' >"left/OUTPUT.\$\$$l"; printf 'old' >"left/GOBACK.\$\$$l"; done
run '' left/R.DOC IDX.STY
check "leftovers: run status" [ "$status" = 0 ]
check "leftovers: body written" cmp -s left/R.BOD WANT.BOD
check "leftovers: index written" [ -s left/R.IDX ]
check "leftovers: letter a taken back and removed" [ ! -e 'left/OUTPUT.$$a' ] && [ ! -e 'left/GOBACK.$$a' ]
check "leftovers: the other letters' files stay" [ "$(ls left | grep -c '\$\$')" = 30 ]

# Letters that live runs hold are not taken: 16 runs wait at the full warning area, each
# holding a letter; the 17th names the files in its error. Once they are gone their letters
# serve again.
mkdir held
refs=""
for i in 1 2 3 4 5 6 7 8 9 10; do refs="$refs Ref{#0C:n$i }"; done
doc held/W.DOC "{#20:Warn      0}{v}$refs"
mkfifo keys
exec 3<>keys  # a writer that sends nothing: the waiting runs wait
pids=""
for i in $(seq 16); do
  cp held/W.DOC "held/W$i.DOC"
  "$bin/kt9index" "held/W$i.DOC" IDX.STY <keys >/dev/null 2>&1 &
  pids="$pids $!"
done
for _ in $(seq 500); do [ "$(ls held | grep -c 'OUTPUT')" = 16 ] && break; sleep 0.01; done
check "held: 16 runs hold a letter each" [ "$(ls held | grep -c 'OUTPUT')" = 16 ]
out=$(printf '' | "$bin/kt9index" held/W.DOC IDX.STY 2>err)
status=$?
check "held: status" [ "$status" = 1 ]
check "held: the error names the files" grep -qF 'Error:   Other runs hold the index work files held/OUTPUT.$$a-p, GOBACK.$$a-p' <<<"$out"
check "held: the error on standard error" [ "$(cat err)" = 'kt9index: held/W.DOC:0: error: Other runs hold the index work files held/OUTPUT.$$a-p, GOBACK.$$a-p' ]
check "held: its temporaries removed" [ ! -e 'held/W.$bd' ] && [ ! -e 'held/W.$tc' ]
check "held: the others' work files untouched" [ "$(ls held | grep -c '\$\$')" = 32 ]
kill -TERM $pids
wait $pids
exec 3>&-
rm -f keys err
check "held: the ended runs removed their work files" [ "$(ls held | grep -c '\$\$')" = 0 ]
run '' held/W.DOC IDX.STY
check "held: free again" [ "$status" = 0 ]

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
