// The YAML reader's look at the text before libfyaml parses it, in one pass:
// characters YAML forbids, and the shapes that cost libfyaml 0.7.12 time or
// memory out of proportion to their size (it keeps every token of a flow
// collection's line until the line ends, compares each %TAG with all before
// it, and rescans a reserved directive's line for each of its words). It also
// writes an explicit null into each empty entry of a zero-indented sequence,
// which libfyaml refuses ("a:\n- x\n-\n").
//
// The lexer here only has to find flow collections, block scalars, quoted
// scalars and comments; libfyaml does the parsing proper.
#include <algorithm>

#include "tools/format/format.h"
#include "unicode.h"

namespace pelloriand::tools::format {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_break(char c) {
  return c == '\n' || c == '\r';
}

// True when every character of `text` is in YAML 1.2's printable set (tab,
// line feed, carriage return, U+0020-U+007E, U+0085, U+00A0-U+D7FF,
// U+E000-U+FFFD, U+10000-U+10FFFF) and the bytes are well-formed UTF-8.
bool is_printable(std::string_view text) {
  if (!text::is_valid_utf8(text)) return false;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const char32_t c = text::next_code_point(text, i);
      if ((c < 0xA0 && c != 0x85) || c == 0xFFFE || c == 0xFFFF) return false;
      continue;
    }
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) return false;
    ++i;
  }
  return true;
}

