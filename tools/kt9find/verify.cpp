#include "tools/kt9find/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/dos/disk_fs.h"
#include "platform/dos/file.h"
#include "platform/pc/cp437.h"
#include "platform/pc/screen.h"

namespace kt9find {

namespace {

constexpr char DOCUMENT_TAG[] = "KT9000";
constexpr uint32_t TAG_AT = 2;
constexpr uint32_t TAG_LENGTH = 6;
// Bytes past the held ones that the folding may load.
constexpr uint32_t BYTES_PAD = 32;
constexpr uint32_t NONE = UINT32_MAX;
// Bytes read at a time when the bytes before the first match are counted.
constexpr uint32_t AGAIN_SIZE = 16384;
// Documents verified ahead of the one handed back, and the bytes of lines they may keep
// waiting (the document to be handed back next is taken whatever they are).
constexpr size_t VERIFY_WINDOW = 4096;
constexpr size_t PENDING_MAX = 8 << 20;

// The document being read, closed on every way out: through the file service, or, from
// worker threads on the disk, through the host itself (the name found by the host layer's
// rules), since the service's handle table is not shared between threads.
class Source {
 public:
  ~Source() {
    if (handle_ != dos::CLOSED) dos::file_close(handle_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool open(const std::string& path, bool host) {
    if (!host) {
      handle_ = dos::file_open(path.c_str(), dos::OPEN_READ);
      return handle_ >= 0;
    }
    std::string name;
    bool exists = false;
    if (!dos::resolve_host_path(path.c_str(), false, &name, &exists)) return false;
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<long long>(st.st_size) >= FILE_SIZE_LIMIT)
      return false;
    fcntl(fd_, F_SETFL, 0);
    return true;
  }
  // Up to count bytes from offset at: fewer only at the end, 0 there, -1 on an error.
  int32_t read(uint32_t at, uint8_t* out, uint32_t count) {
    if (handle_ != dos::CLOSED) {
      const int32_t to = static_cast<int32_t>(at);
      if (at != position_ && dos::file_seek(handle_, to, dos::SEEK_FROM_START) != to) return -1;
      const int32_t got = dos::file_read(handle_, out, count);
      position_ = at + static_cast<uint32_t>(std::max(got, 0));
      return got;
    }
    uint32_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(at) + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0) return -1;
      if (n <= 0) break;
      done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
  }

 private:
  // Files of 4 GiB or more have no DOS size.
  static constexpr long long FILE_SIZE_LIMIT = 1LL << 32;
  int16_t handle_ = dos::CLOSED;
  uint32_t position_ = 0;
  int fd_ = -1;
};

// The lines of the document as the matches come, in the order of their ends: the line of
// each match is the one its last character lies in. Line ends are counted up to the match
// while lines are kept; once SHOWN_LINES_MAX are, only whether a line end lies between one
// match and the next. Most candidates hold no match at all, so the chunks before the first
// match are not counted as they pass; the bytes are read again for it.
class LineTracker {
 public:
  LineTracker(Verification* v, Source* doc, std::vector<uint8_t>* again)
      : v_(v), doc_(doc), again_(again) {}

  // The document's bytes held now: offsets [base, base + held), ending it when at_end.
  void hold(const uint8_t* bytes, uint32_t base, uint32_t held, bool at_end, bool wide) {
    wide_ = wide;
    bytes_ = bytes;
    base_ = base;
    held_ = held;
    at_end_ = at_end;
  }

  // A match of a word over the bytes [from, to); false when a read fails.
  bool match(uint32_t from, uint32_t to) {
    if (counting_) {
      ended_ = ended_ || has_line_end(bytes_, at_ - base_, to - base_);
      at_ = to;
      if (ended_) ++v_->lines_found;
      ended_ = false;
      return true;
    }
    if (!advance(to)) return false;
    if (v_->lines.empty() || v_->lines.back().number != number_) {
      ++v_->lines_found;
      if (v_->lines.size() == SHOWN_LINES_MAX) {
        counting_ = true;
        ended_ = false;
        return true;
      }
      FoundLine line;
      line.number = number_;
      v_->lines.push_back(line);
      starts_.push_back(start_);
      kept_.push_back(keep_bytes(&v_->lines.back()));
    }
    v_->lines.back().marks.push_back(Mark{std::max(from, start_) - start_, to - start_});
    return true;
  }

