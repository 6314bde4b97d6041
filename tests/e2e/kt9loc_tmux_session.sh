#!/usr/bin/env bash
# A whole kt9loc session in a terminal (tmux): paging the review list, the three dialogs with
# Ctrl+S and Ctrl+Q among their keys (which a terminal must hand over, not take for flow
# control), a directory another run holds, an update run with Escape during indexing answered
# N, the compaction question answered Y and the rebuild it starts, Ctrl+R left with Escape.
# Each step waits for its screen text (capture-pane) and the files are checked afterwards.
# Usage: kt9loc_tmux_session.sh PATH-TO-KT9LOC. Skipped without tmux.
set -u
KT9LOC=$(readlink -f "$1")
command -v tmux >/dev/null || { echo "kt9loc tmux session: skipped (no tmux)"; exit 0; }
WORK=$(mktemp -d)
# A tmux server of this test's own, its socket in WORK: tests that run side by side must not
# share the default server.
export TMUX_TMPDIR=$WORK
unset TMUX
# A session that outlives the test's own keeps the server up between them: a new session asked
# for just as the last one ends would meet a server on its way out.
if command -v tmux >/dev/null; then tmux new-session -d -s keeper "sleep 3600"; fi
SESSION=kt9loc_session_$$
HELD=""
trap 'tmux kill-server 2>/dev/null
      [ -n "$HELD" ] && { kill -9 "$HELD"; wait "$HELD"; } 2>/dev/null
      rm -rf "$WORK"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
screen() { tmux capture-pane -p -t "$SESSION"; }
# wait_for TEXT: up to 10 seconds for TEXT on the screen.
wait_for() {
  for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  fail "waited for [$1]"
  screen
  return 1
}
keys() { tmux send-keys -t "$SESSION" "$@"; }
# u16 FILE OFFSET: the little-endian 16-bit field of a file.
u16() { od -An -tu2 -j "$2" -N 2 "$1" | tr -d ' '; }

mkdir -p "$WORK/cwd" "$WORK/docs" "$WORK/held" "$WORK/other"
for i in $(seq -w 1 60); do
  yes "word$i text and more text" | head -c 3000 >"$WORK/docs/D$i.TXT"
done
echo "a note" >"$WORK/docs/NOTE.ABC"
touch -d '2024-01-02 03:04:06' "$WORK/docs/"*

# Another run holds the catalogue in held/: it waits on its review screen for keys that never
# come through the pipe kept open here.
mkfifo "$WORK/held.fifo"
(cd "$WORK/other" && exec "$KT9LOC" ../held 31 30 7 15 112 '' <"$WORK/held.fifo" >/dev/null 2>&1) &
HELD=$!
exec 3>"$WORK/held.fifo"

tmux new-session -d -s "$SESSION" -x 80 -y 25 \
  "cd '$WORK/cwd' && '$KT9LOC' ../docs 31 30 7 15 112 ''; echo EXIT \$?; sleep 60"
wait_for "Press Enter to index"

# Paging: 61 names, page 0 holds 50 of them.
S=$(screen)
grep -q "^  D01.TXT        D11.TXT        D21.TXT        D31.TXT        D41.TXT" <<<"$S" ||
  fail "page 0: first row"
grep -q "More names follow" <<<"$S" || fail "page 0: message 42"
keys NPage
wait_for "  D51.TXT        NOTE.ABC"
keys PPage
wait_for "  D01.TXT        D11.TXT"

# Directory dialog: Ctrl+S and Ctrl+Q only beep; a missing directory gets message 13, the one
# the other run holds message 71; Escape keeps the directory.
keys C-d
wait_for "C H A N G E   D I R E C T O R Y"
keys C-s C-q
keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace "../nowhere" Enter
wait_for "That directory does not exist"
keys Escape
keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace "../held" Enter
wait_for "Another kt9loc is working on that catalogue."
keys Escape Escape
wait_for "Press Enter to index"
screen | head -1 | grep -q "^\.\./docs " || fail "directory dialog: the directory changed"

