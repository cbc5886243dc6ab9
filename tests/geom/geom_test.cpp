// The geometry tool: operation choice and order of checks, the three measures,
// buffer and intersection (checked by area and ring structure where the point
// order is the polygon library's).
#include "tools/geom/geom.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "pelloriand/tool.h"
#include "tools/geom/geos.h"

namespace pelloriand::tools::geom {
namespace {

ToolResult geom(std::string_view input, std::string target = "") {
  if (target.empty()) return run_tool("geom", input, nullptr);
  const ToolOptions options{{"target", target}};
  return run_tool("geom", input, &options);
}

constexpr std::string_view SQUARE_200 =
    R"({"type":"Polygon","coordinates":[[[200,0],[202,0],[202,2],[200,2],[200,0]]]})";

TEST(Geom, ErrorsInCheckOrder) {
  struct Row {
    std::string target, input, error;
  };
  const Row rows[] = {
      {"buffer", " \n ", "Empty input"},
      {"intersect", "", "Empty input"},
      {"Area", "not json", "Could not parse input as GeoJSON"},
      {"Area", std::string(SQUARE_200), "Unknown operation: Area"},
      {"area", R"({"type":"Point"} {"type":"Point"})", "Could not parse input as GeoJSON"},
      {"area", R"({"type":"Point","coordinates":[1e400,0]})", "Could not parse input as GeoJSON"},
      {"area", std::string(2000, '[') + std::string(2000, ']'), "Could not parse input as GeoJSON"},
      {"area", "[1,2]", "Could not parse input as GeoJSON"},
      {"area", R"({"type":"GeometryCollection","geometries":[]})",
       "Could not parse input as GeoJSON"},
      {"area", R"({"type":"FeatureCollection","features":[]})", "Empty geometry"},
      {"area", R"({"type":"FeatureCollection","features":[5]})", "Null geometry"},
      {"area", R"({"type":"Feature","geometry":null})", "Expected GeoJSON"},
      {"area", R"({"type":"Feature","geometry":{"type":"GeometryCollection","coordinates":[]}})",
       "GeometryCollection is not supported"},
      {"area", R"({"type":"LineString","coordinates":[[1,2],[3]]})",
       "Coordinates must be finite numbers"},
      {"area", R"({"type":"Point","coordinates":[0,0]})",
       "Area needs a Polygon or MultiPolygon (got Point)"},
      {"area", R"({"type":"Anything","coordinates":5})",
       "Area needs a Polygon or MultiPolygon (got Anything)"},
      {"length", std::string(SQUARE_200),
       "Length needs a LineString or MultiLineString (got Polygon)"},
      {"centroid", R"({"type":"Polygon","coordinates":[[[200,0],[201,1],[202,2],[200,0]]]})",
       "Degenerate polygon (zero area)"},
      // Coordinates that validate but lack the nesting the operation reads.
      {"area", R"({"type":"MultiPolygon","coordinates":5})",
       "MultiPolygon coordinates must be an array of Polygons, each an array of rings of [x, y] "
       "positions"},
      {"area", R"({"type":"Polygon","coordinates":[]})",
       "Polygon coordinates must be an array of rings, each an array of [x, y] positions"},
      {"area", R"({"type":"Polygon","coordinates":[[["a",1]]]})",
       "Polygon coordinates must be an array of rings, each an array of [x, y] positions"},
      {"length", R"({"type":"LineString","coordinates":[[0,0,"z"]]})",
       "LineString coordinates must be an array of [x, y] positions"},
      {"buffer", R"({"type":"Point","coordinates":[[0,0]]} 1)",
       "Point coordinates must be a position [x, y]"},
  };
  for (const Row& row : rows) {
    const ToolResult r = geom(row.input, row.target);
    EXPECT_FALSE(r.is_ok()) << row.input.substr(0, 80);
    EXPECT_EQ(r.text(), row.error) << row.input.substr(0, 80);
  }
}

TEST(Geom, AreaReports) {
  EXPECT_EQ(geom(R"({"type":"Polygon","coordinates":[[[200,0],[204,0],[204,3],[200,3],[200,0]]]})")
                .text(),
            "area:      12 m²\n           0 km² · 0 ha · 0 acres");
  const ToolResult geographic =
      geom(R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,3],[0,3],[0,0]]]})", "area");
  EXPECT_NE(geographic.text().find(" m² (via UTM 31)\n"), std::string::npos) << geographic.text();
  EXPECT_EQ(format_area(12345678, ""),
            "area:      12,345,678 m²\n           12.35 km² · 1,235 ha · 3,051 acres");
  // An open ring is measured closed (not as the translation-dependent 101).
  EXPECT_EQ(geom(R"({"type":"Polygon","coordinates":[[[200,0],[201,0],[201,1],[200,1]]]})").text(),
            "area:      1 m²\n           0 km² · 0 ha · 0 acres");
  // Holes subtract whichever way either ring is wound; MultiPolygons sum.
  EXPECT_EQ(geom(R"({"type":"Polygon","coordinates":[[[200,0],[210,0],[210,10],[200,10],[200,0]],
      [[202,2],[204,2],[204,4],[202,4],[202,2]]]})")
                .text()
                .substr(0, 18),
            "area:      96 m²\n");
  EXPECT_EQ(
      geom(R"({"type":"MultiPolygon","coordinates":[[[[200,0],[201,0],[201,1],[200,1],[200,0]]],
      [[[300,0],[300,2],[302,2],[302,0],[300,0]]]]})")
          .text()
          .substr(0, 17),
      "area:      5 m²\n");
}