// The scanner over the text's lines.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // False when the text passes a limit.
  bool run() {
    for (std::size_t start = 0; start < text_.size();) {
      std::size_t end = start;
      while (end < text_.size() && !is_break(text_[end])) ++end;
      if (!line(start, end)) return false;
      start = end + (text_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return true;
  }

  const std::vector<std::size_t>& empty_entries() const { return empty_entries_; }

 private:
  std::size_t indentation(std::size_t start, std::size_t end) const {
    std::size_t i = start;
    while (i < end && text_[i] == ' ') ++i;
    return i - start;
  }

  bool blank_line(std::size_t start, std::size_t end) const {
    for (std::size_t i = start; i < end; ++i) {
      if (!is_blank(text_[i])) return false;
    }
    return true;
  }

  // Whether the character at i ends a token: a blank, a line break or the end.
  bool ends_token(std::size_t i) const {
    return i >= text_.size() || is_blank(text_[i]) || is_break(text_[i]);
  }

  bool line(std::size_t start, std::size_t end) {
    flow_line_bytes_ = 0;
    if (is_document_marker(start)) {
      // A new document: whatever was left open was an error.
      depth_ = 0;
      quote_ = 0;
      block_scalar_ = false;
      return block(start + 3, end, start, NONE);
    }
    if (in_block_scalar(start, end)) return true;
    std::size_t i = start;
    if (quote_ != 0 && !skip_quoted(i, end)) return true;
    if (depth_ > 0) return flow(i, end);
    if (i > start) return block(i, end, i, i);  // after a quoted scalar
    if (start < end && text_[start] == '%') {
      return ++directives_ <= MAX_YAML_DIRECTIVES && end - start <= MAX_YAML_DIRECTIVE_LINE;
    }
    note_empty_entry(start, end);
    i += indentation(start, end);
    return block(i, end, i, NONE);
  }

  bool is_document_marker(std::size_t start) const {
    return (text_.compare(start, 3, "---") == 0 || text_.compare(start, 3, "...") == 0) &&
           ends_token(start + 3);
  }

  // Block scalar content: lines indented at least as deep as the content, and
  // blank lines. The first line that is neither ends it.
  bool in_block_scalar(std::size_t start, std::size_t end) {
    if (!block_scalar_) return false;
    if (blank_line(start, end)) return true;
    const std::size_t indent = indentation(start, end);
    if (content_indent_ == NONE) {
      if (static_cast<long>(indent) > block_parent_) {
        content_indent_ = indent;
        return true;
      }
    } else if (indent >= content_indent_) {
      return true;
    }
    block_scalar_ = false;
    return false;
  }

  // An empty entry of a block sequence ("-" and nothing but blanks or a
  // comment) whose next line is not indented deeper: remembered, for the
  // explicit null written into it.
  void note_empty_entry(std::size_t start, std::size_t end) {
    const std::size_t dash = start + indentation(start, end);
    if (dash >= end || text_[dash] != '-' || !ends_token(dash + 1)) return;
    std::size_t i = dash + 1;
    while (i < end && is_blank(text_[i])) ++i;
    if (i < end && text_[i] != '#') return;
    // The next line with content decides.
    for (std::size_t next = end; next < text_.size();) {
      while (next < text_.size() && is_break(text_[next])) ++next;
      std::size_t stop = next;
      while (stop < text_.size() && !is_break(text_[stop])) ++stop;
      // Tabs count here: libfyaml continues a plain scalar on a line they
      // lead, so a null written before such a line would take it in.
      std::size_t first = next;
      while (first < stop && is_blank(text_[first])) ++first;
      if (first < stop && text_[first] != '#') {
        if (first - next > dash - start) return;
        break;
      }
      next = stop;
    }
    empty_entries_.push_back(dash + 1);
  }

  // Skips a quoted scalar's text from i to its closing quote; false when the
  // line ends first (the scalar goes on on the next line).
  bool skip_quoted(std::size_t& i, std::size_t end) {
    while (i < end) {
      const char c = text_[i++];
      if (quote_ == '"' && c == '\\') {
        ++i;
      } else if (c == quote_) {
        if (quote_ == '\'' && i < end && text_[i] == '\'') {
          ++i;
        } else {
          quote_ = 0;
          return true;
        }
      }
    }
    return false;
  }

  // The rest of a line in block context from i. `entry` is where the
  // innermost collection entry on this line starts (a dash, a key), `node`
  // where the node being read starts, NONE before it.
  bool block(std::size_t i, std::size_t end, std::size_t entry, std::size_t node) {
    auto skip_blanks = [&] {
      while (i < end && is_blank(text_[i])) ++i;
    };
    skip_blanks();
    bool fresh = node == NONE;  // at a place where a node may start
    while (i < end) {
      const char c = text_[i];
      if (fresh) {
        if (c == '#') return true;
        if (node == NONE && (c == '-' || c == '?' || c == ':') && ends_token(i + 1)) {
          entry = i++;
          skip_blanks();
          continue;
        }
        if (node == NONE) node = i;
        if (c == '&' || c == '!') {  // properties: the node follows them
          while (i < end && !is_blank(text_[i])) ++i;
          skip_blanks();
          continue;
        }
        fresh = false;
        if (c == '[' || c == '{') return flow(i, end);
        if (c == '|' || c == '>') return header(i, end, entry);
        if (c == '"' || c == '\'') {
          quote_ = c;
          ++i;
          if (!skip_quoted(i, end)) return true;
        }
      }
      // A plain scalar, or what follows a quoted one or a flow collection: up
      // to ": ", after which the value starts, or to a comment.
      while (i < end && !(text_[i] == ':' && ends_token(i + 1)) &&
             !(text_[i] == '#' && (i == 0 || is_blank(text_[i - 1]))))
        ++i;
      if (i == end || text_[i] == '#') return true;
      entry = node;
      node = NONE;
      fresh = true;
      ++i;
      skip_blanks();
    }
    return true;
  }

  std::size_t column(std::size_t i) const {
    std::size_t start = i;
    while (start > 0 && !is_break(text_[start - 1])) --start;
    return i - start;
  }

  // A block scalar's header at i. Its content must be indented deeper than
  // `entry`, where the entry that holds it starts; a header that starts its
  // line at column 0, or follows "---", is the document's node.
  bool header(std::size_t i, std::size_t end, std::size_t entry) {
    std::size_t explicit_indent = 0;
    for (++i; i < end && !is_blank(text_[i]); ++i) {
      if (text_[i] >= '1' && text_[i] <= '9') explicit_indent = text_[i] - '0';
    }
    const bool document = text_[entry] == '|' || text_[entry] == '>' ||
                          (text_[entry] == '-' && is_document_marker(entry));
    block_scalar_ = true;
    block_parent_ = document && column(entry) == 0 ? -1 : static_cast<long>(column(entry));
    content_indent_ = NONE;
    if (explicit_indent != 0)
      content_indent_ = static_cast<std::size_t>(std::max(block_parent_, 0L)) + explicit_indent;
    return true;
  }

  // Whether a quote at i opens a quoted scalar inside a flow collection: at a
  // token's start, not inside a plain scalar such as it's.
  bool opens_quote(std::size_t i) const {
    return i == 0 || std::string_view(" \t\r\n[{,:?").find(text_[i - 1]) != std::string_view::npos;
  }

  // The rest of a line inside a flow collection from i, where i is its
  // opening bracket or the collection goes on from an earlier line. Counts
  // the bytes outside quoted scalars and the depth.
  bool flow(std::size_t i, std::size_t end) {
    std::size_t from = i;
    const auto count = [&](std::size_t to) {
      flow_line_bytes_ += to - from;
      return flow_line_bytes_ <= MAX_YAML_FLOW_LINE;
    };
    while (i < end) {
      const char c = text_[i];
      if ((c == '"' || c == '\'') && opens_quote(i)) {
        if (!count(i)) return false;
        quote_ = c;
        ++i;
        if (!skip_quoted(i, end)) return true;
        from = i;
        continue;
      }
      if (c == '#' && (i == 0 || is_blank(text_[i - 1]))) break;
      ++i;
      if (c == '[' || c == '{') {
        if (depth_++ == 0) flow_node_ = i - 1;
        if (depth_ > MAX_NESTING) return false;
      } else if ((c == ']' || c == '}') && depth_ > 0 && --depth_ == 0) {
        return count(i) && block(i, end, flow_node_, flow_node_);
      }
    }
    return count(i);
  }

  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  std::string_view text_;
  std::size_t depth_ = 0;            // open flow collections
  std::size_t flow_line_bytes_ = 0;  // flow text on this line outside quotes
  std::size_t directives_ = 0;
  char quote_ = 0;  // the quote of a scalar that goes on past its line
  bool block_scalar_ = false;
  long block_parent_ = 0;              // the column the content must pass
  std::size_t content_indent_ = NONE;  // NONE until its first line
  std::size_t flow_node_ = 0;          // the outermost open flow collection
  std::vector<std::size_t> empty_entries_;
};

}  // namespace

