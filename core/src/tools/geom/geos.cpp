// The GEOS context and the conversions between the tool's point lists and
// GEOS geometries (see geos.h).
#include "tools/geom/geos.h"

#include <algorithm>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <new>
#include <utility>

namespace pelloriand::tools::geom {
namespace {

namespace bgi = boost::geometry::index;
using BgBox = boost::geometry::model::box<boost::geometry::model::d2::point_xy<double>>;

// What making one polygon valid costs besides its crossings, in the units of
// a crossing squared (about 1 µs): once, and for each vertex.
constexpr std::size_t MAKE_VALID_COST = 200;
constexpr std::size_t MAKE_VALID_VERTEX_COST = 5;
constexpr std::string_view TOO_MANY_CROSSINGS =
    "The Polygons' rings cross themselves or each other too often to be read";

// GEOS hands errors to this handler before it returns null. The text names
// GEOS internals, so the answer keeps the operation's own sentence and the
// text goes with the GeomError for a developer (see Geos::failed).
void keep_message(const char* message, void* user) noexcept {
  auto* kept = static_cast<std::string*>(user);
  try {
    kept->assign(message == nullptr ? "" : message);
  } catch (const std::bad_alloc&) {
    // Nothing may be thrown back into GEOS; the call fails on its own.
    kept->clear();
  }
}

bool same(Point a, Point b) {
  return a.x == b.x && a.y == b.y;
}

// Whether the path a -> b -> c turns straight back at b: the two steps are
// collinear and point in opposite directions.
bool turns_back(Point a, Point b, Point c) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
  return ux * vy - uy * vx == 0 && ux * vx + uy * vy < 0;
}

// Edges i and j of a closed ring of n edges share a position.
bool adjacent(std::size_t i, std::size_t j, std::size_t n) {
  const std::size_t d = i > j ? i - j : j - i;
  return d <= 1 || d + 1 == n;
}

// Which side of a -> b the point c lies on: 1, -1, or 0 on the line.
int side(Point a, Point b, Point c) {
  const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return (cross > 0) - (cross < 0);
}

bool between(Point a, Point b, Point c) {
  return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
         c.y <= std::max(a.y, b.y);
}

// Whether the segments a-b and c-d cross or touch.
bool segments_meet(Point a, Point b, Point c, Point d) {
  const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
  if (s1 * s2 < 0 && s3 * s4 < 0) return true;
  return (s1 == 0 && between(a, b, c)) || (s2 == 0 && between(a, b, d)) ||
         (s3 == 0 && between(c, d, a)) || (s4 == 0 && between(c, d, b));
}

bool within_library_limit(const std::vector<PointList>& rings) {
  for (const PointList& ring : rings)
    for (const Point& p : ring)
      if (!(std::abs(p.x) <= LIBRARY_COORDINATE_LIMIT && std::abs(p.y) <= LIBRARY_COORDINATE_LIMIT))
        return false;
  return true;
}

}  // namespace

PointList drop_backtracks(const PointList& ring) {
  // A stack: each position first takes back the ones it undoes.
  PointList out;
  out.reserve(ring.size());
  for (const Point& p : ring) {
    while (out.size() >= 2 && turns_back(out[out.size() - 2], out.back(), p)) out.pop_back();
    if (out.empty() || !same(out.back(), p)) out.push_back(p);
  }
  if (out.size() >= 2 && same(out.front(), out.back())) out.pop_back();
  // Around the closing: the last positions against the first ones.
  std::size_t first = 0;
  for (bool changed = true; changed && out.size() - first >= 3;) {
    changed = false;
    const std::size_t n = out.size();
    if (turns_back(out[n - 2], out[n - 1], out[first]) || same(out[n - 1], out[first])) {
      out.pop_back();
      changed = true;
    } else if (turns_back(out[n - 1], out[first], out[first + 1])) {
      ++first;
      changed = true;
    }
  }
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
  if (!out.empty()) out.push_back(out.front());
  return out;
}