TEST(Geom, ChooseProjection) {
  struct Row {
    std::string input;
    int zone;
    bool south;
  };
  const Row rows[] = {
      {R"({"type":"LineString","coordinates":[[10,50],[20,60]]})", 33, false},
      {R"({"type":"LineString","coordinates":[[-74,40.7],[-73.9,40.8]]})", 18, false},
      {R"({"type":"LineString","coordinates":[[151,-34],[151.3,-33.8]]})", 56, true},
  };
  boost::json::monotonic_resource resource;
  for (const Row& row : rows) {
    const auto doc = json::read_json(row.input, &resource);
    ASSERT_TRUE(doc);
    const auto zone = choose_projection(*normalize_features(*doc));
    ASSERT_TRUE(zone) << row.input;
    EXPECT_EQ(zone->number, row.zone) << row.input;
    EXPECT_EQ(zone->south, row.south) << row.input;
  }
  const auto doc = json::read_json(R"({"type":"Point","coordinates":[181,0]})", &resource);
  EXPECT_FALSE(choose_projection(*normalize_features(*doc)));
}

TEST(Geom, LengthReports) {
  EXPECT_EQ(geom(R"({"type":"LineString","coordinates":[[200,0],[203,4]]})", "length").text(),
            "length:    5 m\n           0 km · 0 mi");
  EXPECT_EQ(geom(R"({"type":"LineString","coordinates":[[0,0],[1,0]]})", "length").text(),
            "length:    111,195 m (geodesic)\n           111 km · 69 mi");
  EXPECT_EQ(geom(R"({"type":"LineString","coordinates":[[0,0],[0,0.5]]})", "length").text(),
            "length:    55,597.5 m (geodesic)\n           55.6 km · 34.5 mi");
  EXPECT_EQ(geom(R"({"type":"LineString","coordinates":[[0,0]]})", "length").text(),
            "length:    0 m (geodesic)\n           0 km · 0 mi");
}

TEST(Geom, CentroidReports) {
  EXPECT_EQ(geom(SQUARE_200, "centroid").text(),
            "centroid:  201.000000, 1.000000\npoint:     "
            R"({"type":"Point","coordinates":[201,1]})");
  EXPECT_EQ(geom(R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)" +
                     std::string(SQUARE_200) +
                     R"(},{"type":"Feature","geometry":{"type":"Point","coordinates":[300,5]}}]})",
                 "centroid")
                .text()
                .substr(0, 31),
            "centroid:  250.500000, 3.000000");
  // A point's own coordinates come back bit for bit (Boost.JSON alone reads
  // both of these one unit off).
  EXPECT_EQ(
      geom(R"({"type":"Point","coordinates":[165.75245999999999,-19.344369999999998]})", "centroid")
          .text(),
      "centroid:  165.752460, -19.344370\npoint:     "
      R"({"type":"Point","coordinates":[165.75245999999999,-19.344369999999998]})");
  EXPECT_EQ(geom(R"({"type":"LineString","coordinates":[]})", "centroid").text(),
            "centroid:  NaN, NaN\npoint:     {\"type\":\"Point\",\"coordinates\":[null,null]}");
  // A clockwise hole (RFC 7946 winding) pushes the centroid away from it.
  EXPECT_EQ(geom(R"({"type":"Polygon","coordinates":[[[200,0],[204,0],[204,4],[200,4],[200,0]],
      [[200.5,0.5],[200.5,1.5],[201.5,1.5],[201.5,0.5],[200.5,0.5]]]})",
                 "centroid")
                .text()
                .substr(0, 31),
            "centroid:  202.066667, 2.066667");
  // South of the equator the false northing is removed before unprojecting.
  const ToolResult south = geom(
      R"({"type":"Polygon","coordinates":[[[151,-34],[151.2,-34],[151.2,-33.8],[151,-33.8],[151,-34]]]})",
      "centroid");
  EXPECT_EQ(south.text().substr(0, 21), "centroid:  151.100000") << south.text();
  EXPECT_NE(south.text().find(", -33.9"), std::string::npos) << south.text();
}

TEST(Geom, SplitBufferInput) {
  const std::string usage =
      "Usage: <geojson> <radius>  e.g. {\"type\":\"Point\",\"coordinates\":[0,0]} 100";
  struct Row {
    std::string input, error;
    double radius;
  };
  const Row rows[] = {
      {"100", usage, 0},
      {"{}100", usage, 0},
      {"{}  100", usage, 0},
      {"{} 1,000", usage, 0},
      {"{} abc", usage, 0},
      {"{} 0x10", usage, 0},
      {"{} 1e", usage, 0},
      {"{} 1e-400", "Radius must be positive", 0},
      {"{} 0", "Radius must be positive", 0},
      {"{} -5", "Radius must be positive", 0},
      {"{} NaN", "Radius must be positive", 0},
      {"{}\n1e2", "", 100},
      {"[] .5", "", 0.5},
      {"{} +5.", "", 5},
      {"{} Infinity", "", INFINITY},
  };
  for (const Row& row : rows) {
    try {
      const BufferInput split = split_buffer_input(row.input);
      EXPECT_EQ(row.error, "") << row.input;
      EXPECT_EQ(split.radius, row.radius) << row.input;
    } catch (const GeomError& e) {
      EXPECT_EQ(e.sentence, row.error) << row.input;
    }
  }
}

// Area and ring count of a buffer's Polygon text.
struct Shape {
  double area = 0;
  std::size_t rings = 0;
};
Shape polygon_shape(const std::string& report) {
  boost::json::monotonic_resource resource;
  const auto doc = json::read_json(report.substr(report.find('{')), &resource);
  Shape shape;
  if (!doc || doc->at("type") != "Polygon") return shape;
  std::vector<PointList> rings;
  for (const auto& ring : doc->at("coordinates").as_array()) {
    rings.emplace_back();
    read_ring(ring, "Polygon", rings.back());
  }
  shape.rings = rings.size();
  shape.area = polygon_area(rings);
  return shape;
}

