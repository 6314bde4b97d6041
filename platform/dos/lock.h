// The lock service of the host layer: a directory held by one process at a time, so that two
// runs of a program never work on the same files together. A lock is the host's advisory lock
// on the directory itself; it creates no file and goes with the process, also when the
// process is killed. Locks of one process on the same directory (under two names) share one.
#pragma once

#include <cstdint>

namespace dos {

/// Nothing was locked: the path names no directory that can be opened.
constexpr int16_t LOCK_NONE = -1;
/// Another process holds the directory.
constexpr int16_t LOCK_BUSY = -2;
/// Locks one process holds at once.
constexpr int LOCKS_MAX = 8;

/// Locks the directory at the DOS path (names found without regard to case); returns a lock
/// number (0 or more), LOCK_BUSY or LOCK_NONE. Only the disk has locks: while another file
/// service is installed the result is LOCK_NONE.
int16_t lock_acquire(const char* path);
/// Locks a name in a directory (the DOS path of a file, which need not exist; names compared
/// without regard to case): two runs that would write the same files take the same name, and
/// the second one is told LOCK_BUSY. No file is made: the lock is a name the host keeps for
/// the process and drops when it ends, also when it is killed. Returns a lock number, LOCK_BUSY,
/// or LOCK_NONE when the directory cannot be found (or another file service is installed).
int16_t lock_name(const char* path);
/// Gives up a lock that lock_acquire or lock_name returned; other values are ignored.
void lock_release(int16_t lock);

}  // namespace dos