std::optional<YamlFeed> yaml_feed(std::string_view text) {
  if (!is_printable(text)) return std::nullopt;
  Scanner scanner(text);
  if (!scanner.run()) return std::nullopt;
  YamlFeed feed;
  feed.input = text;
  const auto& entries = scanner.empty_entries();
  if (entries.empty()) return feed;
  feed.patched.reserve(text.size() + 2 * entries.size());
  std::size_t from = 0;
  for (std::size_t at : entries) {
    feed.patched.append(text.substr(from, at - from));
    feed.inserted.push_back(feed.patched.size());
    feed.patched.append(" ~");
    from = at;
  }
  feed.patched.append(text.substr(from));
  return feed;
}

std::size_t YamlFeed::to_input(std::size_t pos) const {
  // Each insertion covers two bytes from its position; a position inside one
  // is the place it was inserted at.
  const auto after = std::upper_bound(inserted.begin(), inserted.end(), pos);
  std::size_t shift = 2 * static_cast<std::size_t>(after - inserted.begin());
  if (after != inserted.begin() && pos < *(after - 1) + 2) shift -= 2 - (pos - *(after - 1));
  return std::min(pos - std::min(pos, shift), input.size());
}

bool YamlFeed::is_inserted(std::size_t pos) const {
  const auto after = std::upper_bound(inserted.begin(), inserted.end(), pos);
  return after != inserted.begin() && pos < *(after - 1) + 2;
}

}  // namespace pelloriand::tools::format