TEST(Geom, BufferPoints) {
  const std::string circle = geom(R"({"type":"Point","coordinates":[0,0]} 100)", "buffer").text();
  EXPECT_EQ(
      circle.rfind(R"(buffer:    {"type":"Polygon","coordinates":[[[0.000899320363724538,0],)", 0),
      0u);
  EXPECT_NE(circle.find("[0.000899320363724538,-2.202699609686578e-19]]]}"), std::string::npos);
  // 33 positions.
  std::size_t separators = 0;
  for (std::size_t at = circle.find("],["); at != std::string::npos;
       at = circle.find("],[", at + 1))
    ++separators;
  EXPECT_EQ(separators, 32u);
  // Planar: a 32-gon of radius 2.
  const Shape planar =
      polygon_shape(geom(R"({"type":"Point","coordinates":[500,500]} 2)", "buffer").text());
  EXPECT_NEAR(planar.area, 16 * 4 * std::sin(M_PI / 16), 1e-9);
  // At latitude 60 a degree of longitude is half as long.
  const std::string north = geom(R"({"type":"Point","coordinates":[0,60]} 1000)", "buffer").text();
  EXPECT_NE(north.find("[0.017986407274490756,60]"), std::string::npos) << north.substr(0, 120);
}

TEST(Geom, BufferPolygonsGrowByTheRadius) {
  // Side 1000 grown by 100 with 32-gon corners; the interior is part of the buffer.
  const Shape square = polygon_shape(
      geom(
          R"({"type":"Polygon","coordinates":[[[1000,1000],[2000,1000],[2000,2000],[1000,2000],[1000,1000]]]} 100)",
          "buffer")
          .text());
  EXPECT_EQ(square.rings, 1u);
  EXPECT_NEAR(square.area, 1.4e6 + 16 * 1e4 * std::sin(M_PI / 16), 1e-6);
  // A hole 400 wide shrinks by 100 on each side; one narrower than 200 closes.
  const Shape holed = polygon_shape(
      geom(
          R"({"type":"Polygon","coordinates":[[[0,0],[1000,0],[1000,1000],[0,1000],[0,0]],
      [[300,300],[700,300],[700,700],[300,700],[300,300]]]} 100)",
          "buffer")
          .text());
  EXPECT_EQ(holed.rings, 2u);
  EXPECT_NEAR(holed.area, 1.4e6 + 16 * 1e4 * std::sin(M_PI / 16) - 200 * 200, 1e-6);
  const Shape closed = polygon_shape(
      geom(
          R"({"type":"Polygon","coordinates":[[[0,0],[1000,0],[1000,1000],[0,1000],[0,0]],
      [[450,450],[550,450],[550,550],[450,550],[450,450]]]} 100)",
          "buffer")
          .text());
  EXPECT_EQ(closed.rings, 1u);

  const std::string mixed =
      geom(
          R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[10,50]}},
      {"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[10,50],[10.01,50],[10.01,50.01],[10,50]]]}}]} 50)",
          "buffer")
          .text();
  EXPECT_EQ(mixed.substr(0, 71),
            R"(buffer:    {"type":"GeometryCollection","geometries":[{"type":"Polygon")");
  EXPECT_EQ(mixed.find("null"), std::string::npos);

  EXPECT_EQ(geom(R"({"type":"LineString","coordinates":[[0,0],[1,1]]} 5)", "buffer").text(),
            "buffer/intersect currently support Polygons (got LineString)");
  EXPECT_EQ(geom(std::string(SQUARE_200) + " inf", "buffer").text(),
            "Radius or coordinates too large to buffer a Polygon");
}

// 3,000 vertices make 6,000 pieces, united over many levels of the pairwise
// cascade: the result must still be one ring around the grown circle.
TEST(Geom, BufferOfALargeRingIsOnePiece) {
  std::string ring;
  for (int i = 0; i <= 3000; ++i) {
    const double t = 2 * M_PI * (i % 3000) / 3000;
    ring += fmt::format("{}[{},{}]", i ? "," : "", 5000 + 1000 * std::cos(t),
                        5000 + 1000 * std::sin(t));
  }
  const Shape grown = polygon_shape(
      geom(R"({"type":"Polygon","coordinates":[[)" + ring + "]]} 10", "buffer").text());
  EXPECT_EQ(grown.rings, 1u);
  EXPECT_NEAR(grown.area, M_PI * 1010 * 1010, M_PI * 1010 * 1010 * 1e-4);
}

// A radius a thousand times the ring: every piece overlaps every other.
TEST(Geom, BufferOfACrowdedRing) {
  std::string ring;
  for (int i = 0; i <= 2000; ++i) {
    const double t = 2 * M_PI * (i % 2000) / 2000;
    ring += fmt::format("{}[{},{}]", i ? "," : "", 500 + std::cos(t), 500 + std::sin(t));
  }
  const Shape grown = polygon_shape(
      geom(R"({"type":"Polygon","coordinates":[[)" + ring + "]]} 1000", "buffer").text());
  EXPECT_EQ(grown.rings, 1u);
  EXPECT_NEAR(grown.area, 16 * 1001.0 * 1001.0 * std::sin(M_PI / 16), 0.01 * 1e6 * M_PI);
}

// Far beyond the polygon's size a radius can no longer be added to its
// coordinates without rounding its shape away: refused, not merged for half a
// minute or answered with an empty shape.
TEST(Geom, BufferRadiusBeyondWhatDoublesResolve) {
  const std::string quad =
      R"({"type":"Polygon","coordinates":[[[0,0],[1000,0],[1010,1000],[1,1000],[0,5]],[[400,400],[602,400],[601,600],[400,601],[400,400]]]} )";
  for (const char* radius : {"61921900030504924853", "1e20", "1e16"})
    EXPECT_EQ(geom(quad + radius, "buffer").text(),
              "Radius or coordinates too large to buffer a Polygon")
        << radius;
  // A million is still carried: close to a 32-gon of that radius.
  const Shape wide = polygon_shape(geom(quad + "1e6", "buffer").text());
  EXPECT_EQ(wide.rings, 1u);
  EXPECT_NEAR(wide.area, 16 * 1e12 * std::sin(M_PI / 16), 1e-2 * 16 * 1e12 * std::sin(M_PI / 16));
}

