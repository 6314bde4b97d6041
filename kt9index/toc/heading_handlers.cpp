/*
 * Turns the headings, captions and contents lines of a document into numbered text on two streams,
 * the body and the TOC. A numbering handler clears the work strings, advances its counter, builds
 * number_string and label from the level's settings, then calls write_heading, which walks the
 * heading's region once and feeds both streams. toc_line skips the numbering and the body.
 * Counters and text columns in run.headings carry over from heading to heading, so parents must be
 * handled before their children. The strings and any page restart must be complete before
 * write_heading, which reads them together with the current page.
 */
#include "kt9index/toc/heading_handlers.h"

#include <cstring>

#include "kt9index/document/command_table.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/number_format.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/toc/heading_record.h"
#include "kt9index/toc/toc_run.h"
#include "platform/dos/file.h"

namespace {

// Cuts text that does not fit and still ends dest with a zero byte. dest must already hold a
// terminated string shorter than cap, otherwise the unsigned room wraps around.
void append(char* dest, int cap, const char* text) {
  size_t used = strlen(dest);
  size_t room = static_cast<size_t>(cap) - 1 - used;
  size_t n = strnlen(text, room);
  memcpy(dest + used, text, n);
  dest[used + n] = '\0';
}

int length(const char* s) {
  return static_cast<int>(strlen(s));
}

// The numbering style of a level record (its byte 0x21), read without copying the record.
int style_of(TocRun& run, LevelId level) {
  return settings_byte(run, LEVEL_FIRST + LEVEL_RECORD_SIZE * level + 0x21);
}

// Adds to what dest already holds, which is how the parent chain grows. dest must be a buffer of
// HEADING_TEXT_SIZE bytes, since that size is passed as its capacity.
void append_number(TocRun& run, char* dest, int16_t value, LevelId level, const char* suffix) {
  format_number(dest, HEADING_TEXT_SIZE, value, style_of(run, level), suffix);
}

// The top of the parent chain: the appendix counter once an appendix has been met, else the
// chapter counter, each in its own style, followed by suffix.
void append_top(TocRun& run, char* dest, int cap, const char* suffix) {
  if (run.headings.appendix_no > 0) {
    format_number(dest, cap, run.headings.appendix_no, style_of(run, LEVEL_APPENDIX), suffix);
  } else {
    format_number(dest, cap, run.headings.chapter_no, style_of(run, LEVEL_1), suffix);
  }
}

bool chapter_paging_on(TocRun& run) {
  return chapter_paging(run) == 1;
}

void plain_command(TocRun& run, int mask, int code) {
  write_command(run, mask, code, nullptr, 0);
}

// A new chapter or appendix under chapter paging: the prefix command and page 1 in the body.
void restart_pages(TocRun& run, int16_t value, LevelId level) {
  char prefix[HEADING_TEXT_SIZE] = "";
  format_number(prefix, sizeof prefix, value, style_of(run, level), "-");
  FormatValue values[2] = {FormatValue::str(prefix), FormatValue::str("PREFIX")};
  write_command(run, MASK_BODY, CODE_PREFIX, values, 2);
  // Keeps the count of this pass in step with the page command written to the body; write_heading
  // then records the new chapter on page 1.
  run.pass_state.page_number = 1;
  FormatValue one = FormatValue::word(1);
  write_command(run, MASK_BODY, CODE_PAGE_NUMBER, &one, 1);
}

// indent of a heading set at the document left margin: numbers of one character sit one
// column further in, so that their suffixes line up with those of longer numbers.
int16_t aligned_indent(TocRun& run, const char* suffix) {
  // The suffix does not count as part of the number: "1." gives d = 1 and one extra column, "10."
  // gives d = 2 and none. At margin 4 they start at columns 5 and 4, and the text of both starts
  // at 7.
  int d = length(run.headings.number_string) - length(suffix);
  int indent = run.pass_state.document_left_margin;
  if (d < 2) indent += 2 - d;
  return static_cast<int16_t>(indent);
}

// The column where the heading's text starts. An empty number still takes one column; a 0 in
// text_column stands for a column not set yet.
int16_t column_after_number(TocRun& run, int16_t indent) {
  int n = length(run.headings.number_string);
  return static_cast<int16_t>(indent + n + (n == 0 ? 1 : 0));
}

// Moves the reader, so write_heading has to seek to the region's end once its walk is over. A
// negative result means that no byte could be read.
int byte_at(TocRun& run, int32_t position) {
  seek_to(run, position);
  return read_byte(run);
}

// Bytes of the embedded command at position (its marker) inside the current region, found
// as the scanner finds a command, never beyond the region.
int32_t embedded_length(TocRun& run, int32_t position, int* code, bool* complete) {
  *complete = false;
  *code = -1;
  // A marker as the region's last byte has no code and counts as one byte; one followed by a code
  // above 0x7F counts as two. Both stay incomplete, so the caller copies them as plain bytes.
  if (position + 1 >= run.reader.region_end) return 1;
  *code = byte_at(run, position + 1);
  if (*code > 0x7F) return 2;
  int32_t at = position + 2;
  // Answers -1 at the region's end, so the search for the command's end cannot run on into the
  // text after the heading.
  auto next = [&]() { return at < run.reader.region_end ? byte_at(run, at++) : -1; };
  int64_t count = 0, start = 0, end = 0;
  CommandEnd found = find_command_end(*code, next, false, &count, &start, &end);
  *complete = found == CommandEnd::COMPLETE;
  return static_cast<int32_t>(2 + count);
}

void copy_bytes(TocRun& run, int32_t position, int32_t count, int mask) {
  for (int32_t i = 0; i < count; ++i) {
    int b = byte_at(run, position + i);
    if (b < 0) return;
    put_masked(run, mask, static_cast<uint8_t>(b));
  }
}

// Compares ASCII ranges, so a byte above 0x7F does not open an index entry.
bool letter_or_digit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The index entry a heading opens at its first letter or digit, which is taken in upper case.
struct HeadingEntry {
  bool open = false;
  uint8_t text[HEADING_RECORD_SIZE];
  int length = 0;
  // Drops everything before the first letter or digit: "(see) Intro" is kept as "See) Intro", and
  // "--" leaves the entry closed. Text beyond 199 bytes is dropped, and no zero byte is added, so
  // length must travel with text.
  void take(uint8_t c) {
    if (!open) {
      if (!letter_or_digit(c)) return;
      open = true;
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    }
    if (c == 0) return;  // a zero byte would end the field early
    if (length < HEADING_RECORD_SIZE - 1) text[length++] = c;
  }
};

// Writes the heading prepared in number_string and label: the record to
// the TOC stream, the labelled text to the body, and the index entry when the level asks for one.
void write_heading(TocRun& run, int16_t indent, uint8_t toc_attributes, uint8_t body_attributes,
                   uint8_t index_flag) {
  // Taken before the walk, because a page break inside the heading raises page_number; the record
  // and the index entry keep the page the heading began on.
  int16_t entry_page = run.pass_state.page_number;
  copy_out(run, MASK_TOC, run.reader.region_start - run.reader.copy_pos);
  put_record_head(run, static_cast<uint8_t>(indent), RECORD_WITH_PAGE, toc_attributes);
  toc_puts(run, run.headings.number_string);

  if (body_attributes & ATTR_LINE_BREAK) plain_command(run, MASK_BODY, CODE_LINE_BREAK);
  int32_t p = run.reader.region_start;
  // Skips line ends at the start. If the region holds nothing else, p reaches its end, the loop
  // below does not run, and the body gets a single line feed without a label.
  for (int b; p < run.reader.region_end && ((b = byte_at(run, p)) == '\n' || b == '\r');) ++p;
  if (body_attributes & ATTR_FRAME) plain_command(run, MASK_BODY, CODE_FRAME);
  if (body_attributes & ATTR_EMPHASIS) plain_command(run, MASK_BODY, CODE_EMPHASIS);

  // The region's final line feed is left to the end of the heading, unless a line-break
  // command in the text asks for the text to be taken whole.
  bool ends_in_line_feed =
      run.reader.region_end > p && byte_at(run, run.reader.region_end - 1) == '\n';
  bool whole = false;
  // Asked anew on each step, since whole can change in mid-walk. For "Word" with CR LF the walk
  // stops before the LF: the TOC text ends in the CR, and the body gets its LF after the closing
  // commands.
  auto walk_end = [&]() {
    return ends_in_line_feed && !whole ? run.reader.region_end - 1 : run.reader.region_end;
  };

  // Starting as a blank, previous causes no continuation indent, and it makes spaced text put a
  // blank between the label and the first letter.
  uint8_t previous = ' ';
  bool label_written = false;
  bool toc_ends_in_previous = false;  // the TOC's last byte is the line feed in previous
  HeadingEntry entry;
  while (p < walk_end()) {
    int b = byte_at(run, p);
    if (b == COMMAND_MARKER) {
      int code;
      bool complete;
      int32_t n = embedded_length(run, p, &code, &complete);
      int body_mask = MASK_BODY, toc_mask = MASK_TOC;
      // A malformed command must not act as a known one, for example by counting a page; with -1
      // it falls to the default case and is copied to both streams.
      if (!complete) code = -1;
      switch (code) {
        case CODE_NEW_LINE:
          // The line feed goes to the TOC only, but setting previous makes the next character
          // indent in both: "One", this command and "Two" under number "1." read "One  Two" in the
          // body.
          p += n;
          toc_put(run, '\n');
          previous = '\n';
          toc_ends_in_previous = true;
          continue;
        case CODE_FRAME:
          // A command that the level's attributes already supply is left out of that stream. With
          // ATTR_FRAME the body thus keeps just the pair written around the heading, not a third
          // frame command in between.
          if (body_attributes & ATTR_FRAME) body_mask = 0;
          if (toc_attributes & ATTR_FRAME) toc_mask = 0;
          break;
        case CODE_EMPHASIS:
          if (body_attributes & ATTR_EMPHASIS) body_mask = 0;
          if (toc_attributes & ATTR_EMPHASIS) toc_mask = 0;
          break;
        case CODE_LINE_BREAK:
          if (body_attributes & ATTR_LINE_BREAK) body_mask = 0;
          if (toc_attributes & ATTR_LINE_BREAK) toc_mask = 0;
          whole = true;
          break;
        case CODE_NEW_PAGE:
        case CODE_NEW_PAGE_2:
          // Later headings count from the new page. The break itself stays out of the TOC stream.
          ++run.pass_state.page_number;
          toc_mask = 0;
          break;
        default:
          break;
      }
      copy_bytes(run, p, n, body_mask | toc_mask);
      if (toc_mask != 0) toc_ends_in_previous = false;
      p += n;
      if (code == CODE_NEW_PAGE || code == CODE_NEW_PAGE_2) {
        // A break that ends the heading stands for its line feed, so previous is set to keep the
        // final one from being added. In mid-heading, a line feed just written to the TOC is taken
        // back, unless something else was written after it. previous stays a line feed there, so
        // the next text is still indented.
        if (p >= walk_end()) {
          previous = '\n';
        } else if (previous == '\n' && toc_ends_in_previous) {
          toc_take_back(run);
          toc_ends_in_previous = false;
        }
      }
      continue;
    }
    // The quick path is for bytes that need nothing put before them: no label, continuation indent
    // or spacing. It must leave previous, toc_ends_in_previous and entry just as the byte-by-byte
    // path below would.
    if (label_written && previous != '\n' && !(body_attributes & ATTR_SPACED)) {
      // A run of plain text up to the next command or line feed goes out whole.
      int32_t n = walk_end() - p;
      const uint8_t* span = buffered_at(run, p, &n);
      // Only where the buffer gives the byte just read (no return to an including document
      // came between).
      if (n > 0 && span[0] != b) n = 0;
      // When the buffer gives nothing usable, k stays 0 and the byte already read takes the slow
      // path, so the walk still moves on.
      int32_t k = 0;
      while (k < n && span[k] != COMMAND_MARKER) {
        // The line feed is included and ends the run, because the byte after it needs the
        // continuation indent.
        if (span[k++] == '\n') break;
      }
      if (k > 0) {
        body_put_run(run, span, k);
        toc_put_run(run, span, k);
        if (index_flag == 1) {
          for (int32_t i = 0; i < k; ++i) entry.take(span[i]);
        }
        previous = span[k - 1];
        toc_ends_in_previous = previous == '\n';
        p += k;
        continue;
      }
    }
    uint8_t c = static_cast<uint8_t>(b);
    ++p;
    // Leading blanks go to the body alone, ahead of the label, and the first other character
    // brings the label out. A heading without such a character gets no label, though its number is
    // already in the TOC record.
    if (!label_written) {
      if (c == ' ' || c == '\t') {
        body_put(run, c);
        previous = c;
        continue;
      }
      body_puts(run, run.headings.label);
      label_written = true;
    }
    // A continuation line is indented by the width of number_string, not of the label: under
    // "Chapter 1." with number "1." it gets two blanks in both streams. The body also repeats the
    // line-break command if the level asks for it.
    if (previous == '\n') {
      if (body_attributes & ATTR_LINE_BREAK) plain_command(run, MASK_BODY, CODE_LINE_BREAK);
      for (int i = length(run.headings.number_string); i > 0; --i) {
        body_put(run, ' ');
        toc_put(run, ' ');
      }
    }
    // The blank goes before each character that follows a printable one, blanks included, so "Ab
    // c" becomes " A b   c" in the body. The TOC text stays unspaced.
    if ((body_attributes & ATTR_SPACED) && previous >= 0x20 && previous <= 0x7E) body_put(run, ' ');
    body_put(run, c);
    toc_put(run, c);
    toc_ends_in_previous = c == '\n';
    if (index_flag == 1) entry.take(c);
    previous = c;
  }

  // Closes in the reverse of the opening order, so the emphasis stays inside the frame.
  if (body_attributes & ATTR_EMPHASIS) plain_command(run, MASK_BODY, CODE_EMPHASIS);
  if (body_attributes & ATTR_FRAME) plain_command(run, MASK_BODY, CODE_FRAME);

  char page_string[PAGE_STRING_SIZE] = "";
  // The page number is added after the prefix, as in "II-1" for page 1 of chapter II.
  if (chapter_paging_on(run)) append_chapter_prefix(run, page_string, sizeof page_string);
  format_page(page_string, sizeof page_string, static_cast<uint16_t>(entry_page), "");

  put_record_tail(run, page_string);
  // The walk has already written the text. Without this step the copy below would start at the old
  // position and not yield just the heading's closing command, which belongs after the record's
  // tail.
  run.reader.copy_pos = run.reader.region_end;
  seek_to(run, run.reader.region_end);
  copy_out(run, MASK_TOC, run.reader.scan_pos - run.reader.region_end);

  if (previous != '\n') body_put(run, '\n');
  // entry lives on the stack and its text has no zero byte at the end, so the sink must use the
  // length and copy what it wants to keep.
  if (entry.open && run.headings.heading_entry_sink != nullptr) {
    run.headings.heading_entry_sink(run.headings.sink_context, entry.text, entry.length,
                                    page_string);
  }
}

// Has to come first in each numbering handler, because all later steps append to these two
// strings.
void start_heading(TocRun& run) {
  run.headings.number_string[0] = '\0';
  run.headings.label[0] = '\0';
}

}  // namespace

