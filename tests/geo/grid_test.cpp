// UTM / MGRS grid helpers and the utm, mgrs and pluscode tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "number.h"
#include "pelloriand/tool.h"
#include "tools/entries.h"
#include "tools/geo/geo.h"

namespace pelloriand::tools::geo {
namespace {

// utm_zone takes longitude first. Zones are 6° wide from -180, so -77.0365 gives floor(102.9635 /
// 6) + 1 = 18, and 180 stays in zone 60. From 56° to 64° north, zone 32 takes 3° to 12° east. From
// 72° up to 84°, only zones 31, 33, 35 and 37 are used, split at 9°, 21° and 33°, with 42° back in
// zone 38. Negative zero falls in zone 31.
TEST(UtmZone, SixDegreeZonesWithNorwayAndSvalbard) {
  struct Row {
    double longitude, latitude;
    int zone;
  };
  const Row rows[] = {
      {-77.0365, 38.8977, 18},
      {-180, 0, 1},
      {179.99, 0, 60},
      {180, 0, 60},
      {180, -45, 60},
      {5, 60.5, 32},
      {2.5, 60.5, 31},
      {11.99, 63.99, 32},
      {5, 64, 31},
      {5, 55.99, 31},
      {15, 78, 33},
      {8.9, 78, 31},
      {40, 78, 37},
      {21, 72, 35},
      {42, 78, 38},
      {10, 83.9, 33},
      {10, 84, 32},
      {10, 71.99, 32},
      {-0.0, 0, 31},
      {-6, 0, 30},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(utm_zone(r.longitude, r.latitude), r.zone) << r.longitude << ", " << r.latitude;
  }
  // NaN gives 0 and a huge longitude gives INT_MAX, so callers must check the 1 to 60 range
  // themselves.
  EXPECT_EQ(utm_zone(std::nan(""), 0), 0);
  EXPECT_EQ(utm_zone(1e300, 0), std::numeric_limits<int>::max());
}

// The zone is passed in, not derived. Southern northings carry the 10,000,000 m false northing, as
// the Sydney row shows. The 0, 0 row sits 3° west of zone 31's central meridian, giving easting
// 166021.
TEST(UtmForward, ReferencePoints) {
  struct Row {
    double latitude, longitude;
    int zone;
    double easting, northing;
  };
  const Row rows[] = {
      {38.8977, -77.0365, 18, 323394, 4307396},
      {-33.8688, 151.2093, 56, 334369, 6250948},
      {0, 0, 31, 166021, 0},
      {60.5, 5, 32, 280356, 6713774},
  };
  for (const Row& r : rows) {
    const UtmCoordinates u = latlon_to_utm(r.latitude, r.longitude, r.zone);
    EXPECT_EQ(std::round(u.easting), r.easting) << r.latitude << ", " << r.longitude;
    EXPECT_EQ(std::round(u.northing), r.northing) << r.latitude << ", " << r.longitude;
  }
}

// utm_inverse takes southern northings minus 10,000,000. The same Sydney northing passed unchanged
// lands at 56.37° north. A northing of exactly 10,000,000 reads as the equator.
TEST(UtmInverse, ReferencePoints) {
  struct Row {
    int zone;
    double easting, northing;
    const char* latitude;
    const char* longitude;
  };
  const Row rows[] = {
      {18, 322764, 4314187, "38.958734", "-77.045520"},
      {56, 334369, 6250948 - 10000000.0, "-33.868803", "151.209304"},
      {56, 334369, 6250948, "56.374117", "150.317946"},
      {18, 500000, 10000000, "0.000000", "-75.000000"},
  };
  for (const Row& r : rows) {
    const LatLng p = utm_inverse(r.zone, r.easting, r.northing);
    // Comparing six-decimal strings checks what the tools print, not raw doubles.
    EXPECT_EQ(number::format_decimals(p.latitude, 6), r.latitude) << r.easting << " " << r.northing;
    EXPECT_EQ(number::format_decimals(p.longitude, 6), r.longitude)
        << r.easting << " " << r.northing;
  }
}

// Forward then inverse over both hemispheres, zone edges (including the
// widened Norway and Svalbard zones) and band edges: within a standard zone the
// point comes back to well within the six decimals the tools print; 6° from
// the central meridian, which only the widened zones reach, the truncated
// series drift by about one unit of the sixth decimal (a few centimetres).
TEST(UtmRoundTrip, ForwardThenInverseReturnsThePoint) {
  std::vector<std::pair<double, double>> points;
  // The latitudes sit on band edges, including the Norway and Svalbard limits and both sides of
  // the equator; the longitudes sit on zone edges and on the 9°, 21°, 33° and 42° splits.
  for (double lat : {-80.0, -79.9, -72.0, -56.0, -33.8688, -8.0, -0.000001, 0.0, 0.5, 8.0, 38.8977,
                     55.99, 56.0, 63.99, 64.0, 71.99, 72.0, 78.0, 83.99}) {
    for (double lng : {-180.0, -179.99, -77.0365, -3.0, -0.01, 0.0, 2.99, 3.0, 8.99, 9.0, 11.99,
                       20.99, 32.99, 41.99, 42.0, 151.2093, 179.99, 180.0}) {
      points.emplace_back(lat, lng);
    }
  }
  for (const auto& [lat, lng] : points) {
    // Each point uses its own zone, so widened zones are exercised, and the easting must stay
    // within 100 to 900 km.
    const int zone = utm_zone(lng, lat);
    ASSERT_GE(zone, 1);
    ASSERT_LE(zone, 60);
    const UtmCoordinates u = latlon_to_utm(lat, lng, zone);
    EXPECT_GT(u.easting, 100000) << lat << ", " << lng;
    EXPECT_LT(u.easting, 900000) << lat << ", " << lng;
    // The forward northing includes the false northing south of the equator; the inverse wants it
    // removed.
    const double northing = lat < 0 ? u.northing - 10000000.0 : u.northing;
    const LatLng back = utm_inverse(zone, u.easting, northing);
    // Zone z has its central meridian at (z - 1) × 6 - 177. Lng 3.0 in zone 32, whose meridian is
    // 9°, is 6° away, so it takes the looser 2e-6 tolerance.
    const bool widened = std::abs(lng - ((zone - 1) * 6 - 177)) > 3.0;
    const double tolerance = widened ? 2e-6 : 5e-8;
    EXPECT_NEAR(back.latitude, lat, tolerance) << lat << ", " << lng;
    EXPECT_NEAR(back.longitude, lng, tolerance) << lat << ", " << lng;
  }
}

// Bands are 8° from C at -80, inclusive at their southern edge, so -72 is D and -0.0 is N; X runs
// to 84 and everything outside, NaN included, has no band.
TEST(MgrsBand, EightDegreeBandsWithWideX) {
  struct Row {
    double latitude;
    std::optional<char> band;
  };
  const Row rows[] = {
      {-80, 'C'},
      {-72.0001, 'C'},
      {-72, 'D'},
      {-0.000001, 'M'},
      {0, 'N'},
      {-0.0, 'N'},
      {71.99, 'W'},
      {72, 'X'},
      {79.9, 'X'},
      {83.9, 'X'},
      {84, std::nullopt},
      {-80.5, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(mgrs_band(r.latitude), r.band) << r.latitude;
}

// mgrs_square_letters names the 100 km square holding an easting and northing in a zone.
TEST(MgrsSquare, LettersBothWays) {
  struct Row {
    int zone;
    double easting, northing;
    char column, row;
  };
  const Row rows[] = {
      {18, 323394, 4307396, 'U', 'J'}, {31, 166021, 0, 'A', 'A'},
      {32, 280356, 6713774, 'K', 'N'}, {33, 500000, 8658369, 'W', 'G'},
      {56, 334369, 6250948, 'L', 'H'},
  };
  for (const Row& r : rows) {
    const SquareLetters s = mgrs_square_letters(r.zone, r.easting, r.northing);
    EXPECT_EQ(s.column, r.column) << r.zone << " " << r.easting;
    EXPECT_EQ(s.row, r.row) << r.zone << " " << r.northing;
    // The letters lead back to the square's south-west corner.
    EXPECT_EQ(mgrs_column_easting(r.zone, s.column), std::floor(r.easting / 100000) * 100000);
    EXPECT_EQ(mgrs_row_northing(r.zone, s.row),
              std::fmod(std::floor(r.northing / 100000), 20) * 100000);
  }
  EXPECT_EQ(mgrs_column_easting(18, 'A'), std::nullopt);
  EXPECT_EQ(mgrs_column_easting(17, 'U'), std::nullopt);
  EXPECT_EQ(mgrs_row_northing(18, 'I'), std::nullopt);
  EXPECT_EQ(mgrs_row_northing(18, 'W'), std::nullopt);
  // Eastings no zone reaches are held to the outer columns instead of reading past the set.
  EXPECT_EQ(mgrs_square_letters(1, -5e6, 0).column, 'A');
  EXPECT_EQ(mgrs_square_letters(1, 5e9, 0).column, 'H');
}

// Same row type and helpers as the coordinate tests, repeated here for this file's own anonymous
// namespace.
struct ToolRow {
  std::string input;
  std::string expected;
  bool ok = true;
};

ToolRow error(std::string input, std::string sentence) {
  return {std::move(input), std::move(sentence), false};
}

void check_rows(ToolResult (*tool)(std::string_view), const std::vector<ToolRow>& rows) {
  for (const ToolRow& row : rows) {
    const ToolResult r = tool(row.input);
    EXPECT_EQ(r.text(), row.expected) << "input: " << row.input;
    EXPECT_EQ(r.is_ok(), row.ok) << "input: " << row.input;
  }
}

TEST(UtmTool, ForwardAndReverse) {
  // The reverse form is a zone number, an optional band letter in either case, then easting and
  // northing as plain space- or tab-separated integers. Commas, joined tokens, a vertical tab, a
  // negative number and trailing text all give this sentence.
  const std::string usage = "Expected lat,lng or UTM like 18S 322764 4314187";
  const std::string washington = "lat/lng:  38.958734, -77.045520";
  // A band letter below N makes the northing southern ("56H" returns Sydney), while no letter
  // reads it as northern. Forward conversion refuses latitudes outside 80°S to 84°N. Zone 0 or 61
  // and band A get their own sentences, as do an easting above 1,000,000 and a northern 9,999,000
  // m.
  check_rows(
      utm_tool,
      {
          {"38.8977, -77.0365",
           "zone:      18S (northern hemisphere)\neasting:   323,394 m\nnorthing:  4,307,396 m\n"
           "lat/lng:   38.897700, -77.036500"},
          {"-33.8688, 151.2093",
           "zone:      56H (southern hemisphere)\neasting:   334,369 m\nnorthing:  6,250,948 m\n"
           "lat/lng:   -33.868800, 151.209300"},
          {"60.5, 5",
           "zone:      32V (northern hemisphere)\neasting:   280,356 m\nnorthing:  6,713,774 m\n"
           "lat/lng:   60.500000, 5.000000"},
          {"0, 0",
           "zone:      31N (northern hemisphere)\neasting:   166,021 m\nnorthing:  0 m\n"
           "lat/lng:   0.000000, 0.000000"},
          {"18S 322764 4314187", washington},
          {"18s 322764 4314187", washington},
          {"18 S 322764 4314187", washington},
          {"18 322764 4314187", washington},
          {"18\tS\t322764\t4314187", washington},
          {"56H 334369 6250948", "lat/lng:  -33.868803, 151.209304"},
          {"56 334369 6250948", "lat/lng:  56.374117, 150.317946"},
          {"07N 500000 0", "lat/lng:  0.000000, -141.000000"},
          {"18N 500000 10000000", "lat/lng:  0.000000, -75.000000"},
          {"18M 500000 9999000", "lat/lng:  -0.009047, -75.000000"},
          error("18S322764 4314187", usage),
          error("18S 322764,4314187", usage),
          error("18S 322,764 4,314,187", usage),
          error("18 500000", usage),
          error("18", usage),
          error("18 S", usage),
          error("S 500000 0", usage),
          error("18S 322764 4314187 x", usage),
          error("18S\v322764 4314187", usage),
          error("18S 322764 -4314187", usage),
          error("85, 0", "Outside the MGRS latitude range (80°S–84°N)"),
          error("-80.5, 0", "Outside the MGRS latitude range (80°S–84°N)"),
          error("00N 500000 0", "Invalid UTM zone: 0"),
          error("61N 500000 0", "Invalid UTM zone: 61"),
          error("18A 500000 0", "Invalid latitude band: A"),
          error("18N 1000001 0", "Easting/northing out of range"),
          error("18N 500000 " + std::string(400, '9'), "Easting/northing out of range"),
          error("18 500000 9999000", "Coordinates fall outside the UTM range"),
          error("", "Empty input"),
      });
  // Longitude 180 is the eastern edge of zone 60, not a zone 61; and a text
  // whose first numbers form a pair is converted forward.
  EXPECT_EQ(utm_tool("0, 180").text().substr(0, 37), "zone:      60N (northern hemisphere)\n");
  // "18S 20 30" reads as the pair (-18, 20): longitude 20 gives zone floor(200 / 6) + 1 = 34, and
  // -18 lies in band K (-24 to -16).
  EXPECT_EQ(utm_tool("18S 20 30").text().substr(0, 37), "zone:      34K (southern hemisphere)\n");
}

TEST(MgrsTool, ForwardAndReverse) {
  const std::string usage = "Expected MGRS like 18S UJ 2287 0696";
  // Four digits per axis name a 10 m square, so the precision line reads ±10 m.
  const std::string ten = "lat/lng:  38.893671, -77.042430\nprecision: ±10 m";
  // The forward reference floors to the metre (07395) while the UTM line rounds (4,307,396).
  // Reverse input accepts any case and space, underscore or hyphen separators, or none. A tab or
  // trailing text, a digit count that is odd or over ten, a column or row letter not valid for the
  // zone, and digits that fall outside the band each get their own sentence.
  check_rows(mgrs_tool,
             {
                 {"38.8977, -77.0365",
                  "mgrs:     18SUJ 23394 07395\nutm:      zone 18, E 323,394 m, N 4,307,396 m\n"
                  "lat/lng:  38.897700, -77.036500"},
                 {"-33.8688, 151.2093",
                  "mgrs:     56HLH 34368 50948\nutm:      zone 56, E 334,369 m, N 6,250,948 m\n"
                  "lat/lng:  -33.868800, 151.209300"},
                 {"0, 0",
                  "mgrs:     31NAA 66021 00000\nutm:      zone 31, E 166,021 m, N 0 m\n"
                  "lat/lng:  0.000000, 0.000000"},
                 {"18S UJ 2287 0696", ten},
                 {"18s uj 2287 0696", ten},
                 {"18S_UJ_2287_0696", ten},
                 {"18S-UJ-2287-0696", ten},
                 {"18SUJ2287006960", "lat/lng:  38.893671, -77.042430\nprecision: ±1 m"},
                 {"18S UJ 23394 07396", "lat/lng:  38.897703, -77.036504\nprecision: ±1 m"},
                 {"31NEA0000000000", "lat/lng:  0.000000, 3.000000\nprecision: ±1 m"},
                 // The forward reference of (-71.838273, 143.539321): the first candidate
                 // of the 2,000 km cycle diverges to longitude 5566° inside the band
                 // window; the second is the south-west corner of the point's metre.
                 {"54DWF 88318 27246", "lat/lng:  -71.838279, 143.539293\nprecision: ±1 m"},
                 // Squares whose corner lies outside the band they reach into: the
                 // 100 km square of 56.0142N 10.8426E starts south of band V, and a
                 // Svalbard square of zone 35 starts 4° west of the widened zone.
                 {"32VPH", "lat/lng:  55.934976, 10.600782\nprecision: ±100000 m"},
                 {"35XLK", "lat/lng:  80.004743, 16.624991\nprecision: ±100000 m"},
                 error("18S UJ\t2287 0696", usage),
                 error("18S UJ 2287 0696 x", usage),
                 error("hello", usage),
                 error("183UJ", usage),
                 error("18SU", usage),
                 error("61NAA", "Invalid UTM zone: 61"),
                 error("00NAA", "Invalid UTM zone: 0"),
                 error("18IUJ", "Invalid latitude band: I"),
                 error("18SAJ", "Column A is not valid in zone 18"),
                 error("17SUJ", "Column U is not valid in zone 17"),
                 error("18SUI", "Invalid row letter: I"),
                 error("18SUJ 123", "MGRS needs an even number of digits (up to 10)"),
                 error("18SUJ12345678901", "MGRS needs an even number of digits (up to 10)"),
                 error("18SUJ" + std::string(2 << 20, '1'),
                       "MGRS needs an even number of digits (up to 10)"),
                 error("31NEV9999999999", "Grid reference falls outside its latitude band"),
                 error("85, 0", "Outside the MGRS latitude range (80°S–84°N)"),
                 error(" ", "Empty input"),
             });
  // A one-digit zone works and reads the same as its zero-padded form.
  for (const char* same : {"18SUJ", "4QFJ12345678", "04QFJ12345678"}) {
    EXPECT_TRUE(mgrs_tool(same).is_ok()) << same;
  }
  EXPECT_EQ(mgrs_tool("4QFJ12345678").text(), mgrs_tool("04QFJ12345678").text());
  const std::pair<const char*, const char*> references[] = {
      {"40.7128, -74.0060", "18TWL 83959 07350"},
      {"60.5, 5", "32VKN 80356 13774"},
      {"78, 15", "33XWG 00000 58369"},
      {"-71.838273, 143.539321", "54DWF 88318 27246"},
  };
  for (const auto& [point, reference] : references) {
    // Ten characters of label precede the reference, and a metre reference is 17 characters long.
    EXPECT_EQ(mgrs_tool(point).text().substr(10, 17), reference) << point;
  }
  // A reference with no digits names the whole 100 km square.
  EXPECT_EQ(mgrs_tool("18SUJ").text().substr(mgrs_tool("18SUJ").text().find('\n')),
            "\nprecision: ±100000 m");
}

// Random points over the whole grid, band edges, Norway and Svalbard among
// them: the forward reference cut to each precision from 1 m to 100 km reads
// back as the south-west corner of the square that holds the point, in the
// point's own 2,000 km cycle.
TEST(MgrsTool, EveryCutOfAForwardReferenceReadsBack) {
  // The fixed seed makes the random points the same on every run.
  std::mt19937 random(20261210);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 1500; ++i) {
    // i % 21 steps the edge from -80 to 80 in 8° bands; ±0.6° around each edge is clamped below
    // 84, where bands end.
    const double edge = -80.0 + 8.0 * static_cast<double>(i % 21);
    points.emplace_back(uniform(-80, 84), uniform(-180, 180));
    points.emplace_back(std::clamp(edge + uniform(-0.6, 0.6), -80.0, 83.999999),
                        uniform(-180, 180));
    // These windows cover the widened zone 32 over Norway and the Svalbard zones.
    points.emplace_back(uniform(55.5, 64.5), uniform(2.5, 12.5));
    points.emplace_back(uniform(71.5, 83.999999), uniform(-0.5, 42.5));
  }
  for (const auto& [lat, lng] : points) {
    const std::string input =
        number::format_decimals(lat, 6) + ", " + number::format_decimals(lng, 6);
    const std::string forward = mgrs_tool(input).text();
    ASSERT_EQ(forward.substr(0, 10), "mgrs:     ") << input;
    const std::string reference =
        forward.substr(10, forward.find('\n') - 10);  // "18SUJ 23394 07395"
    const std::size_t gap = reference.find(' ');
    const std::string head = reference.substr(0, gap);
    // The reference is "head easting northing", so the five-digit easting starts one byte after
    // the gap and the northing five bytes further plus one more gap.
    const std::string e = reference.substr(gap + 1, 5), n = reference.substr(gap + 7, 5);
    const int zone = std::stoi(head.substr(0, 2));
    const bool southern = head[2] < 'N';
    // The point is read back from the six-decimal text, so the expected corner comes from exactly
    // what the tool parsed.
    const double point_lat = std::strtod(input.c_str(), nullptr);
    const double point_lng = std::strtod(input.c_str() + input.find(", ") + 2, nullptr);
    // The zone comes from the reference itself, so squares in widened zones are checked in the
    // zone the tool chose.
    const UtmCoordinates grid = latlon_to_utm(point_lat, point_lng, zone);
    for (int k = 0; k <= 5; ++k) {
      // k digits per axis give a square of 10^(5 - k) m: k = 0 is 100 km, k = 5 is 1 m, and k = 2
      // floors to 1000 m, giving for example "18SUJ2307".
      const double size = std::pow(10.0, 5 - k);
      const double easting = std::floor(grid.easting / size) * size;
      // Southern northings lose the false northing before utm_inverse, matching the inverse's
      // convention.
      const double northing = std::floor(grid.northing / size) * size - (southern ? 1e7 : 0);
      const LatLng corner = utm_inverse(zone, easting, northing);
      const std::string cut = head + e.substr(0, k) + n.substr(0, k);
      EXPECT_EQ(mgrs_tool(cut).text(), "lat/lng:  " + number::format_decimals(corner.latitude, 6) +
                                           ", " + number::format_decimals(corner.longitude, 6) +
                                           "\nprecision: ±" +
                                           std::to_string(static_cast<int>(size)) + " m")
          << input << " -> " << cut;
    }
  }
}

TEST(PluscodeTool, EncodeAndDecode) {
  // Lengths 2, 4, 6 and 8 pad with zeros before "+", and 10 to 15 add digits after it; 9, a
  // fraction or 16 get this sentence.
  const std::string length = "Plus-code length is 2, 4, 6, 8, 10…15";
  const std::string short_code = "Short codes need a reference location — paste a full code";
  // Builds the expected text for the fixed point 47.365590, 8.524997 with the given code.
  const auto zurich = [](std::string code) {
    return "plus:     " + code + "\nlat/lng:  47.365590, 8.524997";
  };
  // Decoding accepts lower case and a "+" at the end of ten digits, and ignores characters past
  // the fifteenth. Padded codes, and a bare "+", get the short-code sentence. The first digit may
  // run only to C and the second only to V.
  check_rows(
      pluscode_tool,
      {
          {"40.7128, -74.0060", "plus:     87G7PX7V+4J\nlat/lng:  40.712800, -74.006000"},
          {"38.8977, -77.0365", "plus:     87C4VXX7+3C\nlat/lng:  38.897700, -77.036500"},
          {"47.365590, 8.524997", zurich("8FVC9G8F+6X")},
          {"47.365590, 8.524997, 11", zurich("8FVC9G8F+6XQ")},
          {"47.365590, 8.524997, 15", zurich("8FVC9G8F+6XQQ435")},
          {"47.365590, 8.524997, 8", zurich("8FVC9G8F+")},
          {"47.365590, 8.524997, 6", zurich("8FVC9G00+")},
          {"47.365590, 8.524997, 2", zurich("8F000000+")},
          {"90, 180", "plus:     C2X2X2X2+X2\nlat/lng:  90.000000, 180.000000"},
          {"90, 0, 15", "plus:     CFX2X2X2+X2RRRRR\nlat/lng:  90.000000, 0.000000"},
          {"-90, -180", "plus:     22222222+22\nlat/lng:  -90.000000, -180.000000"},
          {"0, 0", "plus:     6FG22222+22\nlat/lng:  0.000000, 0.000000"},
          {"87G7PX7V+4J",
           "center:   40.712812, -74.005938\ncell:     ±7 m lat × ±5 m lng (10 chars)"},
          {"8fvc9g8f+6x",
           "center:   47.365562, 8.524938\ncell:     ±7 m lat × ±5 m lng (10 chars)"},
          {"8FVC9G8F6X+",
           "center:   47.365562, 8.524938\ncell:     ±7 m lat × ±5 m lng (10 chars)"},
          {"8FVC9G8F+",
           "center:   47.366250, 8.523750\ncell:     ±139 m lat × ±94 m lng (8 chars)"},
          {"8FVC9G8F+6XQQ",
           "center:   47.365592, 8.524996\ncell:     ±1 m lat × ±1 m lng (12 chars)"},
          {"9C3W9QCJ+2VX",
           "center:   51.370112, -1.217766\ncell:     ±1 m lat × ±1 m lng (11 chars)"},
          {"8FVC9G8F+6XQQ435" + std::string(2 << 20, 'X'),
           "center:   47.365590, 8.524997\ncell:     ±1 m lat × ±1 m lng (15 chars)"},
          error("47.365590, 8.524997, 9", length),
          error("47.365590, 8.524997, 10.5", length),
          error("47.365590, 8.524997, 16", length),
          error("91, 0", "Latitude must be within ±90°, longitude within ±180°"),
          error("0, 190", "Latitude must be within ±90°, longitude within ±180°"),
          error("abc", "Expected lat,lng or a plus code like 87G7PX7V+4J"),
          error("1 " + std::string(400, '9'), "Expected lat,lng or a plus code like 87G7PX7V+4J"),
          error("8FVC0000+", short_code),
          error("8FVC9G00+", short_code),
          error("+", short_code),
          error("8FVC9G8F+6A", "\"A\" is not a plus-code character"),
          error("8FVC9G8F+6é", "\"É\" is not a plus-code character"),
          error("+48.85, 2.35", "\".\" is not a plus-code character"),
          error("8FVC9G8F+6",
                "Plus codes have 8 or 10 to 15 digits — one digit after \"+\" is incomplete"),
          error("F2222222+22", "\"F\" cannot start a plus code (latitude digits run to C)"),
          error("2W222222+22",
                "\"W\" cannot be a plus code's second digit (longitude digits run to V)"),
          error("", "Empty input"),
      });
  // Encoding then decoding lands inside the encoded cell.
  for (double lat : {-89.9, -33.8688, -0.00001, 0.0, 40.7128, 89.99999}) {
    for (double lng : {-179.99999, -74.006, 0.0, 8.524997, 179.99999}) {
      for (int len : {8, 10, 11, 15}) {
        const std::string in = number::format_decimals(lat, 6) + " " +
                               number::format_decimals(lng, 6) + " " + std::to_string(len);
        // Up to 16 bytes after the 10-byte label hold the longest code with its "+"; shorter codes
        // pick up part of the next line, which the next line cuts at the newline.
        const std::string code = pluscode_tool(in).text().substr(10, 16);
        const std::string decoded = pluscode_tool(code.substr(0, code.find('\n'))).text();
        ASSERT_EQ(decoded.substr(0, 10), "center:   ") << in << " -> " << code;
        const double clat = std::strtod(decoded.c_str() + 10, nullptr);
        const double clng = std::strtod(decoded.c_str() + decoded.find(", ") + 2, nullptr);
        // Latitude cells are 0.0025° at 8 digits and 0.000125° at 10, then shrink by 5 per extra
        // digit: length 11 gives 0.000025°, and the half of that is the tolerance.
        const double half =
            len <= 10 ? (len == 8 ? 0.0025 : 0.000125) / 2 : 0.000125 / std::pow(5, len - 10) / 2;
        EXPECT_NEAR(clat, lat, half + 1e-6) << in << " -> " << code;
        // Longitude uses the 8-digit half-width for every length, a bound each of these cells fits
        // within.
        EXPECT_NEAR(clng, lng, 0.0025 / 2 + 1e-6) << in << " -> " << code;
      }
    }
  }
}

TEST(GridTools, LargeInputsAnswerWithTheirSentences) {
  const std::string digits(2 << 20, '7');
  std::string many_numbers;
  for (int i = 0; i < 200000; ++i) many_numbers += "1.5x";
  EXPECT_EQ(utm_tool(digits).text(), "Expected lat,lng or UTM like 18S 322764 4314187");
  // An easting of two million digits overflows and gets the range sentence rather than failing to
  // parse.
  EXPECT_EQ(utm_tool("18 " + digits + " 0").text(), "Easting/northing out of range");
  EXPECT_EQ(utm_tool(many_numbers).text(), "Expected lat,lng or UTM like 18S 322764 4314187");
  EXPECT_EQ(mgrs_tool(digits).text(), "Expected MGRS like 18S UJ 2287 0696");
  EXPECT_EQ(mgrs_tool(many_numbers).text(), "Expected MGRS like 18S UJ 2287 0696");
  EXPECT_EQ(pluscode_tool(digits).text(), "Expected lat,lng or a plus code like 87G7PX7V+4J");
  // The answer is the length sentence, reached through 200000 numbers within the time limit.
  EXPECT_EQ(pluscode_tool(many_numbers + " 9").text(), "Plus-code length is 2, 4, 6, 8, 10…15");
  EXPECT_EQ(pluscode_tool("+" + std::string(2 << 20, '1')).text(),
            "\"1\" is not a plus-code character");
  // With a megabyte of digits after "+", decoding still finishes and gives a 1 m cell.
  EXPECT_EQ(pluscode_tool("+" + digits).text().substr(0, 47),
            "center:   15.263156, -74.736833\ncell:     ±1 m");
  EXPECT_EQ(pluscode_tool("Infinity, NaN").text(),
            "Expected lat,lng or a plus code like 87G7PX7V+4J");
}

// Forward then reverse through the tools' own texts: the metre reference
// names the south-west corner of the point's metre, so the reading comes back
// within about 1.5 m; the UTM text is rounded to the metre likewise.
TEST(GridTools, RoundTripThroughTheirTexts) {
  // Reads the two numbers of a "lat/lng" or "center" line; with no ", " it returns NaN, so the
  // near checks fail instead of passing silently.
  const auto numbers_of = [](const std::string& line, std::size_t from) {
    const std::size_t comma = line.find(", ", from);
    if (comma == std::string::npos) return std::pair{std::nan(""), std::nan("")};
    return std::pair{std::strtod(line.c_str() + from, nullptr),
                     std::strtod(line.c_str() + comma + 2, nullptr)};
  };
  for (double lat : {-79.99, -72.001, -71.999, -40.0, -8.0005, -0.0001, 0.0001, 7.9999, 38.8977,
                     55.999, 56.001, 63.999, 71.999, 72.001, 80.0, 83.999}) {
    for (double lng : {-179.999, -120.5, -77.0365, -3.0001, 0.0001, 2.9999, 3.0001, 8.999, 9.001,
                       11.999, 20.999, 21.001, 32.999, 41.999, 42.001, 151.2093, 179.999, 180.0}) {
      const std::string input =
          number::format_decimals(lat, 6) + ", " + number::format_decimals(lng, 6);
      const std::string forward = mgrs_tool(input).text();
      ASSERT_EQ(forward.substr(0, 10), "mgrs:     ") << input;
      // Written without spaces: "31NFA 00011 00011" would read as the pair (11, 11).
      std::string reference = forward.substr(10, forward.find('\n') - 10);
      std::erase(reference, ' ');
      const ToolResult back = mgrs_tool(reference);
      ASSERT_TRUE(back.is_ok()) << input << " -> " << forward << " -> " << back.text();
      const auto [blat, blng] = numbers_of(back.text(), 10);
      // About 111,320 m per degree turns the 2 m allowance into degrees; the longitude allowance
      // grows by 1 / cos(lat), since meridians converge toward the poles.
      const double metres_per_degree = 111320.0;
      EXPECT_NEAR(blat, lat, 2 / metres_per_degree) << input;
      EXPECT_NEAR(blng, lng, 2 / (metres_per_degree * std::cos(lat * 3.141592653589793 / 180)))
          << input;

      const std::string utm = utm_tool(input).text();
      // The zone with its band letter starts at byte 11 after "zone:" and ends at the next space.
      const std::size_t zone_end = utm.find(' ', 11);
      // The value starts 11 bytes into each label line ("easting:" plus three spaces) and runs to
      // " m"; its thousands commas are stripped so the reverse form accepts it.
      std::string easting = utm.substr(utm.find("easting:") + 11);
      easting = easting.substr(0, easting.find(' '));
      std::string northing = utm.substr(utm.find("northing:") + 11);
      northing = northing.substr(0, northing.find(' '));
      for (std::string* s : {&easting, &northing}) std::erase(*s, ',');
      const std::string text = utm.substr(11, zone_end - 11) + " " + easting + " " + northing;
      const ToolResult utm_back = utm_tool(text);
      ASSERT_TRUE(utm_back.is_ok()) << input << " -> " << text << " -> " << utm_back.text();
      const auto [ulat, ulng] = numbers_of(utm_back.text(), 10);
      // The UTM text is rounded to the metre, so 1 m in degrees is allowed.
      EXPECT_NEAR(ulat, lat, 1 / metres_per_degree) << text;
      EXPECT_NEAR(ulng, std::fmod(lng + 180, 360) - 180 == -180 && lng == 180 ? 180 : lng,
                  1 / (metres_per_degree * std::cos(lat * 3.141592653589793 / 180)))
          << text;
    }
  }
}

}  // namespace
}  // namespace pelloriand::tools::geo
