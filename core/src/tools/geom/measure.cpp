// Measures of the geometry tool that do not depend on one UTM zone: the
// geodesic area of wide geographic polygons on the WGS 84 ellipsoid
// (GeographicLib's PolygonArea), and the planes in which centroids are
// weighed (a zone's UTM metres, or a Lambert azimuthal equal-area plane
// centred on a wide shape, so that its centroid stays on the shape).
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>
#include <algorithm>
#include <cmath>

#include "geodesy.h"
#include "tools/geom/geom.h"

namespace pelloriand::tools::geom {
namespace {

using geodesy::DEGREES_PER_RADIAN;
using geodesy::RADIANS_PER_DEGREE;

// The whole plane of longitudes and latitudes, in square degrees.
constexpr double WHOLE_PLANE = 360.0 * 180.0;
// The radius of the sphere with the ellipsoid's surface area.
constexpr double AUTHALIC_RADIUS = 6371007.180918475;

// The area of the ring's inside on the ellipsoid, edges taken as geodesics.
// Which side is inside follows the ring's turn in the plane of longitudes
// and latitudes (GeoJSON does not fix the winding), so a ring larger than a
// hemisphere keeps its size and one around a pole encloses that pole. A ring
// over the whole plane, whose edges along both poles have no length on the
// ellipsoid, is the whole surface.
double ring_ellipsoid_area(const PointList& ring) {
  const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
  const double planar = ring_signed_area(plane_ring(ring));
  if (planar == 0) return 0;
  if (std::abs(planar) >= WHOLE_PLANE) return wgs84.EllipsoidArea();
  GeographicLib::PolygonArea polygon(wgs84);
  for (const Point& p : ring) polygon.AddPoint(p.y, p.x);
  double perimeter = 0, area = 0;
  polygon.Compute(planar < 0, false, perimeter, area);
  return area;
}

}  // namespace

PointList plane_ring(const PointList& ring) {
  PointList out;
  out.reserve(ring.size() + 2);
  double shift = 0, latitude_sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Point p = ring[i];
    latitude_sum += p.y;
    if (i > 0) {
      const Point before = ring[i - 1];
      const double step = p.x - before.x;
      if (std::abs(step) > 180 && !(p.y == before.y && std::abs(p.y) == 90))
        shift -= 360 * std::round(step / 360);
    }
    out.push_back({p.x + shift, p.y});
  }
  if (shift != 0) {
    const double pole = latitude_sum < 0 ? -90 : 90;
    out.push_back({out.back().x, pole});
    out.push_back({ring.front().x, pole});
  }
  return out;
}

double ellipsoid_polygon_area(const std::vector<PointList>& rings) {
  if (rings.empty()) return 0;
  double area = ring_ellipsoid_area(rings[0]);
  for (std::size_t i = 1; i < rings.size(); ++i) area -= ring_ellipsoid_area(rings[i]);
  return area;
}

CentroidPlane::CentroidPlane(const std::optional<UtmZone>& zone) : zone_(zone) {}

// Centred on the normalised mean of the exteriors' positions as unit
// vectors; when they cancel (a shape around the whole globe) on the first
// position.
CentroidPlane::CentroidPlane(const std::vector<std::vector<PointList>>& polygons)
    : azimuthal_(true) {
  double x = 0, y = 0, z = 0;
  Point first{0, 0};
  bool have_first = false;
  for (const std::vector<PointList>& rings : polygons) {
    if (rings.empty()) continue;
    for (const Point& p : rings[0]) {
      if (!have_first) first = p, have_first = true;
      const double phi = p.y * RADIANS_PER_DEGREE;
      const double lambda = p.x * RADIANS_PER_DEGREE;
      x += std::cos(phi) * std::cos(lambda);
      y += std::cos(phi) * std::sin(lambda);
      z += std::sin(phi);
    }
  }
  const double horizontal = std::hypot(x, y);
  Point centre = first;
  if (std::hypot(horizontal, z) > 1e-9) {
    // Longitudes of the frame (unwrapped ones beyond 180 included) stay near
    // the centre's.
    double longitude = std::atan2(y, x) * DEGREES_PER_RADIAN;
    while (longitude - first.x > 180) longitude -= 360;
    while (longitude - first.x < -180) longitude += 360;
    centre = {longitude, std::atan2(z, horizontal) * DEGREES_PER_RADIAN};
  }
  centre_longitude_ = centre.x;
  sin_centre_ = std::sin(centre.y * RADIANS_PER_DEGREE);
  cos_centre_ = std::cos(centre.y * RADIANS_PER_DEGREE);
}

Point CentroidPlane::project(Point p) const {
  if (!azimuthal_) return zone_ ? utm_project(*zone_, p) : p;
  const double phi = p.y * RADIANS_PER_DEGREE;
  const double d_lambda = (p.x - centre_longitude_) * RADIANS_PER_DEGREE;
  const double cos_c =
      sin_centre_ * std::sin(phi) + cos_centre_ * std::cos(phi) * std::cos(d_lambda);
  // The antipode of the centre has no single image; it is put on the rim.
  const double k = AUTHALIC_RADIUS * std::sqrt(2 / std::max(1 + cos_c, 1e-12));
  return {k * std::cos(phi) * std::sin(d_lambda),
          k * (cos_centre_ * std::sin(phi) - sin_centre_ * std::cos(phi) * std::cos(d_lambda))};
}

Point CentroidPlane::unproject(Point p) const {
  if (!azimuthal_) return zone_ ? utm_unproject_framed(*zone_, p) : p;
  const double rho = std::hypot(p.x, p.y);
  const double latitude_centre = std::atan2(sin_centre_, cos_centre_) * DEGREES_PER_RADIAN;
  if (rho == 0) return {centre_longitude_, latitude_centre};
  const double c = 2 * std::asin(std::min(rho / (2 * AUTHALIC_RADIUS), 1.0));
  const double phi = std::asin(
      std::clamp(std::cos(c) * sin_centre_ + p.y * std::sin(c) * cos_centre_ / rho, -1.0, 1.0));
  const double d_lambda = std::atan2(
      p.x * std::sin(c), rho * cos_centre_ * std::cos(c) - p.y * sin_centre_ * std::sin(c));
  return {centre_longitude_ + d_lambda * DEGREES_PER_RADIAN, phi * DEGREES_PER_RADIAN};
}

}  // namespace pelloriand::tools::geom
