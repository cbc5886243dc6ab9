// Case and slug styles, the words of the `case` and `slug` tools. A word is
// a maximal piece of text between separators (White_Space, "_", "-") and
// camel boundaries (an ASCII capital right after an ASCII lower-case letter
// or digit), lower-cased; digits, punctuation and symbols stay inside words.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelloriand::text {

// SMALL_WORDS
//
// The words that the "title" style keeps in lower case, wherever they stand.
inline constexpr std::array<std::string_view, 15> SMALL_WORDS{"a",   "an", "the", "and",  "or",
                                                              "but", "of", "for", "to",   "in",
                                                              "on",  "at", "by",  "with", "from"};

// next_lower_word
//
// Finds the next word of `s` at or after byte `pos`, writes it lower-cased to
// `word` and moves `pos` past it. Returns false, leaving `word` untouched, when
// no word is left.
//
// Example:
//   pos = 0: "userID2Name" yields "user", "id2", "name", then false
[[nodiscard]] bool next_lower_word(std::string_view s, std::size_t& pos, std::string& word);

// split_camel_words
//
// Every word of `s` in order.
//
// Example:
//   split_camel_words("Hello, World!") == {"hello,", "world!"}
[[nodiscard]] std::vector<std::string> split_camel_words(std::string_view s);

// capitalize
//
// The first character upper-cased (full mapping), the rest unchanged.
//
// Example:
//   capitalize("straße") == "Straße";  capitalize("") == ""
[[nodiscard]] std::string capitalize(std::string_view s);

// to_camel
//
// The first word followed by every further word capitalized; "undefined" when
// the text has no word.
//
// Example:
//   to_camel("user_id") == "userId";  to_camel("---") == "undefined"
[[nodiscard]] std::string to_camel(std::string_view s);

// to_kebab
//
// The words joined with "-": the slug of a phrase.
//
// Example:
//   to_kebab("  many   spaces  ") == "many-spaces"
[[nodiscard]] std::string to_kebab(std::string_view s);

}  // namespace pelloriand::text
