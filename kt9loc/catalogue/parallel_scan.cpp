#include "kt9loc/catalogue/parallel_scan.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/file_names.h"
#include "kt9loc/catalogue/intake.h"
#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/restore.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

// Blocks a slot holds between its worker and the driver: 64 KB of sets, some 512 KB of text.
constexpr uint32_t RING_BLOCKS = 2048;
// Blocks a worker gathers before it shows them to the driver: each showing may wake it.
constexpr uint32_t BATCH_BLOCKS = 256;
// Room a worker waits for once its ring is full, so that it is woken once for many blocks.
constexpr uint32_t ROOM_BLOCKS = RING_BLOCKS / 2;
// How long the driver waits for a worker before it looks at the keyboard again.
constexpr auto KEYBOARD_LOOK = std::chrono::milliseconds(10);

}  // namespace

int scan_threads(const char* setting) {
  if (setting != nullptr && *setting != '\0') {
    char* end = nullptr;
    const long n = std::strtol(setting, &end, 10);
    if (*end == '\0' && n >= 1 && n <= SCAN_THREADS_MAX) return static_cast<int>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 1) return 1;
  return cores > SCAN_THREADS_MAX ? SCAN_THREADS_MAX : static_cast<int>(cores);
}

// One work-list entry on its way from a worker to the driver. Everything but the ring is
// guarded by the lock; the ring's blocks below produced belong to the driver, the others to
// the worker.
struct ParallelScan::Slot {
  enum State { FREE, HANDED_OUT, SKIPPED, SCANNING };
  State state = FREE;
  int16_t entry = -1;
  char path[CATALOGUE_PATH_SIZE] = {};
  // Set by the worker.
  bool head_known = false;  // the document was opened and its head read, or not
  bool unreadable = false;  // it could not be opened, or its size or head not read
  int32_t size = -1;        // its size when opened
  bool finished = false;    // the worker is done with the document and its handle
  uint32_t produced = 0;    // blocks in the ring so far, from the document's first
  int32_t head_length = 0;
  uint8_t head[DOCUMENT_HEAD_SIZE] = {};
  // Set by the driver.
  uint32_t consumed = 0;  // blocks the driver has taken
  bool cancel = false;    // the driver gave the document up
  bool waiting = false;   // the worker waits for room in the ring
  std::condition_variable room;
  uint8_t sets[RING_BLOCKS][BLOCK_SET_SIZE];
  BlockEnd ends[RING_BLOCKS];

  void reset(int16_t e, State s) {
    state = s;
    entry = e;
    head_known = unreadable = finished = cancel = waiting = false;
    produced = consumed = 0;
    head_length = 0;
  }
};

// A worker's end of a slot's ring.
class ParallelScan::Output : public BlockOutput {
 public:
  Output(ParallelScan* scan, Slot* slot) : scan_(scan), slot_(slot) {}

  bool block(const uint8_t set[BLOCK_SET_SIZE], BlockEnd end) override {
    if (written_ - consumed_ == RING_BLOCKS && !wait_for_room()) return false;
    const uint32_t at = written_ % RING_BLOCKS;
    std::memcpy(slot_->sets[at], set, BLOCK_SET_SIZE);
    slot_->ends[at] = end;
    ++written_;
    if (end != BlockEnd::NEXT || written_ % BATCH_BLOCKS == 0) {
      std::unique_lock<std::mutex> hold(scan_->lock_);
      return publish();
    }
    return true;
  }

 private:
  // REQUIRES: the lock held. Shows the blocks written so far; false when the scan is to stop.
  bool publish() {
    slot_->produced = written_;
    consumed_ = slot_->consumed;
    scan_->wake_driver();
    return !slot_->cancel && !scan_->stop_;
  }
  bool wait_for_room() {
    std::unique_lock<std::mutex> hold(scan_->lock_);
    if (!publish()) return false;
    slot_->waiting = true;
    slot_->room.wait(hold, [&] {
      return written_ - slot_->consumed <= RING_BLOCKS - ROOM_BLOCKS || slot_->cancel ||
             scan_->stop_;
    });
    slot_->waiting = false;
    consumed_ = slot_->consumed;
    return !slot_->cancel && !scan_->stop_;
  }

