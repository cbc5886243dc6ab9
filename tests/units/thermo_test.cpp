/*
 * Drives the "thermo" tool through run_tool with text queries and compares its whole answer, or
 * its error text, with the expected string. Reports covers saturation pressure, boiling point,
 * tabulated water density and ideal-gas density with molar mass for several gases. Errors covers
 * every rejection message. Further tests check the Antoine boiling points against IAPWS-IF97
 * saturation temperatures, the cutoff at water's critical temperature, and a 2 MiB query. Row and
 * NOTE are shared by these tests; NOTE is the trailing line that marks a result outside the fit's
 * range.
 */
#include <gtest/gtest.h>

#include <string>

#include "pelloriand/tool.h"

namespace pelloriand {
namespace {

// One query and the exact text the tool must return, compared byte for byte.
struct Row {
  std::string_view input;
  std::string_view expected;
};

// The last line of a report whose temperature lies outside 1–100 °C; tests check it with
// ends_with, so both its presence and its absence are checked.
constexpr std::string_view NOTE =
    "\nnote:           outside the 1–100 °C Antoine range (extrapolated)";

TEST(Thermo, Reports) {
  // Several inputs share these reports: with no property word, a temperature alone gives the
  // saturation pressure and a pressure alone the boiling point; "steam" and "H2O" name water;
  // upper-case units and ideographic or repeated spaces are accepted; property words may come
  // before the value.
  const std::string boiling = "Water @ 101.325 kPa\nboiling point:  100.00 °C";
  const std::string psat100 =
      "Water @ 100.00 °C\nsaturation pressure: 101.34 kPa  (1.0001 atm, 760.1 mmHg)";
  const Row rows[] = {
      {"water 100 c psat", psat100},
      {"water 100 c", psat100},
      {"steam 100 c", psat100},
      {"  H2O\u3000100   C ", psat100},
      {"water 25 c",
       "Water @ 25.00 °C\nsaturation pressure: 3.1579 kPa  (0.0312 atm, 23.686 mmHg)"},
      {"water 101.325 kpa tsat", boiling},
      {"water 1 atm", boiling},
      {"water tsat sat 1 atm", boiling},
      {"water 100 kpa", "Water @ 100.000 kPa\nboiling point:  99.63 °C"},
      {"water 25 c density", "Water @ 25.00 °C\ndensity:        997.05 kg/m³"},
      {"water 22 c density", "Water @ 22.00 °C\ndensity:        997.75 kg/m³"},
      {"water 100 c density", "Water @ 100.00 °C\ndensity:        958.35 kg/m³"},
      // 212 °F converts to 100.00000000000006 °C: round-off, read as the table's end.
      {"water 212 f density", "Water @ 100.00 °C\ndensity:        958.35 kg/m³"},
      {"water -1e-13 c density", "Water @ -0.00 °C\ndensity:        999.84 kg/m³"},
      {"air 25 c",
       "Air @ 25.00 °C, 101.325 kPa\ndensity:        1.184 kg/m³\nmolar mass:     28.97 g/mol"},
      {"helium 0 c 200 kpa density",
       "Helium @ 0.00 °C, 200.000 kPa\ndensity:        0.352 kg/m³\nmolar mass:     4.00 g/mol"},
      {"carbon-dioxide 20 c",
       "Carbon dioxide @ 20.00 °C, 101.325 kPa\ndensity:        1.830 kg/m³\nmolar mass:     44.01 "
       "g/mol"},
      // A later quantity of the same kind replaces the earlier one.
      {"n2 300 k 1 bar 25 c 2 bar",
       "Nitrogen @ 25.00 °C, 200.000 kPa\ndensity:        2.260 kg/m³\nmolar mass:     28.01 "
       "g/mol"},
  };
  for (const Row& row : rows) {
    const ToolResult r = run_tool("thermo", row.input, nullptr);
    EXPECT_TRUE(r.is_ok()) << row.input << " -> " << r.text();
    EXPECT_EQ(r.text(), row.expected) << row.input;
  }
  // 0 °C lies outside the trusted range; so does 212 °F, which converts to
  // 373.15000000000003 K.
  for (std::string_view input : {"water 0 c", "WATER 212 F"}) {
    // Both answers succeed but carry the note: 0 °C lies below 1 °C, and 212 °F rounds to just
    // above 100 °C.
    const std::string text = run_tool("thermo", input, nullptr).text();
    EXPECT_TRUE(text.ends_with(NOTE)) << input << " -> " << text;
  }
  // The check is inclusive: 1 °C sits at the range's lower end and gets no note.
  EXPECT_FALSE(run_tool("thermo", "water 1 c", nullptr).text().ends_with(NOTE));
}

TEST(Thermo, Errors) {
  const std::string unknown_unit =
      "Unknown unit \"{}\" — temperature (c/f/k) or pressure (kpa/bar/atm/psi/…)";
  // Builds the unknown-unit message with the offending word in place of "{}". The word is empty
  // for "water 100", where no unit follows, and "psat" when a property word stands where the unit
  // should be.
  auto unit_error = [&](std::string_view word) {
    std::string s = unknown_unit;
    return s.replace(s.find("{}"), 2, word);
  };
  const std::string empty_unit = unit_error("");
  const std::string x_unit = unit_error("x");
  const std::string psat_unit = unit_error("psat");
  // "carbon dioxide" fails on "carbon" because the fluid is only the first token; the hyphenated
  // form is accepted in Reports.
  const Row rows[] = {
      {"", "Usage: <fluid> <value> <unit> [property]  e.g. water 100 c psat"},
      {"water", "Usage: <fluid> <value> <unit> [property]  e.g. water 100 c psat"},
      {"carbon dioxide 20 c",
       "Unknown fluid \"carbon\" — try water, air, n2, o2, co2, he, ar, ch4"},
      {"water 100", empty_unit},
      {"water 100 x", x_unit},
      {"water 100 psat", psat_unit},
      {"water abc c", "\"abc\" is not a number"},
      {"water nan c", "\"nan\" is not a number"},
      {"water -300 c", "Temperature is below absolute zero"},
      {"water 0 kpa", "Pressure must be positive"},
      {"air 25 c psat", "Saturation properties are tabulated for water — try \"air 25 c density\""},
      {"ar 1 atm", "Gas density needs a temperature, e.g. ar 25 c density"},
      {"water 1 atm density", "Water density needs a temperature, e.g. water 25 c density"},
      {"water 120 c density", "Water density is tabulated for 0–100 °C"},
      {"water 100.0000001 c density", "Water density is tabulated for 0–100 °C"},
      {"water -0.0000001 c density", "Water density is tabulated for 0–100 °C"},
      {"argon 0 k", "Gas density needs a temperature above absolute zero"},
      {"air -273.15 c", "Gas density needs a temperature above absolute zero"},
      {"he -459.67 f 2 bar density", "Gas density needs a temperature above absolute zero"},
      {"water 25 c tsat", "Saturation temperature needs a pressure, e.g. water 101.325 kpa tsat"},
      {"water 23 mpa tsat", "Above the critical point (22.06 MPa) — no saturation line there"},
      {"water 0.01 pa", "Outside the liquid–vapor dome"},
      {"water psat", "Saturation pressure needs a temperature, e.g. water 100 c psat"},
      {"water 500 c", "Outside the liquid–vapor dome"},
  };
  for (const Row& row : rows) {
    const ToolResult r = run_tool("thermo", row.input, nullptr);
    EXPECT_FALSE(r.is_ok()) << row.input << " -> " << r.text();
    EXPECT_EQ(r.text(), row.expected) << row.input;
  }
}

// Boiling points from the Antoine fit against the saturation temperatures of
// IAPWS-IF97 (region 4): within 3 K up to the critical pressure, and marked as
// extrapolated wherever they lie outside 1 to 100 °C.
TEST(Thermo, BoilingPointsAgainstIf97) {
  struct If97Row {
    std::string_view input;
    double if97_celsius;
  };
  // Pressures run from the triple-point pressure up to 22 MPa, just under the 22.06 MPa critical
  // pressure that the error texts name.
  const If97Row rows[] = {
      {"water 0.6112 kpa", 0.00}, {"water 0.8 kpa", 3.76},   {"water 6.57 kpa", 37.83},
      {"water 100 kpa", 99.61},   {"water 200 kpa", 120.21}, {"water 1 mpa", 179.89},
      {"water 5 mpa", 263.94},    {"water 9.7 mpa", 308.77}, {"water 15 mpa", 342.16},
      {"water 20 mpa", 365.75},   {"water 22 mpa", 373.71},
  };
  constexpr std::string_view LABEL = "boiling point:  ";
  for (const If97Row& row : rows) {
    const ToolResult r = run_tool("thermo", row.input, nullptr);
    ASSERT_TRUE(r.is_ok()) << row.input << " -> " << r.text();
    const std::string& text = r.text();
    // std::stod reads the number after the label and stops at the space before "°C".
    const double celsius = std::stod(text.substr(text.find(LABEL) + LABEL.size()));
    EXPECT_NEAR(celsius, row.if97_celsius, 3) << row.input;
    // Whether a note is due is decided from the IF97 value, so each row expects it exactly when
    // that value is outside 1–100 °C: 0.00 °C and 120.21 °C do, 3.76 °C and 99.61 °C do not.
    const bool extrapolated = row.if97_celsius < 1 || row.if97_celsius > 100;
    EXPECT_EQ(text.ends_with(NOTE), extrapolated) << row.input << " -> " << text;
  }
}

// Water's critical temperature is 373.946 °C (IAPWS); above it no pressure is
// a saturation pressure, though the Antoine curve would give one.
TEST(Thermo, NoSaturationPressureAboveTheCriticalTemperature) {
  const std::string_view critical =
      "Above the critical point (22.06 MPa) — no saturation line there";
  // 647.1 K is 373.95 °C, the same point as the first input; 373.9 °C below the critical
  // temperature is still accepted.
  for (std::string_view input :
       {"water 373.95 c", "water 374 c", "water 375 c", "water 375.5 c", "water 647.1 k"}) {
    const ToolResult r = run_tool("thermo", input, nullptr);
    EXPECT_FALSE(r.is_ok()) << input;
    EXPECT_EQ(r.text(), critical) << input;
  }
  EXPECT_TRUE(run_tool("thermo", "water 373.9 c", nullptr).is_ok());
}

TEST(Thermo, TwoMebibytesOfQueriesAreAnswered) {
  // Repeats " 1 c sat" until the text reaches 2u << 20 = 2,097,152 bytes; a later quantity
  // replaces an earlier one, so this is one query with very many tokens, and only success is
  // checked.
  std::string many = "water";
  while (many.size() < (2u << 20)) many += " 1 c sat";
  const ToolResult r = run_tool("thermo", many, nullptr);
  EXPECT_TRUE(r.is_ok()) << r.text();
}

}  // namespace
}  // namespace pelloriand