  // Every byte before to has been read; the bytes before it go.
  void pass(uint32_t to) {
    if (v_->lines_found == 0) return;
    if (counting_) {
      ended_ = ended_ || has_line_end(bytes_, at_ - base_, to - base_);
      at_ = to;
    } else {
      advance(to);  // the bytes are held once a match has come
    }
  }

  // Reads the bytes of every kept line that the chunks did not hold whole, and cuts the marks
  // to the bytes kept; false when a read fails.
  bool finish(Source* doc) {
    uint8_t bytes[LINE_KEPT_MAX + 1];
    for (size_t k = 0; k < v_->lines.size(); ++k) {
      FoundLine& line = v_->lines[k];
      if (!kept_[k]) {
        const int32_t got = doc->read(starts_[k], bytes, sizeof bytes);
        if (got < 0) return false;
        set_bytes(&line, bytes, static_cast<uint32_t>(got));
      }
      const uint32_t length = static_cast<uint32_t>(line.bytes.size());
      std::vector<Mark> kept;
      for (Mark m : line.marks) {
        m.to = std::min(m.to, length);
        if (m.from < m.to) kept.push_back(m);
      }
      std::sort(kept.begin(), kept.end(),
                [](const Mark& a, const Mark& b) { return a.from < b.from; });
      line.marks = kept;
    }
    return true;
  }

 private:
  // Counts the line ends before to; false when the bytes before those held cannot be read
  // again.
  bool advance(uint32_t to) {
    if (to <= at_) return true;
    uint32_t last = NONE;
    while (at_ < base_) {
      const uint32_t count = std::min(base_ - at_, static_cast<uint32_t>(again_->size()));
      if (doc_->read(at_, again_->data(), count) != static_cast<int32_t>(count)) return false;
      number_ += count_line_ends(again_->data(), 0, count, cr_, wide_, &last);
      if (last != NONE) start_ = at_ + last + 1;
      last = NONE;
      cr_ = (*again_)[count - 1] == '\r';
      at_ += count;
    }
    number_ += count_line_ends(bytes_, at_ - base_, to - base_, cr_, wide_, &last);
    if (last != NONE) start_ = base_ + last + 1;
    cr_ = bytes_[to - 1 - base_] == '\r';
    at_ = to;
    return true;
  }

  // The line's bytes up to its line end or LINE_KEPT_MAX + 1 bytes, of the got bytes from its
  // start.
  static void set_bytes(FoundLine* line, const uint8_t* bytes, uint32_t got) {
    uint32_t length = 0;
    while (length < got && bytes[length] != '\n' && bytes[length] != '\r') ++length;
    line->cut = length > LINE_KEPT_MAX;
    if (line->cut) length = LINE_KEPT_MAX;
    line->bytes.assign(reinterpret_cast<const char*>(bytes), length);
  }

  // Takes the bytes of the line that starts at start_ from those held, when they are there
  // to the line's end or far enough; false when they must be read again.
  bool keep_bytes(FoundLine* line) const {
    if (start_ < base_) return false;
    const uint32_t from = start_ - base_;
    const uint32_t got = std::min(held_ - from, LINE_KEPT_MAX + 1);
    const uint8_t* b = bytes_ + from;
    const bool whole = got == LINE_KEPT_MAX + 1 || at_end_ ||
                       std::memchr(b, '\n', got) != nullptr || std::memchr(b, '\r', got) != nullptr;
    if (!whole) return false;
    set_bytes(line, b, got);
    return true;
  }

