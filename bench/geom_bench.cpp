// The geometry tool's operations on regular polygons and lines of growing
// size, geographic (around 10°E 50°N) and planar.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json.h"
#include "tools/entries.h"
#include "tools/geom/geom.h"
#include "tools/geom/geos.h"

namespace {

using namespace pelloriand;
namespace geom = pelloriand::tools::geom;

// A closed ring of n vertices on an ellipse around (cx, cy), as GeoJSON
// positions.
std::string ring(int n, double cx, double cy, double rx, double ry) {
  std::string out = "[";
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * 3.141592653589793 * (i % n) / n;
    out += (i > 0 ? ",[" : "[") + std::to_string(cx + rx * std::cos(t)) + "," +
           std::to_string(cy + ry * std::sin(t)) + "]";
  }
  return out + "]";
}

std::string polygon(int n, double cx, double cy, double r) {
  return R"({"type":"Polygon","coordinates":[)" + ring(n, cx, cy, r, r * 0.6) + "]}";
}

// A square of side 100,000 with a 100 x 100 grid of 1 x 1 holes, 1,000 apart
// (about 900 KB): every hole lies alone, far from the others and the border.
std::string holed_square() {
  std::string out =
      R"({"type":"Polygon","coordinates":[[[0,0],[100000,0],[100000,100000],[0,100000],[0,0]])";
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      const std::string x = std::to_string(500 + 1000 * i), x1 = std::to_string(501 + 1000 * i);
      const std::string y = std::to_string(500 + 1000 * j), y1 = std::to_string(501 + 1000 * j);
      out += ",[[" + x + "," + y + "],[" + x + "," + y1 + "],[" + x1 + "," + y1 + "],[" + x1 + "," +
             y + "],[" + x + "," + y + "]]";
    }
  return out + "]}";
}

// A province-like outline of n vertices around (cx, cy) in degrees: an
// ellipse whose radius wanders by a seeded random walk, so its edges turn
// both ways at every vertex as a surveyed boundary does. bench/geom_shapely.py
// builds the same ring.
std::string outline(int n, double cx, double cy, double r) {
  std::uint64_t state = 12345;
  double wander = 0;
  std::string out = R"({"type":"Polygon","coordinates":[[)";
  std::string first;
  for (int i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    wander += (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.02;
    wander *= 0.999;
    const double t = 2 * 3.141592653589793 * i / n;
    const double radius = r * (1 + wander);
    const std::string position = "[" + std::to_string(cx + radius * std::cos(t)) + "," +
                                 std::to_string(cy + 0.6 * radius * std::sin(t)) + "]";
    if (i == 0) first = position;
    out += position + ",";
  }
  return out + first + "]]}";
}

// n Points 0.01 degrees apart on a square grid, as one FeatureCollection.
std::string points(int n) {
  std::string out = R"({"type":"FeatureCollection","features":[)";
  const int side = static_cast<int>(std::sqrt(n));
  for (int i = 0; i < n; ++i)
    out += std::string(i > 0 ? "," : "") +
           R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[)" +
           std::to_string(10 + 0.01 * (i % side)) + "," + std::to_string(50 + 0.01 * (i / side)) +
           "]}}";
  return out + "]}";
}

// A ring running back and forth along one line: the square (201,1)-(203,3),
// then n times out to (20203,3) and back to (201,3).
std::string back_and_forth(int n) {
  std::string out = R"({"type":"Polygon","coordinates":[[[201,1],[203,1],[203,3],[201,3])";
  for (int i = 0; i < n; ++i) out += ",[20203,3],[201,3]";
  return out + ",[201,1]]]}";
}

// A star of n points (n odd) whose every edge crosses most others.
std::string star(int n) {
  std::string out = R"({"type":"Polygon","coordinates":[[)";
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * 3.141592653589793 * (n / 2) * (i % n) / n;
    out += (i > 0 ? ",[" : "[") + std::to_string(500 + 400 * std::cos(t)) + "," +
           std::to_string(500 + 400 * std::sin(t)) + "]";
  }
  return out + "]]}";
}