  ParallelScan* scan_;
  Slot* slot_;
  uint32_t written_ = 0;   // blocks written into the ring
  uint32_t consumed_ = 0;  // blocks the driver had taken when last looked at
};

ParallelScan::ParallelScan(int16_t count, int threads)
    : count_(count), placer_(&catalogue().content) {
  const int n = threads < 2 ? 2 : threads > SCAN_THREADS_MAX ? SCAN_THREADS_MAX : threads;
  for (int i = 0; i < SLOTS_PER_THREAD * n; ++i) slots_.push_back(std::make_unique<Slot>());
  for (int i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
}

ParallelScan::~ParallelScan() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    for (auto& slot : slots_) slot->room.notify_all();
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ParallelScan::hand_out(int16_t index) {
  Catalogue& cat = catalogue();
  const int32_t upto = index + static_cast<int32_t>(slots_.size()) < count_
                           ? index + static_cast<int32_t>(slots_.size())
                           : count_;
  // Half the slots at a time, so that one read and one wake-up serve many entries.
  if (upto - handed_out_ < static_cast<int32_t>(slots_.size()) / 2 && upto < count_) return;
  if (handed_out_ >= upto) return;
  // The entries as the driver will read them at their turns, in one read; entries that cannot
  // be read now are left to the driver, which then meets the failure itself.
  const int32_t offset = RECORD_SIZE * handed_out_;
  const uint32_t bytes = static_cast<uint32_t>(RECORD_SIZE * (upto - handed_out_));
  int32_t got = -1;
  if (bytes <= sizeof entries_ &&
      dos::file_seek(cat.work_list, offset, dos::SEEK_FROM_START) == offset)
    got = dos::file_read(cat.work_list, entries_, bytes);
  for (int32_t k = 0; handed_out_ < upto; ++k) {
    const int16_t e = handed_out_;
    Slot* slot = slots_[e % slots_.size()].get();
    char name[RECORD_NAME_SIZE + 1] = {};
    const bool read = got >= RECORD_SIZE * (k + 1);
    if (read) std::memcpy(name, entries_ + RECORD_SIZE * k, RECORD_NAME_SIZE);
    char path[CATALOGUE_PATH_SIZE];
    const bool ready = read && catalogue_path(cat.directory, name, path, sizeof path);
    {
      std::unique_lock<std::mutex> hold(lock_);
      wait_for(&hold, false, [&] { return slot->state != Slot::SCANNING || slot->finished; });
      slot->reset(e, ready ? Slot::HANDED_OUT : Slot::SKIPPED);
      if (ready) std::memcpy(slot->path, path, sizeof path);
      ++handed_out_;
    }
  }
  work_.notify_all();
}

void ParallelScan::work() {
  auto reader = std::make_unique<DocumentReader>();
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    work_.wait(hold, [&] { return stop_ || claimed_ < handed_out_; });
    if (stop_) return;
    const int16_t e = claimed_++;
    Slot* slot = slots_[e % slots_.size()].get();
    // An entry given up before any worker came to it has been marked finished.
    if (slot->entry != e || slot->state != Slot::HANDED_OUT) continue;
    slot->state = Slot::SCANNING;
    hold.unlock();
    scan(slot, reader.get());
    hold.lock();
    slot->finished = true;
    wake_driver();
  }
}

void ParallelScan::wake_driver() {
  if (driver_waits_) output_.notify_one();
}

void ParallelScan::scan(Slot* slot, DocumentReader* reader) {
  // The steps of the intake before the text, each one's failure left to the driver.
  const int16_t handle = dos::file_open(slot->path, dos::OPEN_READ);
  int32_t size = -1, length = -1;
  if (handle >= 0) size = dos::file_seek(handle, 0, dos::SEEK_FROM_END);
  if (size >= 0 && dos::file_seek(handle, 0, dos::SEEK_FROM_START) == 0)
    length = dos::file_read(handle, slot->head, DOCUMENT_HEAD_SIZE);
  if (length >= 0 && dos::file_seek(handle, 0, dos::SEEK_FROM_START) != 0) length = -1;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    slot->head_known = true;
    slot->unreadable = length < 0;
    slot->size = size;
    slot->head_length = length;
    wake_driver();
  }
  if (length >= 0) {
    reader->start(handle);
    Output out(this, slot);
    scan_blocks(reader, scanner_mode_of(slot->head, length), &out);
  }
  if (handle >= 0) dos::file_close(handle);
}

