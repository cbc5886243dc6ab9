// The value of a YAML scalar, decoded from its own bytes in the input. libfyaml
// 0.7.12 only tells where a scalar lies and in which style; the text it builds
// is never used. It has been caught handing back uninitialised heap memory for
// block scalars ("--- |\nl\n   e\n--- x"), losing an empty line and adding
// a NUL to folded text, and writing a quote in the wrong place in runs of ''.
#include <algorithm>

#include "tools/format/format.h"
#include "unicode.h"

namespace pelloriand::tools::format {
namespace {

constexpr std::string_view BLANKS = " \t";

bool is_break(char c) {
  return c == '\n' || c == '\r';
}

// Skips the line break at `pos`, "\r\n" as one.
void skip_break(std::string_view raw, std::size_t& pos) {
  pos += raw.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
}

// Skips the line break at `pos` and every line of nothing but blanks after
// it, and the next line's leading blanks; returns how many breaks it passed.
std::size_t skip_folded_lines(std::string_view raw, std::size_t& pos) {
  std::size_t breaks = 0;
  while (pos < raw.size() && is_break(raw[pos])) {
    skip_break(raw, pos);
    ++breaks;
    pos = std::min(raw.size(), raw.find_first_not_of(BLANKS, pos));
  }
  return breaks;
}

// The code point of a double-quoted scalar's escape that starts after the
// backslash at `pos`, which moves past it. The parser has checked the escape
// (a known letter, hex digits for a scalar value, surrogates in pairs).
char32_t double_quoted_escape(std::string_view raw, std::size_t& pos) {
  const auto hex = [&](std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits && pos < raw.size(); ++i, ++pos) {
      value = value << 4 | static_cast<std::uint32_t>(std::max(0, text::hex_digit_value(raw[pos])));
    }
    return value;
  };
  switch (raw[pos++]) {
    case '0':
      return 0;
    case 'a':
      return 0x07;
    case 'b':
      return 0x08;
    case 't':
    case '\t':
      return 0x09;
    case 'n':
      return 0x0A;
    case 'v':
      return 0x0B;
    case 'f':
      return 0x0C;
    case 'r':
      return 0x0D;
    case 'e':
      return 0x1B;
    case 'N':
      return 0x85;
    case '_':
      return 0xA0;
    case 'L':
      return 0x2028;
    case 'P':
      return 0x2029;
    case 'x':
      return hex(2);
    case 'U':
      return hex(8);
    case 'u': {
      const std::uint32_t high = hex(4);
      if (high < 0xD800 || high > 0xDBFF || raw.compare(pos, 2, "\\u") != 0) return high;
      pos += 2;
      return 0x10000 + ((high - 0xD800) << 10) + (hex(4) - 0xDC00);
    }
    default:
      return static_cast<unsigned char>(raw[pos - 1]);  // " / \ and space
  }
}

// One line of a block scalar's content.
struct Line {
  std::string_view text;  // without its line break
  std::size_t spaces;     // leading spaces
  bool blank;             // nothing but spaces
};

std::vector<Line> split_lines(std::string_view content) {
  std::vector<Line> lines;
  for (std::size_t pos = 0; pos < content.size();) {
    std::size_t end = pos;
    while (end < content.size() && !is_break(content[end])) ++end;
    const std::string_view text = content.substr(pos, end - pos);
    const std::size_t spaces = std::min(text.size(), text.find_first_not_of(' '));
    lines.push_back({text, spaces, spaces == text.size()});
    if (end == content.size()) break;
    pos = end;
    skip_break(content, pos);
  }
  return lines;
}

// The content indentation: explicit, or that of the first line holding more
// than spaces, or, when there is none, that of the longest line (YAML 1.2,
// 8.1.1.1).
std::size_t content_indentation(const std::vector<Line>& lines, const BlockHeader& header,
                                std::size_t parent) {
  if (header.indent != 0) return parent + header.indent;
  std::size_t longest = 0;
  for (const Line& line : lines) {
    if (!line.blank) return line.spaces;
    longest = std::max(longest, line.spaces);
  }
  return longest;
}

// Whether a folded line is "more indented" (starts with a blank), around
// which line breaks are kept rather than folded.
bool is_spaced(std::string_view text) {
  return !text.empty() && (text[0] == ' ' || text[0] == '\t');
}

}  // namespace

