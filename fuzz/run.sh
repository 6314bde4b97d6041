#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time on a copy of its
# seed corpus, one after another; fails when any target finds a fault (a crash, a sanitizer
# report, a timeout or too much memory). Without clang or its fuzzer runtime it says so and
# succeeds.
#
# Environment: FUZZ_SECONDS (per target, default 60), FUZZ_TARGETS (names, default all),
# FUZZ_BUILD_DIR (default build-fuzz). A finding's input is kept in
# <build dir>/fuzz-findings/<target>/; put it in fuzz/regressions/<target>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=(${FUZZ_TARGETS:-kt9loc_messages kt9index_messages decode_keys kt9doc control_file scanner kt9loc_run kt9index_run})

work=$(mktemp -d "${TMPDIR:-/tmp}/kt9fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz: clang is not installed; fuzzing skipped"
  exit 0
fi
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
  >"$work/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" 2>/dev/null; then
  echo "fuzz: clang has no libFuzzer runtime; fuzzing skipped"
  exit 0
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKT9_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets

# The fuzzers run with leak detection; the sanitizer settings of the caller do not apply here.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

findings="$root/$build/fuzz-findings"
failed=()
for t in "${targets[@]}"; do
  dir="$work/$t"
  mkdir -p "$dir/corpus" "$dir/found"
  cp "$root/fuzz/corpus/$t/"* "$dir/corpus/"
  # The whole run takes a settings block of 4096 bytes before the documents.
  max_len=4096
  [ "$t" = kt9index_run ] && max_len=12288
  dict=()
  case "$t" in
    kt9index_run | kt9loc_run | scanner) dict=(-dict="$root/fuzz/dict/document.dict") ;;
    kt9doc) dict=(-dict="$root/fuzz/dict/notation.dict") ;;
  esac
  status=0
  (cd "$dir" && "$root/$build/bin/${t}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$max_len" -close_fd_mask=1 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$dir/found/" corpus >"$dir/log" 2>&1) || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$dir/found")" ]; then
    echo "fuzz: $t: FINDING after ${runs:-?} executions (exit $status)"
    grep -E '^(==[0-9]+==|SUMMARY|.*runtime error|    #[0-9])' "$dir/log" | head -30 || true
    mkdir -p "$findings/$t"
    cp "$dir/found/"* "$findings/$t/" 2>/dev/null || true
    cp "$dir/log" "$findings/$t/log"
    echo "fuzz: $t: input and log kept in $findings/$t/"
    failed+=("$t")
  else
    echo "fuzz: $t: ${runs:-?} executions in ${seconds} s, no finding"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no finding"
