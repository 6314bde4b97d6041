#!/usr/bin/env bash
# kt9index in a terminal (tmux): a wrong document name corrected at the prompt with Space,
# Delete, Insert and Backspace; Escape at the style library prompt; a fatal error (a file size
# limit makes a write come up short) ended with Escape; the warning area filling up and its
# Enter prompt. Each checks the screen and the files afterwards. Skipped without tmux.
# Usage: kt9index_tmux.sh BIN_DIR (holding kt9index, kt9index.ovr and kt9doc).
set -u
BIN=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "kt9index tmux: skipped (no tmux)"; exit 0; }
WORK=$(mktemp -d)
# A tmux server of this test's own, its socket in WORK: tests that run side by side must not
# share the default server.
export TMUX_TMPDIR=$WORK
unset TMUX
# A session that outlives the test's own keeps the server up between them: a new session asked
# for just as the last one ends would meet a server on its way out.
if command -v tmux >/dev/null; then tmux new-session -d -s keeper "sleep 3600"; fi
SESSION=kt9index_tmux_$$
trap 'tmux kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
PASSED=0
FAILS=0
ok() { PASSED=$((PASSED + 1)); }
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
screen() { tmux capture-pane -p -t "$SESSION"; }
row() { screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
# wait_for TEXT: up to 5 seconds for TEXT on the screen.
wait_for() {
  for _ in $(seq 50); do screen | grep -qF -- "$1" && { ok; return 0; }; sleep 0.1; done
  fail "waited for [$1]"
  screen
  return 1
}
# wait_exit STATUS: up to 5 seconds for the program to end with STATUS.
wait_exit() {
  for _ in $(seq 50); do [ -s "$WORK/status" ] && break; sleep 0.1; done
  local got
  got=$(cat "$WORK/status" 2>/dev/null)
  if [ "$got" = "$1" ]; then ok; else fail "exit status [$got], not [$1]"; screen; fi
}
running() { [ ! -e "$WORK/status" ]; }
# Once the program has ended, the terminal shows its last screen printed again below the
# shell's line, one row higher than the program had it.
expect_final_row() {  # expect_final_row N TEXT
  local got
  got=$(row $(($1 - 1)))
  if [ "$got" = "$2" ]; then ok; else fail "final row $1 is [$got], not [$2]"; fi
}
expect_row() {  # expect_row N TEXT
  local got
  got=$(row "$1")
  if [ "$got" = "$2" ]; then ok; else fail "row $1 is [$got], not [$2]"; fi
}
expect() {  # expect NAME CONDITION...
  local name=$1
  shift
  if "$@"; then ok; else fail "$name"; fi
}
# The status goes to a file, not to the pane, so that the last screen stays as it is.
start() {  # start DIR PREFIX ARGS...: runs kt9index in DIR after PREFIX (shell commands)
  local dir=$1 prefix=$2
  shift 2
  rm -f "$WORK/status"
  tmux kill-session -t "$SESSION" 2>/dev/null
  tmux new-session -d -s "$SESSION" -x 80 -y 25 \
    "cd '$dir' && $prefix '$BIN/kt9index' $*; echo \$? >'$WORK/status'; sleep 30"
}

style() {
  head -c 4096 /dev/zero >"$1"
  printf '{STYLE 1.5}' | dd of="$1" bs=1 seek=1 conv=notrunc status=none
}
doc() {  # doc FILE NOTATION
  printf '%s' "$2" >"$WORK/doc.txt"
  "$BIN/kt9doc" make "$WORK/doc.txt" "$1"
}

# A wrong name: RXPORT.DOC does not exist. Space steps over R, Delete takes the X out,
# Insert opens a blank, a wrong letter is typed, Backspace goes back over it and E replaces
# it: REPORT.DOC.
mkdir "$WORK/fix"
style "$WORK/fix/S.STY"
doc "$WORK/fix/REPORT.DOC" '{#20:Fix Me      0}{v}Fixed text.'
start "$WORK/fix" "" RXPORT.DOC S.STY
wait_for "Document to process: RXPORT.DOC"
expect_row 12 "Cannot open the file RXPORT.DOC"
tmux send-keys -t "$SESSION" Space DC
wait_for "Document to process: RPORT.DOC"
tmux send-keys -t "$SESSION" IC Z BSpace E
wait_for "Document to process: REPORT.DOC"
tmux send-keys -t "$SESSION" Enter
wait_exit 0
expect_final_row 11 "Document:       REPORT.DOC"
expect_final_row 12 "Style library:  S.STY"
expect_final_row 13 "Writing the body document of REPORT"
expect "corrected name: body document" grep -q "Fixed text" "$WORK/fix/REPORT.BOD"
expect "corrected name: no temporary left" [ -z "$(ls "$WORK/fix" | grep '\$')" ]

# Escape at the style library prompt: nothing is created.
mkdir "$WORK/esc"
cp "$WORK/fix/REPORT.DOC" "$WORK/esc/"
start "$WORK/esc" "" REPORT.DOC NOSUCH.STY
wait_for "Style library: STANDARD.STY"
expect_row 11 "Document:       REPORT.DOC"
expect_row 13 "Cannot open the file NOSUCH.STY"
tmux send-keys -t "$SESSION" Escape
wait_exit 1
expect_final_row 13 ""
expect "style Escape: nothing written" [ "$(ls "$WORK/esc")" = "REPORT.DOC" ]

# A fatal error: with a file size limit of 1 KiB (and the signal it sends ignored) the body
# temporary's first write comes up short. The error stands in the warning area with the
# Escape prompt; the run's files are removed and the previous body document is kept.
mkdir "$WORK/fatal"
style "$WORK/fatal/S.STY"
doc "$WORK/fatal/BIG.DOC" "{#20:Big      0}{v}$(for _ in $(seq 2000); do echo 'A line of the big document.'; done)"
printf 'previous body' >"$WORK/fatal/BIG.BOD"
start "$WORK/fatal" "trap '' XFSZ; ulimit -f 1;" BIG.DOC S.STY
wait_for "Press Escape to end."
expect_row 2 "Error:   A file could not be written completely: the disk may be full"
expect_row 3 "Press Escape to end."
tmux send-keys -t "$SESSION" Enter x
sleep 0.2
expect "fatal: other keys do not end it" running
tmux send-keys -t "$SESSION" Escape
wait_exit 1
expect "fatal: temporaries removed" [ -z "$(ls "$WORK/fatal" | grep '\$')" ]
expect "fatal: previous body kept" [ "$(cat "$WORK/fatal/BIG.BOD")" = "previous body" ]

# The same limit without the shell ignoring the signal it sends: the program ignores it itself,
# so the write comes up short as on a full disk, and the terminal is given back as it was.
rm -f "$WORK"/fatal/BIG.\$*
start "$WORK/fatal" "ulimit -f 1;" BIG.DOC S.STY
wait_for "Press Escape to end."
expect_row 2 "Error:   A file could not be written completely: the disk may be full"
tmux send-keys -t "$SESSION" Escape
wait_exit 1
expect "file-size limit: temporaries removed" [ -z "$(ls "$WORK/fatal" | grep '\$')" ]
expect "file-size limit: previous body kept" [ "$(cat "$WORK/fatal/BIG.BOD")" = "previous body" ]
expect "file-size limit: the alternate screen left" \
  [ "$(tmux display-message -p -t "$SESSION" '#{alternate_on}')" = 0 ]

# The warning area: ten references to labels never defined give ten warnings; the eighth
# waits for Enter with the area full, then the area is blanked and the eighth stands on row 2.
mkdir "$WORK/warn"
style "$WORK/warn/S.STY"
refs=""
for i in 1 2 3 4 5 6 7 8 9 10; do refs="$refs Ref{#0C:n$i }"; done
doc "$WORK/warn/W.DOC" "{#20:Warn      0}{v}$refs"
start "$WORK/warn" "" W.DOC S.STY
wait_for "The warning area is full: press Enter"
expect_row 2 "Warning: No label is defined for the page reference n1"
expect_row 8 "Warning: No label is defined for the page reference n7"
expect_row 9 "The warning area is full: press Enter"
tmux send-keys -t "$SESSION" x Escape
sleep 0.2
expect "warnings: other keys do not go on" running
tmux send-keys -t "$SESSION" Enter
wait_exit 0
expect_final_row 2 "Warning: No label is defined for the page reference n8"
expect_final_row 3 "Warning: No label is defined for the page reference n9"
expect_final_row 4 "Warning: No label is defined for the page reference n10"
expect_final_row 5 ""
expect_final_row 9 ""
expect "warnings: body written" grep -q "Ref 0  Ref 0" "$WORK/warn/W.BOD"

echo "$PASSED passed, $FAILS failed"
exit $((FAILS > 0))
