// Any bytes through the headless key decoder. The first byte chooses where the input is cut
// into pieces and how small the key buffer is; the keys decoded piece by piece, as standard
// input delivers them, must be the keys of the whole input decoded at once.
#include <cstring>
#include <vector>

#include "fuzz/targets.h"
#include "platform/term/backend.h"

namespace kt9fuzz {

namespace {

// Decodes data as the headless backend does: bytes arrive in pieces of at most `piece`
// bytes, the keys are taken out of a buffer of out_cap words, bytes left undecoded wait for
// the next piece, and at the end of the input whatever cannot be decoded is dropped.
std::vector<uint16_t> decode_stream(const uint8_t* data, size_t size, size_t piece, int out_cap) {
  constexpr size_t PENDING_MAX = 4096;
  constexpr int OUT_MAX = 64;
  uint8_t pending[PENDING_MAX];
  uint16_t out[OUT_MAX];
  size_t pending_len = 0, at = 0;
  std::vector<uint16_t> keys;
  for (;;) {
    bool at_end = at == size;
    if (!at_end && pending_len < PENDING_MAX) {
      size_t n = size - at;
      if (n > piece) n = piece;
      if (n > PENDING_MAX - pending_len) n = PENDING_MAX - pending_len;
      std::memcpy(pending + pending_len, data + at, n);
      pending_len += n;
      at += n;
      at_end = at == size;
    }
    if (at_end && pending_len == 0) break;
    size_t used = 0;
    int count = term::decode_keys(pending, pending_len, at_end, out, out_cap, &used);
    if (count < 0 || count > out_cap || used > pending_len) __builtin_trap();
    keys.insert(keys.end(), out, out + count);
    std::memmove(pending, pending + used, pending_len - used);
    pending_len -= used;
    if (count == 0 && used == 0) {
      if (at_end) break;
      // Waiting for more bytes with a full pending buffer would never end.
      if (pending_len == PENDING_MAX) __builtin_trap();
    }
  }
  return keys;
}

}  // namespace

int decode_keys(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + (data[0] & 0x0F);
  int out_cap = 1 + (data[0] >> 4);
  ++data;
  --size;
  if (size > 2048) size = 2048;
  std::vector<uint16_t> whole = decode_stream(data, size, size + 1, 64);
  std::vector<uint16_t> pieces = decode_stream(data, size, piece, out_cap);
  if (whole != pieces) __builtin_trap();
  return 0;
}

}  // namespace kt9fuzz