Geos::Geos() : handle_(GEOS_init_r()) {
  if (handle_ == nullptr) throw std::bad_alloc();
  GEOSContext_setErrorMessageHandler_r(handle_, keep_message, &last_message_);
}

Geos::~Geos() {
  GEOS_finish_r(handle_);
}

GeomError Geos::failed() const {
  // GEOS catches whatever its calls throw, a failed allocation too, and
  // passes on only the message: the service is short of memory then, and the
  // caller must hear that rather than blame the geometry.
  // The message is taken, so a later failure never carries an older one.
  std::string reason = std::exchange(last_message_, {});
  if (reason == std::bad_alloc().what()) throw std::bad_alloc();
  return {failure, std::move(reason)};
}

Geos::Owned Geos::own(GEOSGeometry* g) const {
  if (g == nullptr) throw failed();
  return Owned(g, Deleter{handle_});
}

Geos::Owned Geos::collection(int type, std::vector<Owned> parts) const {
  std::vector<GEOSGeometry*> raw;
  raw.reserve(parts.size());
  for (Owned& part : parts) raw.push_back(part.release());
  GEOSGeometry* g =
      GEOSGeom_createCollection_r(handle_, type, raw.data(), static_cast<unsigned>(raw.size()));
  if (g == nullptr)
    for (GEOSGeometry* part : raw) GEOSGeom_destroy_r(handle_, part);
  return own(g);
}

Geos::Owned Geos::linear_ring(const PointList& ring) const {
  std::vector<double> xy;
  xy.reserve(2 * (ring.size() + 4));
  const auto append = [&xy](Point p) {
    xy.push_back(p.x);
    xy.push_back(p.y);
  };
  for (const Point& p : ring) append(p);
  if (!ring.empty()) {
    if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) append(ring.front());
    while (xy.size() < 8) append({xy[xy.size() - 2], xy.back()});
  }
  GEOSCoordSequence* sequence =
      GEOSCoordSeq_copyFromBuffer_r(handle_, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0);
  if (sequence == nullptr) throw failed();
  return own(GEOSGeom_createLinearRing_r(handle_, sequence));
}

Geos::Owned Geos::polygon(const std::vector<PointList>& rings) const {
  if (rings.empty()) return own(GEOSGeom_createEmptyPolygon_r(handle_));
  Owned shell = linear_ring(rings.front());
  std::vector<Owned> holes;
  holes.reserve(rings.size() - 1);
  for (std::size_t i = 1; i < rings.size(); ++i) holes.push_back(linear_ring(rings[i]));
  std::vector<GEOSGeometry*> raw;
  raw.reserve(holes.size());
  for (Owned& hole : holes) raw.push_back(hole.release());
  GEOSGeometry* g = GEOSGeom_createPolygon_r(handle_, shell.release(), raw.data(),
                                             static_cast<unsigned>(raw.size()));
  return own(g);
}

Geos::Owned Geos::polygon(const PointList& shell) const {
  return own(GEOSGeom_createPolygon_r(handle_, linear_ring(shell).release(), nullptr, 0));
}

Geos::Owned Geos::made_valid(const std::vector<PointList>& rings) const {
  std::vector<PointList> cleaned;
  cleaned.reserve(rings.size());
  for (const PointList& ring : rings) cleaned.push_back(drop_backtracks(ring));
  Owned polygon_cleaned = polygon(cleaned);
  if (GEOSisValid_r(handle_, polygon_cleaned.get()) == 1) return polygon_cleaned;
  spend_on_crossings(cleaned);
  return own(GEOSMakeValid_r(handle_, polygon_cleaned.get()));
}

