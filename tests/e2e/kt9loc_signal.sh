#!/usr/bin/env bash
# kt9loc asked to end in the middle of a long update run of an existing catalogue and of a new
# one, headless and in a terminal (tmux): SIGINT, SIGTERM and SIGHUP, and Ctrl+C typed on the
# terminal. The program must end with status 128 + the signal, leave the existing catalogue
# byte for byte as it was before the run (a new one: nothing of it), no work list and no merge
# file; in the terminal, stty -a must be the same before and after.
# Usage: kt9loc_signal.sh PATH-TO-KT9LOC
set -u
KT9LOC=$(readlink -f "$1")
WORK=$(mktemp -d)
# A tmux server of this test's own, its socket in WORK: tests that run side by side must not
# share the default server.
export TMUX_TMPDIR=$WORK
unset TMUX
# A session that outlives the test's own keeps the server up between them: a new session asked
# for just as the last one ends would meet a server on its way out.
if command -v tmux >/dev/null; then tmux new-session -d -s keeper "sleep 3600"; fi
SESSION=kt9loc_signal_$$
trap 'tmux kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
# Four bytes a bitmap row: the run merges every 32 blocks, so that 280 documents of 20 KB take
# a second or more.
export KT9LOC_MEMORY=$((10240 + 257 * 4)) TZ=UTC
unset DAVUDU

mkdir -p "$WORK/base/docs" "$WORK/base/cwd"
for i in $(seq 20); do yes "doc$i alpha beta gamma delta words" | head -c 20000 >"$WORK/base/docs/D$i.TXT"; done
(cd "$WORK/base/cwd" && printf '\r\033' | "$KT9LOC" ../docs 31 30 7 15 112 '' >/dev/null 2>&1) ||
  fail "first run"
for i in $(seq 21 300); do yes "doc$i alpha beta gamma delta words" | head -c 20000 >"$WORK/base/docs/D$i.TXT"; done
# One changed document: its record is marked superseded by the scan, and must come back.
yes "changed text" | head -c 3000 >"$WORK/base/docs/D1.TXT"

# left DIR WHAT NEW: the catalogue files of DIR are those of base (none when NEW), no temporary.
left() {
  local dir=$1 what=$2 new=$3
  if [ "$new" = new ]; then
    ls "$dir/docs" | grep -q '^kt9loc' && fail "$what: files of the new catalogue left: $(ls "$dir/docs" | grep kt9loc)"
  else
    for f in "$WORK/base/docs/"kt9loc*; do
      cmp -s "$f" "$dir/docs/${f##*/}" || fail "$what: ${f##*/} is not the one before the run"
    done
    [ -e "$dir/docs/kt9loc1.tdx" ] && fail "$what: a content file of the run left"
  fi
  [ -e "$dir/docs/kt9loc.@@@" ] && fail "$what: the merge file left"
  [ -z "$(ls -A "$dir/cwd")" ] || fail "$what: the work list left"
}
# copy NAME NEW: a copy of base (without its catalogue when NEW).
copy() {
  rm -rf "$WORK/$1"
  cp -a "$WORK/base" "$WORK/$1"
  [ "$2" = new ] && rm -f "$WORK/$1/docs/"kt9loc*
}

# Headless: Enter through a pipe kept open, the signal while the documents are indexed.
for new in old new; do
  for sig in INT TERM HUP; do
    what="headless, $new catalogue, SIG$sig"
    copy h "$new"
    (
      cd "$WORK/h/cwd" || exit
      { printf '\r'; sleep 3; } | "$KT9LOC" ../docs 31 30 7 15 112 '' >"$WORK/h/screen" 2>"$WORK/h/errors" &
      pid=$!
      for _ in $(seq 100); do [ -e kt9loc.### ] && break; sleep 0.02; done
      sleep 0.3
      [ -e kt9loc.### ] || echo "no work list yet" >"$WORK/h/early"
      kill -"$sig" "$pid"
      wait "$pid"
      echo $? >"$WORK/h/status"
    )
    [ -e "$WORK/h/early" ] && fail "$what: the run was not under way when the signal came"
    status=$(cat "$WORK/h/status")
    [ "$status" -eq $((128 + $(kill -l "$sig"))) ] || fail "$what: status $status"
    left "$WORK/h" "$what" "$new"
  done
done

if ! command -v tmux >/dev/null; then
  echo "kt9loc signal: tmux part skipped (no tmux)"
else
  screen() { tmux capture-pane -p -t "$SESSION"; }
  wait_for() {
    for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.05; done
    fail "waited for [$1]"; screen; return 1
  }
  for how in C-c INT TERM HUP; do
    what="terminal, $how"
    copy t old
    tmux kill-session -t "$SESSION" 2>/dev/null
    # A tmux server started before has its own environment, not ours: the settings go along.
    tmux new-session -d -s "$SESSION" -x 80 -y 25 \
      "cd '$WORK/t/cwd' && stty -a >../stty.before; sh -c 'echo \$\$ >../pid; exec env KT9LOC_MEMORY=$KT9LOC_MEMORY TZ=UTC \"$KT9LOC\" ../docs 31 30 7 15 112 \"\"'; echo EXIT \$? >../status; stty -a >../stty.after; sleep 30"
    wait_for "Press Enter" || continue
    tmux send-keys -t "$SESSION" Enter
    wait_for " *D1.TXT" || continue
    sleep 0.2
    if [ "$how" = C-c ]; then
      tmux send-keys -t "$SESSION" C-c
      expected=130
    else
      kill -"$how" "$(cat "$WORK/t/pid")"
      expected=$((128 + $(kill -l "$how")))
    fi
    for _ in $(seq 100); do [ -s "$WORK/t/stty.after" ] && break; sleep 0.05; done
    [ "$(cat "$WORK/t/status" 2>/dev/null)" = "EXIT $expected" ] ||
      fail "$what: $(cat "$WORK/t/status" 2>/dev/null), not status $expected"
    cmp -s "$WORK/t/stty.before" "$WORK/t/stty.after" || fail "$what: the terminal settings changed"
    left "$WORK/t" "$what" old
  done
fi

[ "$FAILS" -eq 0 ] && echo "kt9loc signal: all passed"
exit $((FAILS > 0))
