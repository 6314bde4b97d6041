#!/usr/bin/env bash
# Checks for, and when missing installs, what the build and the tests need: cmake, ninja, g++,
# tmux, GoogleTest and ncursesw. With --fuzz also clang and its fuzzer runtime, which only the
# fuzz run (fuzz/run.sh) needs.
set -euo pipefail
fuzz=0
for arg in "$@"; do
  case $arg in
  --fuzz) fuzz=1 ;;
  *)
    echo "usage: scripts/setup.sh [--fuzz]" >&2
    exit 2
    ;;
  esac
done
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/ncursesw/curses.h ] || need+=(libncurses-dev)
if [ $fuzz = 1 ]; then
  command -v clang++ >/dev/null || need+=(clang)
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    need+=(libclang-rt-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
  else
    echo "missing packages: ${need[*]} (install them with apt-get)" >&2
    exit 1
  fi
fi
