#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: every command runs
# from there and answers --help (usage on stdout, status 0) and --version, both message files
# sit beside the programs, the samples are under share/kt9, and each command has a manual page.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kt9install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
commands=(kt9index kt9loc kt9doc kt9sty kt9find msgc)
for c in "${commands[@]}"; do
  exe=$prefix/bin/$c
  if [ ! -x "$exe" ]; then
    echo "FAIL: $c not installed"
    fail=1
    continue
  fi
  set +e
  help=$("$exe" --help </dev/null 2>/dev/null)
  status=$?
  version=$("$exe" --version </dev/null 2>/dev/null)
  set -e
  [ $status = 0 ] && [[ $help == *usage* ]] || { echo "FAIL: $c --help (status $status)"; fail=1; }
  [[ $version == "$c "[0-9]* ]] || { echo "FAIL: $c --version gave '$version'"; fail=1; }
  page=$prefix/share/man/man1/$c.1
  if [ ! -f "$page" ]; then
    echo "FAIL: no manual page for $c"
    fail=1
  elif command -v man >/dev/null; then
    text=$(MANWIDTH=80 man -l "$page" 2>&1)
    [[ $text == *NAME*"$c"* ]] || { echo "FAIL: man -l $c.1"; fail=1; }
  fi
done
for f in bin/kt9index.ovr bin/vazaz.ovr share/kt9/STANDARD.STY share/kt9/book/BOOK.DOC \
  share/kt9/book/CHAP3.DOC share/kt9/docs/README.TXT; do
  [ -f "$prefix/$f" ] || { echo "FAIL: $f not installed"; fail=1; }
done
# The installed generator finds its message file beside it and makes the sample book.
work=$(mktemp -d "${TMPDIR:-/tmp}/kt9book.XXXXXX")
cp "$prefix"/share/kt9/book/*.DOC "$work"
(cd "$work" && "$prefix/bin/kt9index" BOOK.DOC "$prefix/share/kt9/STANDARD.STY" </dev/null >/dev/null) ||
  { echo "FAIL: the installed kt9index did not make the sample book"; fail=1; }
[ -f "$work/BOOK.BOD" ] || { echo "FAIL: no BOOK.BOD"; fail=1; }
rm -rf "$work"
[ $fail = 0 ] && echo "install: every command, page and file in place"
exit $fail
