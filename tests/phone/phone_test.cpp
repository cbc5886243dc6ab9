#include "tools/phone/phone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tools/entries.h"

namespace pelloriand::tools {
namespace {

struct ReportRow {
  std::string_view input;
  std::optional<std::string_view> target;
  std::string_view e164;
  std::string_view international;
  std::string_view national;
  std::string_view country;
  std::string_view valid;
};

constexpr std::string_view YES = "yes (numbering-plan length check)";

ToolResult run_phone(std::string_view input, std::optional<std::string_view> target) {
  if (!target) return phone_tool(input, nullptr);
  const ToolOptions options{{"target", std::string(*target)}};
  return phone_tool(input, &options);
}

TEST(Phone, Reports) {
  const ReportRow rows[] = {
      {"+1 (555) 123-4567", std::nullopt, "+15551234567", "+1 555 123 4567", "(555) 123-4567",
       "United States / Canada", YES},
      {"+44 (0)20 7946 0958", std::nullopt, "+442079460958", "+44 207 946 0958", "0 207 946 0958",
       "United Kingdom", YES},
      {"0049 30 1234567", std::nullopt, "+49301234567", "+49 301 234 567", "0 301 234 567",
       "Germany", YES},
      {"030 1234567", "de", "+49301234567", "+49 301 234 567", "030 1234567", "Germany", YES},
      {"+39 06 1234 5678", std::nullopt, "+390612345678", "+39 061 234 5678", "061 234 5678",
       "Italy", YES},
      {"+49 30 12", std::nullopt, "+493012", "+49 3012", "0 3012", "Germany",
       "unlikely — Germany numbers run 5–15 digits, got 4"},
      {"(555) 123-4567", "us", "+15551234567", "+1 555 123 4567", "(555) 123-4567",
       "United States / Canada", YES},
      {"+1 555 1234", std::nullopt, "+15551234", "+1 555 1234", "0 555 1234",
       "United States / Canada",
       "unlikely — United States / Canada numbers run 10–10 digits, got 7"},
      // Three-digit codes win over nothing shorter; only one trunk zero goes.
      {"+353 00 1234 567", std::nullopt, "+35301234567", "+353 012 345 67", "012 345 67", "Ireland",
       YES},
      {"+353 00 1234 567890", std::nullopt, "+35301234567890", "+353 012 345 678 90",
       "012 345 678 90", "Ireland", "unlikely — Ireland numbers run 7–10 digits, got 11"},
      // A national number keeps its own layout: white-space runs, even broken by
      // dropped letters, fold to one space; the trunk zero stays as written.
      {"\u3000020 \t w 7946\u00a00958 ", "gb", "+442079460958", "+44 207 946 0958", "020 7946 0958",
       "United Kingdom", YES},
      // Letters after "+" make the number national: its digits include the code
      // and the "+" is dropped from the layout.
      {"+44 20 7946 0958 a", "GB", "+44442079460958", "+44 442 079 460 958", "44 20 7946 0958",
       "United Kingdom", "unlikely — United Kingdom numbers run 9–10 digits, got 12"},
      // Under +1 a leading 1 before ten digits is the trunk prefix, written or
      // dialled; other countries of +1 are named by their area code.
      {"1-201-555-0123", "us", "+12015550123", "+1 201 555 0123", "1-201-555-0123",
       "United States / Canada", YES},
      {"+1 1 201 555 0123", std::nullopt, "+12015550123", "+1 201 555 0123", "(201) 555-0123",
       "United States / Canada", YES},
      {"+1 876 927 1234", std::nullopt, "+18769271234", "+1 876 927 1234", "(876) 927-1234",
       "Jamaica", YES},
      {"(876) 927-123", "us", "+1876927123", "+1 876 927 123", "(876) 927-123", "Jamaica",
       "unlikely — Jamaica numbers run 10–10 digits, got 9"},
      {"+1 121 555 0123", std::nullopt, "+11215550123", "+1 121 555 0123", "(121) 555-0123",
       "United States / Canada", YES},
      {"+1 416 555 0123", std::nullopt, "+14165550123", "+1 416 555 0123", "(416) 555-0123",
       "United States / Canada", YES},
      // Full Unicode upper-casing of the region.
      {"01234 567890", "gb", "+441234567890", "+44 123 456 7890", "01234 567890", "United Kingdom",
       YES},
  };
  for (const ReportRow& row : rows) {
    const ToolResult result = run_phone(row.input, row.target);
    const std::string expected = "e.164:          " + std::string(row.e164) +
                                 "\ninternational:  " + std::string(row.international) +
                                 "\nnational:       " + std::string(row.national) +
                                 "\ncountry:        " + std::string(row.country) +
                                 "\nvalid:          " + std::string(row.valid);
    EXPECT_TRUE(result.is_ok()) << row.input;
    EXPECT_EQ(result.text(), expected) << row.input;
  }
}

TEST(Phone, ErrorsInOrder) {
  struct Row {
    std::string_view input;
    std::optional<std::string_view> target;
    std::string_view error;
  };
  const Row rows[] = {
      {"", std::nullopt, "Empty input"},
      {" \t\u3000", "us", "Empty input"},
      {"+", std::nullopt, "No digits found"},
      {"abc", "us", "No digits found"},
      // No digits is told before the region is looked at.
      {"abc", "xx", "No digits found"},
      {"+999 123", std::nullopt, "Unknown country code — try a +1, +44, +81 … number"},
      {"+00 49", std::nullopt, "Unknown country code — try a +1, +44, +81 … number"},
      {"030 1234567", std::nullopt, "Use an international number (+…) or pick a default region"},
      {"030 1234567", "auto", "Use an international number (+…) or pick a default region"},
      {"030 1234567", "DEU", "Use an international number (+…) or pick a default region"},
      // The region is told before an extension.
      {"+44 20 7946 0958 ext 12", std::nullopt,
       "Use an international number (+…) or pick a default region"},
      {"+ 44 20", std::nullopt, "Use an international number (+…) or pick a default region"},
  };
  for (const Row& row : rows) {
    const ToolResult result = run_phone(row.input, row.target);
    EXPECT_FALSE(result.is_ok()) << row.input;
    EXPECT_EQ(result.text(), row.error) << row.input;
  }
}

// An extension's digits are no part of the number: every marker, in any case,
// refuses the number rather than read a different one.
TEST(Phone, ExtensionsAreRefused) {
  const std::string_view refused =
      "Extensions are not read — send the number without its extension";
  struct Row {
    std::string_view input;
    std::string_view target;
  };
  const Row rows[] = {
      {"030 123456 ext 12", "de"},       {"030 123456 ext. 12", "de"},
      {"030 123456 EXT:12", "de"},       {"030 123456 x12", "de"},
      {"030 123456 X 12", "de"},         {"030 123456x12", "de"},
      {"030 123456 #12", "de"},          {"201-555-0123;ext=12", "us"},
      {"+44 20 7946 0958 ext 12", "gb"}, {"(201) 555-0123 x 7", "us"},
  };
  for (const Row& row : rows) {
    const ToolResult result = run_phone(row.input, row.target);
    EXPECT_FALSE(result.is_ok()) << row.input;
    EXPECT_EQ(result.text(), refused) << row.input;
  }
  // Letters that hold no marker, and a marker with no digit after it, are
  // dropped as before.
  for (std::string_view input : {"1-800-FIX-PHONE-1", "030 123456 ext", "030 text 123456"}) {
    EXPECT_TRUE(run_phone(input, "us").is_ok()) << input;
  }
}

// One valid example number of every region of every calling code, with the
// country the tool names (tests/fixtures/phone, from numbering-plan metadata).
TEST(Phone, ExampleNumbersArePlausible) {
  std::ifstream file(std::filesystem::path(PELLORIAND_FIXTURES) / "phone" / "examples.tsv");
  int count = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with('#')) continue;
    const std::size_t tab = line.find('\t');
    const std::string number = line.substr(0, tab);
    const std::string country = line.substr(tab + 1);
    const std::string text = phone_tool(number, nullptr).text();
    EXPECT_TRUE(
        text.ends_with("\ncountry:        " + country + "\nvalid:          " + std::string(YES)))
        << number << "\n"
        << text;
    ++count;
  }
  EXPECT_GT(count, 150);
}

