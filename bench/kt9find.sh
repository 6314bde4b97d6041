#!/usr/bin/env bash
# The search benchmark: kt9loc catalogues a generated directory (2000 files of words, 200 MB,
# the generator of the catalogue benchmark) and cindex (Debian package codesearch) indexes the
# same files, with ten short files that hold a rare word; then the same words are looked up
# with kt9find and with csearch, folding case on both sides: a word that nearly every file
# holds, the rare word, one that no file holds, and two words at once. Best of eleven
# timings each, with peak memory. Goal: kt9find query no slower than csearch -l. The
# verified search is timed too, beside csearch printing its lines and beside rg -i (Debian
# package ripgrep), which reads every file and has no index.
# Usage: kt9find.sh BIN_DIR [FILES [BYTES_PER_FILE]]
set -euo pipefail
bin=$(cd "$1" && pwd)
files=${2:-2000}
bytes=${3:-100000}
for tool in cindex csearch; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is missing: install the Debian package codesearch (apt-get install codesearch)" >&2
    exit 1
  fi
done
if ! command -v rg >/dev/null; then
  echo "rg is missing: install the Debian package ripgrep (apt-get install ripgrep)" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: install the Debian package time (apt-get install time)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/docs" "$work/cwd"
"$bin/kt9loc_bench_gen" "$work/docs" "$files" "$bytes"
# Ten short files hold a word that no generated file holds.
for i in 0 1 2 3 4 5 6 7 8 9; do
  printf 'The harbourmaster signed ledger %s.\r\n' "$i" >"$work/docs/RARE$i.TXT"
done
export CSEARCHINDEX=$work/csearchindex
(cd "$work/cwd" && printf '\r\033' | "$bin/kt9loc" ../docs 31 30 7 15 112 "" >/dev/null)
[ -f "$work/docs/kt9loc.ctl" ] || { echo "kt9loc made no catalogue" >&2; exit 1; }
cindex "$work/docs" >/dev/null 2>&1

# best COMMAND...: "milliseconds kilobytes lines": the best wall time of eleven runs, the peak
# memory of one, and the lines the command printed.
best() {
  local best_ms="" start end ms kb lines
  for _ in $(seq 11); do
    start=$(date +%s%N)
    "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    ms=$(((end - start) / 1000))
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  kb=$(tail -n 1 "$work/time")
  # kt9find's list of candidates opens with a heading line, which names no document.
  lines=$(grep -vc '^Candidates, not matches' "$work/out" || true)
  awk "BEGIN{printf \"%.1f %s %s\", $best_ms / 1000, \"$kb\", \"$lines\"}"
  echo
}

# The words: the first word of three letters or more of the first file (the vocabulary is
# shared, so nearly every file holds it), the word of the ten short files, and a word that
# no file holds.
common=$(head -c 2000 "$work/docs/W0000.TXT" | tr -c 'a-z' '\n' | awk 'length >= 3 {print; exit}')
rare=harbourmaster
absent=qxzjvqxzjv
blocks=$(od -An -tu4 -j6 -N4 "$work/docs/kt9loc.ctl" | tr -d ' ')
echo "directory: $files files, $((files * bytes)) bytes; catalogue: $((blocks + 1)) blocks in" \
  "$(ls "$work"/docs/kt9loc*.tdx | wc -l) content files"
printf '%-28s %-24s %-24s %s\n' query "kt9find (ms, KB, docs)" "csearch -l (ms, KB, files)" \
  "kt9find / csearch"
for q in "$common" "$rare" "$absent" "$rare $common"; do
  # csearch takes one regular expression: two words are asked as the files of the first
  # that also hold the second, so it reads every file of the first; kt9find ANDs both.
  if [ "${q// /}" != "$q" ]; then
    set -- $q
    read -r ks kkb kn < <(best "$bin/kt9find" query "$work/docs" "$1" "$2")
    read -r cs ckb cn < <(best sh -c "csearch -l -i '$1' | xargs -r grep -l -i '$2'")
  else
    read -r ks kkb kn < <(best "$bin/kt9find" query "$work/docs" "$q")
    read -r cs ckb cn < <(best csearch -l -i "$q")
  fi
  ratio=$(awk "BEGIN{if ($cs > 0) printf \"%.2f\", $ks / $cs; else print \"-\"}")
  printf '%-28s %-24s %-24s %s\n' "$q" "$ks $kkb $kn" "$cs $ckb $cn" "$ratio"
done
echo "verified (ms, KB, lines printed):"
printf '%-28s %-24s %-24s %-24s %s\n' query "kt9find --verify" "csearch -i" "rg -i WORD DIR" \
  "kt9find / csearch, / rg"
for q in "$rare" "$common"; do
  read -r ks kkb kn < <(best "$bin/kt9find" query --verify "$work/docs" "$q")
  read -r cs ckb cn < <(best csearch -i "$q")
  read -r rs rkb rn < <(best rg -i "$q" "$work/docs")
  ratios=$(awk "BEGIN{printf \"%s %s\", ($cs > 0 ? sprintf(\"%.2f\", $ks / $cs) : \"-\"),
    ($rs > 0 ? sprintf(\"%.2f\", $ks / $rs) : \"-\")}")
  printf '%-28s %-24s %-24s %-24s %s\n' "$q" "$ks $kkb $kn" "$cs $ckb $cn" "$rs $rkb $rn" "$ratios"
done
echo "goal: kt9find query no slower than csearch -l (ratio at most 1); kt9find --verify no" \
  "slower than csearch -i nor than rg -i"