std::string flow_scalar_value(std::string_view raw, FlowStyle style) {
  const bool single = style == FlowStyle::SingleQuoted;
  const bool double_quoted = style == FlowStyle::DoubleQuoted;
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const char c = raw[pos];
    if (is_break(c)) {
      const std::size_t breaks = skip_folded_lines(raw, pos);
      if (breaks == 1) {
        out.push_back(' ');
      } else {
        out.append(breaks - 1, '\n');
      }
    } else if (c == ' ' || c == '\t') {
      const std::size_t end = std::min(raw.size(), raw.find_first_not_of(BLANKS, pos));
      if (end == raw.size() ? style != FlowStyle::Plain : !is_break(raw[end]))
        out.append(raw.substr(pos, end - pos));
      pos = end;
    } else if (single && c == '\'') {
      out.push_back('\'');  // the first of ''
      pos += 2;
    } else if (double_quoted && c == '\\' && pos + 1 < raw.size() && is_break(raw[pos + 1])) {
      ++pos;
      // The escaped break goes; blank lines after it are line feeds.
      out.append(skip_folded_lines(raw, pos) - 1, '\n');
    } else if (double_quoted && c == '\\' && pos + 1 < raw.size()) {
      ++pos;
      text::append_utf8(out, double_quoted_escape(raw, pos));
    } else {
      out.push_back(c);
      ++pos;
    }
  }
  return out;
}

std::optional<BlockHeader> read_block_header(std::string_view s) {
  if (s.empty() || (s[0] != '|' && s[0] != '>')) return std::nullopt;
  BlockHeader header;
  header.folded = s[0] == '>';
  std::size_t i = 1;
  for (; i < s.size() && i < 3; ++i) {
    if (s[i] >= '1' && s[i] <= '9' && header.indent == 0) {
      header.indent = static_cast<std::size_t>(s[i] - '0');
    } else if ((s[i] == '+' || s[i] == '-') && header.chomp == 0) {
      header.chomp = s[i];
    } else {
      break;
    }
  }
  if (i < s.size() && s[i] != ' ' && s[i] != '\t' && !is_break(s[i])) return std::nullopt;
  return header;
}

std::optional<std::string> block_scalar_value(std::string_view content, const BlockHeader& header,
                                              std::size_t parent) {
  const std::vector<Line> lines = split_lines(content);
  const std::size_t indent = content_indentation(lines, header, parent);
  std::string out;
  out.reserve(content.size());
  std::size_t empty = 0;  // empty lines since the last text line
  bool any = false;       // a text line was written
  bool spaced = false;    // the last text line was more indented
  for (const Line& line : lines) {
    if (line.spaces < indent && !line.blank) return std::nullopt;  // not content
    if (line.blank && line.spaces <= indent) {
      ++empty;
      continue;
    }
    const std::string_view text = line.text.substr(indent);
    if (!any) {
      out.append(empty, '\n');
    } else if (header.folded && !spaced && !is_spaced(text)) {
      if (empty == 0) {
        out.push_back(' ');
      } else {
        out.append(empty, '\n');
      }
    } else {
      out.append(empty + 1, '\n');
    }
    out.append(text);
    any = true;
    spaced = is_spaced(text);
    empty = 0;
  }
  // The last line counts as ended by a line break, even at the end of the
  // input without one.
  if (header.chomp == '-') return out;
  if (header.chomp == '+') return out.append(empty + (any ? 1 : 0), '\n');
  if (any) out.push_back('\n');
  return out;
}

}  // namespace pelloriand::tools::format