# File specification dialog: Ctrl+S beeps and keeps the typed text; *.TXT leaves NOTE.ABC out.
keys C-f
wait_for "Only files whose names match"
keys BSpace BSpace BSpace "*.T" C-s "XT" Enter
wait_for "Press Enter to index"
screen | sed -n 2p | grep -q "^\*\.TXT " || fail "file specification: not *.TXT"
keys NPage
wait_for "  D51.TXT"
screen | grep -q "NOTE.ABC" && fail "file specification: NOTE.ABC listed"
keys C-f
wait_for "Only files whose names match"
keys BSpace BSpace BSpace BSpace BSpace "*.*" Enter
wait_for "Press Enter to index"

# Exclusion list: Ctrl+S goes from entry 0 back to entry 39 (row 21, column 62), ".ABC" is
# typed there and kept with Ctrl+Q; NOTE.ABC is no longer listed.
keys C-e
wait_for "E X C L U D E D   E X T E N S I O N S"
keys C-s "ABC"
wait_for ".ABC"
[ "$(screen | sed -n 22p | cut -c63-66)" = ".ABC" ] || fail "exclusion list: entry 39"
keys C-q
wait_for "Press Enter to index"
keys NPage
wait_for "  D51.TXT"
screen | grep -q "NOTE.ABC" && fail "exclusion list: NOTE.ABC listed"
keys PPage
wait_for "  D01.TXT"

# The update run: Escape while D01.TXT is indexed, seen when it is complete; N goes on.
keys Enter Escape
wait_for "Stop indexing?" && {
  S=$(screen)
  grep -q "^ \*D01.TXT" <<<"$S" || fail "progress: D01.TXT not marked"
  grep -q "^  D02.TXT" <<<"$S" || fail "progress: D02.TXT marked already"
}
keys n
wait_for "Active documents:   60"
wait_for "nothing new to index"
CTL="$WORK/docs/kt9loc.ctl"
[ "$(stat -c %s "$CTL")" = $((210 + 31 * 60 + 64 * 8)) ] || fail "first run: control file length"
[ "$(od -An -c -j 205 -N 4 "$CTL" | tr -d ' ')" = ".ABC" ] || fail "first run: kept list not stored"

# Fifteen documents change: their old versions make up a fifth of 75 records, and the
# compaction question comes. Ctrl+F and Escape start the cycle that sees them.
touch -d '2024-02-03 04:05:06' "$WORK/docs/D0"[1-9].TXT "$WORK/docs/D1"[0-5].TXT
keys C-f
wait_for "Only files whose names match"
keys Escape
wait_for "  D15.TXT"
keys Enter
wait_for "Rebuild the catalogue now to reclaim the space?"
[ "$(u16 "$CTL" 0) $(u16 "$CTL" 2)" = "75 15" ] || fail "second run: N and dead count"
[ "$(stat -c %s "$CTL")" = $((210 + 31 * 75 + 64 * 10)) ] || fail "second run: length"
keys y
wait_for "Active documents:    0"
wait_for "  D01.TXT        D11.TXT"
keys Enter
wait_for "Superseded versions:    0"
wait_for "nothing new to index"
[ "$(u16 "$CTL" 0) $(u16 "$CTL" 2)" = "60 0" ] || fail "rebuilt: N and dead count"
[ "$(stat -c %s "$WORK/docs/kt9loc0.tdx")" -gt 257 ] || fail "rebuilt: content file"
cp "$CTL" "$WORK/ctl.rebuilt"

# Ctrl+R lists everything again; Escape goes back to the unchanged catalogue, a second ends.
keys C-r
wait_for "  D01.TXT        D11.TXT"
keys Escape
wait_for "nothing new to index"
keys Escape
wait_for "EXIT 0"
cmp -s "$CTL" "$WORK/ctl.rebuilt" || fail "Ctrl+R and Escape changed the control file"
[ -e "$WORK/docs/kt9loc.@@@" ] && fail "the merge file stayed behind"
[ -z "$(ls -A "$WORK/cwd")" ] || fail "the work list stayed behind"
[ -e "$WORK/held/kt9loc.ctl" ] && fail "the held directory was written"

[ "$FAILS" -eq 0 ] && echo "kt9loc tmux session: all passed"
exit $((FAILS > 0))
