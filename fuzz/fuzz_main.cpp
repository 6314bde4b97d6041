// libFuzzer's entry: KT9_FUZZ_ENTRY names the target routine this binary drives.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kt9fuzz::KT9_FUZZ_ENTRY(data, size);
}
