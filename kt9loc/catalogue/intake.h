// Intake of one document: its scanner mode and kind from its first bytes, its text through the
// scanner into the content signature, and the finished catalogue record written over its entry
// in the work list. The kind is only recorded; nothing else in the program reads it.
#pragma once

#include <cstdint>

#include "kt9loc/catalogue/control_format.h"
#include "kt9loc/catalogue/restore.h"
#include "kt9loc/catalogue/scanner.h"

namespace kt9loc {

/// Bytes of the document's head that the intake reads; the tests look at bytes 0 to 7.
constexpr int32_t DOCUMENT_HEAD_SIZE = 512;

/// Document mode when bytes 2 to 7 of the head (length bytes of it) are the suite's tag.
ScannerMode scanner_mode_of(const uint8_t* head, int32_t length);
/// The kind of a document of extension (with its dot, or empty) and head.
uint8_t document_kind(const char* extension, const uint8_t* head, int32_t length);

/// What the intake of one document gives.
enum class IntakeResult {
  INDEXED,  ///< its record stands in the work list
  SKIPPED,  ///< the document could not be opened or read, or its size is no longer the one
            ///< the scan found: message 27 was shown and nothing of it is left in the
            ///< content signature
  FAILED,   ///< a file of the catalogue failed (its error line was shown)
};
/// Indexes the document at path as work-list entry index: opens it, runs the content indexer
/// from the next free block, and writes the complete record over the entry. The entry is
/// left as it was unless the result is INDEXED.
/// REQUIRES: catalogue().record holds the entry as read from the work list (size, date and
/// time are taken from it).
IntakeResult index_one_document(int16_t index, const char* path);

/// The intake of a document that could not be read to its end: FAILED when a file of the
/// catalogue failed, else its bits are taken back to start and it is SKIPPED.
IntakeResult document_not_read(const DocumentStart& start);
/// The end of the intake of a document whose blocks from first on are in the content
/// signature: marks the run as having indexed a document and writes the complete record (its
/// kind from the length bytes of head) over work-list entry index. FAILED after a failed
/// write (message 67 shown).
/// REQUIRES: as for index_one_document.
IntakeResult record_document(int16_t index, const char* path, uint32_t first, const uint8_t* head,
                             int32_t length);

}  // namespace kt9loc
