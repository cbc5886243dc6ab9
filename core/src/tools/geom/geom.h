// The geometry tool's shared ground: the GeoJSON feature model (features held
// as pointers into one parsed Boost.JSON document, never copied), structured
// readers for the coordinate shapes the operations need, the UTM frame in which
// geographic input is measured. The entry and the area, length and centroid operations live in
// geom.cpp, the buffer in buffer.cpp, the intersection in intersect.cpp and the bridge to
// GEOS in geos.cpp.
//
// Input limits: documents are read by json::read_json, so they nest at most
// json::MAX_READ_DEPTH levels and every number is a finite double.
// Coordinates handed to GEOS are held below
// LIBRARY_COORDINATE_LIMIT so that its products of two coordinates stay
// finite. No walker recurses on input structure.
#pragma once

#include <boost/json/monotonic_resource.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

namespace pelloriand::tools::geom {

using json::JsonValue;

// Every failure below the entry is thrown as one of these and turned into the
// tool's error at the entry; nothing else is thrown on purpose.
struct GeomError {
  std::string sentence;
  // The polygon library's own message, when it gave one: it names the
  // library's internals, so it is for a developer, never in the answer.
  std::string library_reason = {};
};

struct Point {
  double x = 0;  // longitude (degrees) when geographic, else planar units
  double y = 0;  // latitude (degrees) when geographic
};
using PointList = std::vector<Point>;

// The planar frame of a geographic input.
struct UtmZone {
  int number = 0;
  bool south = false;
  // The input crosses the antimeridian: longitudes are taken within 180
  // degrees of the zone's central meridian, so that 179.5 and -179.5 lie one
  // degree apart.
  bool unwrap = false;
  // Some position lies more than WIDE_LONGITUDE from the zone's central
  // meridian, where the zone's scale is off by more than the measures may be:
  // areas and centroids are taken on the ellipsoid instead (measure.cpp).
  bool wide = false;
};

// How far from a zone's central meridian (degrees of longitude) an input may
// reach and still be measured in that zone. At 4 degrees on the equator the
// zone's areal scale is 1.0041 (0.9996 squared times 1 + (4 pi / 180)
// squared), so a shape just inside measures within 0.5 % of its ellipsoidal
// area, and shapes nearer the meridian or the poles closer still.
inline constexpr double WIDE_LONGITUDE = 4;

// One feature of the input: either a member of the document that should be a
// Feature object, or a bare geometry standing for a Feature whose "geometry" it
// is. Points into the parsed document, which must outlive it.
struct Feature {
  const JsonValue* value = nullptr;
  bool bare_geometry = false;
};
using FeatureList = std::vector<Feature>;

inline constexpr double LIBRARY_COORDINATE_LIMIT = 1e100;

// normalize_features
//
// The Features of a Feature, a FeatureCollection or a bare geometry (any other
// "type" text with a "coordinates" member). Nothing for anything else,
// including a GeometryCollection at the top.
[[nodiscard]] std::optional<FeatureList> normalize_features(const JsonValue& value);

// feature_geometry: the "geometry" member (null included); throws "Null geometry".
[[nodiscard]] const JsonValue& feature_geometry(const Feature& feature);

// The "type" text of a geometry, empty when it has none.
[[nodiscard]] std::string_view geometry_type(const JsonValue& geometry);

// validate_features
//
// Checks every Feature in order: a geometry, an object with "coordinates"
// (not a GeometryCollection), and every position with two finite numbers.
// Returns the first failure's sentence.
[[nodiscard]] std::optional<std::string> validate_features(const FeatureList& features);

// collect_positions: every position of every Feature, in document order.
void collect_positions(const FeatureList& features, PointList& out);

// choose_projection: the UTM zone of the bounding-box centre when every
// position is within ±180 / ±90, else nothing. When the longitudes lie closer
// together taken modulo 360 (each negative one plus 360) than as they are,
// and then span less than 180 degrees, the box is that of the shifted
// longitudes and the zone unwraps them.
[[nodiscard]] std::optional<UtmZone> choose_projection(const FeatureList& features);

// choose_projection of a bare list of positions, as an input holding just
// those positions would get.
[[nodiscard]] std::optional<UtmZone> choose_projection(const PointList& points);

// The " (via UTM {})" note of the reports, " (on the WGS 84 ellipsoid)" for a
// wide input, or empty.
[[nodiscard]] std::string projection_note(const std::optional<UtmZone>& zone);

// A longitude taken within 180 degrees of the zone's central meridian when
// the zone unwraps (unchanged otherwise), and its way back into -180..180.
[[nodiscard]] double frame_longitude(const UtmZone& zone, double longitude);
[[nodiscard]] double wrap_longitude(double longitude);
// The rings of one geographic polygon as every operation reads them: each in
// the plane of longitudes and latitudes (plane_ring), turned whole turns so
// that the exterior's box centre lies within ±180 and each hole beside it,
// each longitude in the zone's frame. Planar rings (no zone) are left as
// they come.
void frame_rings(const std::optional<UtmZone>& zone, std::vector<PointList>& rings);

// utm_project / utm_unproject
//
// (longitude, latitude) to (easting, northing) and back. Every point of one
// input is projected with the same northing origin (the 10,000 km false
// northing exactly when the zone is south), so a shape that crosses the
// equator stays in one piece.
[[nodiscard]] Point utm_project(const UtmZone& zone, Point p);
[[nodiscard]] Point utm_unproject(const UtmZone& zone, Point p);
// utm_unproject with the longitude left in the zone's frame (see
// frame_longitude) instead of written back into -180..180.
[[nodiscard]] Point utm_unproject_framed(const UtmZone& zone, Point p);

// Structured readers. Each throws the shape sentence of `type` when the value
// does not have the structure: a ring needs at least one position, a polygon at
// least one ring, a position at least two numbers.
[[nodiscard]] Point read_position(const JsonValue& value, std::string_view type);
void read_ring(const JsonValue& value, std::string_view type, PointList& out);
// The rings of one Polygon's "coordinates": exterior first, then the holes.
[[nodiscard]] std::vector<PointList> read_polygon(const JsonValue& value, std::string_view type);

// Signed shoelace area of a ring, summed about its first point; the edge from
// the last point back to the first counts, so an open ring measures as its
// closed form.
[[nodiscard]] double ring_signed_area(const PointList& ring);
// |exterior| minus |each hole|.
[[nodiscard]] double polygon_area(const std::vector<PointList>& rings);

// plane_ring
//
// A geographic ring in the plane of longitudes and latitudes: each step
// taken the short way round, so that a ring across 180 degrees is one piece
// there (longitudes beyond ±180 included), except a step along a pole
// (latitude ±90 at both ends), which keeps its longitudes. A ring that so
// ends a whole turn away from its start goes round a pole: it is closed along
// the pole on the side of its mean latitude. A ring with no step longer than
// 180 degrees comes back bit for bit.
//
// Example:
//   [179,0],[-179,0],[-179,1],[179,1] -> [179,0],[181,0],[181,1],[179,1]
[[nodiscard]] PointList plane_ring(const PointList& ring);

// Measures of geographic rings (degrees, longitudes as the frame takes them)
// on the WGS 84 ellipsoid, in measure.cpp: the geodesic area of a
// polygon (|exterior| minus |each hole|), and the area-weighted centroid of
// polygons in a Lambert azimuthal equal-area plane centred on them.
[[nodiscard]] double ellipsoid_polygon_area(const std::vector<PointList>& rings);

// A plane in which polygons are weighed for their centroid: UTM metres of a
// zone, a Lambert azimuthal equal-area plane on a sphere, or the input's own
// coordinates.
class CentroidPlane {
 public:
  // The UTM plane of a zone that fits its input, or no plane (planar input).
  explicit CentroidPlane(const std::optional<UtmZone>& zone);
  // The equal-area plane centred on the polygons' positions (degrees).
  explicit CentroidPlane(const std::vector<std::vector<PointList>>& polygons);
  [[nodiscard]] Point project(Point p) const;
  [[nodiscard]] Point unproject(Point p) const;