  Verification* v_;
  Source* doc_;
  std::vector<uint8_t>* again_;  // for the bytes read again
  const uint8_t* bytes_ = nullptr;
  uint32_t base_ = 0, held_ = 0;
  bool at_end_ = false;
  bool wide_ = false;
  uint32_t at_ = 0;      // line ends are counted before this offset
  uint32_t number_ = 1;  // of the line at at_
  uint32_t start_ = 0;   // where that line starts
  bool cr_ = false;      // the byte before at_ is a CR
  bool counting_ = false;
  bool ended_ = false;            // (counting) a line end lies between the last match and at_
  std::vector<uint32_t> starts_;  // document offsets of the kept lines
  std::vector<bool> kept_;        // their bytes are taken
};

}  // namespace

bool Verification::all_found() const {
  return std::all_of(found.begin(), found.end(), [](bool f) { return f; });
}

Verifier::Verifier() : bytes_(TEXT_CHUNK + BYTES_PAD, 0), again_(AGAIN_SIZE, 0) {}

bool Verifier::verify(const std::string& path, const std::vector<Term>& terms, Verification* v,
                      std::string* err, bool host) {
  *v = Verification();
  v->found.assign(terms.size(), false);
  Source doc;
  if (!doc.open(path, host)) {
    *err = path + ": cannot be opened";
    return false;
  }
  uint8_t* const bytes = bytes_.data();
  uint32_t base = 0, held = 0;
  bool at_end = false;
  const auto fill = [&]() {
    while (!at_end && held < TEXT_CHUNK) {
      const int32_t got = doc.read(base + held, bytes + held, TEXT_CHUNK - held);
      if (got < 0) return false;
      if (got == 0) at_end = true;
      held += static_cast<uint32_t>(got);
    }
    if (at_end) std::memset(bytes + held, ' ', BYTES_PAD);
    return true;
  };
  if (!fill()) {
    *err = path + ": cannot be read";
    return false;
  }
  if (held >= TAG_AT + TAG_LENGTH && std::memcmp(bytes + TAG_AT, DOCUMENT_TAG, TAG_LENGTH) == 0)
    v->mode = kt9loc::ScannerMode::DOCUMENT;
  text_.start(v->mode);

  LineTracker lines(v, &doc, &again_);
  for (;;) {
    const uint32_t taken = text_.read(bytes, 0, held, base, at_end);
    lines.hold(bytes, base, held, at_end, text_.wide());
    // The matches of every word in the chunk, by their ends, then in the order of the words.
    matches_.clear();
    for (size_t t = 0; t < terms.size(); ++t) {
      find_word(text_.chars(), text_.size(), text_.carried(), terms[t].chars,
                static_cast<uint32_t>(terms[t].length), text_.wide(), &ends_);
      for (uint32_t end : ends_) matches_.push_back(uint64_t{end} << 8 | t);
    }
    if (terms.size() > 1) std::sort(matches_.begin(), matches_.end());
    for (uint64_t m : matches_) {
      const size_t t = m & 0xFF;
      const uint32_t end = static_cast<uint32_t>(m >> 8);
      uint32_t from, to, unused;
      text_.origin(end + 1 - static_cast<uint32_t>(terms[t].length), &from, &unused);
      text_.origin(end, &unused, &to);
      v->found[t] = true;
      if (!lines.match(from, to)) {
        *err = path + ": cannot be read";
        return false;
      }
    }
    lines.pass(base + taken);
    if (at_end && taken >= held) break;
    std::memmove(bytes, bytes + taken, held - taken);
    base += taken;
    held -= taken;
    if (!fill()) {
      *err = path + ": cannot be read";
      return false;
    }
  }
  if (!lines.finish(&doc)) {
    *err = path + ": cannot be read";
    return false;
  }
  return true;
}

bool verify_document(const std::string& path, const std::vector<Term>& terms, Verification* v,
                     std::string* err) {
  Verifier verifier;
  return verifier.verify(path, terms, v, err);
}

void verify_documents(const std::vector<std::string>& paths, const std::vector<Term>& terms,
                      int threads, const VerifiedFn& done) {
  const size_t n = paths.size();
  // The threads that verify, the calling one among them.
  const size_t workers =
      &dos::file_system() == &dos::disk_file_system()
          ? std::min(n, static_cast<size_t>(std::clamp(threads, 1, VERIFY_THREADS_MAX)))
          : 1;
  if (workers <= 1) {
    Verifier verifier;
    Verification v;
    std::string err;
    for (size_t i = 0; i < n; ++i) {
      err.clear();
      const bool ok = verifier.verify(paths[i], terms, &v, &err);
      done(i, ok, v, err);
    }
    return;
  }
  // Results wait in a ring of slots until they are handed back in order; a document is taken
  // only while its slot is free and, unless it is the one to be handed back next, while the
  // lines waiting take less than PENDING_MAX bytes. The ring is wide, so that a thread that
  // the machine holds up on one document holds up the others as little as it can. Documents are
  // taken, and results put, without a lock; the lock is only for a thread that must sleep, and a
  // thread is woken only when it sleeps and what it waits for has come. The calling thread verifies
  // documents too and hands back what is ready between them.
  struct Slot {
    std::atomic<bool> ready{false};
    bool ok = false;
    Verification v;
    std::string err;
  };
  const size_t window = std::min(n, VERIFY_WINDOW);
  std::vector<Slot> slots(window);
  std::mutex lock;
  std::condition_variable ready, room;
  std::atomic<size_t> next{0}, handed{0}, waiting{0}, pending{0};
  const auto bytes_of = [](const Verification& v) {
    size_t bytes = 0;
    for (const FoundLine& line : v.lines) bytes += line.bytes.size();
    return bytes;
  };
  const auto may_take = [&](size_t i) {
    return i == handed.load() || (i < handed.load() + window && pending.load() <= PENDING_MAX);
  };
  std::atomic<bool> caller_waits{false};
  // Verifies document i into its slot.
  const auto verify_one = [&](Verifier* verifier, Verification* v, std::string* err, size_t i) {
    err->clear();
    Slot& slot = slots[i % window];
    slot.ok = verifier->verify(paths[i], terms, v, err, true);
    std::swap(slot.v, *v);
    std::swap(slot.err, *err);
    pending += bytes_of(slot.v);
    slot.ready.store(true);
    if (caller_waits.load() && i == handed.load()) {
      const std::lock_guard<std::mutex> held(lock);
      ready.notify_one();
    }
  };
  const auto work = [&]() {
    Verifier verifier;
    Verification v;
    std::string err;
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= n) return;
      if (!may_take(i)) {
        std::unique_lock<std::mutex> held(lock);
        ++waiting;
        room.wait(held, [&] { return may_take(i); });
        --waiting;
      }
      verify_one(&verifier, &v, &err, i);
    }
  };
  std::vector<std::thread> pool;
  for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
  Verifier verifier;
  Verification v;
  std::string err;
  Slot out;
  for (size_t i = 0; i < n;) {
    Slot& slot = slots[i % window];
    if (slot.ready.load()) {
      out.ok = slot.ok;
      std::swap(out.v, slot.v);
      std::swap(out.err, slot.err);
      slot.ready.store(false);
      pending -= bytes_of(out.v);
      handed.store(i + 1);
      if (waiting.load() > 0) {
        const std::lock_guard<std::mutex> held(lock);
        room.notify_all();
      }
      done(i, out.ok, out.v, out.err);
      ++i;
      continue;
    }
    // A document of the window that no one has taken yet, else sleep until slot i is ready.
    size_t j = next.load();
    while (j < n && j < i + window && !next.compare_exchange_weak(j, j + 1)) {
    }
    if (j < n && j < i + window) {
      verify_one(&verifier, &v, &err, j);
      continue;
    }
    std::unique_lock<std::mutex> held(lock);
    caller_waits.store(true);
    ready.wait(held, [&] { return slot.ready.load(); });
    caller_waits.store(false);
  }
  for (std::thread& t : pool) t.join();
}

