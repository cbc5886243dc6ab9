// The telephone number tool ("phone"): reads one number written internationally
// ("+" or "00" and a country calling code) or nationally in a default region,
// and reports its E.164 form, an international and a national layout, the
// country and a length plausibility check.
//
// The calling plans are a table of 59 countries with the length range of their
// national significant numbers, generated from numbering-plan metadata
// (tables.cpp); the check is a length check only, not a validation
// against a full numbering plan. Extensions are refused rather than read.
#include "tools/phone/phone.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "tools/entries.h"
#include "unicode.h"

namespace pelloriand::tools {
namespace {

struct PhoneRegion {
  std::string_view region;
  std::string_view code;
};

constexpr std::array<PhoneRegion, 9> PHONE_REGIONS{{
    {"US", "1"},
    {"GB", "44"},
    {"DE", "49"},
    {"JP", "81"},
    {"CN", "86"},
    {"FR", "33"},
    {"AU", "61"},
    {"IN", "91"},
    {"BR", "55"},
}};

constexpr bool is_layout_punctuation(char32_t c) {
  return c == U'(' || c == U')' || c == U'-' || c == U'.';
}

// The rest after "+" or "00" when it reads as an international number: a digit
// first, then only digits, white space and ( ) - .
std::optional<std::string_view> international_rest(std::string_view t) {
  std::string_view rest;
  if (t.starts_with('+')) {
    rest = t.substr(1);
  } else if (t.starts_with("00")) {
    rest = t.substr(2);
  } else {
    return std::nullopt;
  }
  if (rest.empty() || !text::is_digit(static_cast<unsigned char>(rest[0]))) return std::nullopt;
  for (std::size_t pos = 0; pos < rest.size();) {
    const char32_t c = text::next_code_point(rest, pos);
    if (!text::is_digit(c) && !text::is_white_space(c) && !is_layout_punctuation(c)) {
      return std::nullopt;
    }
  }
  return rest;
}

std::string ascii_digits(std::string_view source) {
  std::string digits;
  for (char c : source) {
    if (text::is_digit(c)) digits.push_back(c);
  }
  return digits;
}

// The number as the user wrote it, keeping digits and ( ) - . and folding each
// run of white space to one space. Dropped characters do not end a run, so
// "030 / 123" becomes "030 123" rather than "030  123".
std::string clean_national(std::string_view t) {
  std::string out;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < t.size();) {
    const char32_t c = text::next_code_point(t, pos);
    if (text::is_white_space(c)) {
      pending_space = true;
    } else if (text::is_digit(c) || is_layout_punctuation(c)) {
      if (pending_space && !out.empty()) out.push_back(' ');
      pending_space = false;
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string area_code_digits(std::string_view digits) {
  return std::string(digits.substr(0, 3));
}

std::string exchange_digits(std::string_view digits) {
  return std::string(digits.substr(3, 3));
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `rest` begins with the lower-case `word` in either case, and no letter
// follows it.
bool starts_with_word(std::string_view rest, std::string_view word) {
  if (rest.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((rest[i] | 0x20) != word[i]) return false;
  }
  return rest.size() == word.size() || !is_ascii_letter(rest[word.size()]);
}

// Whether the text marks an extension: "#", or "x" or "ext" standing as a word
// of their own ("ext.", ";ext=" included), with a digit somewhere after the
// marker. Their digits belong to no number, so the tool must not fold them in.
bool has_extension(std::string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::size_t marker = 0;
    if (t[i] == '#') {
      marker = 1;
    } else if (i == 0 || !is_ascii_letter(t[i - 1])) {
      if (starts_with_word(t.substr(i), "ext")) marker = 3;
      if (starts_with_word(t.substr(i), "x")) marker = 1;
    }
    if (marker == 0) continue;
    const std::string_view after = t.substr(i + marker);
    return std::any_of(after.begin(), after.end(), [](char c) { return text::is_digit(c); });
  }
  return false;
}

// The country a number belongs to: under +1, the country of its area code
// when that is neither the United States nor Canada.
std::string_view country_name(const PhoneCountry& country, std::string_view nsn) {
  if (country.code == "1") {
    for (const NanpArea& area : nanp_areas()) {
      if (nsn.starts_with(area.prefix)) return area.name;
    }
  }
  return country.name;
}

std::optional<PhoneCountry> longest_calling_code(std::string_view digits) {
  for (std::size_t n = std::min<std::size_t>(3, digits.size()); n > 0; --n) {
    if (auto country = phone_country(digits.substr(0, n))) return country;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PhoneCountry> phone_country(std::string_view code) {
  for (const PhoneCountry& row : phone_countries()) {
    if (row.code == code) return row;
  }
  return std::nullopt;
}

std::string group_digits(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  while (digits.size() >= 5) {
    out.append(digits.substr(0, 3));
    out.push_back(' ');
    digits.remove_prefix(3);
  }
  out.append(digits);
  return out;
}

ToolResult phone_tool(std::string_view input, const ToolOptions* options) {
  const std::string_view t = text::trim(input);
  if (t.empty()) return ToolResult::error("Empty input");

  const std::optional<std::string_view> target = find_target(options);
  const std::string region = target ? text::to_upper(*target) : std::string("AUTO");

  const std::optional<std::string_view> rest = international_rest(t);
  const std::string digits = ascii_digits(rest ? *rest : t);
  if (digits.empty()) return ToolResult::error("No digits found");

  std::optional<PhoneCountry> country;
  std::string_view nsn;
  if (rest) {
    country = longest_calling_code(digits);
    if (!country) {
      return ToolResult::error("Unknown country code — try a +1, +44, +81 … number");
    }
    nsn = std::string_view(digits).substr(country->code.size());
  } else {
    for (const PhoneRegion& row : PHONE_REGIONS) {
      if (row.region == region) country = phone_country(row.code);
    }
    if (!country) {
      return ToolResult::error("Use an international number (+…) or pick a default region");
    }
    // Only a national text can hold a marker: an international one is digits,
    // white space and ( ) - . alone.
    if (has_extension(t)) {
      return ToolResult::error("Extensions are not read — send the number without its extension");
    }
    nsn = digits;
  }
  if (!country->keeps_leading_zero && nsn.starts_with('0')) nsn.remove_prefix(1);
  // Under +1 the trunk prefix is a 1 before the ten digits: 1-201-555-0123.
  if (country->code == "1" && nsn.size() == 11 && nsn.starts_with('1')) nsn.remove_prefix(1);

  // The digits grouped in threes serve the international and most national
  // layouts; on one long token they are the bulk of the answer, so they are
  // made once and the answer is sized once.
  const std::string grouped = group_digits(nsn);
  // Without "+" the national layout is the input's own; a ten-digit +1
  // number has its "(NPA) NXX-XXXX" form.
  const bool nanp = rest && country->code == "1" && nsn.size() == 10;
  std::string own_national;
  if (!rest) {
    own_national = clean_national(t);
  } else if (nanp) {
    own_national =
        fmt::format("({}) {}-{}", area_code_digits(nsn), exchange_digits(nsn), nsn.substr(6));
  }
  const bool own = !rest || nanp;
  const std::string_view national_prefix = own || nsn.starts_with('0') ? "" : "0 ";
  const std::string_view national = own ? std::string_view(own_national) : grouped;

  const std::string_view name = country_name(*country, nsn);
  const int length = static_cast<int>(nsn.size());
  std::string out;
  out.reserve(160 + 2 * country->code.size() + nsn.size() + grouped.size() +
              national_prefix.size() + national.size());
  out.append("e.164:          +").append(country->code).append(nsn);
  out.append("\ninternational:  +").append(country->code).append(" ").append(grouped);
  out.append("\nnational:       ").append(national_prefix).append(national);
  out.append("\ncountry:        ").append(name);
  if (length >= country->min_length && length <= country->max_length) {
    out.append("\nvalid:          yes (numbering-plan length check)");
  } else {
    out.append("\nvalid:          unlikely — ")
        .append(name)
        .append(" numbers run ")
        .append(std::to_string(country->min_length))
        .append("–")
        .append(std::to_string(country->max_length))
        .append(" digits, got ")
        .append(std::to_string(length));
  }
  return ToolResult::output(std::move(out));
}

}  // namespace pelloriand::tools
