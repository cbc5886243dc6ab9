// UTM and MGRS: the grid arithmetic of geo.h (zones, forward and inverse
// transverse Mercator on WGS84, latitude bands, 100 km square letters) and the
// two tools built on it, `utm` and `mgrs`.
//
// Source: Snyder (1987), USGS Professional Paper 1395, eqs. 8-9 to 8-25, with
// the ellipsoid terms folded into constants. The constants and the order of
// every sum are kept exactly as written below: the tools print eastings and
// northings rounded to the metre and points to six decimals, and a reordered
// sum can move a value across a rounding boundary.
//
// Glossary: phi latitude, lam longitude (radians); k0 central scale; e2 first
// and ep2 second eccentricity squared; N radius of curvature in the prime
// vertical; T = tan² phi; C = ep2 cos² phi; A = cos phi × Δlam; M meridian
// arc; mu rectifying latitude; phi1 footpoint latitude; D scaled easting.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geodesy.h"
#include "number.h"
#include "tools/entries.h"
#include "tools/geo/geo.h"
#include "unicode.h"

namespace pelloriand::tools::geo {
namespace {

using geodesy::RADIANS_PER_DEGREE;
using geodesy::WGS84_A;
constexpr double E2 = 0.0066943799901413165;           // first eccentricity squared
constexpr double EP2 = 0.006739496742276434;           // second eccentricity squared
constexpr double A_ONE_MINUS_E2 = 6335439.3272928195;  // a (1 - e2) (meters)
constexpr double ARC_DIVISOR = 6367449.145960817;      // a (1 - e2/4 - 3e4/64 - 5e6/256)
constexpr double K0 = 0.9996;
constexpr double FALSE_EASTING = 500000.0;
constexpr double FALSE_NORTHING = 10000000.0;

// Non-negative remainder, for zone numbers that callers have not range-checked.
int positive_mod(std::int64_t value, int divisor) {
  const auto r = static_cast<int>(value % divisor);
  return r < 0 ? r + divisor : r;
}

// floor(x) as an integer, held inside ±2^53 so the conversion is always defined.
std::int64_t floor_to_int(double x) {
  constexpr double LIMIT = 9007199254740992.0;
  if (!(x > -LIMIT)) return -static_cast<std::int64_t>(LIMIT);
  if (x > LIMIT) return static_cast<std::int64_t>(LIMIT);
  return static_cast<std::int64_t>(std::floor(x));
}

}  // namespace

int utm_zone(double longitude, double latitude) {
  if (std::isnan(longitude)) return 0;
  // 180°E is the eastern edge of zone 60; the 6° rule alone would open a 61st.
  if (longitude == 180.0) return 60;
  const double raw = std::floor((180.0 + longitude) / 6.0) + 1.0;
  int zone = 0;
  if (raw >= std::numeric_limits<int>::max()) {
    zone = std::numeric_limits<int>::max();
  } else if (raw <= std::numeric_limits<int>::min()) {
    zone = std::numeric_limits<int>::min();
  } else {
    zone = static_cast<int>(raw);
  }
  if (latitude >= 56.0 && latitude < 64.0 && longitude >= 3.0 && longitude < 12.0) zone = 32;
  if (latitude >= 72.0 && latitude < 84.0) {
    if (longitude >= 0.0 && longitude < 9.0) {
      zone = 31;
    } else if (longitude >= 9.0 && longitude < 21.0) {
      zone = 33;
    } else if (longitude >= 21.0 && longitude < 33.0) {
      zone = 35;
    } else if (longitude >= 33.0 && longitude < 42.0) {
      zone = 37;
    }
  }
  return zone;
}

UtmCoordinates latlon_to_utm(double latitude, double longitude, int zone) {
  const double cm = central_meridian(zone);
  const double phi = latitude * RADIANS_PER_DEGREE;
  const double dlam = (longitude - cm) * RADIANS_PER_DEGREE;

  // One sine and cosine give the tangent and the multiple-angle sines of the
  // meridian arc (double-angle identities): the geometry tool projects every
  // vertex of its input through here, and libm's separate calls were most of
  // that cost; constant divisors are multiplications by their reciprocals.
  // The results agree with the direct formulas to within a micrometre.
  const double sin_phi = std::sin(phi);
  const double cos_phi = std::cos(phi);
  const double tan_phi = sin_phi / cos_phi;
  const double sin_2phi = 2.0 * sin_phi * cos_phi;
  const double cos_2phi = (cos_phi - sin_phi) * (cos_phi + sin_phi);
  const double sin_4phi = 2.0 * sin_2phi * cos_2phi;
  const double cos_4phi = (cos_2phi - sin_2phi) * (cos_2phi + sin_2phi);
  const double sin_6phi = sin_4phi * cos_2phi + cos_4phi * sin_2phi;
  const double n = WGS84_A / std::sqrt(1.0 - E2 * (sin_phi * sin_phi));
  const double t = tan_phi * tan_phi;
  const double c = EP2 * (cos_phi * cos_phi);
  const double a = cos_phi * dlam;

  const double m = WGS84_A * (0.9983242984527954 * phi - 0.002514607060518705 * sin_2phi +
                              2.6390465943376213e-6 * sin_4phi - 3.4180460865957874e-9 * sin_6phi);

  const double a2 = a * a;
  const double a3 = a2 * a;
  const double a4 = a3 * a;
  const double a5 = a4 * a;
  const double a6 = a5 * a;

  double northing =
      K0 *
      (m + n * tan_phi *
               (a2 * 0.5 + (5.0 - t + 9.0 * c + 4.0 * c * c) * a4 * (1.0 / 24.0) +
                (61.0 - 58.0 * t + t * t + 600.0 * c - 2.224033924951223) * a6 * (1.0 / 720.0)));
  if (northing < 0.0) northing += FALSE_NORTHING;

  const double easting =
      K0 * n *
          (a + (1.0 - t + c) * a3 * (1.0 / 6.0) +
           (5.0 - 18.0 * t + t * t + 72.0 * c - 0.39089081105203316) * a5 * (1.0 / 120.0)) +
      FALSE_EASTING;
  return {easting, northing};
}

LatLng utm_inverse(int zone, double easting, double northing) {
  if (northing >= FALSE_NORTHING) northing -= FALSE_NORTHING;
  const double x = easting - FALSE_EASTING;
  const double mu = northing / K0 / ARC_DIVISOR;

  const double phi1 =
      mu + 0.002518826584390675 * std::sin(2.0 * mu) + 3.700949035620495e-6 * std::sin(4.0 * mu) +
      7.447813767503831e-9 * std::sin(6.0 * mu) + 1.703599323859595e-11 * std::sin(8.0 * mu);

  const double sin1 = std::sin(phi1);
  const double cos1 = std::cos(phi1);
  const double tan1 = std::tan(phi1);
  const double c1 = EP2 * (cos1 * cos1);
  const double t1 = tan1 * tan1;
  const double w = 1.0 - E2 * (sin1 * sin1);
  const double n1 = WGS84_A / std::sqrt(w);
  const double r1 = A_ONE_MINUS_E2 / std::pow(w, 1.5);
  const double d = x / (K0 * n1);

  const double d2 = d * d;
  const double d3 = d2 * d;
  const double d4 = d3 * d;
  const double d5 = d4 * d;
  const double d6 = d5 * d;

  const double phi =
      phi1 -
      (n1 * tan1 / r1) *
          (d2 / 2.0 -
           (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 0.060655470680487905) * d4 / 24.0 +
           (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 1.6983531790536615 - 3.0 * c1 * c1) *
               d6 / 720.0);
  const double lam0 = geodesy::radians_via_pi(central_meridian(zone));
  const double lam =
      lam0 + (d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
              (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 0.05391597393821147 + 24.0 * t1 * t1) *
                  d5 / 120.0) /
                 cos1;
  return {geodesy::degrees_via_pi(phi), geodesy::degrees_via_pi(lam)};
}

std::optional<char> mgrs_band(double latitude) {
  if (!(latitude >= -80.0 && latitude < 84.0)) return std::nullopt;
  const auto index = static_cast<std::size_t>(std::floor((latitude + 80.0) * 0.125));
  return MGRS_BAND_LETTERS[std::min<std::size_t>(index, 19)];
}

SquareLetters mgrs_square_letters(int zone, double easting, double northing) {
  const std::string_view columns = MGRS_COLUMN_SETS[positive_mod(zone - std::int64_t{1}, 3)];
  const std::int64_t column = floor_to_int(easting / 100000.0) - 1;
  const auto column_index = static_cast<std::size_t>(std::clamp<std::int64_t>(column, 0, 7));
  const int offset = positive_mod(zone, 2) == 0 ? 5 : 0;
  const int row = (positive_mod(floor_to_int(northing / 100000.0), 20) + offset) % 20;
  return {columns[column_index], MGRS_ROW_LETTERS[static_cast<std::size_t>(row)]};
}

std::optional<double> mgrs_column_easting(int zone, char column) {
  const std::string_view columns = MGRS_COLUMN_SETS[positive_mod(zone - std::int64_t{1}, 3)];
  const std::size_t at = columns.find(column);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<double>(at + 1) * 100000.0;
}

std::optional<double> mgrs_row_northing(int zone, char row) {
  const std::size_t at = MGRS_ROW_LETTERS.find(row);
  if (at == std::string_view::npos) return std::nullopt;
  const int offset = positive_mod(zone, 2) == 1 ? 5 : 0;
  return static_cast<double>((offset + static_cast<int>(at) + 15) % 20) * 100000.0;
}

double central_meridian(int zone) {
  return static_cast<double>((static_cast<std::int64_t>(zone) - 1) * 6 - 180 + 3);
}

}  // namespace pelloriand::tools::geo