void append_chapter_prefix(TocRun& run, char* dest, int cap) {
  append_top(run, dest, cap, "-");
}

void level_heading(TocRun& run, int code) {
  start_heading(run);
  run.headings.last_level = static_cast<int16_t>(code);
  if (code == CODE_LEVEL_1) {
    run.headings.level2_no = run.headings.level3_no = run.headings.level4_no = 0;
    // chapter_restart holds the number this chapter is to take, 0 for none: 5 sets chapter_no to 4
    // and the increment below makes it 5. Clearing it lets the next chapter count on to 6.
    if (run.headings.chapter_restart != 0) {
      run.headings.chapter_no = static_cast<int16_t>(run.headings.chapter_restart - 1);
      run.headings.chapter_restart = 0;
    }
    ++run.headings.chapter_no;
    LevelRecord level = level_record(run, LEVEL_1);
    append_number(run, run.headings.number_string, run.headings.chapter_no, LEVEL_1, level.suffix);
    // Must precede write_heading, which reads page_number. Captions start again as well, since
    // under chapter paging their numbers carry the chapter prefix.
    if (chapter_paging_on(run)) {
      restart_pages(run, run.headings.chapter_no, LEVEL_1);
      run.headings.q_no = run.headings.r_no = 0;
    }
    append(run.headings.label, sizeof run.headings.label, level.name);
    append(run.headings.label, sizeof run.headings.label, run.headings.number_string);
    int16_t indent = aligned_indent(run, level.suffix);
    run.headings.text_column[0] = column_after_number(run, indent);
    write_heading(run, indent, level.toc_attributes, level.body_attributes, level.index_flag);
    return;
  }

  const int n = code - CODE_LEVEL_1;  // 1, 2 or 3: the index of level L in text_column
  const LevelId id = static_cast<LevelId>(LEVEL_1 + n);
  // Entry 0 is null because the top of the chain is either the chapter or the appendix counter;
  // the code below indexes from 1 up.
  int16_t* counters[4] = {nullptr, &run.headings.level2_no, &run.headings.level3_no,
                          &run.headings.level4_no};
  for (int below = n + 1; below < 4; ++below) *counters[below] = 0;

  int16_t parent =
      n == 1 ? (run.headings.appendix_no > 0 ? run.headings.appendix_no : run.headings.chapter_no)
             : *counters[n - 1];
  // A missing parent brings a warning, but the heading is still numbered, with zeros in the chain,
  // as in "1.0.A)".
  if (parent == 0) {
    warn_message(run, MSG_HEADING_ORDER, nullptr, 0);
    // Without a column of its own the parent level borrows the nearest one set above it, or the
    // margin plus one. A column left from an earlier chapter is used as it stands.
    if (run.headings.text_column[n - 1] == 0) {
      int16_t column = static_cast<int16_t>(run.pass_state.document_left_margin + 1);
      for (int above = n - 2; above >= 0; --above) {
        if (run.headings.text_column[above] != 0) {
          column = run.headings.text_column[above];
          break;
        }
      }
      run.headings.text_column[n - 1] = column;
    }
  }
  int16_t indent = run.headings.text_column[n - 1];

  append_top(run, run.headings.number_string, sizeof run.headings.number_string, ".");
  if (n >= 2) append_number(run, run.headings.number_string, run.headings.level2_no, LEVEL_2, ".");
  if (n >= 3) append_number(run, run.headings.number_string, run.headings.level3_no, LEVEL_3, ".");

  LevelRecord level = level_record(run, id);
  append(run.headings.label, sizeof run.headings.label, level.name);
  // The label must take the parent chain before the next step may clear it from number_string.
  // With full numbers in labels but not in the TOC, a third-level heading has the label number
  // "1.1.A)" and the TOC number "A)".
  if (label_full_numbers(run) == 1)
    append(run.headings.label, sizeof run.headings.label, run.headings.number_string);
  if (toc_full_numbers(run) == 0) run.headings.number_string[0] = '\0';

  ++*counters[n];
  char own[HEADING_TEXT_SIZE] = "";
  append_number(run, own, *counters[n], id, level.suffix);
  append(run.headings.number_string, sizeof run.headings.number_string, own);
  append(run.headings.label, sizeof run.headings.label, own);
  // Measured on the final number_string, so the TOC setting shifts deeper levels: with chapter
  // text at column 3, "1.1" puts the next level at 6 and a bare "1" at 4.
  run.headings.text_column[n] = column_after_number(run, indent);
  write_heading(run, indent, level.toc_attributes, level.body_attributes, level.index_flag);
}

