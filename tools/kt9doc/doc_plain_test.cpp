#include "tools/kt9doc/doc_plain.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/kt9doc/doc_notation.h"

namespace {

std::string plain_of(const std::string& notation) {
  std::string bytes, err;
  EXPECT_TRUE(doc_from_text(notation, &bytes, &err)) << err;
  return doc_to_plain(bytes);
}

const std::string RULE = std::string(PLAIN_PAGE_RULE) + "\n";

TEST(DocPlain, ShowsATableOfContentsAsItsLines) {
  // A contents document as the generator lays it out: the header with its ruler, the W
  // command, a framed title, rulers between entries, a CR kept in an entry text, dot leaders.
  const char* toc =
      "{#20:BOOK Me      0}Garden Book\n"
      "{[:\\x02\\x41\\(FF*62)\\x02\\x41\\(FF*62)}{v}{W:0 }{#05}Contents{#05}\\n\\\n"
      "\\n{[:\\x02\\x41\\(FF*62)\\x03\\x41\\(FF*62)}\\n\\\n"
      "{#05}I. Planning\\r......2{#05}\\n\\\n"
      "{[:\\x03\\x41\\(FF*62)\\x06\\x3C\\(FF*62)}Worked example\\n\\\n"
      "\\n\\\n"
      "\\n\\\n";
  EXPECT_EQ(plain_of(toc),
            "Garden Book\n"
            "  Contents\n"
            "\n"
            "\n"
            "   I. Planning......2\n"
            "      Worked example\n"
            "\n"
            "\n");
}

TEST(DocPlain, ShowsTextAndLeavesCommandsOut) {
  struct Case {
    const char* notation;
    std::string text;
  } cases[] = {
      {"caf\\x82 \\x9C3", "caf\u00e9 \u00a33\n"},  // code page 437
      {"a\\tb\\tc\n12345678\\td", "a       b       c\n12345678        d\n"},
      {"one{G:  66     3}two", "one\n" + RULE + "two\n"},  // a page break mid-line
      {"one\n{H:x}two", "one\n" + RULE + "two\n"},         // and at a line start
      {"A{#03}B{#10}C", "A\nB C\n"},                       // forced line end, hard blank
      {"{k:  1   0   0    0    0}Title\n{k:  1   0   0    0    0}", "Title\n"},
      {"x{#12:main \\xFF \\x01 }{#0B:lab }y{#06}z{#06}", "xyz\n"},
      {"kept{#01}lost", "kept\n"},  // end of text
      {"a\\x7F\\x03b", "ab\n"},     // a broken command
      {"no end\\r", "no end\n"},    // lone CR dropped
      {"{[:\\x00\\x46\\(FF*62)\\x04\\x46\\(FF*62)}a\\tb\n{[:\\(00*66)\\(FF*62)}c",
       "    a   b\nc\n"},  // the margin of the second block, counted in the tab stops
      // Index sub-entries stand in from their main entry until their block closes.
      {"Gauge\n{#14}0, 3\n1, 3{#17: 0  0  0  0}\nGradient, 2",
       "Gauge\n    0, 3\n    1, 3\nGradient, 2\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_of(c.notation), c.text) << c.notation;
}

TEST(DocPlain, EveryCutOfADocumentRenders) {
  // Cut anywhere (inside a ruler, a region, a parameter text), the bytes still render; under
  // the sanitizers this shows nothing is read past the end.
  std::string bytes, err;
  ASSERT_TRUE(
      doc_from_text("{#20:B M      0}T\n{[:\\x02\\x41\\(FF*62)\\x06\\x41\\(FF*62)}{v}"
                    "{k:  1   0   0    0    0}\\x82t\n{k:  1   0   0    0    0}{G:1}x\\ty",
                    &bytes, &err))
      << err;
  for (size_t n = 0; n <= bytes.size(); ++n) {
    std::string plain = doc_to_plain(bytes.substr(0, n));
    EXPECT_TRUE(plain.empty() || plain.back() == '\n') << n;
  }
  EXPECT_EQ(doc_to_plain(bytes), "T\n      \u00e9t\n" + RULE + "      x y\n");
}

}  // namespace