// A square of side 10,000 with 1 x 1 holes 1,000 apart (one next to the
// border, where its band reaches outside) and one hole 600 wide.
std::string many_holes() {
  std::string out =
      R"({"type":"Polygon","coordinates":[[[0,0],[10000,0],[10000,10000],[0,10000],[0,0]])";
  const auto square = [&out](int x, int y, int side) {
    out += fmt::format(",[[{0},{1}],[{0},{3}],[{2},{3}],[{2},{1}],[{0},{1}]]", x, y, x + side,
                       y + side);
  };
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      if (i != 5 || j != 5) square(500 + 1000 * i, 500 + 1000 * j, 1);
  square(5200, 5200, 600);
  square(10, 3000, 1);
  return out + "]}";
}

TEST(Geom, ManyHoles) {
  // Buffered by 100: the small holes close, the wide one keeps its middle 400.
  const Shape grown = polygon_shape(geom(many_holes() + " 100", "buffer").text());
  EXPECT_EQ(grown.rings, 2u);
  EXPECT_NEAR(grown.area, 1e8 + 4e6 + 16 * 1e4 * std::sin(M_PI / 16) - 400 * 400, 1e-3);

  // With itself: the polygon as it is.
  const std::string self = geom(many_holes() + "\n\n" + many_holes(), "intersect").text();
  const Shape same = polygon_shape(self.substr(0, self.find('\n')));
  EXPECT_EQ(same.rings, 102u);
  EXPECT_NEAR(same.area, 1e8 - 100 - 600 * 600, 1e-3);
  // With the left half: its 50 small holes and the one by the border; the cut
  // runs through no hole.
  const std::string half =
      geom(
          many_holes() + "\n\n" +
              R"({"type":"Polygon","coordinates":[[[-1,-1],[5000,-1],[5000,10001],[-1,10001],[-1,-1]]]})",
          "intersect")
          .text();
  const Shape left = polygon_shape(half.substr(0, half.find('\n')));
  EXPECT_EQ(left.rings, 52u);
  EXPECT_NEAR(left.area, 5e7 - 51, 1e-3);
}