void appendix_heading(TocRun& run, int code) {
  start_heading(run);
  // Makes a following toc_line use text_column[0], which this heading sets below.
  run.headings.last_level = CODE_LEVEL_1;
  ++run.headings.appendix_no;
  LevelRecord level = level_record(run, LEVEL_APPENDIX);
  append_number(run, run.headings.number_string, run.headings.appendix_no, LEVEL_APPENDIX,
                level.suffix);
  if (chapter_paging_on(run)) restart_pages(run, run.headings.appendix_no, LEVEL_APPENDIX);
  append(run.headings.label, sizeof run.headings.label, level.name);
  append(run.headings.label, sizeof run.headings.label, run.headings.number_string);
  // The appendix number lines up with the chapter numbers, whose suffix it measures against.
  int16_t indent = aligned_indent(run, level_record(run, LEVEL_1).suffix);
  run.headings.text_column[0] = column_after_number(run, indent);
  write_heading(run, indent, level.toc_attributes, level.body_attributes, level.index_flag);
}

// Leaves last_level and text_column alone, so a caption does not shift the TOC lines and sections
// after it. Without chapter paging the series counts on across chapters; with it a number reads
// like "II-1:".
void caption_heading(TocRun& run, int code) {
  start_heading(run);
  const bool q = code == CODE_CAPTION_Q;
  const LevelId id = q ? LEVEL_Q : LEVEL_R;
  int16_t& counter = q ? run.headings.q_no : run.headings.r_no;
  if (chapter_paging_on(run))
    append_top(run, run.headings.number_string, sizeof run.headings.number_string, "-");
  ++counter;
  LevelRecord level = level_record(run, id);
  append_number(run, run.headings.number_string, counter, id, level.suffix);
  append(run.headings.label, sizeof run.headings.label, level.name);
  append(run.headings.label, sizeof run.headings.label, run.headings.number_string);
  int16_t indent = aligned_indent(run, level.suffix);
  write_heading(run, indent, level.toc_attributes, level.body_attributes, level.index_flag);
}

