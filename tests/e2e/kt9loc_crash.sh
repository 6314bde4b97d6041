#!/usr/bin/env bash
# kt9loc killed (SIGKILL) at every write of an update run, of a rebuild and of the first run of
# a new catalogue, then started again.
# The kill point is the host layer's test hook KT9_KILL_AFTER_WRITES=n[:keep] (killed at the
# n-th write, after keep bytes of it). After each kill an independent check of the catalogue
# files decides whether they agree with one another as a run of ours may leave them: the
# blocks up to the control file's last block B as the last completed run left them, a content
# file merged past B (longer rows, bits past B) or an emptied control file being what a run
# that did not complete leaves. Every kill must leave agreeing files: the next start must
# never ask about a damaged catalogue. Leaving it at once (Escape) must give the catalogue as
# it was before the killed run or as the run completed it, byte for byte; going on (Enter)
# must give the catalogue of a run that was never killed.
# The kill points run side by side, each in a copy of its own.
# Usage: kt9loc_crash.sh PATH-TO-KT9LOC [STRIDE] (every STRIDE-th kill point; default 1).
set -u
if [ "${1:-}" = --point ]; then
  # One kill point (the script runs itself): --point WORK KT9LOC SCENARIO KEYS N KEEP.
  WORK=$2 KT9LOC=$3 SCENARIO=$4 KEYS=$5 N=$6 KEEP=$7
else
  KT9LOC=$(readlink -f "$1")
  STRIDE=${2:-1}
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
fi
PYTHON=$(command -v /usr/bin/python3 || command -v python3) || { echo "kt9loc crash: skipped (no python3)"; exit 0; }
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
# Four bytes a bitmap row: the buffer holds 32 blocks, so a run merges in its middle too.
export KT9LOC_MEMORY=$((10240 + 257 * 4)) TZ=UTC
unset DAVUDU

# The rules the catalogue files must keep between them, written apart from the program.
[ -e "$WORK/agree.py" ] || cat >"$WORK/agree.py" <<'EOF'
import os, sys
d = sys.argv[1]
def out(ok, why):
    print("agree" if ok else "disagree " + why)
    sys.exit(0)
ctl = os.path.join(d, "kt9loc.ctl")
if not os.path.exists(ctl):
    out(True, "")
b = open(ctl, "rb").read()
if len(b) == 0:
    out(True, "")  # a first run or a rebuild that did not come to its end
if len(b) < 210:
    out(False, "short header")
le = lambda at, n: int.from_bytes(b[at:at + n], "little", signed=(n == 2))
n, dead, cur, last = le(0, 2), le(2, 2), le(4, 2), int.from_bytes(b[6:10], "little")
s = (n + 7) // 8 if n > 0 else 0
if n < 0 or not 0 <= dead <= n or len(b) != 210 + 31 * n + 64 * s:
    out(False, "counts or length")
if n == 0:
    out(True, "")
if (last == 0 and n > 1) or last >= 819200:
    out(False, "last block")
f = last // 81920
if not (cur == f or ((last + 1) % 81920 == 0 and cur == f + 1)):
    out(False, "file number")
for i in range(n):
    r = b[210 + 31 * i:241 + 31 * i]
    first, end = int.from_bytes(r[13:17], "little"), int.from_bytes(r[17:21], "little")
    if first > end or end > last:
        out(False, "record %d blocks" % i)
for k in range(f + 1):
    p = os.path.join(d, "kt9loc%d.tdx" % k)
    if not os.path.exists(p):
        out(False, "no content file %d" % k)
    c = open(p, "rb").read()
    blocks = 81920 if k < f else last % 81920 + 1
    row = (blocks + 7) // 8
    # The file of B, not full, may hold rows merged past B by a run that did not complete.
    stored = len(c) // 257
    growing = k == f and blocks < 81920
    if len(c) != 257 * row and not (growing and len(c) % 257 == 0 and row < stored <= 10240):
        out(False, "content file %d length" % k)
