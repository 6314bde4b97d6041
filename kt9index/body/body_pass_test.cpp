/*
 * Checks the body pass from two sides: through complete runs with a document and a style library,
 * and by calling body_pass directly on a run that prepare has set up by hand. The direct way lets
 * a test put open references on the list first, which forces the second reading without needing a
 * document that contains them. Results are read from the fixture's file system and from the rows
 * of its screen, where a message appears as its number and arguments.
 */
#include "kt9index/body/body_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kt9index/body/body_handlers.h"
#include "kt9index/body/references.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/shell/console.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run_driver.h"
#include "kt9index/shell/test_support.h"
#include "kt9index/toc/heading_handlers.h"
#include "platform/dos/file.h"

namespace {

using kt9test::doc;
using kt9test::notation;
using kt9test::screen_row;
using kt9test::style_library;

// Braces hold a command in the test notation. The text behind {#01} would show up in the output if
// the pass read too far, and \x7F\x03x is a plain code followed by x where its closing marker
// belongs, which causes the warning several tests look for.
const char kDocument[] =
    "{#20:Report Author      0}{[:\\x05\\x46\\(FF*62)\\x05\\x46\\(FF*62)}Title\n"
    "{v}Text with {J:12} a page and {A:1     0     0     0     0}Box{A:1     0     0     0     0}\n"
    "&%PAGE& \\x7F\\xC1 \\x7F\\x03x and {T}\n"
    "{#01}not copied";

class BodyPass : public kt9test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    fs.add_file("R.DOC", doc(kDocument));
    fs.add_file("S.STY", style_library());
    fs.add_file("CP.STY", style_library({{SET_CHAPTER_PAGING, 1}}));
  }
  // The document up to its end-of-text command.
  std::string until_end() {
    // The end-of-text command is itself left out of the expected body, since the cut falls on its
    // opening marker.
    std::string d = doc(kDocument);
    return d.substr(0, d.find("\x7F\x01\x7F"));
  }
  // Setup's work by hand: the slots of a run on R.DOC.
  void prepare(const char* style) {
    // Starts from a clean run; messages, screen and settings come before the slots, as body_pass
    // expects all of them to be in place.
    reset();
    msg_init(current_run->messages, "kt9index.ovr");
    screen_init(current_run->console);
    clear_window(current_run->console);
    int16_t h = dos::file_open(style, dos::OPEN_READ);
    ASSERT_TRUE(settings_load(*current_run, h));
    dos::file_close(h);
    strcpy(current_run->files.slots[SLOT_DOCUMENT].name, "R.DOC");
    current_run->files.slots[SLOT_DOCUMENT].handle = dos::file_open("R.DOC", dos::OPEN_READ);
    // The three outputs share the base name R, from which body_pass builds R.$bd and R.BOD. Only
    // the contents and body slots get a file here.
    for (SlotId id : {SLOT_TOC, SLOT_BODY, SLOT_INDEX})
      strcpy(current_run->files.slots[id].name, "R");
    current_run->files.slots[SLOT_TOC].handle = dos::file_create("R.$tc");
    current_run->files.slots[SLOT_BODY].handle = dos::file_create("R.$bd");
    note_toc_temporary(*current_run, true);
    note_body_temporary(*current_run, true);
  }
};

TEST(BodyDispatch, ChoosesEachCodesHandler) {
  struct Case {
    int code;
    CommandHandler handler;
  } cases[] = {
      {0x0B, label_definition},
      {0x0C, page_reference},
      {0x12, part_handler<IndexRun, index_entry_handler>},
      {'G', new_page},
      {'H', new_page},
      {'J', set_page_number},
      {'Q', include_document},
      {'[', ruler_command},
      {0x60, accent_command},
      {'k', part_handler<TocRun, level_heading>},
      {'n', part_handler<TocRun, level_heading>},
      {'o', part_handler<TocRun, appendix_heading>},
      {'p', part_handler<TocRun, toc_line>},
      {'q', part_handler<TocRun, caption_heading>},
      {'r', part_handler<TocRun, caption_heading>},
      {'t', chapter_restart_command},
      {'v', end_of_header},
      {'I', body_copy},
      {0x00, body_copy},
      {0x7F, body_copy},
      {0x80, body_copy},
      {-1, body_copy},
  };
  // Comparing pointers works for the part_handler rows too, because a template instantiation has
  // one address in the whole program.
  for (const Case& c : cases) EXPECT_EQ(command_handler(c.code), c.handler) << c.code;
}