// make-valid's cost grows much faster than the number of crossings of one
// polygon (about 0.7 s for 750 crossings of a random ring, 40 s for 12,000),
// starts at about 0.2 ms for a ring folded once and takes about 10 µs a
// vertex on long rings (0.8 s for 80,000 vertices folded once). So crossings
// are counted first, and each polygon made valid is charged the square of its
// crossings, MAKE_VALID_COST and MAKE_VALID_VERTEX_COST a vertex, against one
// budget for the whole operation of about 0.7 s: one polygon of 770
// crossings, a hundred of 50 each, 2,500 small ones that cross themselves
// once, or rings of 100,000 vertices in all.
void Geos::spend_on_crossings(const std::vector<PointList>& rings) const {
  struct Edge {
    Point a, b;
    std::size_t ring, index, count;  // the edge's ring, place and the ring's edge count
  };
  std::vector<Edge> edges;
  std::vector<std::pair<BgBox, std::size_t>> boxes;
  for (std::size_t k = 0; k < rings.size(); ++k) {
    const PointList& ring = rings[k];
    const std::size_t n = ring.size() < 2 ? 0 : ring.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
      const Point a = ring[i], b = ring[i + 1];
      boxes.emplace_back(
          BgBox({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}),
          edges.size());
      edges.push_back({a, b, k, i, n});
    }
  }
  const bgi::rtree<std::pair<BgBox, std::size_t>, bgi::rstar<16>> tree(boxes);
  const std::size_t cost = MAKE_VALID_COST + MAKE_VALID_VERTEX_COST * edges.size();
  std::size_t crossings = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    for (auto it = tree.qbegin(bgi::intersects(boxes[i].first)); it != tree.qend(); ++it) {
      if (candidates_left_ == 0) throw GeomError{std::string(TOO_MANY_CROSSINGS)};
      --candidates_left_;
      const Edge& f = edges[it->second];
      if (it->second <= i || (e.ring == f.ring && adjacent(e.index, f.index, e.count))) continue;
      if (!segments_meet(e.a, e.b, f.a, f.b)) continue;
      ++crossings;
      if (cost + crossings * crossings > repair_cost_left_)
        throw GeomError{std::string(TOO_MANY_CROSSINGS)};
    }
  }
  if (cost > repair_cost_left_) throw GeomError{std::string(TOO_MANY_CROSSINGS)};
  repair_cost_left_ -= cost + crossings * crossings;
}

Geos::Owned Geos::valid_polygon(const std::vector<PointList>& rings) const {
  Owned as_read = polygon(rings);
  if (GEOSisValid_r(handle_, as_read.get()) == 1) return as_read;
  return made_valid(rings);
}

std::vector<std::vector<PointList>> Geos::valid_parts(const std::vector<PointList>& rings) const {
  // Valid as read: the rings themselves, so their measures keep every digit.
  if (!within_library_limit(rings) || GEOSisValid_r(handle_, polygon(rings).get()) == 1)
    return {rings};
  std::vector<std::vector<PointList>> parts;
  polygons_of(made_valid(rings).get(), parts);
  return parts;
}

PointList Geos::ring_points(const GEOSGeometry* ring) const {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(handle_, ring);
  unsigned size = 0;
  if (sequence == nullptr || GEOSCoordSeq_getSize_r(handle_, sequence, &size) == 0) throw failed();
  std::vector<double> xy(2 * static_cast<std::size_t>(size));
  if (size > 0 && GEOSCoordSeq_copyToBuffer_r(handle_, sequence, xy.data(), 0, 0) == 0)
    throw failed();
  PointList out(size);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {xy[2 * i], xy[2 * i + 1]};
  return out;
}

void Geos::polygons_of(const GEOSGeometry* g, std::vector<std::vector<PointList>>& out) const {
  const int type = GEOSGeomTypeId_r(handle_, g);
  if (type == GEOS_POLYGON) {
    if (GEOSisEmpty_r(handle_, g) == 1) return;
    std::vector<PointList> rings;
    rings.push_back(ring_points(GEOSGetExteriorRing_r(handle_, g)));
    const int holes = GEOSGetNumInteriorRings_r(handle_, g);
    for (int i = 0; i < holes; ++i)
      rings.push_back(ring_points(GEOSGetInteriorRingN_r(handle_, g, i)));
    out.push_back(std::move(rings));
  } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
    const int n = GEOSGetNumGeometries_r(handle_, g);
    for (int i = 0; i < n; ++i) polygons_of(GEOSGetGeometryN_r(handle_, g, i), out);
  }
}

}  // namespace pelloriand::tools::geom
