// The polygon buffer's region built from its boundary: the geom buffer's
// pieces (a rectangle of width 2r along every edge and a 32-gon at every
// vertex of every ring) and the polygon's own area, united without an overlay
// of the pieces (see offset.cpp).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "tools/geom/geom.h"
#include "tools/geom/geos.h"

namespace pelloriand::tools::geom {

using Polygons = std::vector<std::vector<PointList>>;

// Even-odd point location among the edges of closed rings, with the edges
// sorted into horizontal strips so that a query reads only the edges of its
// strip.
class RingLocator {
 public:
  explicit RingLocator(const std::vector<PointList>& rings);
  // Whether `p` lies inside an odd number of the rings.
  [[nodiscard]] bool inside(Point p) const;

 private:
  [[nodiscard]] std::size_t strip(double y) const;
  [[nodiscard]] std::pair<std::size_t, std::size_t> span(const std::pair<Point, Point>& e) const;

  std::vector<std::pair<Point, Point>> edges_;
  std::vector<std::vector<std::uint32_t>> strips_;
  double low_ = std::numeric_limits<double>::infinity();
  double high_ = -std::numeric_limits<double>::infinity();
  double height_ = 1;
  std::size_t count_ = 1;  // strips
};

// The 33 points of the 32-gon around `centre` with radii rx and ry, the last
// repeating the first up to rounding.
[[nodiscard]] PointList circle(Point centre, double rx, double ry);

// The pieces of one closed ring, in ring order: the circle at each vertex,
// then the rectangle of width 2r along the edge leaving it. An edge of no
// length has no rectangle; a vertex that repeats the one before it adds the
// same circle again, so it is left out.
void ring_pieces(const PointList& ring, double r, std::vector<PointList>& out);

// The union of the pieces of closed `rings` with r and of the polygon's own
// area as make-valid reads it, as polygons (exterior first, any orientation). Nothing when the
// pieces crowd each other too much for this route (a radius far beyond the
// edges), or when the boundary found does not close into rings: the caller
// then unites the pieces by overlay.
[[nodiscard]] std::optional<Polygons> union_from_boundary(const std::vector<PointList>& rings,
                                                          double r, const Geos& geos);

}  // namespace pelloriand::tools::geom