template <class Pred>
void ParallelScan::wait_for(std::unique_lock<std::mutex>* hold, bool look, Pred pred) {
  while (!pred()) {
    driver_waits_ = true;
    if (look)
      output_.wait_for(*hold, KEYBOARD_LOOK);
    else
      output_.wait(*hold);
    driver_waits_ = false;
    if (pred() || !look) continue;
    hold->unlock();
    look_at_keyboard();
    hold->lock();
  }
}

void ParallelScan::look_at_keyboard() {
  Catalogue& cat = catalogue();
  if (cat.host->escape_pressed()) cat.abandon = true;
}

void ParallelScan::release(Slot* slot) {
  // A worker still at the document stops at its next block (or has handed out its last one
  // and is closing it); the slot is taken again once it has finished.
  if (slot->state == Slot::SCANNING) {
    slot->cancel = true;
    slot->room.notify_one();
  } else {
    slot->state = Slot::FREE;
  }
}

IntakeResult ParallelScan::index_one_document(int16_t entry, int16_t index, const char* path) {
  Catalogue& cat = catalogue();
  std::unique_lock<std::mutex> hold(lock_);
  // Entries the driver passed over are given up.
  for (; taken_ < entry; ++taken_) {
    Slot* slot = slots_[taken_ % slots_.size()].get();
    if (slot->entry == taken_) release(slot);
  }
  taken_ = static_cast<int16_t>(entry + 1);
  hold.unlock();
  hand_out(entry);
  hold.lock();

  Slot* slot = slots_[entry % slots_.size()].get();
  if (slot->entry != entry || slot->state == Slot::SKIPPED || std::strcmp(slot->path, path) != 0) {
    // Not scanned ahead: the driver's own intake.
    if (slot->entry == entry) release(slot);
    hold.unlock();
    return kt9loc::index_one_document(index, path);
  }
  // Opening a document and reading its head take no time worth a look at the keyboard.
  wait_for(&hold, false, [&] { return slot->head_known; });
  // A document rewritten since the scan is left out, as one that cannot be read is.
  if (slot->unreadable ||
      static_cast<uint32_t>(slot->size) != get_le32(cat.record + RECORD_SIZE_AT)) {
    release(slot);
    hold.unlock();
    cat.host->error_line(MSG_DOCUMENT_UNREADABLE);
    return IntakeResult::SKIPPED;
  }
  hold.unlock();

  // The scanner looks at the keyboard at every refill of its window, which an empty document
  // never comes to; the driver looks while it takes the blocks of a document with bytes.
  const bool look = slot->head_length > 0;
  const uint32_t first = cat.content.block;
  const DocumentStart start = document_start();
  bool placed = cat.content.start_document();
  uint32_t taken = 0;
  BlockEnd end = BlockEnd::NEXT;
  while (placed && end == BlockEnd::NEXT) {
    hold.lock();
    slot->consumed = taken;
    if (slot->waiting && slot->produced - taken <= RING_BLOCKS - ROOM_BLOCKS)
      slot->room.notify_one();
    wait_for(&hold, look, [&] { return slot->produced > taken; });
    const uint32_t upto = slot->produced;
    hold.unlock();
    for (; taken < upto && end == BlockEnd::NEXT; ++taken) {
      const uint32_t at = taken % RING_BLOCKS;
      end = slot->ends[at];
      placed = placer_.place(slot->sets[at], end);
      if (!placed) {
        placer_.abandon_document();
        break;
      }
    }
    if (look) look_at_keyboard();
  }
  if (placed && end == BlockEnd::CUT) {
    cat.host->error_line(MSG_DOCUMENT_UNREADABLE);
    placed = false;
  }
  const IntakeResult result =
      placed ? record_document(index, path, first, slot->head, slot->head_length)
             : document_not_read(start);
  hold.lock();
  release(slot);
  return result;
}

}  // namespace kt9loc