TEST(Geom, Intersection) {
  const std::string expected =
      R"(intersection: {"type":"Polygon","coordinates":[[[201,1],[202,1],[202,2],[201,2],[201,1]]]})"
      "\narea:      1 m²\n           0 km² · 0 ha · 0 acres";
  const std::string second =
      R"({"type":"Polygon","coordinates":[[[201,1],[203,1],[203,3],[201,3],[201,1]]]})";
  const std::string clockwise =
      R"({"type":"Polygon","coordinates":[[[202,2],[202,0],[200,0],[200,2],[202,2]]]})";
  const auto feature = [](const std::string& g) {
    return R"({"type":"Feature","geometry":)" + g + "}";
  };
  struct Row {
    std::string input, output;
  };
  const Row rows[] = {
      {std::string(SQUARE_200) + "\n\n" + second, expected},
      {clockwise + "\n\n" + second, expected},
      {R"({"type":"FeatureCollection","features":[)" + feature(std::string(SQUARE_200)) + "," +
           feature(second) + "]}",
       expected},
      {R"({"type":"FeatureCollection","features":[)" + feature(clockwise) + "," + feature(second) +
           "," + feature(second) + "]}\n\n" + second,
       expected},
      {std::string(SQUARE_200) +
           "\n\n"
           R"({"type":"Polygon","coordinates":[[[300,0],[301,0],[301,1],[300,0]]]})",
       "intersection: (empty — no overlap)"},
      {std::string(SQUARE_200) + "\r\n\r\n" + second, "Could not parse input as GeoJSON"},
      {"x\n\n" + second, "Could not parse both geometries as GeoJSON"},
      {R"({"type":"FeatureCollection","features":[)" + feature(second) + "," + feature(second) +
           "," + feature(second) + "]}",
       "Intersect needs two geometries — separate them with a blank line"},
      {second + "\n\n"
                R"({"type":"LineString","coordinates":[[0,0],[1,1]]})",
       "The second geometry must be a Polygon or MultiPolygon"},
      {R"({"type":"MultiPolygon","coordinates":[]})"
       "\n\n" +
           second,
       "Intersection failed — needs two overlapping Polygons"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(geom(row.input, "intersect").text(), row.output) << row.input;

  const std::string geographic =
      geom(
          R"({"type":"Polygon","coordinates":[[[10,50],[10.2,50],[10.2,50.2],[10,50.2],[10,50]]]})"
          "\n\n"
          R"({"type":"Polygon","coordinates":[[[10.1,50.1],[10.3,50.1],[10.3,50.3],[10.1,50.3],[10.1,50.1]]]})",
          "intersect")
          .text();
  EXPECT_NE(geographic.find("[[[10.1,50.1],[10.2,50.1]"), std::string::npos) << geographic;
  EXPECT_NE(geographic.find(" m² (via UTM 32)\n"), std::string::npos) << geographic;
}

// Inputs across the antimeridian are measured in one zone with their
// longitudes unwrapped; small polygons keep their centroid digits.
TEST(Geom, AntimeridianAndSmallPolygons) {
  const std::string fiji_square =
      R"({"type":"Polygon","coordinates":[[[179.5,-17],[-179.5,-17],[-179.5,-16],[179.5,-16],[179.5,-17]]]})";
  boost::json::monotonic_resource resource;
  const auto doc = json::read_json(fiji_square, &resource);
  ASSERT_TRUE(doc);
  const auto zone = choose_projection(*normalize_features(*doc));
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->number, 60);
  EXPECT_TRUE(zone->unwrap);
  // About 106.7 km by 111.1 km, in zone 60's planar metres.
  const std::string area = geom(fiji_square).text();
  EXPECT_EQ(area.rfind("area:      11,835,536,302 m² (via UTM 60)\n", 0), 0u) << area;
  const std::string centre = geom(fiji_square, "centroid").text();
  EXPECT_EQ(centre.rfind("centroid:  -179.999937, -16.500180", 0), 0u) << centre;
  // Unwrapped only when that brings the positions together.
  const auto spread = json::read_json(
      R"({"type":"LineString","coordinates":[[-179.5,0],[-10,0],[10,0],[179.5,0]]})", &resource);
  ASSERT_TRUE(spread);
  EXPECT_FALSE(choose_projection(*normalize_features(*spread))->unwrap);

  struct Row {
    std::string input, centroid;
  };
  const Row rows[] = {
      // A building footprint of 5 x 11 m.
      {R"({"type":"Polygon","coordinates":[[[-21.97843,64.14901],[-21.97833,64.14901],[-21.97833,64.14911],[-21.97843,64.14911],[-21.97843,64.14901]]]})",
       "centroid:  -21.978380, 64.149060"},
      // A 3 cm sliver.
      {R"({"type":"Polygon","coordinates":[[[10,50],[10.0000004,50],[10.0000004,50.0000002],[10,50.0000002],[10,50]]]})",
       "centroid:  10.000000, 50.000000"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(geom(row.input, "centroid").text().substr(0, row.centroid.size()), row.centroid)
        << row.input;
}

// ---------------------------------------------------------------------------
// Buffer and intersection against their definitions
// ---------------------------------------------------------------------------

using Polygons = std::vector<std::vector<PointList>>;

// The polygons of a "buffer:" or "intersection:" report.
Polygons report_polygons(const std::string& report) {
  boost::json::monotonic_resource resource;
  const std::string first_line = report.substr(0, report.find('\n'));
  if (first_line.find('{') == std::string::npos) return {};
  const auto doc = json::read_json(first_line.substr(first_line.find('{')), &resource);
  Polygons out;
  if (!doc) return out;
  const auto read = [&out](const JsonValue& coordinates) {
    out.emplace_back();
    for (const auto& ring : coordinates.as_array()) {
      out.back().emplace_back();
      read_ring(ring, "Polygon", out.back().back());
    }
  };
  if (doc->at("type") == "Polygon") {
    read(doc->at("coordinates"));
  } else if (doc->at("type") == "MultiPolygon") {
    for (const auto& polygon : doc->at("coordinates").as_array()) read(polygon);
  }
  return out;
}

std::string polygon_json(const std::vector<PointList>& rings) {
  std::string out = R"({"type":"Polygon","coordinates":[)";
  for (std::size_t k = 0; k < rings.size(); ++k) {
    out += k ? ",[" : "[";
    for (std::size_t i = 0; i < rings[k].size(); ++i)
      out += fmt::format("{}[{:.17g},{:.17g}]", i ? "," : "", rings[k][i].x, rings[k][i].y);
    out += "]";
  }
  return out + "]}";
}

// Even-odd: inside an odd number of the rings.
bool inside_rings(const std::vector<PointList>& rings, Point p) {
  bool odd = false;
  for (const PointList& ring : rings)
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      const Point a = ring[i], b = ring[i + 1];
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
        odd = !odd;
    }
  return odd;
}
bool inside_polygons(const Polygons& polygons, Point p) {
  for (const auto& polygon : polygons)
    if (inside_rings(polygon, p)) return true;
  return false;
}

double segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}
double boundary_distance(const std::vector<PointList>& rings, Point p) {
  double best = std::numeric_limits<double>::infinity();
  for (const PointList& ring : rings)
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
      best = std::min(best, segment_distance(p, ring[i], ring[i + 1]));
  return best;
}

// The buffer's pieces, written out from their definition: a rectangle of
// width 2r along each edge of every (closed) ring and a 32-gon at each vertex.
std::vector<PointList> buffer_pieces(std::vector<PointList> rings, double r) {
  std::vector<PointList> pieces;
  for (PointList& ring : rings) {
    if (ring.front().x != ring.back().x || ring.front().y != ring.back().y)
      ring.push_back(ring.front());
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
      const Point a = ring[k], b = ring[k + 1];
      PointList circle;
      for (int i = 0; i <= 32; ++i) {
        const double t = i * 6.283185307179586 * 0.03125;
        circle.push_back({a.x + std::cos(t) * r, a.y + std::sin(t) * r});
      }
      pieces.push_back(circle);
      const double l = std::hypot(b.x - a.x, b.y - a.y);
      if (!(l > 0)) continue;
      const Point o{(b.y - a.y) / l * r, -(b.x - a.x) / l * r};
      pieces.push_back({{a.x + o.x, a.y + o.y},
                        {b.x + o.x, b.y + o.y},
                        {b.x - o.x, b.y - o.y},
                        {a.x - o.x, a.y - o.y},
                        {a.x + o.x, a.y + o.y}});
    }
  }
  return pieces;
}

double answer_area(const Polygons& polygons) {
  double area = 0;
  for (const auto& polygon : polygons) area += polygon_area(polygon);
  return area;
}

bool valid(const Polygons& polygons) {
  Geos geos;
  std::vector<Geos::Owned> parts;
  for (const auto& polygon : polygons) parts.push_back(geos.polygon(polygon));
  const Geos::Owned all = geos.collection(GEOS_MULTIPOLYGON, std::move(parts));
  return GEOSisValid_r(geos.handle(), all.get()) == 1;
}

