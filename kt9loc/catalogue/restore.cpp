/*
 * Undoes index work at two scales: a single document whose intake failed, or a whole update run.
 * Both end in cut_back_content, which trims the file holding the last kept block and deletes the
 * later ones. For a document, document_start must be taken before its first block, and
 * forget_document compares the flush count with it to choose between clearing buffer bits and
 * cutting files. For a run, restore_catalogue works from the state that the load recorded in the
 * shared catalogue.
 */
#include "kt9loc/catalogue/restore.h"

#include <cstring>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/file_names.h"
#include "kt9loc/catalogue/update_run.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

// Marking the handle CLOSED makes a second call harmless, so a handle closed early is not closed
// again by its Handle's destructor.
void close_handle(int16_t* handle) {
  if (*handle != dos::CLOSED) dos::file_close(*handle);
  *handle = dos::CLOSED;
}

// Closes a handle when the scope ends.
struct Handle {
  int16_t h = dos::CLOSED;
  ~Handle() { close_handle(&h); }
};

// A short read counts as failure, as does a seek that lands elsewhere.
bool read_at(int16_t handle, int32_t offset, uint8_t* out, uint32_t count) {
  return dos::file_seek(handle, offset, dos::SEEK_FROM_START) == offset &&
         dos::file_read(handle, out, count) == static_cast<int32_t>(count);
}

// Rewrites content file f of dir to rows of exactly blocks blocks (1 .. 81919) when it holds
// more, or bits past them in the last byte of a row.
bool cut_back_file(const char* dir, int f, uint32_t blocks, uint8_t* copy) {
  char name[CONTENT_FILE_NAME_SIZE];
  char file_path[CATALOGUE_PATH_SIZE];
  char merge_path[CATALOGUE_PATH_SIZE];
  content_file_name(f, name);
  if (!catalogue_path(dir, name, file_path, sizeof file_path) ||
      !catalogue_path(dir, MERGE_FILE_NAME, merge_path, sizeof merge_path))
    return false;
  // A header describing a catalogue that ends at the wanted block yields the row size and end
  // mask. Keeping 10 blocks of file 0 sets last_block to 9, giving rows of 2 bytes and a mask of
  // 0xC0.
  ControlHeader header;
  header.record_count = 1;
  header.last_block = FILE_BLOCKS * static_cast<uint32_t>(f) + blocks - 1;
  const uint32_t row = content_row_bytes(header, f);
  const uint8_t keep = row_end_mask(header);

  Handle content;
  content.h = dos::file_open(file_path, dos::OPEN_READ);
  if (content.h < 0) return false;
  const uint32_t stored = stored_row_bytes(dos::file_seek(content.h, 0, dos::SEEK_FROM_END));
  if (stored < row) return false;
  // Longer rows always need the rewrite. At equal length only the last byte of a row can hold bits
  // past the end, so one byte a row is probed, stopping at the first hit.
  bool needed = stored > row;
  for (int r = 0; !needed && r < SIGNATURE_ROWS; ++r) {
    uint8_t end = 0;
    if (!read_at(content.h, row_end_offset(header, f, stored, r), &end, 1)) return false;
    needed = (end & ~keep) != 0;
  }
  if (!needed) return true;

  Handle merge;
  merge.h = create_temporary(merge_path);
  if (merge.h < 0) return false;
  for (int r = 0; r < SIGNATURE_ROWS; ++r) {
    // Rows are read at the old spacing and written at the new one: with 3 bytes stored and 2 kept,
    // row 5 comes from offset 15 and lands at 10.
    if (!read_at(content.h, static_cast<int32_t>(stored) * r, copy, row)) return false;
    copy[row - 1] &= keep;
    if (dos::file_write(merge.h, copy, row) != static_cast<int32_t>(row)) return false;
  }
  // Both handles are closed before the rename. Until then the content file has only been read, so
  // an earlier failure leaves it whole.
  close_handle(&merge.h);
  close_handle(&content.h);
  return dos::file_replace(merge_path, file_path) == 0;
}

}  // namespace

bool cut_back_content(const char* dir, bool blocks, uint32_t last, int through, uint8_t* copy) {
  int keep = 0;
  bool done = true;
  if (blocks) {
    // A last block that fills its file needs no trimming, as nothing can follow it there. Without
    // blocks, keep stays 0 and last is ignored.
    keep = static_cast<int>(last / FILE_BLOCKS) + 1;
    const uint32_t in_file = last % FILE_BLOCKS + 1;
    if (in_file < FILE_BLOCKS) done = cut_back_file(dir, keep - 1, in_file, copy);
  }
  if (through >= CONTENT_FILES_MAX) through = CONTENT_FILES_MAX - 1;
  for (int f = keep; f <= through; ++f) {
    char name[CONTENT_FILE_NAME_SIZE];
    char path[CATALOGUE_PATH_SIZE];
    content_file_name(f, name);
    if (catalogue_path(dir, name, path, sizeof path)) dos::file_delete(path);
  }
  // Also removes a merge file left half written by a failed cut.
  char merge_path[CATALOGUE_PATH_SIZE];
  if (catalogue_path(dir, MERGE_FILE_NAME, merge_path, sizeof merge_path))
    dos::file_delete(merge_path);
  return done;
}

DocumentStart document_start() {
  const ContentSignature& content = catalogue().content;
  DocumentStart start;
  start.block = content.block;
  start.position = content.position;
  start.flushes = content.flushes;
  return start;
}

bool forget_document(const DocumentStart& start) {
  Catalogue& cat = catalogue();
  ContentSignature& content = cat.content;
  content.close_files();
  // An unchanged flush count proves that no block of the document has reached the files.
  if (content.flushes == start.flushes) {
    // Its blocks are all still in the buffer, behind those of the documents before it.
    content.clear_positions(static_cast<uint32_t>(start.position),
                            static_cast<uint32_t>(content.position));
    content.block = start.block;
    content.position = start.position;
    return true;
  }
  // Part of it was merged: the content files go back to the block before it.
  content.clear();
  // With start.block 0 the subtraction below wraps, which is harmless because blocks is then
  // false. If 3 blocks stood before the document, the files are cut back to last block 2 and the
  // signature continues after it.
  const bool blocks = start.block > 0;
  const bool cut =
      cut_back_content(cat.directory, blocks, start.block - 1, content.file, cat.copy_buffer);
  if (blocks)
    content.continue_after(start.block - 1);
  else
    content.start_new();
  return cut;
}

bool restore_catalogue() {
  Catalogue& cat = catalogue();
  if (!cat.run_active) return true;
  // Cleared first, so a repeated call does nothing.
  cat.run_active = false;
  const int through = cat.content.file;
  close_handle(&cat.work_list);
  cat.content.close_files();
  dos::file_delete(WORK_LIST_NAME);
  if (cat.new_catalogue) {
    delete_catalogue();
    return true;
  }
  const LoadedCatalogue& loaded = cat.loaded;
  bool done = restore_record_states();
  // The cut comes before "&& done" so that it runs even when restoring the record states failed.
  done = cut_back_content(cat.directory, loaded.record_count > 0, loaded.last_block, through,
                          cat.copy_buffer) &&
         done;
  close_handle(&cat.control_file);
  cat.record_count = loaded.record_count;
  cat.dead_count = loaded.dead_count;
  cat.last_block = loaded.last_block;
  cat.host->show_counters(cat.record_count - cat.dead_count, cat.dead_count);
  return done;
}

}  // namespace kt9loc
