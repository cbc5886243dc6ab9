// The `case` tool: eight letter-case styles chosen by the option "target",
// and the word styles it shares with `slug`. Every step is linear in the
// input.
#include "tools/text/case.h"

#include <algorithm>
#include <cstdint>

#include "tools/entries.h"
#include "unicode.h"

namespace pelloriand::text {
namespace {

// Byte length of the first code point of non-empty `s` (one for a stray byte).
std::size_t first_char_length(std::string_view s) {
  std::size_t pos = 0;
  (void)next_code_point(s, pos);
  return pos;
}

// A separator between words: White_Space, "_" or "-". Returns its byte length
// at s[pos], or 0 when s[pos] starts no separator.
std::size_t separator_length(std::string_view s, std::size_t pos) {
  return s[pos] == '_' || s[pos] == '-' ? 1 : white_space_length(s, pos);
}

bool is_ascii_lower_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Appends `s` with its first character upper-cased and the rest lower-cased.
void append_first_upper_rest_lower(std::string& out, std::string_view s) {
  if (s.empty()) return;
  const std::size_t first = first_char_length(s);
  append_upper(out, s.substr(0, first));
  append_lower(out, s.substr(first));
}

// Appends the words of `s` joined with `separator`; with `capitalize_from`
// set, every word from that index on gets its first character upper-cased.
// Returns the number of words.
std::size_t append_words(std::string& out, std::string_view s, std::string_view separator,
                         std::size_t capitalize_from = SIZE_MAX) {
  std::string word;
  std::size_t pos = 0, count = 0;
  while (next_lower_word(s, pos, word)) {
    if (count > 0) out += separator;
    if (count >= capitalize_from) {
      const std::size_t first = first_char_length(word);
      append_upper(out, std::string_view(word).substr(0, first));
      out.append(word, first);
    } else {
      out += word;
    }
    ++count;
  }
  return count;
}

}  // namespace

bool next_lower_word(std::string_view s, std::size_t& pos, std::string& word) {
  while (pos < s.size()) {
    const std::size_t sep = separator_length(s, pos);
    if (sep == 0) break;
    pos += sep;
  }
  if (pos >= s.size()) return false;
  const std::size_t start = pos;
  // The lead byte of a word is never a separator; it may itself be a camel
  // boundary, which splits nothing.
  ++pos;
  while (pos < s.size()) {
    const char c = s[pos];
    if (c >= 'A' && c <= 'Z' && is_ascii_lower_or_digit(s[pos - 1])) break;
    if (separator_length(s, pos) != 0) break;
    ++pos;
  }
  word.clear();
  append_lower(word, s.substr(start, pos - start));
  return true;
}

std::vector<std::string> split_camel_words(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  std::size_t pos = 0;
  while (next_lower_word(s, pos, word)) words.push_back(word);
  return words;
}

std::string capitalize(std::string_view s) {
  std::string out;
  if (s.empty()) return out;
  const std::size_t first = first_char_length(s);
  append_upper(out, s.substr(0, first));
  out.append(s.substr(first));
  return out;
}

std::string to_camel(std::string_view s) {
  std::string out;
  if (append_words(out, s, "", 1) == 0) return "undefined";
  return out;
}

std::string to_kebab(std::string_view s) {
  std::string out;
  append_words(out, s, "-");
  return out;
}

namespace {

bool is_small_word(std::string_view word) {
  return std::find(SMALL_WORDS.begin(), SMALL_WORDS.end(), word) != SMALL_WORDS.end();
}

// Runs of White_Space are copied; every other run is a word written in lower
// case when it is a small word and with a capital first otherwise.
std::string to_title(std::string_view s) {
  std::string out, lower;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const std::size_t first = white_space_length(s, pos);
    const bool space = first != 0;
    pos += space ? first : 1;
    while (pos < s.size()) {
      const std::size_t len = white_space_length(s, pos);
      if ((len != 0) != space) break;
      pos += space ? len : 1;
    }
    const std::string_view run = s.substr(start, pos - start);
    if (space) {
      out += run;
      continue;
    }
    lower.clear();
    append_lower(lower, run);
    if (is_small_word(lower)) {
      out += lower;
    } else {
      append_first_upper_rest_lower(out, run);
    }
  }
  return out;
}

std::string to_sentence(std::string_view s) {
  std::string out;
  append_first_upper_rest_lower(out, trim(s));
  return out;
}

}  // namespace

}  // namespace pelloriand::text

namespace pelloriand::tools {

ToolResult case_tool(std::string_view input, const ToolOptions* options) {
  using namespace text;
  // Unknown targets, and targets that differ only in case, get the default.
  const std::string_view target = find_target(options).value_or("camel");
  std::string out;
  if (target == "pascal") {
    append_words(out, input, "", 0);
  } else if (target == "snake") {
    append_words(out, input, "_");
  } else if (target == "kebab") {
    out = to_kebab(input);
  } else if (target == "upper") {
    out = to_upper(input);
  } else if (target == "lower") {
    out = to_lower(input);
  } else if (target == "sentence") {
    out = to_sentence(input);
  } else if (target == "title") {
    out = to_title(input);
  } else {
    out = to_camel(input);
  }
  return ToolResult::output(std::move(out));
}

}  // namespace pelloriand::tools
