// The GEOS context and the conversions between the tool's point lists and
// GEOS geometries (see geom_geos.h).
#include "tools/geom_geos.h"

#include <cmath>
#include <new>

namespace pelloriand::tools::geom {
namespace {

// GEOS hands errors to this handler before it returns null; the text is for
// developers (it names GEOS internals), so it is dropped and the operation's
// own sentence is shown instead.
void ignore_message(const char* /*message*/, void* /*user*/) {}

// Exact coordinate equality with no tolerance, used to drop repeated positions and closing
// duplicates.
bool same(Point a, Point b) {
  return a.x == b.x && a.y == b.y;
}

// Whether the path a -> b -> c turns straight back at b: the two steps are
// collinear and point in opposite directions.
bool turns_back(Point a, Point b, Point c) {
  // A zero cross product means the two steps are collinear, and a negative dot product means they
  // point opposite ways. For a=(0,0), b=(2,0), c=(1,0), u=(2,0) and v=(-1,0) give cross 0 and dot
  // -2, so b is a spike.
  const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
  return ux * vy - uy * vx == 0 && ux * vx + uy * vy < 0;
}

// Written as a negated `<=` so that a NaN coordinate also fails the test and makes this return
// false.
bool within_library_limit(const std::vector<PointList>& rings) {
  for (const PointList& ring : rings)
    for (const Point& p : ring)
      if (!(std::abs(p.x) <= LIBRARY_COORDINATE_LIMIT && std::abs(p.y) <= LIBRARY_COORDINATE_LIMIT))
        return false;
  return true;
}

}  // namespace

// For (0,0),(2,0),(1,0),(1,1),(0,0), the point (1,0) pops (2,0), leaving (0,0),(1,0),(1,1),(0,0).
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
  // Each pass either pops a last position that turns back into, or repeats, the first live one, or
  // skips a first position that is a spike between the last and the second. It stops when a pass
  // changes nothing or fewer than three positions remain.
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
  // An empty ring stays empty, with no closing point.
  if (!out.empty()) out.push_back(out.front());
  return out;
}

Geos::Geos() : handle_(GEOS_init_r()) {
  if (handle_ == nullptr) throw std::bad_alloc();
  // Messages are dropped, so failures surface only as null results, which `own` turns into
  // GeomError.
  GEOSContext_setErrorMessageHandler_r(handle_, ignore_message, nullptr);
}

Geos::~Geos() {
  GEOS_finish_r(handle_);
}

// A null from any GEOS call becomes GeomError{failure}; otherwise the deleter keeps the context
// handle needed to destroy the geometry.
Geos::Owned Geos::own(GEOSGeometry* g) const {
  if (g == nullptr) throw GeomError{failure};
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
    // An open ring is closed, then the last point is repeated until there are four points. For
    // example, (0,0),(1,0) becomes (0,0),(1,0),(0,0),(0,0).
    if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) append(ring.front());
    while (xy.size() < 8) append({xy[xy.size() - 2], xy.back()});
  }
  GEOSCoordSequence* sequence =
      GEOSCoordSeq_copyFromBuffer_r(handle_, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0);
  if (sequence == nullptr) throw GeomError{failure};
  return own(GEOSGeom_createLinearRing_r(handle_, sequence));
}

Geos::Owned Geos::polygon(const std::vector<PointList>& rings) const {
  // No rings gives an empty polygon, not an error.
  if (rings.empty()) return own(GEOSGeom_createEmptyPolygon_r(handle_));
  Owned shell = linear_ring(rings.front());
  std::vector<Owned> holes;
  holes.reserve(rings.size() - 1);
  for (std::size_t i = 1; i < rings.size(); ++i) holes.push_back(linear_ring(rings[i]));
  std::vector<GEOSGeometry*> raw;
  raw.reserve(holes.size());
  for (Owned& hole : holes) raw.push_back(hole.release());
  // The shell and holes are released into the new polygon, so the Owned wrappers no longer destroy
  // them.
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
  // Backtracking spikes are removed before GEOS repairs the polygon.
  return own(GEOSMakeValid_r(handle_, polygon(cleaned).get()));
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
  // The repaired result may be a multipolygon or collection; polygons_of flattens it into separate
  // polygons.
  polygons_of(made_valid(rings).get(), parts);
  return parts;
}

PointList Geos::ring_points(const GEOSGeometry* ring) const {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(handle_, ring);
  unsigned size = 0;
  if (sequence == nullptr || GEOSCoordSeq_getSize_r(handle_, sequence, &size) == 0)
    throw GeomError{failure};
  std::vector<double> xy(2 * static_cast<std::size_t>(size));
  // A zero-length sequence skips the copy and yields an empty list.
  if (size > 0 && GEOSCoordSeq_copyToBuffer_r(handle_, sequence, xy.data(), 0, 0) == 0)
    throw GeomError{failure};
  PointList out(size);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {xy[2 * i], xy[2 * i + 1]};
  return out;
}

// Recursion through multipolygons and collections gathers every non-empty polygon, exterior ring
// first. Points, lines and other types are skipped.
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
