#!/usr/bin/env bash
# Runs term_demo in a real terminal (a detached tmux session of 100 x 30), types keys and
# checks the drawn screen, the key words read, the exit status and the screen left behind.
# Usage: term_demo_test.sh PATH_TO_TERM_DEMO
set -u
demo=${1:?usage: term_demo_test.sh PATH_TO_TERM_DEMO}
if ! command -v tmux >/dev/null 2>&1; then
  echo "term_demo_test: skipped (tmux is not installed)"
  exit 0
fi
export LANG=C.UTF-8 LC_ALL=C.UTF-8
name="kt9demo_$$_${RANDOM}"
tm() { tmux -L "$name" -f /dev/null "$@"; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kt9demo.XXXXXX")
trap 'tm kill-server >/dev/null 2>&1; rm -rf "$tmp"' EXIT

# A session that outlives the test's own keeps the server up between them: a new session asked
# for just as the last one ends would meet a server on its way out.
tm new-session -d -s keeper "sleep 3600"
screen() { tm capture-pane -p -t "$name"; }
# Waits until the pane shows the text (fixed string), at most 10 seconds.
wait_for() {
  local i
  for ((i = 0; i < 100; i++)); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "FAIL: the terminal never showed: $1"
  echo "---- the terminal shows:"
  screen
  exit 1
}

tm new-session -d -s "$name" -x 100 -y 30 \
  "'$demo'; echo \"DEMO-EXIT=\$?\"; sleep 60" || { echo "FAIL: tmux did not start"; exit 1; }
wait_for "TERMINAL DEMO"
wait_for "Press keys; Escape ends."
wait_for "╔═════"
wait_for "Box: ┌──┐  │░▒▓█│  └──┘"
wait_for "Code page 437: été £ ß ± √"

for key in a Up F1 C-q C-s Home; do
  tm send-keys -t "$name" "$key"
  sleep 0.05
done
wait_for "Keys: 1E61 4800 3B00 1011 1F13 4700"
tm send-keys -t "$name" M-a
wait_for "Keys: 1E61 4800 3B00 1011 1F13 4700 1E00"
tm send-keys -t "$name" Escape
wait_for "DEMO-EXIT=0"
# The last screen stays in the terminal after the program has ended.
wait_for "Ended by Escape."
wait_for "Keys read: 7"
tm kill-session -t "$name"

# Too small a terminal: the program says so and Escape ends it before it draws anything.
tm new-session -d -s "$name" -x 60 -y 20 \
  "'$demo'; echo \"DEMO-EXIT=\$?\"; sleep 60" || { echo "FAIL: tmux did not start"; exit 1; }
wait_for "The terminal is 60 x 20; this program needs 80 x 25."
tm send-keys -t "$name" Escape
wait_for "DEMO-EXIT=0"
if screen | grep -qF "TERMINAL DEMO"; then
  echo "FAIL: the program drew its screen in a terminal that is too small"
  exit 1
fi
tm kill-session -t "$name"

# Ctrl+C ends the program at once with status 130 and the terminal as it was; so it does in a
# terminal too small to draw in, and SIGTERM from outside ends it with 128 + 15.
tm new-session -d -s "$name" -x 100 -y 30 \
  "stty -a >'$tmp/before'; '$demo'; echo \"DEMO-EXIT=\$?\"; stty -a >'$tmp/after'; sleep 60" ||
  { echo "FAIL: tmux did not start"; exit 1; }
wait_for "Press keys; Escape ends."
tm send-keys -t "$name" C-c
wait_for "DEMO-EXIT=130"
sleep 0.2
cmp -s "$tmp/before" "$tmp/after" || { echo "FAIL: the terminal settings changed after Ctrl+C"; exit 1; }
tm kill-session -t "$name"
tm new-session -d -s "$name" -x 60 -y 20 "'$demo'; echo \"DEMO-EXIT=\$?\"; sleep 60"
wait_for "Enlarge the terminal"
tm send-keys -t "$name" C-c
wait_for "DEMO-EXIT=130"
tm kill-session -t "$name"
tm new-session -d -s "$name" -x 100 -y 30 "'$demo'; echo \"DEMO-EXIT=\$?\"; sleep 60"
wait_for "Press keys; Escape ends."
pkill -TERM -f -- "^$demo\$" || pkill -TERM -x term_demo
wait_for "DEMO-EXIT=143"
tm kill-session -t "$name"

# A terminal that cannot be drawn on gets a clear line and status 1, not a garbled screen.
for type in dumb no-such-terminal; do
  tm new-session -d -s "$name" -x 100 -y 30 "TERM=$type '$demo'; echo \"DEMO-EXIT=\$?\"; sleep 60"
  wait_for "DEMO-EXIT=1"
  screen | grep -qF "term_demo: the terminal type \"$type\"" ||
    { echo "FAIL: no clear message for TERM=$type"; screen; exit 1; }
  tm kill-session -t "$name"
done

# NO_COLOR: the screen is drawn without colours.
tm new-session -d -s "$name" -x 100 -y 30 "NO_COLOR=1 '$demo'; sleep 60"
wait_for "Press keys; Escape ends."
if tm capture-pane -e -p -t "$name" | grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7])m'; then
  echo "FAIL: colours drawn although NO_COLOR is set"
  exit 1
fi
echo "term_demo_test: 7 passed, 0 failed"
