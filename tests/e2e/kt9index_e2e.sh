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

# Too few arguments: the usage, status 0, nothing written.
mkdir one && cd one
run '' R.DOC
check "usage status" [ "$status" = 0 ]
check "usage shown" grep -q "Usage: kt9index" <<<"$out"
check "usage writes nothing" [ -z "$(ls)" ]
cd ..

# The message file: missing (status 1) and damaged (status 255).
mkdir alone && cp "$bin/kt9index" alone/
out=$(cd alone && PATH=/nonexistent ./kt9index R.DOC S.STY </dev/null)
status=$?
check "missing message file status" [ "$status" = 1 ]
check "missing message file text" grep -q "Cannot open message file" <<<"$out"
head -c 70 "$bin/kt9index.ovr" >alone/kt9index.ovr
out=$(cd alone && PATH=/nonexistent ./kt9index R.DOC S.STY </dev/null)
status=$?
check "damaged message file status" [ "$status" = 255 ]
check "damaged message file text" grep -q "Cannot read message file" <<<"$out"
# Found along PATH when it is not beside the program.
rm alone/kt9index.ovr
mkdir msgdir && cp "$bin/kt9index.ovr" msgdir/
out=$(cd alone && PATH="/nonexistent:$work/msgdir" ./kt9index </dev/null)
status=$?
check "message file along PATH" [ "$status" = 0 ]
check "message file along PATH text" grep -q "Usage: kt9index" <<<"$out"

# Prompts: Escape cancels with status 0; input that runs out ends with status 3.
run '\033' MISSING.DOC S.STY
check "escape at the prompt" [ "$status" = 0 ]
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
check "document named like a temporary" [ "$status" = 0 ]
check "refusal shown" grep -q 'Files ending in .$TC' <<<"$out"
check "document named like a temporary is kept" cmp -s 'NOTES.$TC' R.DOC
cp S.STY R.BOD
run '\033' R.DOC R.BOD
check "style library named like the body document" [ "$status" = 0 ]
check "style library kept" cmp -s R.BOD S.STY
run '' report.toc S.STY
check "output extension" grep -q 'Files ending in .TOC' <<<"$out"

# A fatal error removes the run's temporary files: the index store cannot be made in a
# directory where every letter of its work files is taken.
deep=dddddddddddddddddddddddddddddddddddddddddddddddddddddddd
mkdir "$deep" && cp R.DOC "$deep/R.DOC"
for letter in a b c d e f g h i j k l m n o p; do : >"$deep/OUTPUT.\$\$$letter"; done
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

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
