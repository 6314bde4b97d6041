#!/usr/bin/env bash
# End-to-end checks of kt9loc: start-up refusals, the main screen, the review screen's paging,
# the command keys, the places of the work list and the control file, and the exit statuses.
# Usage: kt9loc_e2e.sh PATH-TO-KT9LOC (vazaz.ovr lies beside it).
set -u
KT9LOC=$(readlink -f "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
check() { # check NAME EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

# run DIR KEYS [ARGS...]: runs in $WORK/cwd with the keys; sets STATUS, OUT (the final screen).
run() {
  local dir=$1 keys=$2
  shift 2
  (cd "$WORK/cwd" && printf "$keys" | env -u DAVUDU "$KT9LOC" "$dir" 31 30 7 15 112 "" "$@" \
     >"$WORK/out" 2>"$WORK/err")
  STATUS=$?
  OUT=$(cat "$WORK/out")
}
line() { sed -n "$(($1 + 1))p" <<<"$OUT"; }

mkdir -p "$WORK/cwd" "$WORK/empty" "$WORK/docs" "$WORK/big"
for i in 1 2 3; do echo text > "$WORK/docs/DOC$i.TXT"; done
echo x > "$WORK/docs/SETUP.EXE"
for i in $(seq -w 1 120); do : > "$WORK/big/N$i.DOC"; done

# Fewer than seven arguments: a usage line on standard error, status 2, no screen.
OUT=$(cd "$WORK/cwd" && "$KT9LOC" a 1 2 3 4 5 2>"$WORK/err" </dev/null)
check "six arguments: status" 2 $?
check "six arguments: stdout" "" "$OUT"
check "six arguments: usage" \
  'usage: kt9loc DIRECTORY HEADER HEADER-HIGHLIGHT NORMAL HIGHLIGHT STATUS PATHLIST (for example: kt9loc docs 31 30 7 15 112 "")' \
  "$(cat "$WORK/err")"

# --help and --version on standard output, status 0, before anything else.
OUT=$("$KT9LOC" --help </dev/null 2>"$WORK/err")
check "help: status" 0 $?
check "help: usage first" "usage: kt9loc DIRECTORY HEADER HEADER-HIGHLIGHT NORMAL HIGHLIGHT STATUS PATHLIST (for example: kt9loc docs 31 30 7 15 112 \"\")" "$(head -1 <<<"$OUT")"
check "version" "kt9loc 1.0.0" "$("$KT9LOC" --version </dev/null)"

# An attribute that is no number: a line naming it, the usage, status 2, no screen.
(cd "$WORK/cwd" && "$KT9LOC" ../docs 31 30 7 abc 112 "" </dev/null >"$WORK/out" 2>"$WORK/err")
check "attribute abc: status" 2 $?
check "attribute abc: no screen" "" "$(cat "$WORK/out")"
check "attribute abc: report" 'kt9loc: the HIGHLIGHT attribute (argument 5) is not a number: "abc"' \
  "$(head -1 "$WORK/err")"

# A catalogue directory that is not there is reported at once; one written with a closing
# separator is the same directory.
(cd "$WORK/cwd" && "$KT9LOC" ../nowhere 31 30 7 15 112 "" </dev/null >"$WORK/out" 2>"$WORK/err")
check "no directory: status" 2 $?
check "no directory: report" 'kt9loc: the catalogue directory "../nowhere" does not exist or is not a directory' \
  "$(cat "$WORK/err")"
(cd "$WORK/cwd" && "$KT9LOC" ../docs/DOC1.TXT 31 30 7 15 112 "" </dev/null >"$WORK/out" 2>"$WORK/err")
check "a file as directory: status" 2 $?
run ../docs/ '\033'
check "closing separator: status" 0 "$STATUS"

# A directory argument too long for its 66-byte string is refused, never cut.
LONG=$(printf 'd%.0s' $(seq 66))
run "$LONG" ''
check "long directory: status" 2 "$STATUS"
check "long directory: stdout" "" "$OUT"
grep -q "65 characters" "$WORK/err" || fail "long directory: no report"

# Too little memory for the bitmap: message 22 on the error line, status 1.
OUT=$(cd "$WORK/cwd" && printf '\033' | KT9LOC_MEMORY=10300 "$KT9LOC" ../docs 31 30 7 15 112 "")
check "memory: status" 1 $?

# The main screen of a directory with documents, as the layout puts it together.
run ../docs '\033'
check "main screen: status" 0 "$STATUS"
EXPECTED="../docs                                     Active documents:    0
*.*                                      Superseded versions:    0

┌───────────────────────────────────────────────────────────────────┬──────────┐
│  D O C U M E N T   C A T A L O G U E                              │ KT9LOC   │
│  New and changed documents of this directory are listed below.    │          │
│                                                                   │          │
│  Enter     index the listed documents  Ctrl+D  change directory   │ Ctrl+R   │
│  Esc       leave                       Ctrl+F  choose file names  │ rebuild  │
│  PgUp PgDn page the list               Ctrl+E  excluded types     │ anew     │
└───────────────────────────────────────────────────────────────────┴──────────┘

 Press Enter to index the documents listed below or Esc to leave.

  DOC1.TXT
  DOC2.TXT
  DOC3.TXT"
check "main screen" "$EXPECTED" "$(head -17 <<<"$OUT")"
check "main screen: rows below" "" "$(sed -n '18,25p' <<<"$OUT" | tr -d '\n')"
check "main screen: 25 lines" 25 "$(wc -l <"$WORK/out" | tr -d ' ')"

# A new catalogue left with Escape creates nothing and leaves no work list.
run ../empty '\033'
check "empty: status" 0 "$STATUS"
check "empty: message 23" " There is nothing new to index. Press Enter to update anyway or Esc to leave." "$(line 12)"
check "empty: no files" "" "$(ls -A "$WORK/empty")"
check "empty: no work list" "" "$(ls -A "$WORK/cwd")"

# Enter on a new catalogue creates the control file in the catalogue directory first.
run ../empty '\r\033'
check "enter: status" 0 "$STATUS"
[ -f "$WORK/empty/kt9loc.ctl" ] || fail "enter: no kt9loc.ctl"
check "enter: no work list" "" "$(ls -A "$WORK/cwd")"
rm -f "$WORK/empty/kt9loc.ctl"

# Rebuild (Ctrl+R) then Escape goes back to a normal cycle; a second Escape ends.
run ../empty '\022\033'
check "rebuild, one Escape: input ran out" 3 "$STATUS"
check "rebuild, one Escape: no work list" "" "$(ls -A "$WORK/cwd")"
run ../empty '\022\033\033'
check "rebuild, two Escapes" 0 "$STATUS"
# Each dialog, left with Escape, comes back to a new cycle.
run ../docs '\004\033\006\033\005\033\033'
check "dialog keys" 0 "$STATUS"

# After an update run the next screen says how many documents it indexed; files whose names
# are not DOS names are counted, as they are never catalogued.
mkdir -p "$WORK/mixed"
for i in 1 2; do echo text > "$WORK/mixed/M$i.TXT"; done
echo text > "$WORK/mixed/meeting-notes-2024.txt"
echo text > "$WORK/mixed/my file.txt"
run ../mixed '\033'
check "mixed: no count before a run" "" "$(line 11)"
check "mixed: names not listed" \
  " Files not catalogued because their names are not DOS (8.3) names: 2" "$(line 13)"
run ../mixed '\r\033'
check "mixed: status" 0 "$STATUS"
check "mixed: indexed" " Documents indexed by the update that just ended: 2" "$(line 11)"
run ../mixed '\r\033'
check "mixed: nothing new indexed" " Documents indexed by the update that just ended: 0" "$(line 11)"

# Paging 120 names: End shows page 2 (twenty names in two columns), Home page 0 again.
run ../big '\033[F\033'
check "end: status" 0 "$STATUS"
check "end: row 14" "  N101.DOC       N111.DOC" "$(line 14)"
check "end: row 23" "  N110.DOC       N120.DOC" "$(line 23)"
check "end: row 24" "" "$(line 24)"
run ../big '\033[F\033[H\033[6~\033'
check "home, pgdn: row 14" \
  "  N051.DOC       N061.DOC       N071.DOC       N081.DOC       N091.DOC" "$(line 14)"
check "home, pgdn: message 42" \
  "  More names follow: press PgDn for the next page, PgUp to go back." "$(line 24)"

# The work list is made in the current directory: a directory of its name there stops the
# scan (message 17, twice, then status 1); one in the catalogue directory does not.
mkdir "$WORK/docs/kt9loc.###"
run ../docs '\033'
check "work list beside the documents" 0 "$STATUS"
rmdir "$WORK/docs/kt9loc.###"
mkdir "$WORK/cwd/kt9loc.###"
run ../docs '\033\033'
check "work list cannot be created" 1 "$STATUS"
rmdir "$WORK/cwd/kt9loc.###"

# No message file anywhere: the built-in notice and status 1.
cp "$KT9LOC" "$WORK/alone"
OUT=$(cd "$WORK/cwd" && printf 'x' | env -u DAVUDU PATH=/nonexistent "$WORK/alone" ../docs 31 30 7 15 112 "" \
      2>/dev/null)
check "no message file: status" 1 $?
check "no message file: notice" "Message file vazaz.ovr not found. Press a key to abort." "$(line 11)"
check "no message file: first place" "  vazaz.ovr" "$(line 13)"
OUT=$(cd "$WORK/cwd" && printf 'x' | env -u DAVUDU PATH=/nonexistent "$WORK/alone" ../docs 31 30 7 15 112 "" \
      2>&1 >/dev/null)
check "no message file: stderr" "kt9loc: the message file vazaz.ovr was not found; looked for it as:
  vazaz.ovr  (the current directory)
  /nonexistent\\vazaz.ovr  (PATH)
  $WORK/vazaz.ovr  (the program's directory)" "$OUT"
# A program folder of 60 characters and more (a build folder) still finds the file beside it.
DEEP="$WORK/build-0123456789abcdef0123456789abcdef01234567/bin"
mkdir -p "$DEEP"
cp "$KT9LOC" "$(dirname "$KT9LOC")/vazaz.ovr" "$DEEP"
OUT=$(cd "$WORK/cwd" && printf '\033' | env -u DAVUDU PATH=/nonexistent "$DEEP/kt9loc" ../docs 31 30 7 15 112 "")
check "deep program folder: status" 0 $?
grep -q "Active documents:" <<<"$OUT" || fail "deep program folder: no main screen"
# Found on the extra search path.
OUT=$(cd "$WORK/cwd" && printf '\033' | env -u DAVUDU PATH=/nonexistent "$WORK/alone" ../docs 31 30 7 15 112 \
      "/nonexistent;$(dirname "$KT9LOC")")
check "extra search path" 0 $?

# Two runs at once. The first waits on its review screen, its keys coming through a pipe kept
# open; the others are refused before they touch anything (status 4, a line on standard error).
mkdir -p "$WORK/cwd2"
mkfifo "$WORK/keys.fifo"
(cd "$WORK/cwd" && exec env -u DAVUDU "$KT9LOC" ../docs 31 30 7 15 112 "" \
   <"$WORK/keys.fifo" >"$WORK/first" 2>&1) &
FIRST=$!
exec 3>"$WORK/keys.fifo"
for _ in $(seq 100); do [ -e "$WORK/cwd/kt9loc.###" ] && break; sleep 0.05; done
OUT=$(cd "$WORK/cwd2" && printf '\r\033' | env -u DAVUDU "$KT9LOC" ../docs 31 30 7 15 112 "" \
      2>"$WORK/err")
check "same catalogue: status" 4 $?
check "same catalogue: no screen" "" "$OUT"
grep -q "another kt9loc is working on the catalogue in ../docs" "$WORK/err" ||
  fail "same catalogue: no report"
check "same catalogue: no work list" "" "$(ls -A "$WORK/cwd2")"
[ -e "$WORK/docs/kt9loc.ctl" ] && fail "same catalogue: a control file was made"
OUT=$(cd "$WORK/cwd" && printf '\033' | env -u DAVUDU "$KT9LOC" ../empty 31 30 7 15 112 "" \
      2>"$WORK/err")
check "same current directory: status" 4 $?
grep -q "another kt9loc is running in this directory" "$WORK/err" ||
  fail "same current directory: no report"
# Ctrl+D towards the catalogue the first run holds: message 71, and the directory stays.
OUT=$(cd "$WORK/cwd2" && printf '\004\177\177\177\177\177\177\177\177../docs\r\033\033\033' |
      env -u DAVUDU "$KT9LOC" ../empty 31 30 7 15 112 "")
check "directory held: status" 0 $?
check "directory held: row 0" "../empty" "$(sed -n 1p <<<"$OUT" | cut -c1-8)"
# Killed, the first run leaves its locks with the system: the next run goes ahead.
kill -9 "$FIRST"
wait "$FIRST" 2>/dev/null
exec 3>&-
rm -f "$WORK/cwd/kt9loc.###"
OUT=$(cd "$WORK/cwd2" && printf '\033' | env -u DAVUDU "$KT9LOC" ../docs 31 30 7 15 112 "")
check "after the kill: status" 0 $?

# A stale work list and merge file that are links to a file outside: removed, never written
# through (nor renamed into the place of a content file); the outside file stays as it was.
mkdir -p "$WORK/links/docs" "$WORK/links/cwd"
echo text >"$WORK/links/docs/A.TXT"
echo outside >"$WORK/outside"
ln -s "$WORK/outside" "$WORK/links/cwd/kt9loc.###"
ln -s "$WORK/outside" "$WORK/links/docs/kt9loc.@@@"
(cd "$WORK/links/cwd" && printf '\r\033' | env -u DAVUDU "$KT9LOC" ../docs 31 30 7 15 112 "" \
   >/dev/null 2>&1)
check "links: status" 0 $?
check "links: the outside file" outside "$(cat "$WORK/outside")"
[ -f "$WORK/links/docs/kt9loc0.tdx" ] && [ ! -L "$WORK/links/docs/kt9loc0.tdx" ] ||
  fail "links: kt9loc0.tdx is not a file of its own"
check "links: nothing left" "" "$(ls -A "$WORK/links/cwd")$(ls "$WORK/links/docs" | grep '@@@')"

# A document too large for ten content files even in an empty catalogue (a sparse file, never
# read) is left out with a notice; the document after it is catalogued.
mkdir -p "$WORK/huge/docs" "$WORK/huge/cwd"
truncate -s $((819200 * 256)) "$WORK/huge/docs/A.TXT"
echo text >"$WORK/huge/docs/B.TXT"
# Escape acknowledges the notice, then leaves.
(cd "$WORK/huge/cwd" && printf '\r\033\033' | env -u DAVUDU "$KT9LOC" ../docs 31 30 7 15 112 "" \
   >"$WORK/out" 2>"$WORK/err")
check "too large: status" 0 $?
grep -q "^kt9loc: A document is too large for any catalogue" "$WORK/err" ||
  fail "too large: no notice: $(cat "$WORK/err")"
check "too large: records" 1 "$(od -An -tu2 -N2 "$WORK/huge/docs/kt9loc.ctl" | tr -d ' ')"

# Headless, an error line reaches standard error as it is shown.
(cd "$WORK/cwd" && printf '\033' | KT9LOC_MEMORY=abc "$KT9LOC" ../docs 31 30 7 15 112 "" \
   >/dev/null 2>"$WORK/err")
check "memory abc: status" 1 $?
grep -q "^kt9loc: There is not enough memory to run the catalogue" "$WORK/err" ||
  fail "memory abc: nothing on standard error: $(cat "$WORK/err")"

# In a terminal.
if command -v tmux >/dev/null; then
  SESSION="kt9loc_e2e_$$"
  tmux new-session -d -s "$SESSION" -x 80 -y 25 \
    "cd '$WORK/cwd' && '$KT9LOC' ../big 31 30 7 15 112 ''; echo EXIT \$?; sleep 30"
  for _ in $(seq 50); do
    tmux capture-pane -p -t "$SESSION" | grep -q "Press Enter" && break
    sleep 0.1
  done
  SCREEN=$(tmux capture-pane -p -t "$SESSION")
  grep -q "D O C U M E N T   C A T A L O G U E" <<<"$SCREEN" || fail "tmux: no header box"
  grep -q "^  N001.DOC       N011.DOC" <<<"$SCREEN" || fail "tmux: no names"
  tmux send-keys -t "$SESSION" NPage
  sleep 0.3
  tmux capture-pane -p -t "$SESSION" | grep -q "^  N051.DOC" || fail "tmux: PgDn"
  tmux send-keys -t "$SESSION" Escape
  for _ in $(seq 50); do
    tmux capture-pane -p -t "$SESSION" | grep -q "EXIT" && break
    sleep 0.1
  done
  tmux capture-pane -p -t "$SESSION" | grep -q "EXIT 0" || fail "tmux: status"
  tmux kill-session -t "$SESSION" 2>/dev/null
  check "tmux: no work list" "" "$(ls -A "$WORK/cwd")"
fi

[ "$FAILS" -eq 0 ] && echo "kt9loc e2e: all passed"
exit $((FAILS > 0))