out(True, "")
EOF

words() { yes "$1 the quick brown fox jumps over the lazy dog" | head -c "$2"; }
# run DIR KEYS [ENV...]: kt9loc on DIR/docs from DIR/cwd; sets STATUS and SCREEN.
run() {
  local dir=$1 keys=$2
  shift 2
  (cd "$dir/cwd" && printf "$keys" | env "$@" "$KT9LOC" ../docs 31 30 7 15 112 '' \
     >"$dir/screen" 2>"$dir/errors") 2>/dev/null
  STATUS=$?
  SCREEN=$(cat "$dir/screen")
}
same_catalogue() { # same_catalogue DIR REF WHAT
  for f in kt9loc.ctl kt9loc0.tdx; do
    cmp -s "$1/docs/$f" "$2/docs/$f" || fail "$3: $f differs from a run never killed"
  done
  [ -e "$1/docs/kt9loc.@@@" ] && fail "$3: the merge file stayed behind"
  [ -z "$(ls -A "$1/cwd")" ] || fail "$3: the work list stayed behind"
}

same_files() { # same_files DIR REF: the control file and the content file are REF's
  cmp -s "$1/docs/kt9loc.ctl" "$2/docs/kt9loc.ctl" && cmp -s "$1/docs/kt9loc0.tdx" "$2/docs/kt9loc0.tdx" &&
    [ ! -e "$1/docs/kt9loc1.tdx" ]
}

if [ "${1:-}" = --point ]; then
  t=$(mktemp -d "$WORK/point.XXXXXX")
  source=base
  [ "$SCENARIO" = "new catalogue" ] && source=bare
  cp -a "$WORK/$source/." "$t"
  what="$SCENARIO, killed at write $N keeping $KEEP"
  run "$t" "$KEYS" KT9_KILL_AFTER_WRITES="$N:$KEEP"
  if [ "$STATUS" -eq 0 ]; then
    echo "ran through"
  elif [ "$STATUS" -ne 137 ]; then
    fail "$what: status $STATUS"
  else
    verdict=$("$PYTHON" -S "$WORK/agree.py" "$t/docs")
    [ "$verdict" = agree ] || fail "$what: the files disagree ($verdict)"
    # A rebuild that got as far as emptying the control file, or as its new one, goes on as a
    # new catalogue.
    expected=ref
    cmp -s "$t/docs/kt9loc.ctl" "$WORK/fresh/docs/kt9loc.ctl" && expected=fresh
    [ -e "$t/docs/kt9loc.ctl" ] && [ ! -s "$t/docs/kt9loc.ctl" ] && expected=fresh
    [ "$source" = bare ] && expected=fresh
    # The next start, left at once: the screen it waits on tells what it made of the files.
    run "$t" '\033'
    grep -q "kt9loc.ctl is damaged" <<<"$SCREEN" && fail "$what: reported as damaged"
    [ "$STATUS" -eq 0 ] || fail "$what: left at once: status $STATUS"
    if [ "$SCENARIO" = "update run" ]; then
      # As before the killed run (with the superseded mark a scan leaves), or as after it.
      if same_files "$t" "$WORK/before"; then
        kept=before
      elif same_files "$t" "$WORK/ref"; then
        kept=after
      else
        fail "$what: the catalogue is neither the one before the run nor the one after it"
      fi
    fi
    run "$t" '\r\033'
    [ "$STATUS" -eq 0 ] || fail "$what: continued: status $STATUS"
    same_catalogue "$t" "$WORK/$expected" "$what, continued"
    [ "$FAILS" -eq 0 ] && echo "went on${kept:+ from the catalogue $kept}"
  fi
  rm -rf "$t"
  exit 0
fi

