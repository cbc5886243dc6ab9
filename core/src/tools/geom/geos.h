// GEOS, through its reentrant C API, for the geometry tool's buffer and
// intersection. Tool calls run on several threads at once, so every call
// opens its own context handle; GEOS keeps no other state between calls.
#pragma once

#include <geos_c.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/geom/geom.h"

namespace pelloriand::tools::geom {

// drop_backtracks
//
// The ring without its repeated positions and zero-area back-tracks: a
// position where the ring turns back along the line it came on goes, and so
// does one that only repeats the position before it, until none is left
// (around the ring's closing too). The enclosed area and the faces of every
// fill rule stay the same, and a ring that runs back and forth along one line
// thousands of times costs GEOS no more than its outline.
//
// Example:
//   [0,0],[2,0],[2,2],[0,2],[9,2],[0,2],[0,0] -> [0,0],[2,0],[2,2],[0,2]
[[nodiscard]] PointList drop_backtracks(const PointList& ring);

// One GEOS context for the length of one operation. GEOS reports failures
// through the context's message handler and a null (or exception) return;
// `own` turns a null into the operation's GeomError with `failure`, and the
// last message GEOS gave as its library_reason.
class Geos {
 public:
  Geos();
  ~Geos();
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  struct Deleter {
    GEOSContextHandle_t handle;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(handle, g); }
  };
  using Owned = std::unique_ptr<GEOSGeometry, Deleter>;

  [[nodiscard]] GEOSContextHandle_t handle() const { return handle_; }
  // Takes ownership of `g`; throws GeomError{failure} when it is null.
  [[nodiscard]] Owned own(GEOSGeometry* g) const;
  // Owns every geometry of `parts` as one collection of `type`.
  [[nodiscard]] Owned collection(int type, std::vector<Owned> parts) const;

  // A closed ring of at least four points: GEOS takes nothing shorter, so a
  // ring of fewer positions is padded with its last one (it has no area).
  [[nodiscard]] Owned linear_ring(const PointList& ring) const;
  [[nodiscard]] Owned polygon(const std::vector<PointList>& rings) const;
  // A polygon of one ring and no holes.
  [[nodiscard]] Owned polygon(const PointList& shell) const;

  // The polygon of `rings` as the tool reads every ring: itself when GEOS
  // finds it valid, else its make-valid (rings noded where they cross or
  // touch, the faces enclosed an odd number of levels deep kept), taken after
  // each ring's zero-area back-tracks are dropped (see drop_backtracks).
  [[nodiscard]] Owned valid_polygon(const std::vector<PointList>& rings) const;
  // make-valid of rings already known to be invalid, without their
  // back-tracks and within the operation's budget.
  [[nodiscard]] Owned made_valid(const std::vector<PointList>& rings) const;
  // The same as rings: `rings` unchanged when valid, else the made-valid
  // polygons (none when nothing has area). Rings whose coordinates GEOS cannot
  // multiply (beyond LIBRARY_COORDINATE_LIMIT) are taken as they come.
  [[nodiscard]] std::vector<std::vector<PointList>> valid_parts(
      const std::vector<PointList>& rings) const;

  // The polygons of a result (a Polygon, a MultiPolygon or a collection
  // holding them beside lines and points), each as rings: exterior first.
  void polygons_of(const GEOSGeometry* g, std::vector<std::vector<PointList>>& out) const;

  std::string failure = "The polygon library could not handle this geometry";
  // The operation's GeomError, carrying GEOS's last message; std::bad_alloc
  // when that message says an allocation failed.
  [[nodiscard]] GeomError failed() const;

 private:
  [[nodiscard]] PointList ring_points(const GEOSGeometry* ring) const;
  // Counts the places where edges of `rings` cross or touch (neighbours on a
  // ring aside) against the operation's budgets; throws past either.
  void spend_on_crossings(const std::vector<PointList>& rings) const;

  GEOSContextHandle_t handle_;
  // Set by GEOS's message handler (the handle is this object's alone) and
  // taken by failed().
  mutable std::string last_message_;
  // What one operation may spend on making rings valid (see
  // spend_on_crossings), and on pairs of edges whose boxes meet while
  // counting their crossings.
  mutable std::size_t repair_cost_left_ = 600000;
  mutable std::size_t candidates_left_ = 4000000;
};

}  // namespace pelloriand::tools::geom