// The area of the union of the pieces and of the polygon as the tool reads
// its rings (valid_polygon), as GEOS unites them polygon by polygon.
double reference_area(const std::vector<PointList>& rings, const std::vector<PointList>& pieces) {
  Geos geos;
  std::vector<Geos::Owned> parts;
  for (const PointList& piece : pieces) parts.push_back(geos.polygon(piece));
  parts.push_back(geos.valid_polygon(rings));
  const Geos::Owned all = geos.collection(GEOS_GEOMETRYCOLLECTION, std::move(parts));
  const Geos::Owned united = geos.own(GEOSUnaryUnion_r(geos.handle(), all.get()));
  double area = 0;
  GEOSArea_r(geos.handle(), united.get(), &area);
  return area;
}

// The buffer of a planar polygon is the union of its pieces and interior:
// every piece's corners and side midpoints, moved two hairs in towards the
// piece's centre, lie inside the answer; every answer vertex lies within a hair of a
// piece's side; the answer is valid and has the union's area.
void expect_buffer_is_union(const std::vector<PointList>& rings, double r,
                            const std::string& label) {
  boost::json::monotonic_resource resource;
  const auto doc = json::read_json(polygon_json(rings), &resource);
  ASSERT_TRUE(doc) << label;
  const std::string report = buffer_geometry(*normalize_features(*doc), std::nullopt, r);
  const Polygons answer = report_polygons(report);
  ASSERT_FALSE(answer.empty()) << label << "\n" << report;
  EXPECT_TRUE(valid(answer)) << label << "\n" << report;

  double magnitude = 0;
  for (const PointList& ring : rings)
    for (const Point& p : ring) magnitude = std::max({magnitude, std::abs(p.x), std::abs(p.y)});
  const double hair = 1e-6 * r + 1e-11 * magnitude;
  const std::vector<PointList> pieces = buffer_pieces(rings, r);
  std::size_t lost = 0;
  for (const PointList& piece : pieces) {
    Point centre{0, 0};
    for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
      centre.x += piece[i].x / static_cast<double>(piece.size() - 1);
      centre.y += piece[i].y / static_cast<double>(piece.size() - 1);
    }
    for (std::size_t i = 0; i + 1 < piece.size(); ++i)
      for (const Point p : {piece[i], Point{(piece[i].x + piece[i + 1].x) / 2,
                                            (piece[i].y + piece[i + 1].y) / 2}}) {
        // Shrunk about its centre so that every side moves in by 2 hairs
        // (no side lies nearer the centre than r cos(pi/32)).
        const double f = 2 * hair / (r * 0.99);
        const Point moved{p.x + (centre.x - p.x) * f, p.y + (centre.y - p.y) * f};
        if (!inside_polygons(answer, moved) && lost++ < 3)
          ADD_FAILURE() << label << ": piece point " << moved.x << "," << moved.y
                        << " is not inside the answer";
      }
  }
  std::size_t stray = 0;
  for (const auto& polygon : answer)
    for (const PointList& ring : polygon)
      for (const Point& v : ring) {
        double best = std::numeric_limits<double>::infinity();
        for (const PointList& piece : pieces) best = std::min(best, boundary_distance({piece}, v));
        if (best > hair && stray++ < 3)
          ADD_FAILURE() << label << ": answer vertex " << v.x << "," << v.y << " lies " << best
                        << " from every piece's side";
      }
  const double reference = reference_area(rings, pieces);
  EXPECT_NEAR(answer_area(answer), reference, 1e-7 * reference + hair * r) << label;
}

// The wrong shapes once reported as successes: pieces lost where circle
// points sit a rounding error off a rectangle's corner (sides on an axis),
// pieces lost at repeated vertices, and rings that were refused.
TEST(Geom, BufferReproductions) {
  struct Row {
    const char* label;
    std::vector<PointList> rings;
    double r;
  };
  const Row rows[] = {
      {"unit square on the x axis", {{{200, 0}, {201, 0}, {201, 1}, {200, 1}, {200, 0}}}, 5},
      {"long side on the x axis", {{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}}}, 1},
      {"repeated first vertex",
       {{{1000, 1000}, {1000, 1000}, {1018, 1000}, {1018, 1043}, {1000, 1043}, {1000, 1000}}},
       32},
      {"hole with a repeated vertex",
       {{{0, 0}, {300, 0}, {300, 300}, {0, 300}, {0, 0}},
        {{100, 100}, {100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}}},
       49},
      {"spike",
       {{{200, 1000},
         {210, 1000},
         {210, 1010},
         {205, 1010},
         {205, 1012},
         {205, 1010},
         {200, 1010},
         {200, 1000}}},
       0.5},
      {"collinear ring", {{{200, 1000.5}, {205, 1000.5}, {210, 1000.5}, {200, 1000.5}}}, 1},
      {"ring touching itself at a vertex",
       {{{200, 0}, {210, 0}, {205, 5}, {210, 10}, {200, 10}, {205, 5}, {200, 0}}},
       0.3},
      {"folded ring", {{{200, 0}, {202, 2}, {202, 0}, {200, 2}, {200, 0}}}, 0.1},
      {"open ring", {{{200, 0}, {201, 0}, {201, 1}, {200, 1}}}, 5},
  };
  for (const Row& row : rows) expect_buffer_is_union(row.rings, row.r, row.label);

  // Geographic: the east side of a square of 2 x 1 degrees keeps its strip.
  const Polygons square = report_polygons(
      geom(R"({"type":"Polygon","coordinates":[[[1,0],[3,0],[3,1],[1,1],[1,0]]]} 1)", "buffer")
          .text());
  EXPECT_TRUE(inside_polygons(square, {3.000005, 0.5}));
  EXPECT_FALSE(inside_polygons(square, {3.00001, 0.5}));
}

