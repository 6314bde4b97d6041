/*
 * Checks which byte strings are accepted as a settings block and that the accessors find their
 * fields at fixed offsets. Each test takes a style library image as a string, patches some of its
 * bytes and passes it through load, which reads it from an in-memory file into the current run.
 * The accessors then answer from that run, so their values mean something only after a load that
 * succeeded.
 */
#include "kt9index/document/settings_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kt9index/shell/test_support.h"
#include "platform/dos/file.h"

namespace {

class Settings : public kt9test::RunFixture {
 protected:
  bool load(const std::string& bytes) {
    fs.add_file("S.STY", bytes);
    int16_t h = dos::file_open("S.STY", dos::OPEN_READ);
    bool ok = settings_load(*current_run, h);
    dos::file_close(h);
    return ok;
  }
};

TEST_F(Settings, AcceptsOnlyWholeBlocksWithTheTag) {
  std::string good = kt9test::style_library();
  std::string no_zero = good;
  no_zero[12] = '!';
  std::string wrong_tag = good;
  wrong_tag[5] = 'X';
  EXPECT_TRUE(load(good));
  EXPECT_TRUE(load(good + "more bytes of the word processor"));
  // One byte short of the 4096 the block takes must fail, while the longer file above passes.
  EXPECT_FALSE(load(good.substr(0, 4095)));
  EXPECT_FALSE(load(no_zero));
  EXPECT_FALSE(load(wrong_tag));
  EXPECT_FALSE(load(""));
}

TEST_F(Settings, NamesItsFields) {
  std::string s = kt9test::style_library(
      {{0x23C, 65}, {0x23D, 3}, {0x474, 1}, {0x6AA, 1}, {0x6AB, 70}, {0x6AC, 2}});
  memcpy(&s[0x6AE], "IX", 3);
  memcpy(&s[0x9C7], "Index", 6);
  s[0x9C7 + 0x21] = 0x05;
  memcpy(&s[0xB56], "Section ", 9);
  s[0xB56 + 0x21] = 2;
  memcpy(&s[0xB56 + 0x22], ".)", 3);
  s[0xB56 + 0x25] = 1;
  s[0xB56 + 0x26] = 7;
  s[0xB56 + 0x27] = 9;
  // Forty bytes run past the 32 the name may hold, so the limit on its length has to end the
  // string.
  memset(&s[0xD63], 'r', 40);  // a name without its zero byte
  ASSERT_TRUE(load(s));
  EXPECT_EQ(toc_width(*current_run), 65);
  EXPECT_EQ(toc_w_value(*current_run), 3);
  EXPECT_EQ(chapter_paging(*current_run), 1);
  EXPECT_EQ(index_enabled(*current_run), 1);
  EXPECT_EQ(index_width(*current_run), 70);
  EXPECT_EQ(index_columns(*current_run), 2);
  EXPECT_EQ(index_prefix(*current_run), "IX");
  TitleRecord t = title_record(*current_run, TITLE_INDEX);
  EXPECT_STREQ(t.title, "Index");
  EXPECT_EQ(t.attributes, 5);
  LevelRecord l = level_record(*current_run, LEVEL_2);
  EXPECT_STREQ(l.name, "Section ");
  EXPECT_EQ(l.number_format, 2);
  EXPECT_STREQ(l.suffix, ".)");
  EXPECT_EQ(l.index_flag, 1);
  EXPECT_EQ(l.toc_attributes, 7);
  EXPECT_EQ(l.body_attributes, 9);
  EXPECT_EQ(std::string(level_record(*current_run, LEVEL_R).name), std::string(32, 'r'));
  // Offset 4095 is the last in the block; the one after it must read as 0.
  EXPECT_EQ(settings_byte(*current_run, 4096), 0);
}

}  // namespace