void toc_line(TocRun& run, int code) {
  if (run.headings.chapter_no == 0) warn_message(run, MSG_TOC_LINE_EARLY, nullptr, 0);
  copy_out(run, MASK_TOC, run.reader.region_start - run.reader.copy_pos);
  // A last_level outside the four codes, such as the 0 after a reset, falls back to the first
  // column.
  int level = run.headings.last_level >= CODE_LEVEL_1 && run.headings.last_level <= CODE_LEVEL_4
                  ? run.headings.last_level - CODE_LEVEL_1
                  : 0;
  int indent = run.headings.text_column[level];
  if (indent == 0) indent = run.pass_state.document_left_margin + 1;
  put_record_head(run, static_cast<uint8_t>(indent), RECORD_WITHOUT_PAGE, 0);
  copy_out(run, MASK_TOC, run.reader.region_end - run.reader.region_start);
  // The empty page string still gets its zero byte, which keeps the record's layout the same as
  // that of a numbered heading.
  put_record_tail(run, "");
  copy_out(run, MASK_TOC, run.reader.scan_pos - run.reader.region_end);
}

// Leaves the entry sink and its context installed. The work strings need no reset here, since
// start_heading empties them for each numbered heading.
void headings_reset(TocRun& run) {
  run.headings.chapter_no = run.headings.level2_no = run.headings.level3_no =
      run.headings.level4_no = run.headings.appendix_no = run.headings.q_no = run.headings.r_no = 0;
  run.headings.chapter_restart = 0;
  for (int16_t& column : run.headings.text_column) column = 0;
  run.headings.last_level = 0;
}