// Random rings of every awkward kind: star shapes with repeated, collinear and
// spike vertices, vertices on the axes, a ring touching itself, holes.
TEST(Geom, BufferPropertyOnRandomRings) {
  std::mt19937 random(24);
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const double radii[] = {1e-3, 0.5, 3, 20, 1e4};
  for (int round = 0; round < 60; ++round) {
    const Point centre{round % 3 == 0 ? 0.0 : uniform(-500, 500), round % 4 == 0 ? 0.0 : 300};
    const int n = 3 + static_cast<int>(random() % 14);
    PointList ring;
    for (int i = 0; i < n; ++i) {
      const double t = 2 * M_PI * i / n;
      const double radius = uniform(20, 100);
      Point p{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)};
      if (random() % 5 == 0) p.y = 0;  // on the x axis
      ring.push_back(p);
      switch (random() % 6) {
        case 0:
          ring.push_back(p);  // repeated
          break;
        case 1: {
          const Point q{centre.x + 1.5 * radius * std::cos(t),
                        centre.y + 1.5 * radius * std::sin(t)};
          ring.push_back(q);  // spike out and back
          ring.push_back(p);
          break;
        }
        case 2:
          ring.push_back({(p.x + centre.x) / 2, (p.y + centre.y) / 2});  // back to a mid point
          ring.push_back(p);
          break;
        default:
          break;
      }
    }
    if (round % 7 == 0) ring.push_back(centre);  // touches itself at the centre twice
    if (round % 7 == 0) ring.push_back(ring[1]);
    ring.push_back(ring.front());
    std::vector<PointList> rings{ring};
    if (round % 2 == 1) {
      const double h = uniform(2, 15);
      rings.push_back({{centre.x - h, centre.y - h},
                       {centre.x - h, centre.y + h},
                       {centre.x + h, centre.y + h},
                       {centre.x + h, centre.y - h},
                       {centre.x - h, centre.y - h}});
    }
    expect_buffer_is_union(
        rings, radii[round % 5],
        fmt::format("round {}: {} {}", round, polygon_json(rings), radii[round % 5]));
  }
}

// Real outlines, buffered as planar shapes in degrees, at a radius near their
// edge lengths and at one far beyond them.
TEST(Geom, BufferPropertyOnRealOutlines) {
  std::ifstream file(PELLORIAND_FIXTURES "/geom_outlines.json");
  std::stringstream text;
  text << file.rdbuf();
  boost::json::monotonic_resource resource;
  const auto doc = json::read_json(text.str(), &resource);
  ASSERT_TRUE(doc);
  const FeatureList features = *normalize_features(*doc);
  ASSERT_EQ(features.size(), 4u);
  for (const Feature& feature : features) {
    const JsonValue& geometry = feature_geometry(feature);
    const std::vector<PointList> rings =
        read_polygon(geometry.as_object().at("coordinates"), "Polygon");
    const std::string name(feature.value->at("properties").at("name").as_string());
    for (const double r : {0.02, 0.3}) expect_buffer_is_union(rings, r, name);
  }
  // The island across the antimeridian measures as an island, in zone 1 or 60.
  std::string island;
  json::write_json_compact(feature_geometry(features[3]), island);
  const std::string fiji = geom(island).text();
  EXPECT_NE(fiji.find(" km²"), std::string::npos) << fiji;
  EXPECT_TRUE(fiji.find("(via UTM 60)") != std::string::npos ||
              fiji.find("(via UTM 1)") != std::string::npos)
      << fiji;
}

// A closed ring of n vertices around `centre`, vertex i at angle t and
// radius `radius(t)`.
template <class Radius>
PointList ring_around(int n, Point centre, Radius radius) {
  PointList ring;
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * M_PI * (i % n) / n;
    ring.push_back({centre.x + radius(t) * std::cos(t), centre.y + radius(t) * std::sin(t)});
  }
  return ring;
}

// An axis-parallel square ring, clockwise when `hole`.
PointList square_ring(Point corner, double side, bool hole) {
  PointList ring{corner,
                 {corner.x + side, corner.y},
                 {corner.x + side, corner.y + side},
                 {corner.x, corner.y + side},
                 corner};
  if (hole) std::reverse(ring.begin(), ring.end());
  return ring;
}

// The cases where the pieces crowd or nearly coincide: radii far beyond the
// ring (every piece overlaps every other), holes whose bands meet each other
// and the exterior, long runs of nearly collinear edges far from the origin
// whose coordinates were rounded to six decimals (neighbouring rectangles end
// a hair apart and their sides cross a hair before their ends), and a jagged
// walk like a surveyed boundary.
TEST(Geom, BufferPropertyOnCrowdedRings) {
  struct Row {
    std::string label;
    std::vector<PointList> rings;
    double r;
  };
  std::vector<Row> rows;
  rows.push_back({"300-gon of radius 1, r 1000",
                  {ring_around(300, {5, 5}, [](double) { return 1.0; })},
                  1000});
  rows.push_back({"star of radius 10, r 5000",
                  {ring_around(40, {0, 0}, [](double t) { return 10 + 4 * std::sin(5 * t); })},
                  5000});
  std::vector<PointList> holed{square_ring({0, 0}, 100, false)};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) holed.push_back(square_ring({40 + 4.0 * i, 40 + 4.0 * j}, 1, true));
  holed.push_back(square_ring({2, 50}, 3, true));
  rows.push_back({"holes 3 apart and one 2 from the exterior, r 5", holed, 5});
  // A thin strip 4,000 long along a direction that no axis takes, far from the
  // origin, its vertices every 40 units rounded to 1e-6.
  PointList strip;
  const Point start{-731109.2144493, 7323219.0626987}, along{0.9944, -0.1055},
      across{0.1055, 0.9944};
  const auto rounded = [](double v) { return std::round(v * 1e6) / 1e6; };
  for (int i = 0; i <= 100; ++i)
    strip.push_back({rounded(start.x + 40 * i * along.x), rounded(start.y + 40 * i * along.y)});
  for (int i = 100; i >= 0; --i)
    strip.push_back({rounded(start.x + 40 * i * along.x + 50 * across.x),
                     rounded(start.y + 40 * i * along.y + 50 * across.y)});
  strip.push_back(strip.front());
  rows.push_back({"nearly collinear edges rounded to 1e-6, r 10", {strip}, 10});
  rows.push_back({"the same strip, r 0.001", {strip}, 0.001});
  std::mt19937 random(7);
  double wander = 0;
  rows.push_back({"jagged walk, r 100",
                  {ring_around(200, {600000, 5400000},
                               [&](double) {
                                 wander = 0.999 * wander + std::uniform_real_distribution<double>(
                                                               -0.01, 0.01)(random);
                                 return 4000 * (1 + wander);
                               })},
                  100});
  for (const Row& row : rows) expect_buffer_is_union(row.rings, row.r, row.label);
}