std::string line(int n) {
  return R"({"type":"LineString","coordinates":)" + ring(n, 10, 50, 0.5, 0.3) + "}";
}

// `refused`: the case measures how fast the input is turned away.
void run_geom(benchmark::State& state, const std::string& input, const std::string& target,
              bool refused = false) {
  const ToolOptions options{{"target", target}};
  for (auto _ : state) benchmark::DoNotOptimize(run_tool("geom", input, &options));
  const ToolResult result = run_tool("geom", input, &options);
  if (result.is_ok() == refused) state.SkipWithError(result.text().c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["body_bytes"] = static_cast<double>(input.size());
}

BENCHMARK_CAPTURE(run_geom, area_1000, polygon(1000, 10, 50, 0.5), "area")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run_geom, centroid_1000, polygon(1000, 10, 50, 0.5), "centroid")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run_geom, length_1000, line(1000), "length")->Unit(benchmark::kMicrosecond);
// About 2 MiB of positions.
BENCHMARK_CAPTURE(run_geom, area_100000, polygon(100000, 10, 50, 0.5), "area")
    ->Unit(benchmark::kMillisecond);
// Wide: 80 degrees of longitude, measured on the ellipsoid.
BENCHMARK_CAPTURE(run_geom, area_100000_wide, polygon(100000, 60, 30, 40), "area")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, centroid_100000_wide, polygon(100000, 60, 30, 40), "centroid")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, area_back_and_forth_20002, back_and_forth(9998), "area")
    ->Unit(benchmark::kMillisecond);
// Refused: more crossings than make-valid is given.
BENCHMARK_CAPTURE(run_geom, area_star_2001, star(2001), "area", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, buffer_point,
                  std::string(R"({"type":"Point","coordinates":[10,50]} 100)"), "buffer")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run_geom, buffer_100_planar, polygon(100, 1000, 1000, 500) + " 20", "buffer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, buffer_100_geographic, polygon(100, 10, 50, 0.5) + " 500", "buffer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, buffer_10000_planar, polygon(10000, 1000, 1000, 500) + " 5", "buffer")
    ->Unit(benchmark::kMillisecond);
// About 2.5 MB: more than one request can carry.
BENCHMARK_CAPTURE(run_geom, buffer_100000_planar, polygon(100000, 1000, 1000, 500) + " 5", "buffer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, buffer_10000_holes, holed_square() + " 100", "buffer")
    ->Unit(benchmark::kMillisecond);
// About 2 MiB each: the largest rings one request carries.
BENCHMARK_CAPTURE(run_geom, buffer_40000_planar, polygon(40000, 100000, 100000, 20000) + " 10",
                  "buffer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, buffer_40000_outline, outline(40000, 10, 50, 1.5) + " 10", "buffer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, buffer_5000_points, points(5000) + " 100", "buffer")
    ->Unit(benchmark::kMillisecond);
// A radius that dwarfs the edges: every piece overlaps thousands of others.
BENCHMARK_CAPTURE(run_geom, buffer_2000_crowded, polygon(2000, 1000, 1000, 1) + " 1000", "buffer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, buffer_40000_crowded, polygon(40000, 1000, 1000, 1000) + " 1000",
                  "buffer")
    ->Unit(benchmark::kMillisecond);
// A radius far beyond what doubles can add to these coordinates: refused.
BENCHMARK_CAPTURE(
    run_geom, buffer_huge_radius,
    std::string(
        R"({"type":"Polygon","coordinates":[[[0,0],[1000,0],[1010,1000],[1,1000],[0,5]],[[400,400],[602,400],[601,600],[400,601],[400,400]]]} 61921900030504924853)"),
    "buffer", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, intersect_10000_holes, holed_square() + "\n\n" + holed_square(),
                  "intersect")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, intersect_back_and_forth_20002,
                  polygon(4, 202, 2, 1) + "\n\n" + back_and_forth(9998), "intersect")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_geom, intersect_1000,
                  polygon(1000, 10, 50, 0.5) + "\n\n" + polygon(1000, 10.4, 50.1, 0.5), "intersect")
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Polygon buffers side by side with GEOS's own buffer(r, 8) of the same rings
// in the same metres: each `buffer_*` case below has a `geos_*` twin.
// ---------------------------------------------------------------------------

