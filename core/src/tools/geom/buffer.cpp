// The geometry tool's buffer: a 32-sided circle around each Point, and around
// each Polygon the polygon itself grown by the radius: the union of the
// polygon with one rectangle per edge and one 32-gon per vertex of every ring
// (so holes shrink by the radius and vanish when narrower than twice it).
//
// Geographic Points get their circle directly in degrees (the radius in
// metres over a sphere of 6371008.8 m, longitudes widened by 1 / cos latitude);
// geographic Polygons are buffered in UTM metres of the input's zone and
// turned back into degrees. Result rings are written counter-clockwise
// (exteriors) or clockwise (holes), closed, from where GEOS starts them.
#include <fmt/format.h>

#include <algorithm>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <limits>
#include <vector>

#include "geodesy.h"
#include "number.h"
#include "tools/geom/geom.h"
#include "tools/geom/geos.h"
#include "tools/geom/offset.h"
#include "unicode.h"

namespace pelloriand::tools::geom {
namespace {

namespace bgi = boost::geometry::index;
using BgPoint = boost::geometry::model::d2::point_xy<double>;
using BgBox = boost::geometry::model::box<BgPoint>;

constexpr std::string_view USAGE =
    "Usage: <geojson> <radius>  e.g. {\"type\":\"Point\",\"coordinates\":[0,0]} 100";
constexpr double EARTH_RADIUS = geodesy::MEAN_EARTH_RADIUS;
constexpr double RADIANS_TO_DEGREES = geodesy::DEGREES_PER_RADIAN;
constexpr double DEGREES_TO_RADIANS = geodesy::RADIANS_PER_DEGREE;
constexpr double LOWEST_COSINE = 1e-6;
constexpr std::string_view MERGE_FAILED =
    "Buffer failed — the polygon library could not merge the pieces";

struct Box {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  void expand(Point p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  // The box widened by `margin` on every side, for the R-trees.
  [[nodiscard]] BgBox bg(double margin = 0) const {
    return BgBox({min_x - margin, min_y - margin}, {max_x + margin, max_y + margin});
  }
};

// Leaves out the holes that change nothing: a hole whose own band fills it
// (every point of a hole lies within half its box's narrower side of its rim,
// and the pieces cover everything within r cos(pi/32) of a ring), whose band
// meets no other ring, inside a simple exterior and in no other hole's box.
// Its band then lies inside the polygon's area with the hole filled, so
// filling it gives the same union; the many small holes of a land-use map
// cost nothing this way.
void drop_filled_holes(std::vector<PointList>& rings, double r, const Geos& geos) {
  if (rings.size() < 2) return;
  if (GEOSisSimple_r(geos.handle(), geos.linear_ring(rings[0]).get()) != 1) return;
  std::vector<std::pair<BgBox, std::size_t>> edges, holes;
  std::vector<Box> boxes(rings.size());
  for (std::size_t k = 0; k < rings.size(); ++k) {
    const PointList& ring = rings[k];
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      Box edge;
      edge.expand(ring[i]);
      edge.expand(ring[i + 1]);
      edges.emplace_back(edge.bg(), k);
      boxes[k].expand(ring[i]);
    }
    if (k > 0 && !ring.empty()) holes.emplace_back(boxes[k].bg(), k);
  }
  using Tree = bgi::rtree<std::pair<BgBox, std::size_t>, bgi::rstar<16>>;
  const Tree edge_tree(edges);
  const Tree hole_tree(holes);
  const RingLocator exterior(std::vector<PointList>{rings[0]});
  std::vector<PointList> kept;
  kept.push_back(std::move(rings[0]));
  for (std::size_t k = 1; k < rings.size(); ++k) {
    const Box& b = boxes[k];
    const bool narrow = std::min(b.max_x - b.min_x, b.max_y - b.min_y) <= 2 * r * 0.995;
    const BgBox reach = b.bg(r);
    const auto other = [k](const std::pair<BgBox, std::size_t>& e) { return e.second != k; };
    const auto alone = [&](const Tree& tree, const BgBox& box) {
      return tree.qbegin(bgi::intersects(box) && bgi::satisfies(other)) == tree.qend();
    };
    if (narrow && !rings[k].empty() && alone(edge_tree, reach) &&
        alone(hole_tree, BgBox({rings[k][0].x, rings[k][0].y}, {rings[k][0].x, rings[k][0].y})) &&
        exterior.inside(rings[k][0]))
      continue;
    kept.push_back(std::move(rings[k]));
  }
  rings = std::move(kept);
}

// The largest coordinate magnitude and the larger side of the rings' box.
struct Extent {
  double size = 0;
  double magnitude = 0;
};
Extent rings_extent(const std::vector<PointList>& rings) {
  Box box;
  for (const PointList& ring : rings)
    for (const Point& p : ring) box.expand(p);
  if (!(box.max_x >= box.min_x)) return {};
  return {std::max(box.max_x - box.min_x, box.max_y - box.min_y),
          std::max({std::abs(box.min_x), std::abs(box.max_x), std::abs(box.min_y),
                    std::abs(box.max_y)})};
}

// The band's corners are coordinates plus or minus r, rounded to steps of
// about (magnitude + r) x 2^-52. Once a step exceeds 2^-10 of the polygon's
// size, the rounding erases its shape, so the band must resolve the polygon
// to at least 1/1024 of its size: magnitude + r at most size x 2^42. A
// polygon of one repeated point has no shape to lose.
bool band_resolves(const Extent& extent, double r) {
  return extent.size == 0 || extent.magnitude + r <= std::ldexp(extent.size, 42);
}

// The pieces of the rings and the polygon's own area (as make-valid reads
// it, so a folded or self-touching ring keeps its lobes and a spike adds
// nothing) in one GEOS unary union: pieces grouped by an STR tree are united
// pairwise up the tree, and the overlay falls back on snapping where floating
// point cannot decide. Slow on long rings (every piece is an overlay
// operand), but it takes any crowding.
std::vector<std::vector<PointList>> overlay_union(const std::vector<PointList>& rings, double r,
                                                  const Geos& geos) {
  std::vector<PointList> pieces;
  for (const PointList& ring : rings) ring_pieces(ring, r, pieces);
  if (pieces.empty()) return {};
  std::vector<Geos::Owned> parts;
  parts.reserve(pieces.size() + 1);
  for (const PointList& piece : pieces) parts.push_back(geos.polygon(piece));
  parts.push_back(geos.valid_polygon(rings));
  const Geos::Owned all = geos.collection(GEOS_GEOMETRYCOLLECTION, std::move(parts));
  const Geos::Owned merged = geos.own(GEOSUnaryUnion_r(geos.handle(), all.get()));
  std::vector<std::vector<PointList>> result;
  geos.polygons_of(merged.get(), result);
  return result;
}

// The polygon grown by r: its area united with one rectangle per edge and
// one 32-gon per vertex of every ring, holes included. Built from the union's
// boundary (offset.cpp) where the pieces do not crowd each other, else
// by overlay.
std::vector<std::vector<PointList>> buffer_polygon(std::vector<PointList> rings, double r) {
  for (PointList& ring : rings)
    if (!ring.empty() && (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
      ring.push_back(ring.front());
  const Extent extent = rings_extent(rings);
  if (!(extent.magnitude <= LIBRARY_COORDINATE_LIMIT) || !(r <= LIBRARY_COORDINATE_LIMIT) ||
      !band_resolves(extent, r))
    throw GeomError{"Radius or coordinates too large to buffer a Polygon"};

  Geos geos;
  geos.failure = MERGE_FAILED;
  drop_filled_holes(rings, r, geos);
  std::optional<std::vector<std::vector<PointList>>> result = union_from_boundary(rings, r, geos);
  if (!result) result = overlay_union(rings, r, geos);
  // Counter-clockwise exteriors and clockwise holes, as GeoJSON wants them.
  for (std::vector<PointList>& polygon : *result)
    for (std::size_t k = 0; k < polygon.size(); ++k)
      if ((ring_signed_area(polygon[k]) > 0) != (k == 0))
        std::reverse(polygon[k].begin(), polygon[k].end());
  return std::move(*result);
}

void append_polygon(std::string& out, const std::vector<PointList>& rings,
                    const std::optional<UtmZone>& zone) {
  out += '[';
  for (std::size_t k = 0; k < rings.size(); ++k) {
    if (k > 0) out += ',';
    if (!zone) {
      append_ring(out, rings[k]);
      continue;
    }
    PointList points = rings[k];
    for (Point& p : points) p = utm_unproject(*zone, p);
    append_ring(out, points);
  }
  out += ']';
}

void append_polygons(std::string& out, const std::vector<std::vector<PointList>>& polygons,
                     const std::optional<UtmZone>& zone) {
  if (polygons.size() == 1) {
    out += "{\"type\":\"Polygon\",\"coordinates\":";
    append_polygon(out, polygons.front(), zone);
    out += '}';
    return;
  }
  out += "{\"type\":\"MultiPolygon\",\"coordinates\":[";
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    if (i > 0) out += ',';
    append_polygon(out, polygons[i], zone);
  }
  out += "]}";
}

}  // namespace

BufferInput split_buffer_input(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end;
    if (text::is_white_space(text::previous_code_point(text, start))) {
      const std::string_view geojson = text.substr(0, start);
      if (geojson.empty() || (geojson.back() != '}' && geojson.back() != ']'))
        throw GeomError{std::string(USAGE)};
      const std::optional<double> radius = number::parse_decimal(text.substr(end));
      if (!radius) throw GeomError{std::string(USAGE)};
      if (!(*radius > 0)) throw GeomError{"Radius must be positive"};
      return {geojson, *radius};
    }
    end = start;
  }
  throw GeomError{std::string(USAGE)};
}

std::string buffer_geometry(const FeatureList& features, const std::optional<UtmZone>& zone,
                            double radius) {
  std::vector<std::string> results;
  results.reserve(features.size());
  for (const Feature& feature : features) {
    const JsonValue& geometry = feature_geometry(feature);
    const std::string_view type = geometry_type(geometry);
    std::string result;
    if (type == "Point") {
      const Point centre = read_position(geometry.as_object().at("coordinates"), type);
      double rx = radius, ry = radius;
      if (zone) {
        ry = radius / EARTH_RADIUS * RADIANS_TO_DEGREES;
        rx = ry / std::max(std::cos(centre.y * DEGREES_TO_RADIANS), LOWEST_COSINE);
      }
      result = "{\"type\":\"Polygon\",\"coordinates\":[";
      append_ring(result, circle(centre, rx, ry));
      result += "]}";
    } else {
      if (type != "Polygon")
        throw GeomError{fmt::format("buffer/intersect currently support Polygons (got {})", type)};
      std::vector<PointList> rings = read_polygon(geometry.as_object().at("coordinates"), type);
      if (zone)
        for (PointList& ring : rings)
          for (Point& p : ring) p = utm_project(*zone, p);
      std::vector<std::vector<PointList>> buffered;
      try {
        buffered = buffer_polygon(std::move(rings), radius);
      } catch (const GeomError&) {
        throw;
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        throw GeomError{std::string(MERGE_FAILED)};
      }
      append_polygons(result, buffered, zone);
    }
    results.push_back(std::move(result));
  }

  std::string out = "buffer:    ";
  if (results.size() == 1) {
    out += results.front();
    return out;
  }
  out += "{\"type\":\"GeometryCollection\",\"geometries\":[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out += ',';
    out += results[i];
  }
  out += "]}";
  return out;
}

}  // namespace pelloriand::tools::geom
