// The geometry tool's measures of wide and antimeridian-crossing geographic
// input (checked against GeographicLib's geodesic polygon areas), and the ring
// forms that every operation reads alike.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pelloriand/tool.h"
#include "tools/geom/geom.h"
#include "tools/geom/geos.h"

namespace pelloriand::tools::geom {
namespace {

ToolResult geom(std::string_view input, const std::string& target = "area") {
  const ToolOptions options{{"target", target}};
  return run_tool("geom", input, &options);
}

std::string ring_json(const PointList& ring) {
  std::string out = "[";
  for (std::size_t i = 0; i < ring.size(); ++i)
    out += fmt::format("{}[{},{}]", i ? "," : "", ring[i].x, ring[i].y);
  return out + "]";
}

// A closed box ring from (x0, y0) to (x1, y1), counter-clockwise; x1 may be
// written below x0 for a box across 180 degrees.
PointList box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The same box with a position every 0.05 degrees along its sides, so that
// its edges are as short as a real outline's and measure alike as geodesics
// and as straight lines in a zone.
PointList dense_box(double x0, double y0, double x1, double y1) {
  PointList ring;
  const PointList corners = box(x0, y0, x1, y1);
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
    const Point a = corners[i], b = corners[i + 1];
    const int steps = static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / 0.05));
    for (int k = 0; k < steps; ++k)
      ring.push_back({a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps});
  }
  ring.push_back(corners.front());
  return ring;
}

std::string polygon(const PointList& ring) {
  return R"({"type":"Polygon","coordinates":[)" + ring_json(ring) + "]}";
}

std::string collection(const std::vector<std::string>& geometries) {
  std::string out = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t i = 0; i < geometries.size(); ++i)
    out += fmt::format(R"({}{{"type":"Feature","properties":{{}},"geometry":{}}})", i ? "," : "",
                       geometries[i]);
  return out + "]}";
}

// The square metres of an "area:" line (the first line of the area report,
// the second of an intersection's).
double square_metres(const std::string& report) {
  const std::size_t at = report.find("area:");
  EXPECT_NE(at, std::string::npos) << report;
  if (at == std::string::npos) return NAN;
  const std::size_t start = report.find_first_not_of(' ', at + 5);
  std::string digits;
  for (std::size_t i = start; i < report.size() && report[i] != ' '; ++i)
    if (report[i] != ',') digits += report[i];
  return std::stod(digits);
}

Point centroid_of(const std::string& input) {
  const ToolResult r = geom(input, "centroid");
  EXPECT_TRUE(r.is_ok()) << r.text();
  Point c{NAN, NAN};
  std::sscanf(r.text().c_str(), "centroid:  %lf, %lf", &c.x, &c.y);
  return c;
}

// GeographicLib's area of one ring, whichever way it is wound, and of a
// polygon (|exterior| minus |each hole|): the reference for the tool's own.
double reference_ring_area(const PointList& ring) {
  GeographicLib::PolygonArea area(GeographicLib::Geodesic::WGS84());
  for (const Point& p : ring) area.AddPoint(p.y, p.x);
  double perimeter = 0, a = 0;
  area.Compute(false, true, perimeter, a);
  return std::abs(a);
}
double reference_area(const std::vector<PointList>& rings) {
  double a = reference_ring_area(rings[0]);
  for (std::size_t i = 1; i < rings.size(); ++i) a -= reference_ring_area(rings[i]);
  return a;
}

struct Outline {
  std::string name;
  std::string geometry;                       // the GeoJSON text
  std::vector<std::vector<PointList>> parts;  // its polygons
};