# The catalogue of a first run over three documents; then one changes and two are new.
mkdir -p "$WORK/base/docs" "$WORK/base/cwd"
words A 900 >"$WORK/base/docs/A.TXT"
words B 700 >"$WORK/base/docs/B.TXT"
words C 300 >"$WORK/base/docs/C.TXT"
touch -d '2024-01-02 03:04:06' "$WORK/base/docs/"*
run "$WORK/base" '\r\033'
[ "$STATUS" -eq 0 ] || fail "first run: status $STATUS"
words B2 1500 >"$WORK/base/docs/B.TXT"
words D 4000 >"$WORK/base/docs/D.TXT"
words E 2500 >"$WORK/base/docs/E.TXT"
touch -d '2024-01-03 03:04:06' "$WORK/base/docs/"[BDE].TXT

# The catalogue before the update run as a start left at once leaves it (the changed document's
# record marked superseded by the scan); what a run never killed gives: the update continued,
# and a new catalogue of the same files.
cp -a "$WORK/base" "$WORK/before"
run "$WORK/before" '\033'
[ "$STATUS" -eq 0 ] || fail "start left at once: status $STATUS"
cp -a "$WORK/base" "$WORK/ref"
run "$WORK/ref" '\r\033'
[ "$STATUS" -eq 0 ] || fail "reference run: status $STATUS"
cp -a "$WORK/base" "$WORK/bare"
rm -f "$WORK/bare/docs/"kt9loc*
cp -a "$WORK/bare" "$WORK/fresh"
run "$WORK/fresh" '\r\033'
[ "$STATUS" -eq 0 ] || fail "fresh run: status $STATUS"

# writes KEYS: the number of writes of a run with these keys (the last kill point that hits).
writes() {
  local low=0 high=1
  while run_killed "$1" "$high"; do low=$high; high=$((high * 2)); done
  while [ $((high - low)) -gt 1 ]; do
    local mid=$(((low + high) / 2))
    if run_killed "$1" "$mid"; then low=$mid; else high=$mid; fi
  done
  echo "$low"
}
run_killed() {
  rm -rf "$WORK/probe"
  cp -a "$WORK/$SOURCE" "$WORK/probe"
  run "$WORK/probe" "$1" KT9_KILL_AFTER_WRITES="$2"
  [ "$STATUS" -eq 137 ]
}

JOBS=$(nproc 2>/dev/null || echo 2)
POINTS=0
# A new catalogue goes the way of a rebuild; every fourth of its kill points is enough.
for scenario in "update run|\r\033|1" "rebuild|\022\r\033|1" "new catalogue|\r\033|4"; do
  name=${scenario%%|*} keys=${scenario#*|} step=${scenario##*|}
  keys=${keys%|*}
  SOURCE=base
  [ "$name" = "new catalogue" ] && SOURCE=bare
  total=$(writes "$keys")
  [ "$total" -gt 500 ] || fail "$name: only $total writes: no merge in the middle of the run?"
  # Every kill point cut off clean, every other one in the middle of its write as well.
  i=0
  for n in $(seq 1 $((STRIDE * step)) "$total"); do
    echo "$n 0"
    [ $((i++ % 2)) -eq 1 ] && echo "$n 5"
  done >"$WORK/points"
  POINTS=$((POINTS + $(wc -l <"$WORK/points")))
  xargs -P "$JOBS" -L 1 bash "$0" --point "$WORK" "$KT9LOC" "$name" "$keys" <"$WORK/points" \
    >"$WORK/results.$name"
  grep "FAIL" "$WORK/results.$name"
  FAILS=$((FAILS + $(grep -c "FAIL" "$WORK/results.$name")))
  echo "$name: $total writes; went on $(grep -c '^went on' "$WORK/results.$name")" \
    "(from the catalogue before $(grep -c 'before$' "$WORK/results.$name")," \
    "after $(grep -c 'after$' "$WORK/results.$name")), ran through" \
    "$(grep -c '^ran through' "$WORK/results.$name")"
done

echo "kt9loc crash: $POINTS kill points"
[ "$FAILS" -eq 0 ] && echo "kt9loc crash: all passed"
exit $((FAILS > 0))
