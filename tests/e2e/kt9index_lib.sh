# Shared by the kt9index end-to-end scripts (sourced, with $bin set to the directory holding
# kt9index, kt9index.ovr and kt9doc): a scratch directory that is removed at the end and
# becomes the current directory, the pass and fail counters, and small helpers.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0

check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name" >&2
  fi
}

# A style library: 4096 bytes with its tag; index_enabled at 0x6AA when asked.
style() {  # style FILE [index]
  head -c 4096 /dev/zero >"$1"
  printf '{STYLE 1.5}' | dd of="$1" bs=1 seek=1 conv=notrunc status=none
  if [ "${2:-}" = index ]; then
    printf '\001' | dd of="$1" bs=1 seek=$((0x6AA)) conv=notrunc status=none
  fi
}

same_bytes() {  # same_bytes NAME FILE WANT: the bytes of FILE and WANT, shown in the notation when they differ
  if [ ! -f "$2" ]; then
    failed=$((failed + 1))
    echo "FAILED: $1 ($2 was not written)" >&2
  elif cmp -s "$2" "$3"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1 (- expected, + written)" >&2
    diff <("$bin/kt9doc" dump "$3") <("$bin/kt9doc" dump "$2") >&2
  fi
}
