/*
 * Tests the unit table and lookup directly (family_units, build_unit_table, find_unit,
 * unit_index_size) and the "unit" tool through run_tool. GoogleTest runs the tests of a file in
 * the order they are declared, so ConcurrentFirstUse meets the index before anything else has
 * built it. The later tests check the table's counts and unique names, each dimension's factor,
 * exact factors derived from definitions, printed conversions, case-sensitive lookup with its
 * lower-case fallback, reachability of every table name, and error texts. Factors are relative to
 * a base per dimension: the kg row carries 1000, so mass is in grams.
 */
#include "tools/units/unit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pelloriand/tool.h"

namespace pelloriand::units {
namespace {

// Runs first so that the threads race to build the index.
TEST(Units, ConcurrentFirstUse) {
  // Each thread writes only its own slot of answers, so no lock is needed. The answers are read
  // only after every join.
  std::vector<std::thread> threads;
  std::vector<std::string> answers(8);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back(
        [&answers, i] { answers[i] = run_tool("unit", "5 km mi", nullptr).text(); });
  }
  for (std::thread& t : threads) t.join();
  // Every thread must see the same answer a single thread would get.
  for (const std::string& a : answers) EXPECT_EQ(a, "3.106855961 mi");
}

TEST(Units, TableSizeAndUniqueNames) {
  // The table has more rows (1456) than there are family units (1043). The set's size equals the
  // row count, so no name is repeated, and the index holds exactly one entry per name.
  EXPECT_EQ(family_units().size(), 1043u);
  const std::vector<UnitAlias> table = build_unit_table();
  EXPECT_EQ(table.size(), 1456u);
  std::set<std::string> names;
  for (const UnitAlias& row : table) names.insert(row.name);
  EXPECT_EQ(names.size(), 1456u);
  EXPECT_EQ(unit_index_size(), 1456u);
}

TEST(Units, FactorsFromEveryDimension) {
  struct Row {
    std::string_view name;
    Dimension dimension;
    double factor;
  };
  // The rows include pairs that differ only in case, which resolve to different units: "MB" is 8e6
  // and "mb" is 0.001. The two different mu characters both give 1e-06. Volume is in cubic metres,
  // so hectoliter is 0.1.
  const Row rows[] = {
      {"arcsec", Dimension::angle, 4.84813681109536e-06},
      {"square centimeter", Dimension::area, 0.0001},
      {"km²", Dimension::area, 1e6},
      {"mu", Dimension::area, 666.6666666666666},
      {"MB", Dimension::digital_storage, 8e6},
      {"mb", Dimension::digital_storage, 0.001},
      {"KiB", Dimension::digital_storage, 8192},
      {"kWh", Dimension::energy, 3600000},
      {"watt-hour", Dimension::energy, 3600},
      {"megawatt-hours", Dimension::energy, 3.6e9},
      {"W⋅h", Dimension::energy, 3600},
      {"kN", Dimension::force, 1000},
      {"lbf", Dimension::force, 4.4482216152605},
      {"GHz", Dimension::frequency, 1e9},
      {"fc", Dimension::illuminance, 10.763910416709722},
      {"kilometer", Dimension::length, 1000},
      {"µm", Dimension::length, 1e-06},
      {"μm", Dimension::length, 1e-06},
      {"'", Dimension::length, 0.3048},
      {"\"", Dimension::length, 0.0254},
      {"M", Dimension::length, 1852},
      {"kilocandelas per square metre", Dimension::luminance, 1000},
      {"nit", Dimension::luminance, 1},
      {"mcd", Dimension::luminous_intensity, 0.001},
      {"lbs", Dimension::mass, 453.59237},
      {"kg", Dimension::mass, 1000},
      {"hp", Dimension::power, 745.6998715822702},
      {"millibar", Dimension::pressure, 100},
      {"bar", Dimension::pressure, 100000},
      {"hPa", Dimension::pressure, 100},
      {"mK", Dimension::temperature, 0.001},
      {"rankine", Dimension::temperature, 0.5555555555555556},
      {"ms", Dimension::time, 0.001},
      {"fortnight", Dimension::time, 1209600},
      {"cubic millimeter", Dimension::volume, 1e-09},
      {"hectoliter", Dimension::volume, 0.1},
      {"imp gal", Dimension::volume, 0.00454609},
  };
  for (const Row& row : rows) {
    const UnitDef* u = find_unit(row.name);
    ASSERT_NE(u, nullptr) << row.name;
    EXPECT_EQ(u->dimension, row.dimension) << row.name;
    // EXPECT_EQ compares the doubles exactly, so the table must hold the literal's value bit for
    // bit.
    EXPECT_EQ(u->factor, row.factor) << row.name;
    // Only temperature scales carry an offset, as the °C (273.15) and fahrenheit (459.67) checks
    // below show.
    EXPECT_FALSE(u->offset) << row.name;
  }
  // Prefixed forms such as "megawatt-hours" exist without the bare plural.
  EXPECT_EQ(find_unit("watt-hours"), nullptr);  // only its prefixed forms exist
  EXPECT_EQ(find_unit("°C")->offset, 273.15);
  EXPECT_EQ(find_unit("fahrenheit")->offset, 459.67);
}

// Every unit defined exactly from others carries the double of its definition,
// derived here from the 1959 foot and pound, standard gravity, the litre and
// the US gallon of 231 cubic inches; a rounded table value is off by far more
// than the few units in the last place that the derivation's own rounding
// allows.
TEST(Units, ExactFactorsFromTheirDefinitions) {
  // Lengths are in metres and masses in grams, matching the table's bases. For example, IN =
  // 0.3048 / 12 = 0.0254 m, and GAL = 231 × 0.0254³ ≈ 0.003785 m³.
  constexpr double PI = 3.141592653589793;
  constexpr double FT = 0.3048, IN = FT / 12, MI = 5280 * FT;  // m
  constexpr double LB = 453.59237, GRAIN = LB / 7000;          // g
  constexpr double G_N = 9.80665;                              // m/s²
  constexpr double LBF = LB / 1000 * G_N;                      // N
  constexpr double GAL = 231 * IN * IN * IN, FL_OZ = GAL / 128;
  constexpr double IMP_GAL = 0.00454609, DRY_GAL = 268.8025 * IN * IN * IN;
  const std::pair<std::string_view, double> rows[] = {
      {"degree", PI / 180},
      {"gradian", PI / 200},
      {"arcminute", PI / 10800},
      {"arcsecond", PI / 648000},
      {"turn", 2 * PI},
      {"acre", 43560 * FT * FT},
      {"square foot", FT * FT},
      {"square inch", IN * IN},
      {"square yard", 9 * FT * FT},
      {"square mile", MI * MI},
      {"lbf", LBF},
      {"kip", 1000 * LBF},
      {"poundal", LB / 1000 * FT},
      {"kgf", G_N},
      {"tf", 1000 * G_N},
      {"fc", 1 / (FT * FT)},
      {"inch", IN},
      {"yard", 3 * FT},
      {"mile", MI},
      {"US survey foot", 1200.0 / 3937},
      {"light-year", 365.25 * 86400 * 299792458},
      {"pica", IN / 6},
      {"point", IN / 72},
      {"grain", GRAIN},
      {"ounce", LB / 16},
      {"troy ounce", 480 * GRAIN},
      {"stone", 14 * LB},
      {"cental", 100 * LB},
      {"cwt", 112 * LB},
      {"short ton", 2000 * LB},
      {"long ton", 2240 * LB},
      {"hp", 550 * FT * LBF},
      {"torr", 101325.0 / 760},
      {"fahrenheit", 5.0 / 9},
      {"cubic mile", MI * MI * MI},
      {"acre-foot", 43560 * FT * FT * FT},
      {"cubic yard", 27 * FT * FT * FT},
      {"cubic foot", FT * FT * FT},
      {"cubic inch", IN * IN * IN},
      {"board foot", 144 * IN * IN * IN},
      {"MTON", 40 * FT * FT * FT},
      {"gallon", GAL},
      {"quart", GAL / 4},
      {"pint", GAL / 8},
      {"cup", GAL / 16},
      {"fl oz", FL_OZ},
      {"tablespoon", FL_OZ / 2},
      {"teaspoon", FL_OZ / 6},
      {"US bushel", 8 * DRY_GAL},
      {"US peck", 2 * DRY_GAL},
      {"US dry gallon", DRY_GAL},
      {"US dry quart", DRY_GAL / 4},
      {"US dry pint", DRY_GAL / 8},
      {"US dry barrel", 7056 * IN * IN * IN},
      {"imp gal", IMP_GAL},
      {"imperial barrel", 36 * IMP_GAL},
      {"imperial bushel", 8 * IMP_GAL},
      {"imperial quart", IMP_GAL / 4},
      {"imperial pint", IMP_GAL / 8},
      {"imperial fluid ounce", IMP_GAL / 160},
  };
  for (const auto& [name, definition] : rows) {
    const UnitDef* u = find_unit(name);
    ASSERT_NE(u, nullptr) << name;
    // EXPECT_DOUBLE_EQ allows a difference of up to four units in the last place. A factor copied
    // from a table with fewer digits fails, while the rounding of these products passes.
    EXPECT_DOUBLE_EQ(u->factor, definition) << name;
  }
}

struct Row {
  std::string_view input;
  std::string_view expected;
};

// Each row must succeed and print exactly the expected text.
void expect_outputs(std::span<const Row> rows) {
  for (const Row& row : rows) {
    const ToolResult r = run_tool("unit", row.input, nullptr);
    EXPECT_TRUE(r.is_ok()) << row.input << " -> " << r.text();
    EXPECT_EQ(r.text(), row.expected) << row.input;
  }
}

TEST(Units, Conversions) {
  // Results print with up to ten significant digits, and trailing zeros are dropped. Large or
  // small magnitudes switch to exponent form ("3.6e+6"). The tiny plain factor in "1e-12 m km"
  // prints as "1.000000e-15". "0x10" is read as 16, so 16 / 0.3048 = 52.49343832 ft.
  const Row rows[] = {
      {"5 km mi", "3.106855961 mi"},
      {"5 KM MI", "3.106855961 mi"},
      {"\u30005\u00a0km\tnautical   miles ", "2.699784017 nautical miles"},
      {"100 celsius fahrenheit", "212 fahrenheit"},
      {"212 fahrenheit celsius", "100 celsius"},
      {"0 kelvin celsius", "-273.15 celsius"},
      {"1 kilowatt-hour joules", "3.6e+6 joules"},
      {"1 celsius rankine", "493.47 rankine"},
      {"90 m h", "1.5 h"},
      {"90 meters h", "1.5 h"},
      {"30 min m", "30 m"},
      {"1 dm2 m2", "0.01 m2"},
      {"2 lbs kg", "0.90718474 kg"},
      {"0x10 m ft", "52.49343832 ft"},
      {"1 m2 acres", "2.471053815e-4 acres"},
      {"3 milliliters l", "0.003 l"},
      // Offsets that cancel leave round-off, which reads as 0; tiny results of
      // plain factors stay.
      {"32 fahrenheit celsius", "0 celsius"},
      {"491.67 rankine celsius", "0 celsius"},
      {"273.15 kelvin celsius", "0 celsius"},
      {"-459.67 fahrenheit kelvin", "0 kelvin"},
      {"-273.15 celsius fahrenheit", "-459.67 fahrenheit"},
      {"32.0018 fahrenheit celsius", "0.001 celsius"},
      {"1e-12 m km", "1.000000e-15 km"},
      // Units defined from one another convert to their defining numbers.
      {"1 kip lbf", "1000 lbf"},
      {"1 cwt lb", "112 lb"},
      {"1 cental lb", "100 lb"},
      {"1 inch points", "72 points"},
      {"1 inch picas", "6 picas"},
      {"1 ft3 board feet", "12 board feet"},
      {"1 MTON ft3", "40 ft3"},
      {"1 lx fc", "0.09290304 fc"},
      {"1 hp W", "745.6998716 W"},
      {"7056 in3 US dry bbl", "1 US dry bbl"},
      {"1 poundal N", "0.1382549544 N"},
  };
  expect_outputs(rows);
}

// A name is looked up as typed before it is lower-cased, so names that differ
// only in case keep their own units, and the answer prints the target in the
// table's spelling.
TEST(Units, NamesThatDifferOnlyInCase) {
  // "Pm" and "pm", "Ms" and "ms", "MB" and "mb" differ by a factor of up to 1e27 yet resolve
  // separately. The target is echoed as typed when it exists as typed, for example "C" and "KB".
  const Row rows[] = {
      {"1 Pm m", "1e+15 m"},
      {"1 pm m", "1.000000e-12 m"},
      {"1 Mm km", "1000 km"},
      {"1 mm km", "1e-6 km"},
      {"5 MB KB", "5000 KB"},
      {"5 mb kb", "5e-6 kb"},
      {"1 Mb kb", "1000 kb"},
      {"1 PB GB", "1e+6 GB"},
      {"1 Ms s", "1e+6 s"},
      {"1 ms s", "0.001 s"},
      {"1 S s", "1.000000e-13 s"},
      {"1 M m", "1852 m"},
      {"1 kWh J", "3.6e+6 J"},
      {"1 Pa bar", "1e-5 bar"},
      {"100 °C °F", "212 °F"},
      {"100 F C", "37.77777778 C"},
      {"1 L ml", "1000 ml"},
      {"1 GHz Hz", "1e+9 Hz"},
      {"1 mi US survey feet", "5279.98944 US survey feet"},
      // Capitals with no entry of their own fall back to lower case, as before.
      {"5 KM MI", "3.106855961 mi"},
      {"2 LBS KG", "0.90718474 kg"},
      {"1 Meters Miles", "6.213711922e-4 miles"},
  };
  expect_outputs(rows);
}

// Every name of the table is reachable as typed: a one-word name converts to
// itself, and any name is a target printed as the table spells it.
TEST(Units, EveryTableNameAsTyped) {
  const std::vector<UnitAlias> table = build_unit_table();
  // emplace keeps the first one-word name seen for each dimension; it then serves as the source
  // for every name of that dimension.
  std::map<Dimension, std::string> one_word;  // a source name per dimension
  for (const UnitAlias& row : table) {
    if (row.name.find(' ') == std::string::npos) one_word.emplace(row.unit.dimension, row.name);
  }
  for (const UnitAlias& row : table) {
    const std::string& name = row.name;
    // Only one-word names are tried as sources: a source is a single token, as "1 square meter
    // acres" failing on "square" shows. Targets may span several words.
    if (name.find(' ') == std::string::npos) {
      EXPECT_EQ(run_tool("unit", "1 " + name + " " + name, nullptr).text(), "1 " + name);
    }
    const ToolResult r =
        run_tool("unit", "1 " + one_word[row.unit.dimension] + " " + name, nullptr);
    // Only the target name is checked; the number in front depends on the two factors.
    EXPECT_TRUE(r.is_ok() && r.text().ends_with(" " + name)) << name << " -> " << r.text();
  }
}

TEST(Units, Errors) {
  // An unknown name is reported in lower case ("KWH" becomes "kwh"). The mismatch message prints
  // the table's own spelling, so "kilograms" shows as "kg".
  const Row rows[] = {
      {"", "Usage:  <value> <from-unit> <to-unit>  e.g.  5 km mi"},
      {"5 km", "Usage:  <value> <from-unit> <to-unit>  e.g.  5 km mi"},
      {"abc km mi", "\"abc\" is not a number"},
      {"inf km mi", "\"inf\" is not a number"},
      {"5 m kg", "Cannot convert between different measures: m and kg"},
      {"5 kilograms m", "Cannot convert between different measures: kg and m"},
      {"1 KWH J", "Unknown unit: \"kwh\""},  // neither as typed nor lower-cased
      {"1 square meter acres", "Unknown unit: \"square\""},
      {"1 m furlong", "Unknown unit: \"furlong\""},
      {"1 °c K", "Unknown unit: \"°c\""},
      {"1 K Pa", "Cannot convert between different measures: K and Pa"},
  };
  for (const Row& row : rows) {
    const ToolResult r = run_tool("unit", row.input, nullptr);
    EXPECT_FALSE(r.is_ok()) << row.input;
    EXPECT_EQ(r.text(), row.expected) << row.input;
  }
}

TEST(Units, TwoMebibyteTargetNameIsEchoedWhole) {
  // Everything after "1 m " becomes a single target name, so the answer echoes the whole 2 MiB
  // name.
  std::string many = "1 m";
  while (many.size() < (2u << 20)) many += " m";
  const ToolResult r = run_tool("unit", many, nullptr);
  EXPECT_FALSE(r.is_ok());
  // The expected size is the input less its four-byte "1 m " prefix, plus the message frame with
  // an empty name.
  EXPECT_EQ(r.text().size(), many.size() - 4 + std::string_view("Unknown unit: \"\"").size());
}

}  // namespace
}  // namespace pelloriand::units
