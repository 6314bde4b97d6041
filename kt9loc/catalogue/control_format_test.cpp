/*
 * Pins down the byte layout of the catalogue's control file and the rules by which its files must
 * agree. The first test decodes a header and a record from hand-made bytes and encodes them again
 * to the same bytes. The next two fill a CatalogueFiles in memory, with no file opened, and run
 * check_catalogue for its verdict, its reason text and its leftover mark. The last one checks the
 * arithmetic that turns the record count and the last block into content files, row lengths and
 * the control file's size.
 */
#include "kt9loc/catalogue/control_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kt9loc/catalogue/run_test_support.h"

namespace kt9loc {
namespace {

// The pointer leads into the string's own buffer, so the string must be a named one that outlives
// the use and is not changed meanwhile.
const uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(ControlFormatTest, HeaderAndRecordFieldByField) {
  // N 0x0102, dead 3, d 0xFFFF (-1), B 0x0A0B0C0D, then the list.
  std::string list(200, '\0');
  // Marks at both ends of the list show a copy that is shifted or stops early.
  list[0] = '.';
  list[199] = 'z';
  // The length 10 is needed because the fourth byte is NUL: without it the string would end after
  // three bytes.
  const std::string bytes = std::string("\x02\x01\x03\x00\xFF\xFF\x0D\x0C\x0B\x0A", 10) + list;
  ControlHeader h;
  decode_header(bytes_of(bytes), &h);
  EXPECT_EQ(h.record_count, 0x0102);
  EXPECT_EQ(h.dead_count, 3);
  EXPECT_EQ(h.current_file, -1);
  EXPECT_EQ(h.last_block, 0x0A0B0C0Du);
  EXPECT_EQ(std::string(h.exclusion_list, 200), list);
  uint8_t out[HEADER_SIZE];
  encode_header(h, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), HEADER_SIZE), bytes);

  // The four bytes of 0x01020304 differ, so a wrong byte order cannot pass.
  const std::string record = entry_bytes("LETTER.DOC", 7, 0x01020304, 900, 0x5A21, 0x6000, 'I', 2);
  ControlRecord r;
  decode_record(bytes_of(record), &r);
  EXPECT_STREQ(r.name, "LETTER.DOC");
  EXPECT_EQ(r.first, 7u);
  EXPECT_EQ(r.last, 0x01020304u);
  EXPECT_EQ(r.size, 900u);
  EXPECT_EQ(r.date, 0x5A21);
  EXPECT_EQ(r.time, 0x6000);
  EXPECT_EQ(r.state, 'I');
  EXPECT_EQ(r.kind, 2);
  uint8_t back[RECORD_SIZE];
  encode_record(r, back);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), RECORD_SIZE), record);
}

