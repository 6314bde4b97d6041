#!/usr/bin/env bash
# The search benchmark on real text: about 1000 text files of this machine (program headers
# of /usr/include, the licences of /usr/share/common-licenses and the plain documents of
# /usr/share/doc, about 23 MB), copied under DOS 8.3 names and catalogued by kt9loc; then
# kt9find query --verify beside rg -i WORD DIR (Debian package ripgrep, which reads every
# file and has no index) for a word that a few dozen files hold and one that most files hold.
# Files of more than 2000 bytes only. Best of eleven timings each, the ratio from the same run.
# Usage: kt9find_text.sh BIN_DIR [FILES [BYTES]]
set -euo pipefail
bin=$(cd "$1" && pwd)
files=${2:-1000}
limit=${3:-23000000}
if ! command -v rg >/dev/null; then
  echo "rg is missing: install the Debian package ripgrep (apt-get install ripgrep)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/docs" "$work/cwd"
n=0
total=0
while IFS= read -r f; do
  size=$(stat -c %s "$f")
  [ "$size" -gt 2000 ] && [ "$size" -lt 2000000 ] || continue
  grep -Iq . "$f" 2>/dev/null || continue # text only
  cp "$f" "$work/docs/$(printf 'T%05d.TXT' "$n")"
  n=$((n + 1))
  total=$((total + size))
  [ "$n" -lt "$files" ] && [ "$total" -lt "$limit" ] || break
done < <(find /usr/share/common-licenses /usr/share/doc /usr/include -type f \
  ! -name '*.gz' ! -name '*.bz2' ! -name '*.xz' 2>/dev/null | LC_ALL=C sort)
(cd "$work/cwd" && printf '\r\033' | "$bin/kt9loc" ../docs 31 30 7 15 112 "" >/dev/null)
[ -f "$work/docs/kt9loc.ctl" ] || { echo "kt9loc made no catalogue" >&2; exit 1; }

# best COMMAND...: "milliseconds lines": the best wall time of eleven runs and the lines the
# command printed (into a file, as rg reads everything only when its output goes somewhere).
best() {
  local best_ms="" start end ms
  for _ in $(seq 11); do
    start=$(date +%s%N)
    "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    ms=$(((end - start) / 1000))
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
  awk "BEGIN{printf \"%.1f %s\", $best_ms / 1000, $(wc -l <"$work/out")}"
  echo
}

# The words: of a few candidates, the one whose file count lies nearest 45, and the one that
# the most files hold.
few="" few_gap=1000000 most="" most_files=0
for w in license warranty copyright define include struct return const errno socket \
  thread signal buffer software version unsigned; do
  c=$(rg -l -i "$w" "$work/docs" | wc -l)
  gap=$((c > 45 ? c - 45 : 45 - c))
  if [ "$gap" -lt "$few_gap" ]; then few=$w few_gap=$gap few_files=$c; fi
  if [ "$c" -gt "$most_files" ]; then most=$w most_files=$c; fi
done
echo "directory: $n files, $(du -sb --exclude='kt9loc*' "$work/docs" | cut -f1) bytes"
printf '%-30s %-22s %-22s %s\n' "query" "kt9find --verify (ms, lines)" "rg -i (ms, lines)" \
  "kt9find / rg"
for q in "$few" "$most"; do
  files_of=$([ "$q" = "$few" ] && echo "$few_files" || echo "$most_files")
  read -r ks kn < <(best "$bin/kt9find" query --verify "$work/docs" "$q")
  read -r rs rn < <(best rg -i "$q" "$work/docs")
  ratio=$(awk "BEGIN{if ($rs > 0) printf \"%.2f\", $ks / $rs; else print \"-\"}")
  printf '%-30s %-22s %-22s %s\n' "$q ($files_of files)" "$ks $kn" "$rs $rn" "$ratio"
done
echo "goal: kt9find --verify no slower than rg -i (ratio at most 1)"
