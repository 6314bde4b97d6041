// Any document through the scanner and indexer, in plain and in document mode, into a bitmap
// buffer whose rows are short enough that the merges into the content files run often; then
// the n-grams of a name taken from the same bytes. Nothing here waits for a key that is not
// an acknowledgement, so the program never ends inside: an end would stop the fuzzer itself.
//
// Input: one byte choosing the mode and the row length, then the document.
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/kt9loc_fixture.h"
#include "fuzz/targets.h"
#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/scanner.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/parameters.h"
#include "platform/dos/file.h"
#include "platform/dos/memory_fs.h"

namespace kt9fuzz {

namespace {

struct Run {
  kt9loc::ScannerMode mode;
  kt9loc::ContentSignature content;
};

void index_run(Run& run) {
  const int16_t handle = dos::file_open("DOC.TXT", dos::OPEN_READ);
  bool abandon = false;
  // A second document continues in the same buffer where the first one ended.
  for (int i = 0; i < 2; ++i) {
    dos::file_seek(handle, 0, dos::SEEK_FROM_START);
    if (!run.content.start_document()) break;
    if (!kt9loc::index_document(handle, run.mode, &run.content, &abandon)) break;
  }
  dos::file_close(handle);
}

}  // namespace

int scanner(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string document(reinterpret_cast<const char*>(data + 1), size - 1);
  const uint32_t row_bytes = 1 + (choice >> 1) % 8;

  dos::MemoryFileSystem fs;
  LocatorFixture fixture(&fs, row_bytes);
  fs.add_file("DOC.TXT", document);
  kt9loc::RunState& st = kt9loc::run_state();
  Run run;
  run.mode = (choice & 1) ? kt9loc::ScannerMode::DOCUMENT : kt9loc::ScannerMode::PLAIN;
  run.content.attach(st.bitmap_buffer, st.row_bytes, st.copy_buffer,
                     kt9loc::parameters().catalogue_dir, kt9loc::catalogue().host);
  run.content.start_new();
  index_run(run);
  report(RETURNED, fs);

  uint8_t rows[kt9loc::NAME_NGRAMS_MAX];
  const int length = static_cast<int>(document.size() < 13 ? document.size() : 13);
  const int count = kt9loc::name_ngrams(document.c_str(), length, rows);
  if (count < 0 || count > kt9loc::NAME_NGRAMS_MAX) __builtin_trap();
  for (int i = 0; i < count; ++i)
    if (rows[i] >= 64) __builtin_trap();
  return 0;
}

}  // namespace kt9fuzz
