#!/usr/bin/env bash
# Builds everything and runs the main job on the bundled examples: kt9index on the sample book
# (BOOK.DOC, which includes CHAP3.DOC), its table of contents and index shown as text, then a
# catalogue of the sample directory examples/docs built by kt9loc run headless, and one query
# answered from that catalogue by kt9find. Parts that are not there are skipped with a line that
# says so. Usage: scripts/demo.sh [WORD]   (the word to look for; default "ferry")
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
word=${1:-ferry}
bash scripts/setup.sh
echo "== building into build/ (log: build/demo-build.log)"
if ! { cmake -S . -B build -G Ninja && cmake --build build; } >build.log.tmp 2>&1; then
  mkdir -p build && mv build.log.tmp build/demo-build.log
  tail -40 build/demo-build.log
  echo "the build failed; the whole log is build/demo-build.log" >&2
  exit 1
fi
mv build.log.tmp build/demo-build.log
bin=$root/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

show() {  # show FILE TITLE: a document as text, indented under its title
  echo
  echo "== $2 ($(basename "$1"), $(wc -c <"$1") bytes)"
  "$bin/kt9doc" text "$1" | sed 's/^/    /'
}

if [ -x "$bin/kt9index" ] && [ -f build/examples/book/BOOK.DOC ]; then
  mkdir "$work/book"
  cp build/examples/book/*.DOC "$work/book/"
  echo
  echo "== kt9index BOOK.DOC STANDARD.STY  (the sample book, examples/book/*.txt)"
  status=0
  (cd "$work/book" && "$bin/kt9index" BOOK.DOC "$bin/STANDARD.STY" </dev/null >screen.txt) ||
    status=$?
  echo "   exit status $status; written: $(cd "$work/book" && ls BOOK.BOD BOOK.TOC BOOK.IDX \
    2>/dev/null | tr '\n' ' ')"
  grep -i "warning" "$work/book/screen.txt" | sed 's/^ */   /' || true
  for f in TOC:"table of contents" IDX:index; do
    if [ -f "$work/book/BOOK.${f%%:*}" ]; then show "$work/book/BOOK.${f%%:*}" "${f#*:}"; fi
  done
else
  echo "kt9index: the program or the sample book is not built; skipped"
fi

echo
if [ -x "$bin/kt9loc" ] && [ -d examples/docs ]; then
  cp -r examples/docs "$work/docs"
  echo "== kt9loc docs 31 30 7 15 112 \"\"  (headless: Enter indexes the listed documents, Esc leaves)"
  status=0
  (cd "$work" && printf '\r\033' | "$bin/kt9loc" docs 31 30 7 15 112 "" >loc-screen.txt) ||
    status=$?
  echo "   exit status $status; catalogue files:"
  (cd "$work/docs" && ls -l kt9loc* 2>/dev/null | awk '{printf "    %-14s %8s bytes\n", $NF, $5}')
  if [ -x "$bin/kt9find" ]; then
    echo
    echo "== kt9find list docs  (the catalogue's records)"
    (cd "$work" && "$bin/kt9find" list docs) | sed 's/^/    /' || true
    echo
    echo "== kt9find query docs $word  (the documents whose text blocks may hold the word)"
    (cd "$work" && "$bin/kt9find" query docs "$word") | sed 's/^/    /' || true
  else
    echo "kt9find: not built; skipped"
  fi
else
  echo "kt9loc: the program or the sample directory examples/docs is not there; skipped"
fi
