#!/usr/bin/env bash
# kt9loc in a terminal (tmux): Escape while the third of five documents is indexed, answered N
# (the run goes on and completes) and, in a second run, answered Y (the catalogue stays as it
# was before that run, which the screen says); Y in the first run of a new catalogue deletes
# what it began. Both end with status 0. Skipped without tmux.
# Usage: kt9loc_run_tmux.sh PATH-TO-KT9LOC
set -u
KT9LOC=$(readlink -f "$1")
command -v tmux >/dev/null || { echo "kt9loc run tmux: skipped (no tmux)"; exit 0; }
WORK=$(mktemp -d)
# A tmux server of this test's own, its socket in WORK: tests that run side by side must not
# share the default server.
export TMUX_TMPDIR=$WORK
unset TMUX
# A session that outlives the test's own keeps the server up between them: a new session asked
# for just as the last one ends would meet a server on its way out.
if command -v tmux >/dev/null; then tmux new-session -d -s keeper "sleep 3600"; fi
SESSION=kt9loc_run_$$
trap 'tmux kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
screen() { tmux capture-pane -p -t "$SESSION"; }
# wait_for TEXT: up to 5 seconds for TEXT on the screen.
wait_for() {
  for _ in $(seq 50); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  fail "waited for [$1]"; screen; return 1
}
start() {
  tmux kill-session -t "$SESSION" 2>/dev/null
  tmux new-session -d -s "$SESSION" -x 80 -y 25 \
    "cd '$WORK/cwd' && '$KT9LOC' ../docs 31 30 7 15 112 ''; echo EXIT \$?; sleep 30"
  wait_for "Press Enter"
}

mkdir -p "$WORK/cwd" "$WORK/docs"
# The first two documents are empty: the keyboard is polled at the first refill of a window,
# which an empty document never reaches, so a waiting Escape is seen in the third.
: >"$WORK/docs/D1.TXT"
: >"$WORK/docs/D2.TXT"
for i in 3 4 5; do yes "word$i text and more text" | head -c 3000 >"$WORK/docs/D$i.TXT"; done

start
tmux send-keys -t "$SESSION" Enter Escape
wait_for "Stop indexing?" && {
  S=$(screen)
  grep -q "^ \*D3.TXT" <<<"$S" || fail "N: the third document is not marked"
  grep -q "^  D4.TXT" <<<"$S" || fail "N: the fourth document is marked already"
  grep -q "Press Enter to index" <<<"$S" && fail "N: row 12 still holds the prompt"
}
tmux send-keys -t "$SESSION" n
wait_for "Active documents:    5"
wait_for "nothing new to index"
tmux send-keys -t "$SESSION" Escape
wait_for "EXIT 0"
[ -f "$WORK/docs/kt9loc.ctl" ] || fail "N: no control file"

mkdir "$WORK/before"
cp -p "$WORK/docs/"kt9loc* "$WORK/before/"
touch -d '2030-01-01' "$WORK/docs/D3.TXT" "$WORK/docs/D4.TXT"
start
tmux send-keys -t "$SESSION" Enter Escape
wait_for "Stop indexing? The catalogue then stays as it was before."
tmux send-keys -t "$SESSION" y
wait_for "The catalogue is kept as it was before this update."
wait_for "Active documents:    5"
tmux send-keys -t "$SESSION" Escape
wait_for "EXIT 0"
for f in "$WORK/before/"*; do
  cmp -s "$f" "$WORK/docs/${f##*/}" || fail "Y: ${f##*/} is not the one before the run"
done
[ -e "$WORK/docs/kt9loc.@@@" ] && fail "Y: the merge file stayed behind"
[ -z "$(ls -A "$WORK/cwd")" ] || fail "Y: the work list stayed behind"

rm -f "$WORK/docs/"kt9loc*
start
tmux send-keys -t "$SESSION" Enter Escape
wait_for "Stop indexing? The new catalogue is then deleted."
tmux send-keys -t "$SESSION" y
wait_for "EXIT 0"
for f in kt9loc.ctl kt9loc0.tdx kt9loc.@@@; do [ -e "$WORK/docs/$f" ] && fail "Y, new: $f left"; done
[ -z "$(ls -A "$WORK/cwd")" ] || fail "Y, new: the work list stayed behind"

[ "$FAILS" -eq 0 ] && echo "kt9loc run tmux: all passed"
exit $((FAILS > 0))