 private:
  std::optional<UtmZone> zone_;
  bool azimuthal_ = false;
  double centre_longitude_ = 0, sin_centre_ = 0, cos_centre_ = 1;
};

// The area of one valid polygon: in the input's units without a zone, in
// the zone's UTM metres, or on the ellipsoid for a wide input.
[[nodiscard]] double measured_area(const std::optional<UtmZone>& zone,
                                   std::vector<PointList> rings);

// format_area: the two area lines of the reports.
[[nodiscard]] std::string format_area(double area, std::string_view note);

// Appends a written position: [x,y], each null when not finite.
void append_position(std::string& out, Point p);
void append_ring(std::string& out, const PointList& ring);

// The operations' entries, called by geom_tool.
[[nodiscard]] std::string buffer_geometry(const FeatureList& features,
                                          const std::optional<UtmZone>& zone, double radius);
[[nodiscard]] std::string intersect_text(std::string_view text);

// split_buffer_input
//
// Splits "<geojson> <radius>" at its last white-space character; the GeoJSON
// must end in "}" or "]" just before it and the radius must be a decimal
// number (or inf / nan). Throws the usage or sign sentence.
struct BufferInput {
  std::string_view geojson;
  double radius = 0;
};
[[nodiscard]] BufferInput split_buffer_input(std::string_view text);

// orient_ring
//
// Appends a ring written counter-clockwise (exterior) or clockwise (hole),
// starting at its lowest-x, then lowest-y point and closed again.
void orient_ring(const PointList& ring, bool exterior, PointList& out);

}  // namespace pelloriand::tools::geom