namespace pelloriand::tools {
namespace {

using geo::LatLng;
using geo::UtmCoordinates;
using number::format_decimals;
using number::format_grouped;

constexpr std::string_view UTM_USAGE = "Expected lat,lng or UTM like 18S 322764 4314187";
constexpr std::string_view MGRS_USAGE = "Expected MGRS like 18S UJ 2287 0696";

bool is_upper_letter(char c) {
  return c >= 'A' && c <= 'Z';
}

// Grid texts are typed by hand or pasted from forms: only ASCII white space
// separates their fields (a vertical tab or no-break space is no separator).
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

void skip_ascii_space(std::string_view text, std::size_t& p) {
  while (p < text.size() && is_ascii_space(text[p])) ++p;
}

// scan_unsigned_decimal
//
// Digits, then a "." and digits only when a digit follows the "."; `p` moves
// past them. No sign, grouping or exponent. Nothing, with `p` unmoved, when no
// digit stands at `p`.
std::optional<double> scan_unsigned_decimal(std::string_view text, std::size_t& p) {
  if (p >= text.size() || !text::is_digit(text[p])) return std::nullopt;
  const auto number = geo::scan_number(text, p);
  p = number->end;
  return number->value;
}

bool is_southern_band(char band) {
  return geo::MGRS_BAND_LETTERS.find(band) < geo::MGRS_FIRST_NORTHERN_BAND;
}

// Both forward answers start from the same grid position of a checked point.
struct GridPoint {
  int zone;
  UtmCoordinates utm;
};

GridPoint to_grid(const LatLng& point) {
  const int zone = geo::utm_zone(point.longitude, point.latitude);
  return {zone, geo::latlon_to_utm(point.latitude, point.longitude, zone)};
}

std::string six_decimal_pair(const LatLng& point) {
  return format_decimals(point.latitude, 6) + ", " + format_decimals(point.longitude, 6);
}

ToolResult utm_forward(const LatLng& point) {
  const GridPoint grid = to_grid(point);
  const auto band = geo::mgrs_band(point.latitude);
  if (!band) return ToolResult::error(std::string(geo::MGRS_RANGE_ERROR));
  return ToolResult::output(fmt::format(
      "zone:      {}{} ({} hemisphere)\neasting:   {} m\nnorthing:  {} m\nlat/lng:   {}", grid.zone,
      *band, is_southern_band(*band) ? "southern" : "northern",
      format_grouped(std::round(grid.utm.easting), 0),
      format_grouped(std::round(grid.utm.northing), 0), six_decimal_pair(point)));
}

ToolResult utm_reverse(std::string_view trimmed) {
  const std::string text = text::to_upper(trimmed);
  const auto usage = [] { return ToolResult::error(std::string(UTM_USAGE)); };
  std::size_t p = 0;
  int zone = 0;
  while (p < 2 && p < text.size() && text::is_digit(text[p])) zone = zone * 10 + (text[p++] - '0');
  const std::size_t zone_end = p;
  if (zone_end == 0 || zone_end == text.size()) return usage();

  skip_ascii_space(text, p);
  char band = 0;
  if (p + 1 < text.size() && is_upper_letter(text[p]) && is_ascii_space(text[p + 1])) {
    band = text[p++];
    skip_ascii_space(text, p);
    if (p == text.size()) return usage();
  } else if (!is_ascii_space(text[zone_end])) {
    return usage();
  }

  const auto easting = scan_unsigned_decimal(text, p);
  if (!easting || p == text.size() || !is_ascii_space(text[p])) return usage();
  skip_ascii_space(text, p);
  const auto northing = scan_unsigned_decimal(text, p);
  if (!northing || p != text.size()) return usage();

  if (zone < 1 || zone > 60) return ToolResult::error(fmt::format("Invalid UTM zone: {}", zone));
  if (!(*easting <= 1000000 && *northing <= 10000000)) {
    return ToolResult::error("Easting/northing out of range");
  }
  if (band != 0 && geo::MGRS_BAND_LETTERS.find(band) == std::string_view::npos) {
    return ToolResult::error(fmt::format("Invalid latitude band: {}", band));
  }

  LatLng point;
  if (band != 0) {
    const double n = is_southern_band(band) ? *northing - 10000000 : *northing;
    point = geo::utm_inverse(zone, *easting, n);
  } else {
    point = geo::utm_inverse(zone, *easting, *northing);
    if (point.latitude < 0) point = geo::utm_inverse(zone, *easting, *northing - 10000000);
  }
  if (!(std::abs(point.latitude) <= 90)) {
    return ToolResult::error("Coordinates fall outside the UTM range");
  }
  return ToolResult::output("lat/lng:  " + six_decimal_pair(point));
}

ToolResult mgrs_forward(const LatLng& point) {
  const GridPoint grid = to_grid(point);
  const geo::SquareLetters square =
      geo::mgrs_square_letters(grid.zone, grid.utm.easting, grid.utm.northing);
  // The reference names the metre the point lies in, so it truncates.
  const auto e = static_cast<std::int64_t>(grid.utm.easting) % 100000;
  const auto n = static_cast<std::int64_t>(grid.utm.northing) % 100000;
  const auto band = geo::mgrs_band(point.latitude);
  if (!band) return ToolResult::error(std::string(geo::MGRS_RANGE_ERROR));
  return ToolResult::output(fmt::format(
      "mgrs:     {:02}{}{}{} {:05} {:05}\nutm:      zone {}, E {} m, N {} m\nlat/lng:  {}",
      grid.zone, *band, square.column, square.row, e, n, grid.zone,
      format_grouped(std::round(grid.utm.easting), 0),
      format_grouped(std::round(grid.utm.northing), 0), six_decimal_pair(point)));
}

// Whether an inverse result is a real point of the grid: near the poles the
// series diverge and land anywhere (54DWF 88318 27246 first reads as longitude
// 5566°), so a point counts only when the forward conversion brings it back
// to the grid position it came from. Far from the central meridian the two
// series part by up to some 40 m at the outer corners of the widest squares
// (35XLK, a Svalbard square, by a metre at its corner); divergence parts them
// by kilometres.
bool returns_to_grid(const LatLng& point, int zone, double easting, double northing) {
  constexpr double TOLERANCE = 100.0;  // metres
  if (!(std::isfinite(point.latitude) && std::isfinite(point.longitude))) return false;
  const UtmCoordinates back = geo::latlon_to_utm(point.latitude, point.longitude, zone);
  const double expected_northing = northing < 0 ? northing + 10000000 : northing;
  return std::abs(back.easting - easting) <= TOLERANCE &&
         std::abs(back.northing - expected_northing) <= TOLERANCE;
}

// The latitudes a grid square spans, and its south-west corner.
struct SquareExtent {
  LatLng south_west;
  double south, north;
};

// A square's corners and the two points where its south and north edges cross
// the central meridian bound its latitudes: along a line of constant northing
// |latitude| peaks on the central meridian, and along a line of constant
// easting it grows with the northing. Nothing when one of those points is no
// real point of the grid.
std::optional<SquareExtent> square_extent(int zone, double easting, double northing, double size) {
  constexpr double TOP = 10000000.0;
  if (northing >= TOP) northing -= TOP;  // as utm_inverse reads it
  // The inverse reads a northing of 10,000,000 as the equator again; a square
  // that ends there stops just short of it instead.
  const double top = std::min(northing + size, std::nextafter(TOP, 0.0));
  const double eastings[] = {easting, easting + size,
                             std::clamp(500000.0, easting, easting + size)};
  SquareExtent extent{geo::utm_inverse(zone, easting, northing), 90, -90};
  for (const double e : eastings) {
    for (const double n : {northing, top}) {
      const LatLng point = geo::utm_inverse(zone, e, n);
      if (!returns_to_grid(point, zone, e, n)) return std::nullopt;
      extent.south = std::min(extent.south, point.latitude);
      extent.north = std::max(extent.north, point.latitude);
    }
  }
  return extent;
}

ToolResult mgrs_reverse(std::string_view trimmed) {
  std::string compact;
  for (char c : trimmed) {
    if (c != ' ' && c != '_' && c != '-') compact.push_back(c);
  }
  const std::string text = text::to_upper(compact);
  const auto usage = [] { return ToolResult::error(std::string(MGRS_USAGE)); };

  std::size_t p = 0;
  int zone = 0;
  while (p < 2 && p < text.size() && text::is_digit(text[p])) zone = zone * 10 + (text[p++] - '0');
  if (p == 0 || p + 3 > text.size()) return usage();
  for (std::size_t k = p; k < p + 3; ++k) {
    if (!is_upper_letter(text[k])) return usage();
  }
  const char band = text[p], column = text[p + 1], row = text[p + 2];
  const std::string_view digits = std::string_view(text).substr(p + 3);
  for (char c : digits) {
    if (!text::is_digit(c)) return usage();
  }

  if (zone < 1 || zone > 60) return ToolResult::error(fmt::format("Invalid UTM zone: {}", zone));
  const std::size_t band_index = geo::MGRS_BAND_LETTERS.find(band);
  if (band_index == std::string_view::npos) {
    return ToolResult::error(fmt::format("Invalid latitude band: {}", band));
  }
  const auto column_easting = geo::mgrs_column_easting(zone, column);
  if (!column_easting) {
    return ToolResult::error(fmt::format("Column {} is not valid in zone {}", column, zone));
  }
  const auto base = geo::mgrs_row_northing(zone, row);
  if (!base) return ToolResult::error(fmt::format("Invalid row letter: {}", row));
  if (digits.size() % 2 != 0 || digits.size() > 10) {
    return ToolResult::error("MGRS needs an even number of digits (up to 10)");
  }

  const std::size_t k = digits.size() / 2;
  static constexpr int SCALES[] = {100000, 10000, 1000, 100, 10, 1};
  const int scale = SCALES[k];
  const auto half = [&](std::string_view part) {
    std::int64_t value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    return static_cast<double>(value * scale);
  };
  const double easting = *column_easting + half(digits.substr(0, k));
  const double n = half(digits.substr(k));

  const double low = -80.0 + 8.0 * static_cast<double>(band_index) - 0.002;
  const double high =
      band == 'X' ? 84.002 : -80.0 + 8.0 * static_cast<double>(band_index) + 8.0 + 0.002;
  const bool southern = band_index < geo::MGRS_FIRST_NORTHERN_BAND;
  // A candidate holds when its square reaches into the band window: a 100 km
  // square whose corner lies south of its band still names ground inside it.
  for (int i = 0; i <= 5; ++i) {
    const double candidate = i * 2000000.0 + *base + n - (southern ? 10000000.0 : 0.0);
    const auto square = square_extent(zone, easting, candidate, scale);
    if (square && square->north >= low && square->south < high) {
      return ToolResult::output("lat/lng:  " + six_decimal_pair(square->south_west) +
                                "\nprecision: ±" + std::to_string(scale) + " m");
    }
  }
  return ToolResult::error("Grid reference falls outside its latitude band");
}

}  // namespace

ToolResult utm_tool(std::string_view input) {
  const std::string_view text = text::trim(input);
  if (text.empty()) return ToolResult::error("Empty input");
  if (const auto point = geo::parse_coordinates(text)) return utm_forward(*point);
  return utm_reverse(text);
}

ToolResult mgrs_tool(std::string_view input) {
  const std::string_view text = text::trim(input);
  if (text.empty()) return ToolResult::error("Empty input");
  if (const auto point = geo::parse_coordinates(text)) return mgrs_forward(*point);
  return mgrs_reverse(text);
}

}  // namespace pelloriand::tools
