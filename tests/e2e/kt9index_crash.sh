#!/usr/bin/env bash
# Kills kt9index (SIGKILL) at every write of a run, with nothing and with a few bytes of that
# write on disk, over a directory holding the previous outputs. Whatever point it died at:
# the document and the style library are unchanged, each of DOC.BOD, DOC.TOC, DOC.IDX is the
# previous file or the one a whole run writes (never a cut one under a finished name),
# DOC.BAK follows DOC.IDX, and a run started afterwards finishes as a whole run does.
# Then two runs on two documents of one directory share it at once: each takes its own index
# store letter. Usage: kt9index_crash.sh BIN_DIR (holding kt9index, kt9index.ovr and kt9doc).
set -uo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/kt9index_lib.sh"

# A document big enough that the streams flush several times and the index store spills to
# its work files: headings, a forward reference (the body's second reading), an include and
# many index entries.
{
  printf '{#20:Crash Me      0}Title\n{v}\n'
  printf '{k:  1   0   0    0    0}First{k:  1   0   0    0    0}\n'
  printf 'See page{#0C:later }.\n{Q:INC.DOC }\n'
  for i in $(seq 1000 2499); do
    printf 'Paragraph %s of the crash walk, long enough to fill a few pages.\n' "$i"
    printf '{#12:entry\\xFF%s\\xFFof\\xFFa\\xFFlong\\xFFmain\\xFFtext sub\\xFF%s 0 }\n' "$i" $((i % 7))
  done
  printf '{G:x}{k:  1   0   0    0    0}Second{k:  1   0   0    0    0}\n'
  printf '{#0B:later }The end.\n'
} >DOC.txt
"$bin/kt9doc" make DOC.txt DOC.DOC
printf '{#20:Inc      0}{v}Included text.\n' >INC.txt
"$bin/kt9doc" make INC.txt INC.DOC
rm -f DOC.txt INC.txt
style S.STY index

mkdir base
mv DOC.DOC INC.DOC S.STY base/
printf 'old body' >base/DOC.BOD
printf 'old contents' >base/DOC.TOC
printf 'old index' >base/DOC.IDX
printf 'old backup' >base/DOC.BAK

# A whole run without a kill gives the complete outputs the walk compares with.
cp -r base whole
(cd whole && "$bin/kt9index" DOC.DOC S.STY </dev/null >/dev/null)
check "whole run status" [ $? = 0 ]
check "whole run keeps the previous index" cmp -s whole/DOC.BAK base/DOC.IDX
check "whole run leaves only its outputs" \
  [ "$(cd whole && ls | tr '\n' ' ')" = "DOC.BAK DOC.BOD DOC.DOC DOC.IDX DOC.TOC INC.DOC S.STY " ]

either() {  # either FILE : the previous file or the complete one
  cmp -s "run/$1" "base/$1" || cmp -s "run/$1" "whole/$1"
}

backup_follows() {
  if cmp -s run/DOC.IDX whole/DOC.IDX; then
    cmp -s run/DOC.BAK base/DOC.IDX
  else
    cmp -s run/DOC.BAK base/DOC.BAK || cmp -s run/DOC.BAK base/DOC.IDX
  fi
}

kills=0
for keep in 0 7; do
  n=1
  while :; do
    rm -rf run
    cp -r base run
    (cd run && KT9_KILL_AFTER_WRITES="$n:$keep" "$bin/kt9index" DOC.DOC S.STY \
      </dev/null >/dev/null 2>&1) 2>/dev/null
    status=$?
    if [ "$status" = 0 ]; then
      break  # past the last write: the run finished
    fi
    kills=$((kills + 1))
    at="write $n keeping $keep"
    check "$at: killed" [ "$status" = 137 ]
    for f in DOC.DOC INC.DOC S.STY; do
      check "$at: $f unchanged" cmp -s "run/$f" "base/$f"
    done
    for f in DOC.BOD DOC.TOC DOC.IDX; do
      check "$at: $f previous or complete" either "$f"
    done
    check "$at: DOC.BAK follows DOC.IDX" backup_follows
    # The next run finishes as a whole run does, whatever the killed one left.
    (cd run && "$bin/kt9index" DOC.DOC S.STY </dev/null >/dev/null 2>&1)
    check "$at: next run status" [ $? = 0 ]
    for f in DOC.BOD DOC.TOC DOC.IDX; do
      check "$at: next run's $f" cmp -s "run/$f" "whole/$f"
    done
    n=$((n + 1))
  done
  check "kill points with keep $keep" [ "$n" -gt 10 ]
done
echo "kill points tried: $kills"

# Two runs at once in one directory, on two documents: the first holds its index store open
# while it waits at the full warning area (standard input is a pipe that stays silent), the
# second runs meanwhile and must take the next store letter.
mkdir two
cp base/INC.DOC base/S.STY two/
{
  printf '{#20:Warn Me      0}{v}\n'
  for i in 1 2 3 4 5 6 7 8 9 10; do printf 'Ref %s{#0C:none%s }\n' "$i" "$i"; done
  printf '{#12:alpha  0 }\n'
} >A.txt
"$bin/kt9doc" make A.txt two/A.DOC
printf '{#20:Other      0}{v}Other{#12:beta  0 }\n' >B.txt
"$bin/kt9doc" make B.txt two/B.DOC
rm -f A.txt B.txt
mkfifo keys
(cd two && "$bin/kt9index" A.DOC S.STY <../keys >../a.out 2>&1) &
first=$!
exec 3>keys  # holds the pipe open: the first run blocks at the Enter prompt
for _ in $(seq 1 100); do
  [ -e 'two/OUTPUT.$$a' ] && break
  sleep 0.05
done
check "first run holds letter a" [ -e 'two/OUTPUT.$$a' ]
(cd two && "$bin/kt9index" B.DOC S.STY </dev/null >../b.out 2>&1)
check "second run status" [ $? = 0 ]
check "second run's index" [ -s two/B.IDX ]
check "second run took its own letter" [ -e 'two/OUTPUT.$$a' ]
printf '\r\r' >&3
exec 3>&-
wait "$first"
check "first run status" [ $? = 0 ]
check "first run's index" [ -s two/A.IDX ]
check "both runs removed their work files" [ -z "$(cd two && ls | grep -i '\$\$')" ]
check "the index holds its own entry" \
  grep -qi alpha <("$bin/kt9doc" text two/A.IDX)
check "the other index holds its own entry" \
  grep -qi beta <("$bin/kt9doc" text two/B.IDX)

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
