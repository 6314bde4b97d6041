// The fuzz targets: one routine each, taking any bytes. libFuzzer drives them through
// fuzz_main.cpp; the regression test replays the files of fuzz/regressions/ and the seed
// corpora through the same routines. A routine returns 0; a fault shows as a sanitizer report
// or a trap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kt9fuzz {

/// A hostile "vazaz.ovr": its head, the display of messages and the error line.
int kt9loc_messages(const uint8_t* data, size_t size);
/// A hostile "kt9index.ovr": msg_init and msg_get of every number, formatted as a template.
int kt9index_messages(const uint8_t* data, size_t size);
/// Any bytes through the headless key decoder, whole and in pieces.
int decode_keys(const uint8_t* data, size_t size);
/// kt9doc's notation both ways.
int kt9doc(const uint8_t* data, size_t size);
/// A hostile catalogue: control file, content file, look-ups and a finishing step.
int control_file(const uint8_t* data, size_t size);
/// Any document through the scanner and indexer, in both modes.
int scanner(const uint8_t* data, size_t size);
/// The locator's whole program on a hostile catalogue, two documents and some keys.
int kt9loc_run(const uint8_t* data, size_t size);
/// The generator's whole run on a document, its includes and a style block.
int kt9index_run(const uint8_t* data, size_t size);

}  // namespace kt9fuzz