std::vector<Outline> read_outlines(const std::string& file) {
  std::ifstream in(std::string(PELLORIAND_FIXTURES) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  boost::json::monotonic_resource resource;
  const auto doc = json::read_json(text.str(), &resource);
  EXPECT_TRUE(doc) << file;
  std::vector<Outline> out;
  if (!doc) return out;
  const FeatureList features = *normalize_features(*doc);
  for (const Feature& feature : features) {
    const JsonValue& geometry = feature_geometry(feature);
    Outline o;
    o.name = std::string(feature.value->at("properties").at("name").as_string());
    json::write_json_compact(geometry, o.geometry);
    const JsonValue& coordinates = geometry.at("coordinates");
    if (geometry_type(geometry) == "Polygon") {
      o.parts.push_back(read_polygon(coordinates, "Polygon"));
    } else {
      for (const JsonValue& member : coordinates.as_array())
        o.parts.push_back(read_polygon(member, "MultiPolygon"));
    }
    out.push_back(std::move(o));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Wide input
// ---------------------------------------------------------------------------

// Countries and continents of Natural Earth's 1:110m outlines: on the
// ellipsoid, within 0.01 % of GeographicLib's geodesic area (once the tool
// measured the contiguous United States 1.21 times too large, Asia 1.35,
// Antarctica 0.92 and the whole land layer 18 times).
TEST(GeomMeasure, RealOutlinesMatchGeodesicAreas) {
  const std::vector<Outline> outlines = read_outlines("geom_world.json");
  ASSERT_EQ(outlines.size(), 9u);
  for (const Outline& o : outlines) {
    double reference = 0;
    for (const auto& rings : o.parts) reference += reference_area(rings);
    const std::string report = geom(o.geometry).text();
    EXPECT_NEAR(square_metres(report) / reference, 1, 1e-4) << o.name << "\n" << report;
    if (o.name != "Fiji") {
      EXPECT_NE(report.find(" m² (on the WGS 84 ellipsoid)\n"), std::string::npos) << o.name;
    }
  }
}

// A box inland cut out of the largest polygon of a continent or country that
// reaches 180 degrees is the box itself (once Russia's main polygon and a box
// in Chukotka gave "(empty — no overlap)"; Afro-Eurasia's ring starts at 180,
// so it comes out of the plane a turn away from most of its positions).
TEST(GeomMeasure, BoxesCutFromOutlinesReaching180) {
  struct Row {
    std::string name;
    PointList inland;
  };
  const Row rows[] = {{"Afro-Eurasia", box(10, 50, 11, 51)}, {"Russia", box(172, 65, 176, 67)}};
  const std::vector<Outline> outlines = read_outlines("geom_world.json");
  for (const Row& row : rows) {
    for (const Outline& o : outlines) {
      if (o.name != row.name) continue;
      const std::vector<PointList>* largest = &o.parts[0];
      for (const auto& rings : o.parts)
        if (rings[0].size() > largest->at(0).size()) largest = &rings;
      std::string coordinates;
      for (const PointList& ring : *largest)
        coordinates += (coordinates.empty() ? "" : ",") + ring_json(ring);
      const std::string inland = polygon(row.inland);
      EXPECT_EQ(geom(R"({"type":"Polygon","coordinates":[)" + coordinates + "]}\n\n" + inland,
                     "intersect")
                    .text(),
                "intersection: " + inland + "\n" + geom(inland).text())
          << row.name;
    }
  }
}

// Where the zone's measure hands over to the ellipsoid's, they agree within
// 0.5 %: shapes reaching 4 degrees from the central meridian are measured in
// the zone, a hair farther on the ellipsoid.
TEST(GeomMeasure, ZoneAndEllipsoidAgreeAtTheThreshold) {
  struct Row {
    PointList ring;  // in zone 31 (central meridian 3)
    bool wide;
  };
  const Row rows[] = {
      {dense_box(4.9, 0, 7, 1), false},      // reaching 4 degrees east, on the equator
      {dense_box(4.9, 0, 7.0001, 1), true},  // just beyond
      {dense_box(-1, -10, 7, 10), false},    // the whole reach, across the equator
      {dense_box(-1, 45, 7, 46), false},     // mid-latitudes
      {dense_box(-1, 79, 7, 80), false},     // far north
      {dense_box(-1.5, 50, 7.5, 51), true},  // wider
  };
  for (const Row& row : rows) {
    const std::string report = geom(polygon(row.ring)).text();
    const double reference = reference_area({row.ring});
    EXPECT_EQ(report.find(" (on the WGS 84 ellipsoid)") != std::string::npos, row.wide) << report;
    EXPECT_EQ(report.find(" (via UTM 31)") != std::string::npos, !row.wide) << report;
    EXPECT_NEAR(square_metres(report) / reference, 1, 0.005) << report;
    EXPECT_NEAR(ellipsoid_polygon_area({row.ring}) / reference, 1, 1e-12) << report;
  }
}

// ---------------------------------------------------------------------------
// The reproductions, each with the reference it is checked against
// ---------------------------------------------------------------------------

struct Reproduction {
  std::string what;
  std::string target;
  std::string input;
  std::string answer;  // the whole answer, or its start
};

TEST(GeomMeasure, Reproductions) {
  const std::string fiji = polygon(box(179.5, -17, -179.5, -16));
  const std::string inside = polygon(box(179.6, -16.8, 179.9, -16.2));
  const std::string across = polygon(box(179.8, -16.8, -179.6, -16.2));
  // A real county part folded into two lobes (planar): make-valid reads both
  // lobes, of 4 and 3 square units, under either fill rule.
  const std::string folded =
      R"({"type":"Polygon","coordinates":[[[2200,7932],[2199,7931],[2194,7946],[2195,7942],[2200,7932]]]})";
  const Reproduction rows[] = {
      // Reference: the second square lies inside the first; its area is its own.
      {"square inside a square across 180", "intersect", fiji + "\n\n" + inside,
       "intersection: " + inside + "\n" + geom(inside).text()},
      // Reference: the overlap is the box from 179.8 to 180.4 (written -179.6).
      {"overlap across 180", "intersect", fiji + "\n\n" + across,
       "intersection: " + across + "\n" + geom(across).text()},
      // Reference: the same box alone (7,888 km² in UTM 31; once 12,062 km²
      // measured in the inputs' zone 41).
      {"box cut from a wide box", "intersect",
       polygon(box(0, 0, 120, 60)) + "\n\n" + polygon(box(1, 50, 2, 51)),
       "intersection: " + polygon(box(1, 50, 2, 51)) + "\n" +
           geom(polygon(box(1, 50, 2, 51))).text()},
      // Reference: GeographicLib's area of the ellipsoid.
      {"the whole world", "area", polygon(box(-180, -90, 180, 90)),
       format_area(GeographicLib::Geodesic::WGS84().EllipsoidArea(), " (on the WGS 84 ellipsoid)")},
      // Reference: the mean of two points, the short way round.
      {"a line across 180", "centroid",
       R"({"type":"LineString","coordinates":[[179.5,0],[-179.5,0]]})",
       "centroid:  180.000000, 0.000000"},
      // Reference: the lobes' areas and centroids, (4 (2197, 7936) + 3
      // (2199, 7935)) / 7 (a shoelace sum about the origin once gave 5).
      {"folded ring, area", "area", folded, "area:      7 m²"},
      {"folded ring, centroid", "centroid", folded, "centroid:  2197.857143, 7935.523810"},
      {"folded ring, intersect", "intersect",
       folded + "\n\n" + polygon(box(2190, 7920, 2210, 7950)),
       "intersection: {\"type\":\"MultiPolygon\""},
      // Reference: 10 x 10 and 1 x 1 (sums about the origin gave 128 and 0).
      {"square far from the origin", "area", polygon(box(1e9, 1e9, 1000000010, 1000000010)),
       "area:      100 m²"},
      {"unit square far from the origin", "centroid",
       polygon(box(1e9, -1e9, 1000000001, -999999999)),
       "centroid:  1000000000.500000, -999999999.500000"},
      // Reference: the part of four copies of one point weighs nothing.
      {"part without area", "centroid",
       R"({"type":"MultiPolygon","coordinates":[[[[200,0],[202,0],[202,2],[200,2],[200,0]]],[[[300,5],[300,5],[300,5],[300,5]]]]})",
       "centroid:  201.000000, 1.000000"},
      {"only parts without area", "centroid",
       R"({"type":"MultiPolygon","coordinates":[[[[300,5],[300,5],[300,5],[300,5]]]]})",
       "Degenerate polygon (zero area)"},
  };
  for (const Reproduction& row : rows) {
    const std::string answer = geom(row.input, row.target).text();
    EXPECT_EQ(answer.substr(0, row.answer.size()), row.answer) << row.what << "\n" << answer;
  }
  const std::string intersection =
      geom(folded + "\n\n" + polygon(box(2190, 7920, 2210, 7950)), "intersect").text();
  EXPECT_NE(intersection.find("\narea:      7 m²"), std::string::npos) << intersection;
}

// Centroids of every kind of geometry average across 180 degrees the short
// way round (once the far side of the Earth, or no coordinate at all).
TEST(GeomMeasure, CentroidsOfSeparateShapes) {
  struct Row {
    std::string what;
    std::string input;
    Point expected;
    double tolerance;
  };
  const Row rows[] = {
      // Reference: the plain mean of the two squares' centres.
      {"squares at 60 W and 60 E",
       collection({polygon(box(-60, 50, -59.9, 50.1)), polygon(box(60, 50, 60.1, 50.1))}),
       {0.05, 50.05},
       1e-4},
      {"squares at 100 W and 100 E, nearer across 180",
       collection({polygon(box(-100, 50, -99.9, 50.1)), polygon(box(100, 50, 100.1, 50.1))}),
       {-179.95, 50.05},
       1e-4},
      {"squares either side of 180",
       collection({polygon(box(179.8, 10, 179.9, 10.1)), polygon(box(-179.9, 10, -179.8, 10.1))}),
       {-180, 10.05},
       1e-4},
      {"a MultiPolygon either side of 180",
       R"({"type":"MultiPolygon","coordinates":[[)" + ring_json(box(179.8, 10, 179.9, 10.1)) +
           "],[" + ring_json(box(-179.9, 10, -179.8, 10.1)) + "]]}",
       {-180, 10.05},
       1e-4},
      {"a MultiPoint either side of 180",
       R"({"type":"MultiPoint","coordinates":[[179,1],[-179,3]]})",
       {180, 2},
       1e-12},
  };
  for (const Row& row : rows) {
    const Point c = centroid_of(row.input);
    const double dx = std::remainder(c.x - row.expected.x, 360.0);
    EXPECT_NEAR(dx, 0, row.tolerance) << row.what << ": " << c.x;
    EXPECT_NEAR(c.y, row.expected.y, row.tolerance) << row.what;
    EXPECT_LE(std::abs(c.x), 180) << row.what;
  }
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

// Every longitude plus 180, written back into -180..180 where it crosses.
PointList turned(const PointList& ring) {
  PointList out = ring;
  for (Point& p : out) p.x = wrap_longitude(p.x + 180);
  return out;
}

// A shape and its copy half way round the Earth (so across 180 degrees, and
// at the same place in its zone) measure alike with every operation.
TEST(GeomMeasure, AShapeAndItsCopyAcross180) {
  const std::vector<PointList> shapes = {
      box(0.5, 10, 1.5, 11),
      {{0.7, -20}, {1.4, -20.2}, {1.9, -19.1}, {1.1, -19.6}, {0.4, -19}, {0.7, -20}},
      box(-10, 40, 12, 60),  // wide: on the ellipsoid
  };
  // Centred 2 degrees west of a central meridian, as the copies are: in a
  // zone the same place gives the same measures.
  const PointList cutter = box(0.8, -30, 1.2, 70);
  for (const PointList& shape : shapes) {
    const std::string here = polygon(shape), there = polygon(turned(shape));
    const std::string label = here + " / " + there;
    EXPECT_NEAR(square_metres(geom(there).text()) / square_metres(geom(here).text()), 1, 1e-9)
        << label;
    const Point a = centroid_of(here), b = centroid_of(there);
    EXPECT_NEAR(std::remainder(b.x - a.x - 180, 360.0), 0, 1e-6) << label;
    EXPECT_NEAR(b.y, a.y, 1e-6) << label;
    const auto buffered_area = [](const std::string& input) {
      const std::string report = geom(input + " 1000", "buffer").text();
      return square_metres(geom(report.substr(report.find('{'))).text());
    };
    EXPECT_NEAR(buffered_area(there) / buffered_area(here), 1, 1e-6) << label;
    const double cut_here =
        square_metres(geom(here + "\n\n" + polygon(cutter), "intersect").text());
    const double cut_there =
        square_metres(geom(there + "\n\n" + polygon(turned(cutter)), "intersect").text());
    EXPECT_NEAR(cut_there / cut_here, 1, 1e-9) << label;
  }
}

// Real islands across 180 degrees cut by a box on their western half: part of
// the island, not nothing (once "(empty — no overlap)").
TEST(GeomMeasure, RealIslandsAcross180) {
  struct Row {
    std::string file, name;
    PointList cutter;
  };
  const Row rows[] = {
      {"geom_outlines.json", "Fiji", box(179.5, -17, 179.99, -16)},
      {"geom_world.json", "Russia", box(179, 70.9, 179.9, 71.3)},  // Wrangel Island
  };
  for (const Row& row : rows) {
    for (const Outline& o : read_outlines(row.file)) {
      if (o.name.find(row.name) == std::string::npos) continue;
      // The part that reaches 180 degrees.
      for (const auto& rings : o.parts) {
        bool reaches = false;
        for (const Point& p : rings[0]) reaches = reaches || std::abs(p.x) == 180;
        if (!reaches || rings[0].size() > 20) continue;
        const std::string answer =
            geom(polygon(rings[0]) + "\n\n" + polygon(row.cutter), "intersect").text();
        EXPECT_EQ(answer.find("(empty"), std::string::npos) << row.name << "\n" << answer;
        const double cut = square_metres(answer);
        EXPECT_GT(cut, 0) << answer;
        EXPECT_LT(cut, square_metres(geom(polygon(rings[0])).text())) << answer;
      }
    }
  }
}

// The centroid of a connected shape lies within its bounding box (taken the
// short way round across 180 degrees).
TEST(GeomMeasure, CentroidsOfConnectedShapesLieInTheirBox) {
  for (const std::string file : {"geom_world.json", "geom_outlines.json"}) {
    for (const Outline& o : read_outlines(file)) {
      for (const auto& rings : o.parts) {
        const PointList ring = plane_ring(rings[0]);
        double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
        for (const Point& p : ring) {
          min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
          min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        }
        const Point c = centroid_of(polygon(rings[0]));
        const double x = c.x + 360 * std::round((0.5 * (min_x + max_x) - c.x) / 360);
        EXPECT_TRUE(x >= min_x && x <= max_x && c.y >= min_y && c.y <= max_y)
            << o.name << ": " << c.x << ", " << c.y << " outside " << min_x << ".." << max_x << ", "
            << min_y << ".." << max_y;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Ring forms
// ---------------------------------------------------------------------------

TEST(GeomMeasure, DropBacktracks) {
  struct Row {
    PointList ring, kept;
  };
  const Row rows[] = {
      {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {9, 2}, {0, 2}, {0, 0}},
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}},
      // Repeated positions and a spike over the closing.
      {{{0, 0}, {0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, -5}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}},
      // A partial back-track keeps the ring's outline (a position along a
      // straight side stays).
      {{{0, 0}, {4, 0}, {1, 0}, {6, 0}, {6, 1}, {0, 1}, {0, 0}},
       {{0, 0}, {1, 0}, {6, 0}, {6, 1}, {0, 1}, {0, 0}}},
      // Nothing but a line: one position is left.
      {{{0, 0}, {5, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
      // A valid ring comes back as it was.
      {box(0, 0, 3, 2), box(0, 0, 3, 2)},
  };
  for (const Row& row : rows) {
    const PointList kept = drop_backtracks(row.ring);
    EXPECT_EQ(ring_json(kept), ring_json(row.kept)) << ring_json(row.ring);
  }
}

// A ring running back and forth along one line 10,000 times is read as its
// outline by every operation (once 20 GB for the intersection).
TEST(GeomMeasure, RingAlongOneLine) {
  PointList ring = {{201, 1}, {203, 1}, {203, 3}, {201, 3}};
  for (int i = 0; i < 9998; ++i) ring.insert(ring.end(), {{20203, 3}, {201, 3}});
  ring.push_back({201, 1});
  const std::string spiky = polygon(ring);
  const std::string docs_square =
      R"({"type":"Polygon","coordinates":[[[200,0],[202,0],[202,2],[200,2],[200,0]]]})";
  EXPECT_EQ(
      geom(docs_square + "\n\n" + spiky, "intersect").text(),
      R"(intersection: {"type":"Polygon","coordinates":[[[201,1],[202,1],[202,2],[201,2],[201,1]]]})"
      "\narea:      1 m²\n           0 km² · 0 ha · 0 acres");
  EXPECT_EQ(geom(spiky).text().substr(0, 17), "area:      4 m²\n");
  EXPECT_EQ(geom(spiky, "centroid").text().substr(0, 31), "centroid:  202.000000, 2.000000");
}

// Rings crossing themselves thousands of times are refused, not made valid
// for minutes.
TEST(GeomMeasure, TooManyCrossings) {
  PointList star;
  const int n = 2001;
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * M_PI * 1000 * (i % n) / n;
    star.push_back({500 + 400 * std::cos(t), 500 + 400 * std::sin(t)});
  }
  for (const std::string target : {"area", "centroid", "intersect"}) {
    std::string input = polygon(star);
    if (target == "intersect") input += "\n\n" + polygon(box(0, 0, 600, 600));
    const ToolResult r = geom(input, target);
    EXPECT_FALSE(r.is_ok()) << target;
    EXPECT_EQ(r.text(), "The Polygons' rings cross themselves or each other too often to be read")
        << target;
  }
}

// A buffer's exterior rings are written counter-clockwise however small the
// polygon and however far from the origin (sums about the origin once turned
// these clockwise).
TEST(GeomMeasure, BufferRingsCounterClockwiseFarFromTheOrigin) {
  struct Row {
    double x, y, side, radius;
  };
  const Row rows[] = {
      {1e7, 1.7e7, 0.001, 0.0001}, {4e7, 6.8e7, 0.01, 0.001}, {1e9, 1.7e9, 0.1, 1e-5}};
  for (const Row& row : rows) {
    const std::string report = geom(polygon(box(row.x, row.y, row.x + row.side, row.y + row.side)) +
                                        " " + fmt::format("{}", row.radius),
                                    "buffer")
                                   .text();
    boost::json::monotonic_resource resource;
    const auto doc = json::read_json(report.substr(report.find('{')), &resource);
    ASSERT_TRUE(doc) << report;
    ASSERT_EQ(doc->at("type"), "Polygon") << report;
    PointList exterior;
    read_ring(doc->at("coordinates").at(0), "Polygon", exterior);
    // In long double about the first position: each difference of two
    // doubles this close is exact, and the products keep the sign.
    long double sum = 0;
    for (std::size_t i = 1; i + 1 < exterior.size(); ++i) {
      const long double ax = exterior[i].x - exterior[0].x, ay = exterior[i].y - exterior[0].y;
      const long double bx = exterior[i + 1].x - exterior[0].x,
                        by = exterior[i + 1].y - exterior[0].y;
      sum += ax * by - bx * ay;
    }
    EXPECT_GT(sum, 0) << report;
  }
}

}  // namespace
}  // namespace pelloriand::tools::geom