// The check of a catalogue of records over blocks 0 .. 41 (one content file of rows of 6
// bytes whose last byte holds blocks 40 and 41 in its top two bits), one case per reason.
TEST(ControlFormatTest, CheckRefusesEachDisagreementWithItsReason) {
  struct Case {
    const char* name;
    int16_t n, dead, d;
    uint32_t last;
    // Added to control_file_size(n): with one record, 1 turns the expected 305 bytes into 306.
    int32_t length_change;  // of kt9loc.ctl against its counts
    std::vector<std::string> records;
    // -1 stands for a file that does not exist.
    int32_t content_length;  // of kt9loc0.tdx
    uint8_t row_end;         // the last byte of row 100
    const char* reason;      // empty: the files agree
  };
  const std::string a = entry_bytes("A.TXT", 0, 41, 5, 0, 0, 'A', 0);
  const std::string dead = entry_bytes("B.TXT", 0, 3, 5, 0, 0, 'D', 1);
  // 42 blocks need 6 bytes a row, so 257 rows give 1542 bytes. The 1800 bytes of the too-long case
  // are 257 * 7 + 1: one byte less would be whole rows, which the check accepts as leftover.
  const Case cases[] = {
      {"agreeing", 2, 1, 0, 41, 0, {a, dead}, 257 * 6, 0xC0, ""},
      {"dead above count", 1, 2, 0, 41, 0, {a}, 257 * 6, 0, "record count 1 with 2 dead records"},
      {"length", 1, 0, 0, 41, 1, {a}, 257 * 6, 0, "kt9loc.ctl is 306 bytes, its counts give 305"},
      {"file number", 1, 0, 1, 41, 0, {a}, 257 * 6, 0, "content file 1 for last block 41"},
      {"state",
       1,
       0,
       0,
       41,
       0,
       {entry_bytes("A.TXT", 0, 1, 5, 0, 0, ' ', 0)},
       257 * 6,
       0,
       "record 0 has state 32"},
      {"kind",
       1,
       0,
       0,
       41,
       0,
       {entry_bytes("A.TXT", 0, 1, 5, 0, 0, 'A', 3)},
       257 * 6,
       0,
       "record 0 has kind 3"},
      {"no name",
       1,
       0,
       0,
       41,
       0,
       {entry_bytes("", 0, 1, 5, 0, 0, 'A', 0)},
       257 * 6,
       0,
       "record 0 has no valid file name"},
      {"past B",
       1,
       0,
       0,
       41,
       0,
       {entry_bytes("A.TXT", 0, 42, 5, 0, 0, 'A', 0)},
       257 * 6,
       0,
       "record 0 covers blocks 0 to 42 of 0 to 41"},
      {"dead count", 2, 0, 0, 41, 0, {a, dead}, 257 * 6, 0, "1 dead records, the header counts 0"},
      {"no content file", 1, 0, 0, 41, 0, {a}, -1, 0, "kt9loc0.tdx is missing"},
      {"rows too long, but not whole rows",
       1,
       0,
       0,
       41,
       0,
       {a},
       257 * 7 + 1,
       0,
       "kt9loc0.tdx is 1800 bytes, 42 blocks give 1542"},
      {"rows too short",
       1,
       0,
       0,
       41,
       0,
       {a},
       257 * 5,
       0,
       "kt9loc0.tdx is 1285 bytes, 42 blocks give 1542"},
  };
  for (const Case& c : cases) {
    CatalogueFiles files;
    files.header.record_count = c.n;
    files.header.dead_count = c.dead;
    files.header.current_file = c.d;
    files.header.last_block = c.last;
    std::string records;
    for (const std::string& r : c.records) records += r;
    // records is declared outside the inner loop and complete by now, since appending after this
    // could move the bytes.
    files.records = bytes_of(records);
    files.control_length = static_cast<int32_t>(control_file_size(c.n)) + c.length_change;
    ContentFileShape shape;
    shape.length = c.content_length;
    shape.row_ends[100] = c.row_end;
    files.content = &shape;
    std::string reason;
    // An empty expected reason demands a true result, and the next line then demands that the text
    // stays empty too.
    EXPECT_EQ(check_catalogue(files, &reason), std::string(c.reason).empty()) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

TEST(ControlFormatTest, WhatAnUnfinishedRunMergedPastBIsAcceptedAndMarked) {
  // B = 41: rows of 6 bytes, the top 2 bits of the last one used. A run that merged on before
  // its control file was replaced leaves longer rows, or bits past B in that byte; a file full
  // at B can have had nothing merged into it.
  struct Case {
    const char* name;
    uint32_t last;
    int32_t length;
    // 0xC0 sets blocks 40 and 41; 0xE0 sets block 42 as well, one past B.
    uint8_t row_end;
    bool agree, leftover;
  } cases[] = {
      {"as B says", 41, 257 * 6, 0xC0, true, false},
      {"longer rows", 41, 257 * 7, 0xC0, true, true},
      {"rows of a full file", 41, 257 * 10240, 0, true, true},
      {"a bit past B", 41, 257 * 6, 0xE0, true, true},
      {"rows longer than a full file", 41, 257 * 10241, 0, false, false},
      {"a full file longer", 81919, 257 * 10241, 0, false, false},
  };
  for (const Case& c : cases) {
    CatalogueFiles files;
    files.header.record_count = 1;
    files.header.last_block = c.last;
    // The record ends at the last block itself, so its range gives no ground for a refusal.
    const std::string record = entry_bytes("A.TXT", 0, c.last, 5, 0, 0, 'A', 0);
    files.records = bytes_of(record);
    files.control_length = static_cast<int32_t>(control_file_size(1));
    ContentFileShape shape;
    shape.length = c.length;
    shape.row_ends[100] = c.row_end;
    files.content = &shape;
    std::string reason;
    // Starts as true so that a case expecting false proves the check stores its answer.
    bool leftover = true;
    EXPECT_EQ(check_catalogue(files, &reason, &leftover), c.agree) << c.name << ": " << reason;
    // For a refused catalogue the mark is not compared.
    if (c.agree) {
      EXPECT_EQ(leftover, c.leftover) << c.name;
    }
  }
}

TEST(ControlFormatTest, ContentFilesAndTheirRows) {
  struct Case {
    int16_t n;
    uint32_t last;
    int files;
    // Row length of the last file, one bit a block rounded up to bytes: last block 7 gives 1, last
    // block 8 gives 2. A file is full at 10240 bytes a row, or 81920 blocks, so block 81920 opens
    // the second file with a row of 1.
    uint32_t last_row;
  } cases[] = {
      {0, 7, 0, 0},         {1, 0, 1, 1},     {1, 7, 1, 1},           {1, 8, 1, 2},
      {1, 81919, 1, 10240}, {1, 81920, 2, 1}, {1, 819199, 10, 10240},
  };
  for (const Case& c : cases) {
    ControlHeader h;
    h.record_count = c.n;
    h.last_block = c.last;
    EXPECT_EQ(content_files_of(h), c.files) << c.last;
    // Without records there is no content file, whatever the last block says, and files - 1 would
    // be -1.
    if (c.files == 0) continue;
    EXPECT_EQ(content_row_bytes(h, c.files - 1), c.last_row) << c.last;
    if (c.files > 1) {
      EXPECT_EQ(content_row_bytes(h, 0), FULL_ROW_BYTES) << c.last;
    }
  }
  EXPECT_EQ(control_file_size(0), 210);
  // The 64 bytes come once for each started group of eight records, so 9 records need two: 210 +
  // 279 + 128 = 617.
  EXPECT_EQ(control_file_size(9), 210 + 31 * 9 + 64 * 2);
}

}  // namespace
}  // namespace kt9loc
