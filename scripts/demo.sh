#!/usr/bin/env bash
# Builds everything and runs the main job on the bundled examples: kt9index on the sample book,
# its table of contents and index shown as text, then a catalogue of the sample directory built
# by kt9loc run headless. Parts that are not built yet are skipped with a line that says so.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
bin=$root/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -x "$bin/kt9index" ] && [ -d examples/book ]; then
  cp -r examples/book "$work/book"
  ( cd "$work/book" && "$bin/kt9index" BOOK.DOC "$bin/STANDARD.STY" </dev/null >/dev/null ) || true
  for f in "$work"/book/BOOK.TOC "$work"/book/BOOK.IDX; do
    [ -f "$f" ] || continue
    echo "== $(basename "$f")"
    if [ -x "$bin/kt9doc" ]; then "$bin/kt9doc" text "$f"; else od -c "$f" | head -20; fi
  done
else
  echo "kt9index: the sample book is not there yet; skipped"
fi

if [ -x "$bin/kt9loc" ] && [ -d examples/docs ]; then
  cp -r examples/docs "$work/docs"
  ( cd "$work" && printf '\r\033' | "$bin/kt9loc" docs 31 30 7 15 112 "" ) || true
  ls -l "$work/docs"
else
  echo "kt9loc: the sample directory is not there yet; skipped"
fi
