/*
 * Hands an index record, bytes and length unchanged, to file_heading_record.
 */
#include "kt9index/index/index_collection.h"
#include "kt9index/toc/heading_handlers.h"

void index_heading_entry(const uint8_t* record, int length) {
  file_heading_record(record, length);
}
