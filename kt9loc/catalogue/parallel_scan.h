// The documents of the work list scanned on worker threads ahead of the indexing driver. The
// driver's thread reads the work-list entries ahead and hands their paths out; each worker
// opens a document, reads its head and cuts its text into blocks of trigram sets, touching
// nothing but its own handle and buffers. The driver takes the documents back in work-list
// order and decides what each outcome means exactly as the one-thread intake does: the same
// error lines at the same points, the blocks put into the content signature as the scanner
// would have put them, the same record. A document's blocks depend on its own bytes alone and
// only its first block on the documents before it, so the catalogue comes out byte for byte
// the same however many threads scan.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kt9loc/catalogue/control_format.h"
#include "kt9loc/catalogue/intake.h"
#include "kt9loc/catalogue/scanner.h"

namespace kt9loc {

/// Most threads that scan documents.
constexpr int SCAN_THREADS_MAX = 64;

/// The number of scanning threads a setting asks for (KT9LOC_THREADS: a decimal number from
/// 1 to SCAN_THREADS_MAX; 1 is the driver's thread alone); without a valid setting, the
/// machine's cores.
int scan_threads(const char* setting);

/// Worker threads scanning the count entries of the work list. The driver's thread alone
/// calls its members; the workers stop and are joined when it is destroyed.
class ParallelScan {
 public:
  /// Starts threads workers (at least 2) over the count entries of the catalogue's work list.
  ParallelScan(int16_t count, int threads);
  ~ParallelScan();
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  /// Takes work-list entry entry, whose document is at path, through the intake as
  /// index_one_document(index, path) does, from what a worker scanned of it; looks at the
  /// keyboard while it waits (Escape sets the catalogue's abandon mark). Entries must come in
  /// order, each at most once.
  /// REQUIRES: as for index_one_document.
  IntakeResult index_one_document(int16_t entry, int16_t index, const char* path);

 private:
  struct Slot;
  class Output;
  // Documents handed out per worker: one being scanned, one waiting.
  static constexpr int SLOTS_PER_THREAD = 2;

  // Reads the work-list entries up to index + the number of slots and hands them out.
  void hand_out(int16_t index);
  // The worker threads' loop: claims the entries in order and scans them.
  void work();
  void scan(Slot* slot, DocumentReader* reader);
  // Waits (on the driver's thread) until pred holds, looking at the keyboard meanwhile when
  // look is set.
  template <class Pred>
  void wait_for(std::unique_lock<std::mutex>* hold, bool look, Pred pred);
  // Escape waiting sets the catalogue's abandon mark.
  void look_at_keyboard();
  // REQUIRES: the lock held. Wakes the driver when it waits for the workers.
  void wake_driver();
  // REQUIRES: the lock held. Gives a slot back after its document was taken (or given up),
  // for a later entry.
  void release(Slot* slot);

  int16_t count_;
  int16_t handed_out_ = 0;  // entries read ahead and handed out, from 0
  int16_t claimed_ = 0;     // entries a worker has taken up, from 0
  int16_t taken_ = 0;       // entries the driver has come to, from 0
  bool stop_ = false;
  bool driver_waits_ = false;
  BlockPlacer placer_;
  std::mutex lock_;
  std::condition_variable work_;    // a worker may claim an entry, or stop
  std::condition_variable output_;  // a worker has scanned something for the driver
  std::vector<std::unique_ptr<Slot>> slots_;
  uint8_t entries_[RECORD_SIZE * SLOTS_PER_THREAD * SCAN_THREADS_MAX];  // entries read ahead
  std::vector<std::thread> threads_;
};

}  // namespace kt9loc
