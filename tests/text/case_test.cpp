/*
 * Tests for the word splitter, capitalize, to_kebab and the case and slug tools, run directly and
 * through run_tool. split_camel_words feeds the conversions: it cuts words at separators and at a
 * lower-to-upper change, then lowercases them, and each target rejoins those words its own way.
 * The case tool reads an optional "target" option and falls back to camel case. The last test
 * checks that 2 MiB inputs lose no word.
 */
#include "tools/text/case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/entries.h"

namespace pelloriand::text {
namespace {

TEST(Text, SplitCamelWords) {
  using Words = std::vector<std::string>;
  // A cut falls before an upper-case letter that follows a lower-case one; a digit stays with the
  // word before it, giving "id2".
  EXPECT_EQ(split_camel_words("userID2Name"), (Words{"user", "id2", "name"}));
  // A run of capitals followed by lower case is not cut, so "XMLParser" stays one word.
  EXPECT_EQ(split_camel_words("XMLParser"), (Words{"xmlparser"}));
  // Punctuation is no separator and stays in the word.
  EXPECT_EQ(split_camel_words("Hello, World!"), (Words{"hello,", "world!"}));
  // Non-ASCII letters never start a boundary; U+3000 and U+00A0 separate.
  EXPECT_EQ(split_camel_words("éA\u3000ÄÖ\u00a0x_-y"), (Words{"éa", "äö", "x", "y"}));
  // Only separators gives no words at all.
  EXPECT_EQ(split_camel_words(" \t_-"), Words{});
  EXPECT_EQ(capitalize(""), "");
  // Only the first character changes, and it may grow: ß becomes "SS".
  EXPECT_EQ(capitalize("ßa"), "SSa");
}

struct CaseRow {
  // With nullptr the tool gets a null options pointer, not an empty map.
  const char* target;  // nullptr: no options at all
  std::string_view input;
  std::string_view expected;
};

TEST(Text, CaseTool) {
  // Under the default, empty or separator-only input gives "undefined", while pascal gives "". The
  // target value is matched ignoring case, and an unknown value such as "nope" falls back to
  // camel. Title keeps the input's spacing and leaves small words such as "the" and "of" lower
  // case, even first; a hyphenated word is capitalized only at its start.
  const CaseRow rows[] = {
      {nullptr, "Hello world", "helloWorld"},
      {nullptr, "", "undefined"},
      {nullptr, "---", "undefined"},
      {"Camel", "user_id", "userId"},
      {"nope", "user_id", "userId"},
      {"camel", "XMLHttpRequest id", "xmlhttpRequestId"},
      {"pascal", "hello big world", "HelloBigWorld"},
      {"pascal", "straße", "Straße"},
      {"pascal", "  ", ""},
      {"snake", "Hello World Again", "hello_world_again"},
      {"kebab", "Hello World Again", "hello-world-again"},
      {"upper", " straße, ok ", " STRASSE, OK "},
      {"lower", "ÄBC", "äbc"},
      {"sentence", "  hELLO wORLD  ", "Hello world"},
      {"sentence", "\u3000 ", ""},
      {"sentence", "ßX", "SSx"},
      {"title", "the lord of the rings", "the Lord of the Rings"},
      {"title", "HELLO  world", "Hello  World"},
      {"title", "state-of-the-art", "State-of-the-art"},
      {"title", " OF\u3000éTÉ\t", " of\u3000Été\t"},
  };
  for (const CaseRow& row : rows) {
    ToolOptions options;
    // The map is built on every pass, but it is handed over only when the row names a target.
    if (row.target != nullptr) options.emplace("target", row.target);
    const ToolResult result = tools::case_tool(row.input, row.target ? &options : nullptr);
    EXPECT_EQ(result, ToolResult::output(std::string(row.expected)))
        << (row.target ? row.target : "(none)") << " " << row.input;
  }
  // A present but other option name leaves the default in force.
  const ToolOptions other{{"Target", "snake"}};
  // The option key itself is case-sensitive: "Target" is ignored, so the default camel case gives
  // "aB".
  EXPECT_EQ(tools::case_tool("a b", &other).text(), "aB");
}

TEST(Text, Slug) {
  // Underscores, camel cuts and runs of spaces all become one hyphen, and punctuation is kept.
  // U+2028 counts as whitespace, so it leaves an empty slug.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"Hello World", "hello-world"},
      {"Hello, World!", "hello,-world!"},
      {"  many   spaces  ", "many-spaces"},
      {"snake_case and-kebab", "snake-case-and-kebab"},
      {"userID2Name", "user-id2-name"},
      {"", ""},
      {" \u2028 ", ""},
  };
  for (const auto& [input, expected] : rows) {
    EXPECT_EQ(run_tool("slug", input, nullptr), ToolResult::output(std::string(expected))) << input;
  }
}

TEST(Text, CaseAndSlugKeepEveryWordOfHugeInput) {
  // One 2 MiB word and 2 MiB of one-letter words, each word kept.
  const std::string word(2 << 20, 'a');
  // A single 2 MiB word has no cut, so kebab output keeps its length.
  EXPECT_EQ(to_kebab(word).size(), word.size());
  std::string words;
  // 2^20 copies of "aB" make 2 MiB with a cut before every B.
  for (int i = 0; i < (1 << 20); ++i) words += "aB";
  // "aBaB…" splits into "a", "ba", …, "b": one hyphen per pair.
  EXPECT_EQ(to_kebab(words).size(), words.size() / 2 * 3);
  const ToolOptions title{{"target", "title"}};
  // Title case keeps every character, so its output is exactly as long as the input.
  EXPECT_EQ(tools::case_tool(words, &title).text().size(), words.size());
}

}  // namespace
}  // namespace pelloriand::text