// 10,000 holes of 1 x 1, 10 apart, in a square of side 1,000, buffered by
// 0.1: each hole keeps its middle 0.8 x 0.8, and the square grows by 0.1 with
// 32-gon corners.
TEST(Geom, BufferOfTenThousandHoles) {
  std::vector<PointList> rings{square_ring({0, 0}, 1000, false)};
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j)
      rings.push_back(square_ring({4.5 + 10 * i, 4.5 + 10 * j}, 1, true));
  const Shape grown = polygon_shape(geom(polygon_json(rings) + " 0.1", "buffer").text());
  EXPECT_EQ(grown.rings, 10001u);
  EXPECT_NEAR(grown.area, 1e6 + 4 * 1000 * 0.1 + 16 * 0.01 * std::sin(M_PI / 16) - 1e4 * 0.64,
              1e-6);
}

// A polygon as the tool reads its rings (valid_polygon), for point queries.
class MadeValid {
 public:
  explicit MadeValid(const std::vector<PointList>& rings) : area_(geos_.valid_polygon(rings)) {}
  [[nodiscard]] bool contains(Point p) const {
    const Geos::Owned point = geos_.own(GEOSGeom_createPointFromXY_r(geos_.handle(), p.x, p.y));
    return GEOSContains_r(geos_.handle(), area_.get(), point.get()) == 1;
  }

 private:
  Geos geos_;
  Geos::Owned area_;
};

// Intersections of random, often invalid, Polygons: the answer is valid, its
// vertices lie on the inputs' rings, and a grid of points away from the rings
// is inside it exactly when inside both inputs as make-valid reads them.
TEST(Geom, IntersectPropertyOnRandomRings) {
  std::mt19937 random(124);
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto star = [&](Point centre) {
    const int n = 3 + static_cast<int>(random() % 10);
    PointList ring;
    for (int i = 0; i < n; ++i) {
      // Angles out of order fold the ring over itself now and then.
      const double t = 2 * M_PI * (i + (random() % 4 == 0 ? 1.7 : 0)) / n;
      const double radius = uniform(20, 100);
      ring.push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
      if (random() % 6 == 0) ring.push_back(ring.back());
    }
    ring.push_back(ring.front());
    return ring;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<PointList> a{star({300, 300})};
    if (round % 3 == 0) a.push_back({{290, 290}, {290, 310}, {310, 310}, {310, 290}, {290, 290}});
    const std::vector<PointList> b{star({300 + uniform(-60, 60), 300 + uniform(-60, 60)})};
    const MadeValid valid_a(a), valid_b(b);
    const std::string report = geom(polygon_json(a) + "\n\n" + polygon_json(b), "intersect").text();
    const std::string label = fmt::format("round {}: {}", round, report.substr(0, 200));
    ASSERT_EQ(report.rfind("intersection: ", 0), 0u) << label;
    const Polygons answer = report_polygons(report);
    EXPECT_TRUE(valid(answer)) << label;
    for (const auto& polygon : answer)
      for (const PointList& ring : polygon)
        for (const Point& v : ring)
          EXPECT_LT(std::min(boundary_distance(a, v), boundary_distance(b, v)), 1e-9) << label;
    for (double x = 195.5; x < 405; x += 3)
      for (double y = 195.5; y < 405; y += 3) {
        const Point p{x, y};
        if (std::min(boundary_distance(a, p), boundary_distance(b, p)) < 1e-6) continue;
        EXPECT_EQ(inside_polygons(answer, p), valid_a.contains(p) && valid_b.contains(p))
            << label << " at " << x << "," << y;
      }
  }
}

TEST(Geom, OrientRing) {
  PointList out;
  // Clockwise exterior starting elsewhere: written counter-clockwise from (0,0).
  orient_ring({{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}}, true, out);
  const PointList ccw{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  ASSERT_EQ(out.size(), ccw.size());
  for (std::size_t i = 0; i < ccw.size(); ++i)
    EXPECT_TRUE(out[i].x == ccw[i].x && out[i].y == ccw[i].y) << i;
  orient_ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false, out);
  const PointList cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (std::size_t i = 0; i < cw.size(); ++i)
    EXPECT_TRUE(out[i].x == cw[i].x && out[i].y == cw[i].y) << i;
}

// A GEOS failure keeps the operation's sentence as the answer and carries
// GEOS's own message beside it for a developer.
TEST(Geom, GeosFailureKeepsTheLibraryReason) {
  Geos geos;
  geos.failure = "Buffer failed";
  try {
    (void)geos.own(GEOSGeomFromWKT_r(geos.handle(), "POLYGON ((0 0, 1"));
    FAIL() << "GEOS read a broken text";
  } catch (const GeomError& e) {
    EXPECT_EQ(e.sentence, "Buffer failed");
    EXPECT_NE(e.library_reason.find("ParseException"), std::string::npos) << e.library_reason;
  }
}

}  // namespace
}  // namespace pelloriand::tools::geom