// Landlines and mobiles as people type them, each once called unlikely.
TEST(Phone, TypedNumbersArePlausible) {
  for (std::string_view input :
       {"+86 10 1234 5678", "+82 2 123 4567", "+66 2 123 4567", "+51 1 123 4567", "+353 1 234 5678",
        "+43 1 531 150", "+64 9 123 4567", "+46 8 123 456 78", "+352 27 12 34 56",
        "+213 21 23 45 67", "+381 11 123 4567", "+63 2 1234 5678", "+54 9 11 2345 6789",
        "+43 664 123456", "+423 660 234 567"}) {
    EXPECT_TRUE(phone_tool(input, nullptr).text().ends_with(YES)) << input;
  }
}

TEST(Phone, GroupDigitsAndCountryLookup) {
  EXPECT_EQ(group_digits(""), "");
  EXPECT_EQ(group_digits("1234"), "1234");
  EXPECT_EQ(group_digits("12345"), "123 45");
  EXPECT_EQ(group_digits("1234567"), "123 4567");
  EXPECT_EQ(group_digits("12345678"), "123 456 78");
  EXPECT_EQ(group_digits("3012345678"), "301 234 5678");

  EXPECT_EQ(phone_country("423")->name, "Liechtenstein");
  EXPECT_EQ(phone_country("1")->min_length, 10);
  EXPECT_FALSE(phone_country("4").has_value());
  EXPECT_FALSE(phone_country("").has_value());
}

TEST(Phone, LongInputAnswers) {
  // 2 MiB of digits after "+1": one pass, a plain length verdict.
  const std::string digits(2 << 20, '5');
  const ToolResult result = phone_tool("+1" + digits, nullptr);
  ASSERT_TRUE(result.is_ok());
  EXPECT_NE(result.text().find("got " + std::to_string(digits.size())), std::string::npos);
}

}  // namespace
}  // namespace pelloriand::tools
