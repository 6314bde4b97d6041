// Shared pieces of the fuzz targets: the headless screen without key input, the splitting of one
// fuzz input into several files, and the message files that the targets load beside their hostile
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/memory_fs.h"

namespace kt9fuzz {

/// The status a target reports for a run that returned without ending the program.
constexpr int RETURNED = -1;

/// Starts the headless screen with no key input at all, so that a wait that only
/// acknowledges goes on and any other wait ends the program with status 3.
void start_headless();

/// Splits data into parts: each part but the last is a 16-bit little-endian length and that
/// many bytes (cut short at the end of the data); the last part is the rest.
std::vector<std::string> split_parts(const uint8_t* data, size_t size, int parts);

/// With KT9FUZZ_VERBOSE set in the environment, writes to standard error how a run ended, the
/// files left on its disk and the screen, for looking into a finding; otherwise does nothing.
void report(int status, const dos::MemoryFileSystem& fs);

/// A file of the build's bin directory (a message file, the sample style library), read once.
const std::string& bin_file(const char* name);

}  // namespace kt9fuzz
