#!/usr/bin/env bash
# kt9find queried in a loop while kt9loc runs an update that adds 280 documents to a catalogue
# of 20, and then a rebuild of it. Every query must end with status 0 or 1 (never 2, an error);
# a document of the catalogue before is found throughout the update; while kt9loc holds the
# catalogue kt9find says so on standard error, and during the rebuild it says that the
# catalogue is being rebuilt.
# Usage: kt9find_live.sh PATH-TO-KT9LOC PATH-TO-KT9FIND
set -u
KT9LOC=$(readlink -f "$1")
KT9FIND=$(readlink -f "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
export KT9LOC_MEMORY=$((10240 + 257 * 4)) TZ=UTC
unset DAVUDU
mkdir -p "$WORK/docs" "$WORK/cwd"
doc() { yes "word$1 alpha beta gamma delta" | head -c 20000 >"$WORK/docs/D$1.TXT"; }
for i in $(seq 20); do doc "$i"; done
(cd "$WORK/cwd" && printf '\r\033' | "$KT9LOC" ../docs 31 30 7 15 112 '' >/dev/null 2>&1) ||
  fail "first run"
for i in $(seq 21 300); do doc "$i"; done

# during KEYS WHAT: kt9loc with KEYS (and the pipe held open a while), kt9find in a loop.
during() {
  local keys=$1 what=$2 n=0 found=0
  : >"$WORK/said"
  (cd "$WORK/cwd" && { printf "$keys"; sleep 4; } |
    "$KT9LOC" ../docs 31 30 7 15 112 '' >/dev/null 2>&1) &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    "$KT9FIND" query "$WORK/docs" word7 >"$WORK/answer" 2>>"$WORK/said"
    local status=$?
    n=$((n + 1))
    case $status in
      0) found=$((found + 1)); grep -q "^D7.TXT " "$WORK/answer" || fail "$what: found, but not D7.TXT" ;;
      1) ;;
      *) fail "$what: query $n ended with status $status: $(tail -1 "$WORK/said")" ;;
    esac
    "$KT9FIND" list "$WORK/docs" >/dev/null 2>>"$WORK/said" || fail "$what: list ended with status $?"
  done
  wait "$pid"
  [ "$n" -ge 5 ] || fail "$what: only $n queries during the run"
  echo "$what: $n queries, $found found D7.TXT"
  FOUND=$found QUERIES=$n
}

during '\r' "update run"
[ "$FOUND" -eq "$QUERIES" ] || fail "update run: D7.TXT was missing from an answer"
grep -q "kt9loc is updating the catalogue" "$WORK/said" || fail "update run: no notice of the update"
"$KT9FIND" query "$WORK/docs" word299 | grep -q "^D299.TXT " || fail "update run: D299.TXT not found after it"

during '\022\r' "rebuild"
grep -q "the catalogue is being rebuilt" "$WORK/said" || fail "rebuild: no notice of the rebuild"
"$KT9FIND" query "$WORK/docs" word7 | grep -q "^D7.TXT " || fail "rebuild: D7.TXT not found after it"

[ "$FAILS" -eq 0 ] && echo "kt9find live: all passed"
exit $((FAILS > 0))