using geom::Point;
using geom::PointList;
using Rings = std::vector<PointList>;

// A case: GeoJSON polygons (degrees when `zone` is set, else planar), the
// radius, and the same polygons in the metres the tool buffers them in.
struct BufferCase {
  std::vector<Rings> polygons;
  double radius = 0;
  std::optional<geom::UtmZone> zone;
};

std::string rings_json(const Rings& rings) {
  std::string out = R"({"type":"Polygon","coordinates":[)";
  for (std::size_t k = 0; k < rings.size(); ++k) {
    out += k ? ",[" : "[";
    for (std::size_t i = 0; i < rings[k].size(); ++i)
      out += fmt::format("{}[{:.6f},{:.6f}]", i ? "," : "", rings[k][i].x, rings[k][i].y);
    out += ']';
  }
  return out + "]}";
}

std::string case_body(const BufferCase& c) {
  std::string out;
  if (c.polygons.size() == 1) {
    out = rings_json(c.polygons.front());
  } else {
    out = R"({"type":"FeatureCollection","features":[)";
    for (std::size_t i = 0; i < c.polygons.size(); ++i)
      out += fmt::format(R"({}{{"type":"Feature","properties":{{}},"geometry":{}}})", i ? "," : "",
                         rings_json(c.polygons[i]));
    out += "]}";
  }
  return out + fmt::format(" {}", c.radius);
}

// A closed ring of n vertices around `centre`, vertex i at angle t and
// radius `r(i, t)`, flattened to 0.6 in y.
template <class Radius>
PointList closed_ring(int n, Point centre, Radius r) {
  PointList ring;
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * 3.141592653589793 * (i % n) / n;
    const double radius = r(i % n, t);
    ring.push_back({centre.x + radius * std::cos(t), centre.y + 0.6 * radius * std::sin(t)});
  }
  return ring;
}

// The seeded random walk of `outline` above, as rings.
PointList walk_ring(int n, Point centre, double r, std::uint64_t seed) {
  std::uint64_t state = seed;
  double wander = 0;
  std::vector<double> radii;
  for (int i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    wander += (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.02;
    wander *= 0.999;
    radii.push_back(r * (1 + wander));
  }
  return closed_ring(n, centre, [&radii](int i, double) { return radii[i]; });
}

// Iceland from the tests' fixture, resampled to n vertices evenly along its
// length, in metres of a local frame (planar).
PointList real_outline(int n) {
  std::ifstream file(PELLORIAND_FIXTURES "/geom_outlines.json");
  std::stringstream text;
  text << file.rdbuf();
  boost::json::monotonic_resource resource;
  const auto doc = json::read_json(text.str(), &resource);
  PointList source;
  for (const auto& position :
       doc->at("features").at(0).at("geometry").at("coordinates").at(0).as_array())
    source.push_back(
        {position.at(0).to_number<double>() * 111320 * std::cos(65 * 0.017453292519943295),
         position.at(1).to_number<double>() * 110574});
  std::vector<double> along{0};
  for (std::size_t i = 1; i < source.size(); ++i)
    along.push_back(along.back() +
                    std::hypot(source[i].x - source[i - 1].x, source[i].y - source[i - 1].y));
  PointList ring;
  std::size_t edge = 1;
  for (int i = 0; i < n; ++i) {
    const double at = along.back() * i / n;
    while (along[edge] < at) ++edge;
    const double f = (at - along[edge - 1]) / (along[edge] - along[edge - 1]);
    ring.push_back({source[edge - 1].x + f * (source[edge].x - source[edge - 1].x),
                    source[edge - 1].y + f * (source[edge].y - source[edge - 1].y)});
  }
  ring.push_back(ring.front());
  return ring;
}

// A ring of `side` with an n x n grid of square holes of side `hole`, `step`
// apart; `diamond` turns the whole figure by 45 degrees.
Rings holed(double side, int n, double hole, double step, bool diamond) {
  const auto turn = [diamond](Point p) {
    return diamond ? Point{(p.x - p.y) * 0.7071067811865476, (p.x + p.y) * 0.7071067811865476} : p;
  };
  const auto square = [&turn](double x, double y, double s, bool clockwise) {
    PointList ring{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}};
    if (clockwise) std::reverse(ring.begin(), ring.end());
    for (Point& p : ring) p = turn(p);
    return ring;
  };
  Rings rings{square(0, 0, side, false)};
  const double first = (side - (n - 1) * step - hole) / 2;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      rings.push_back(square(first + i * step, first + j * step, hole, true));
  return rings;
}

