#!/usr/bin/env bash
# kt9index ended by a signal in the middle of a long run (a document that includes a big one
# 300 times), headless and in a terminal (tmux), where the screen shows the pass's progress as
# the run goes: SIGINT, SIGTERM and SIGHUP, and Ctrl+C in the terminal, end it with status
# 128 + the signal; the run's temporaries and the index work files
# are gone, the inputs and the previous outputs stay, and the terminal's settings are as they
# were before the run. Usage: kt9index_signals.sh BIN_DIR (holding kt9index, kt9index.ovr,
# kt9doc and STANDARD.STY).
set -u
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/kt9index_lib.sh"

line='A line of the big document with some words in it to fill the space.'
{
  printf '{#20:Big      0}{v}'
  for _ in $(seq 20000); do echo "$line"; done
} >BIG.txt
"$bin/kt9doc" make BIG.txt BIG.DOC && rm BIG.txt
{
  printf '{#20:Main      0}{v}Start\n'
  for _ in $(seq 300); do printf '{Q:BIG.DOC }'; done
  printf 'End\n'
} >MAIN.txt
"$bin/kt9doc" make MAIN.txt MAIN.DOC && rm MAIN.txt
cp "$bin/STANDARD.STY" S.STY  # asks for an index: the work files are made too
inputs=$(cat BIG.DOC MAIN.DOC S.STY | cksum)

previous() { printf 'old body' >MAIN.BOD; printf 'old toc' >MAIN.TOC; printf 'old index' >MAIN.IDX; }
# Up to 5 seconds for the run to be under way: its body temporary has grown.
under_way() {
  for _ in $(seq 500); do [ -s 'MAIN.$bd' ] && return 0; sleep 0.01; done
  return 1
}
left_as_before() {  # left_as_before NAME
  check "$1: temporaries and work files removed" [ -z "$(ls | grep -e '\$')" ]
  check "$1: previous outputs kept" [ "$(cat MAIN.BOD MAIN.TOC MAIN.IDX)" = "old bodyold tocold index" ]
  check "$1: inputs kept" [ "$(cat BIG.DOC MAIN.DOC S.STY | cksum)" = "$inputs" ]
}

# Headless.
for sig in INT:130 TERM:143 HUP:129; do
  name=${sig%:*} want=${sig#*:}
  previous
  "$bin/kt9index" MAIN.DOC S.STY </dev/null >/dev/null 2>&1 &
  pid=$!
  check "headless $name: run under way" under_way
  kill -"$name" "$pid"
  wait "$pid"
  status=$?
  check "headless $name: status $want (got $status)" [ "$status" = "$want" ]
  left_as_before "headless $name"
done

# In a terminal: the run in tmux between two looks at the terminal's settings.
if command -v tmux >/dev/null; then
  session=kt9index_signals_$$
  trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work"' EXIT
  # The screen follows the run: the body pass's line and the bytes it has read so far.
  tmux new-session -d -s "$session" -x 80 -y 25 \
    "cd '$work' && '$bin/kt9index' MAIN.DOC S.STY; echo \$? >status; sleep 30"
  progress='^Writing the body document of MAIN  \([0-9]+ bytes read\)'
  for _ in $(seq 500); do
    tmux capture-pane -p -t "$session" | sed -n 14p | grep -qE "$progress" && break
    sleep 0.01
  done
  check "tmux: progress drawn during the run" \
    grep -qE "$progress" <(tmux capture-pane -p -t "$session" | sed -n 14p)
  check "tmux: the progress is drawn before the run ends" [ ! -e status ]
  tmux send-keys -t "$session" C-c
  for _ in $(seq 500); do [ -s status ] && break; sleep 0.01; done
  rm -f status MAIN.BOD MAIN.TOC MAIN.IDX
  check "tmux: progress run ended" [ -z "$(ls | grep -e '\$')" ]
  for how in C-c:130 TERM:143 HUP:129; do
    name=${how%:*} want=${how#*:}
    previous
    rm -f status before after pid
    tmux kill-session -t "$session" 2>/dev/null
    tmux new-session -d -s "$session" -x 80 -y 25 \
      "cd '$work' && stty -a >before && sh -c 'echo \$\$ >pid; exec \"\$0\" MAIN.DOC S.STY' '$bin/kt9index'; echo \$? >status; stty -a >after; sleep 30"
    check "tmux $name: run under way" under_way
    if [ "$name" = C-c ]; then
      tmux send-keys -t "$session" C-c
    else
      kill -"$name" "$(cat pid)"
    fi
    for _ in $(seq 500); do [ -s after ] && break; sleep 0.01; done
    check "tmux $name: status $want (got $(cat status 2>/dev/null))" [ "$(cat status 2>/dev/null)" = "$want" ]
    check "tmux $name: terminal settings restored" cmp -s before after
    rm -f status before after pid
    left_as_before "tmux $name"
  done
else
  echo "kt9index signals: the terminal cases skipped (no tmux)"
fi

echo "kt9index_signals: $passed passed, $failed failed"
[ "$failed" = 0 ]
