#!/usr/bin/env bash
# Writes the sample directory of documents for kt9loc into examples/docs (or into DIR):
# documents of the suite (header 0x7F 0x20, then the product tag KT9000), plain text, a
# dBASE file, a worksheet file and a program file that the default exclusion list leaves out.
# Usage: make.sh [DIR]
set -euo pipefail
out=${1:-$(dirname "$0")/../docs}
mkdir -p "$out"
cd "$out"

# A letter of the suite: header command, title, end of the header, text with accented
# letters of the PC character set (0x82 e-acute, 0x84 a-umlaut), a soft hyphen (a hyphen
# before the command 0x7F 0x03 0x7F) that joins HARBOURMASTER, and the end-of-text command.
printf '\177 KT9000 Anna    0 \177Letter to the harbour office\r\n\177v\177' >LETTER.DOC
printf 'Dear harbour-\177\003\177master,\r\n' >>LETTER.DOC
printf 'the caf\202 on the quay will open on Monday. The K\204se market moves\r\n' >>LETTER.DOC
printf 'to the north pier; please tell the ferry crews.\r\n' >>LETTER.DOC
printf 'Yours sincerely, Anna\r\n\177\001\177' >>LETTER.DOC

# A longer document of the suite, several blocks of text (each block is about 256 bytes).
{
  printf '\177 KT9000 Ole     0 \177Quarterly report\r\n\177v\177'
  for q in first second third fourth; do
    printf 'In the %s quarter the harbour handled more ships than planned. ' "$q"
    printf 'Ferry traffic stayed steady, the fish market grew, and the new crane on the\r\n'
    printf 'north pier was tested with loads of up to forty tons. Repairs to the lock gates\r\n'
    printf 'are due before the winter storms.\r\n\r\n'
  done
  printf 'Appendix: tide tables are kept in the office.\r\n\177\001\177'
} >REPORT.DOC

# Plain text: a word broken at a line end with a hyphen (well-known), an escaped character
# of the PC character set (ESC 0x84 FS, a-umlaut), and bytes with the top bit set, which
# plain text reads without it ("\310\301\322\302\317\325\322" is HARBOUR).
printf 'Notes from the well-\r\nknown ferry captain:\r\n' >NOTES.TXT
printf 'the K\033\204\034se market is on Fridays;\r\n' >>NOTES.TXT
printf 'the \310\301\322\302\317\325\322 light is red at night.\r\n' >>NOTES.TXT

# A dBASE III table (byte 0 = 3, last update 1987-06-15) of two fields, NAME C(10) and
# AMOUNT N(8,2), three records: header 32 + 2 x 32 + 1 = 97 bytes, records of 19 bytes.
{
  printf '\003\127\006\017\003\000\000\000\141\000\023\000'
  printf '\000%.0s' {1..20}
  printf 'NAME\000\000\000\000\000\000\000C\000\000\000\000\012\000'
  printf '\000%.0s' {1..14}
  printf 'AMOUNT\000\000\000\000\000N\000\000\000\000\010\002'
  printf '\000%.0s' {1..14}
  printf '\015'
  printf ' HARBOUR     120.50'
  printf ' FERRY        45.00'
  printf ' CRANE      1200.75'
  printf '\032'
} >LEDGER.DBF

# A worksheet: beginning-of-file record (type 0, length 2, version 0x0404), two label
# records (type 15: format, column, row, text), a number record (type 14: format, column,
# row, IEEE double 1200.75) and the end-of-file record (type 1, length 0).
{
  printf '\000\000\002\000\004\004'
  printf '\017\000\016\000\377\000\000\000\000%s\000' "'Harbour"
  printf '\017\000\016\000\377\000\000\001\000%s\000' "'Ferries"
  printf '\016\000\015\000\377\001\000\000\000\000\000\000\000\000\303\222\100'
  printf '\001\000\000\000'
} >BUDGET.WKS

# A program file: ".EXE" is on the default exclusion list, so its text is never catalogued.
printf 'MZ\220\000\003\000\000\000harbour ferry crane\000' >SETUP.EXE

# This directory's own description, itself a plain text sample.
cat >README.TXT <<'TEXT'
Sample directory for the document catalogue.

Catalogue it with the locator (Enter starts the run, Escape leaves):
  printf '\r\033' | kt9loc examples/docs 31 30 7 15 112 ""
then search it:
  kt9find list examples/docs
  kt9find query --verify examples/docs harbour

LETTER.DOC and REPORT.DOC are documents of the suite, NOTES.TXT and this file plain text,
LEDGER.DBF a database file, BUDGET.WKS a worksheet file; SETUP.EXE is left out by the
default exclusion list.
TEXT
printf '%s\n' "$out"