int verify_threads() {
  if (const char* v = std::getenv("KT9FIND_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (end != v && *end == '\0' && n >= 1 && n <= VERIFY_THREADS_MAX) return static_cast<int>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, VERIFY_THREADS_MAX));
}

std::string render_line(const FoundLine& line, kt9loc::ScannerMode mode, bool highlight) {
  std::string out;
  size_t next_mark = 0;
  bool in_mark = false;
  const uint32_t length = static_cast<uint32_t>(line.bytes.size());
  const auto byte = [&](uint32_t i) { return static_cast<uint8_t>(line.bytes[i]); };
  for (uint32_t i = 0; i < length;) {
    while (next_mark < line.marks.size() && line.marks[next_mark].to <= i) ++next_mark;
    const bool marked = next_mark < line.marks.size() && line.marks[next_mark].from <= i;
    if (highlight && marked != in_mark) {
      out += marked ? "\x1b[7m" : "\x1b[0m";
      in_mark = marked;
    }
    uint8_t ch = byte(i);
    uint32_t width = 1;
    if (mode == kt9loc::ScannerMode::PLAIN) {
      if ((ch == 0x1B || ch == 0x9B) && i + 2 < length && byte(i + 2) == 0x1C) {
        ch = byte(i + 1);
        width = 3;
      } else {
        ch &= 0x7F;
      }
    }
    if (ch == '\t') ch = ' ';
    if (ch < 0x20 || ch == 0x7F) ch = '.';
    char utf8[4];
    const int n = pc::utf8_encode(pc::cp437_to_unicode(ch), utf8);
    out.append(utf8, static_cast<size_t>(n));
    i += width;
  }
  if (highlight && in_mark) out += "\x1b[0m";
  if (line.cut) out += "...";
  return out;
}

}  // namespace kt9find
