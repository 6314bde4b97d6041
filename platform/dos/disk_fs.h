// The file service on the host's disk: DOS handles mapped to host descriptors, DOS paths
// resolved into host paths component by component without regard to case.
#pragma once

#include <string>

#include "platform/dos/file.h"

namespace dos {

/// The one disk file service of the process.
FileSystem& disk_file_system();

/// Most handles open at once (handles FIRST_HANDLE to FIRST_HANDLE + MAX_HANDLES - 1).
constexpr int MAX_HANDLES = 64;

/// Turns a DOS path into a host path, resolving every component as a DOS drive would: the
/// exact name first, else the first entry in byte order equal to it without regard to case.
/// When the last component is missing and may_be_missing is set, it is kept as given and
/// *exists is false. False when the path cannot be resolved (not found).
bool resolve_host_path(const char* path, bool may_be_missing, std::string* host, bool* exists);

/// DOS date and time words of a host time (local time, clamped to 1980..2107).
void dos_date_time(long long seconds, uint16_t* date, uint16_t* time);

}  // namespace dos