// 1,589 province-like polygons of 54 vertices around 10°E 50°N (about 2 MiB).
std::vector<Rings> counties() {
  std::vector<Rings> out;
  for (int i = 0; i < 1589; ++i)
    out.push_back({walk_ring(54, {8 + 0.1 * (i % 40), 48 + 0.1 * (i / 40)}, 0.04, 777 + i)});
  return out;
}

const geom::UtmZone ZONE_32{32, false, false};

BufferCase planar(Rings rings, double radius) {
  return {{std::move(rings)}, radius, std::nullopt};
}

// GEOS's own buffer of each polygon, in the tool's metres.
void run_geos_buffer(benchmark::State& state, const BufferCase& c) {
  const geom::Geos geos;
  std::vector<geom::Geos::Owned> inputs;
  for (Rings rings : c.polygons) {
    if (c.zone)
      for (PointList& ring : rings)
        for (Point& p : ring) p = geom::utm_project(*c.zone, p);
    inputs.push_back(geos.polygon(rings));
  }
  for (auto _ : state)
    for (const auto& input : inputs)
      benchmark::DoNotOptimize(geos.own(GEOSBuffer_r(geos.handle(), input.get(), c.radius, 8)));
}

void run_buffer(benchmark::State& state, const BufferCase& c) {
  run_geom(state, case_body(c), "buffer");
}

#define BUFFER_ROW(name, ...)                                                                     \
  BENCHMARK_CAPTURE(run_buffer, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->Iterations(1); \
  BENCHMARK_CAPTURE(run_geos_buffer, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)

const auto wavy = [](int, double t) { return 20000 + 300 * std::sin(400 * t); };
const auto smooth = [](int, double) { return 20000.0; };

BUFFER_ROW(smooth_16k_r10, planar({closed_ring(16000, {100000, 100000}, smooth)}, 10));
BUFFER_ROW(smooth_64k_r10, planar({closed_ring(64000, {100000, 100000}, smooth)}, 10));
BUFFER_ROW(real_outline_64k_r10, planar({real_outline(64000)}, 10));
BUFFER_ROW(ring_2mib_85k_r10, BufferCase{{{walk_ring(85000, {10, 50}, 1.5, 12345)}}, 10, ZONE_32});
BUFFER_ROW(counties_1589_r100, BufferCase{counties(), 100, ZONE_32});
BUFFER_ROW(diamond_10000_holes_r100, planar(holed(20, 100, 0.02, 0.05, true), 100));
BUFFER_ROW(square_10000_holes_r0001, planar(holed(100000, 100, 1, 1000, false), 0.0001));
BUFFER_ROW(wavy_40k_r10, planar({closed_ring(40000, {100000, 100000}, wavy)}, 10));
BUFFER_ROW(wavy_40k_r5000, planar({closed_ring(40000, {100000, 100000}, wavy)}, 5000));

}  // namespace