TEST_F(BodyPass, CopiesTheDocumentUpToItsEndIntoTheBodyDocument) {
  // The older file must be replaced, not kept or appended to.
  fs.add_file("R.BOD", "an older body document");
  EXPECT_EQ(run({"R.DOC", "S.STY"}), 0);
  EXPECT_EQ(notation(file("R.BOD")), notation(until_end()));
  EXPECT_FALSE(fs.exists("R.$bd"));
  EXPECT_FALSE(fs.exists("R.$tc"));  // the table-of-contents pass has removed it
  EXPECT_EQ(screen_row(13), "10|R");
  EXPECT_EQ(screen_row(2), "22|      12|3");  // the stray byte after a plain code
  EXPECT_EQ(file("R.DOC"), doc(kDocument));
}

TEST_F(BodyPass, ChapterPagingGivesThePageVariableItsPrefix) {
  // Three cases in one line: a page variable that gets the prefix, one behind a doubled & that
  // stays as it is, and one cut off by the end of the text, whose bytes must still come out.
  fs.add_file("T.DOC", doc("{#20:a b 0}&%PAGE& and &&%PAGE& end &%PA{#01}"));
  EXPECT_EQ(run({"T.DOC", "CP.STY"}), 0);
  EXPECT_EQ(notation(file("T.BOD")),
            notation(doc("{#20:a b 0}&PREFIX&&%PAGE& and &&%PAGE& end &%PA")));
}

TEST_F(BodyPass, OpenReferencesAreFinishedInASecondReading) {
  prepare("S.STY");
  // Two references no label answers, standing after "{#20:...}" and after "Text ".
  PendingReference* first = new_reference(*current_run, 4);
  strcpy(first->text, "ONE ");
  // Positions count from the start of the body. Both lie before the page variable, so the
  // replacement sink would leave them where they are.
  first->body_position = 0;
  append_reference(*current_run, first);
  PendingReference* second = new_reference(*current_run, 4);
  strcpy(second->text, "TWO ");
  second->body_position = 5;
  append_reference(*current_run, second);
  body_pass(*current_run);
  std::string want = until_end();
  // The later position is filled first; inserting at 0 first would shift the place of the second
  // by three characters.
  want.insert(5, " 0 ");
  want.insert(0, " 0 ");
  EXPECT_EQ(notation(file("R.BOD")), notation(want));
  EXPECT_FALSE(fs.exists("R.$bd"));
  EXPECT_EQ(current_run->references.pending_first, nullptr);
  // The warnings come in list order, below the stray command's warning on row 2.
  EXPECT_EQ(screen_row(3), "22|      11|ONE");
  EXPECT_EQ(screen_row(4), "22|      11|TWO");
}

TEST_F(BodyPass, ABodyDocumentThatCannotBeCreatedLeavesTheTemporary) {
  prepare("S.STY");
  // One open reference is enough to make the pass create R.$bo; without it the temporary would
  // only be renamed. Its position is 0 because pool nodes start zeroed.
  PendingReference* ref = new_reference(*current_run, 1);
  strcpy(ref->text, "X");
  append_reference(*current_run, ref);
  fs.fail_creates_of("R.$bo");
  body_pass(*current_run);
  EXPECT_EQ(screen_row(12), "2|R.BOD");
  EXPECT_EQ(notation(file("R.$bd")), notation(until_end()));
  EXPECT_FALSE(fs.exists("R.BOD"));
}

TEST_F(BodyPass, AFullDiskIsFatal) {
  fs.fail_writes_from(0, 10);
  EXPECT_EQ(run({"R.DOC", "S.STY"}), 1);  // the status the program ends with
  // The warning of the stray command, the error label and message under it, then the Escape
  // prompt; nothing of the pass after the failure.
  EXPECT_EQ(screen_row(2), "22|      12|3");
  EXPECT_EQ(screen_row(3), "20|      102|");
  EXPECT_EQ(screen_row(4), "21|");
  EXPECT_EQ(screen_row(5), "");
  // Unlike the failed create above, a fatal failure leaves no temporary behind.
  EXPECT_FALSE(fs.exists("R.$bd"));
  EXPECT_FALSE(fs.exists("R.BOD"));
}

}  // namespace
