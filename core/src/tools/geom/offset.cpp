// The buffer's union built from its boundary (see offset.h).
//
// Every point of the union's boundary lies on a side of some piece and
// inside no piece. So the boundary is contained in the pieces' sides less
// the stretches proved interior: a side whose two ends lie inside one convex
// shape (a neighbouring edge's rectangle, or the set of points nearer an edge
// than the 32-gons' inradius r cos(pi/32), which the edge's rectangle and its
// two end circles cover) lies inside it too. What is left is about the raw
// offset curve of each ring: the outer sides of the rectangles, the few
// circle sides near each vertex's normal and the short bits of rectangle
// ends that stick out of a circle. Those sides are cut where they meet; a
// stretch between cuts is boundary when the point just off it, away from its
// own piece, lies in no piece and outside the polygon. The boundary stretches,
// directed with the region on their left, are walked into rings.
//
// Rounding is met three ways: points a few units in the last place apart are
// one node; the tips of two nearly parallel sides crossing a hair before
// their ends, too thin for the probes, are pruned as dangling chains; and an
// answer that still does not close, or that GEOS finds invalid, is not given
// (the caller's overlay answers instead). A side is compared only with the
// sides whose boxes it meets and with its own ring's neighbouring edges, so
// the cost grows with the rings' length, not with its square, until the
// radius dwarfs the edges.
#include "tools/geom/offset.h"

#include <algorithm>
#include <array>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace pelloriand::tools::geom {
namespace {

namespace bgi = boost::geometry::index;
using BgPoint = boost::geometry::model::d2::point_xy<double>;
using BgBox = boost::geometry::model::box<BgPoint>;

constexpr int CIRCLE_SIDES = 32;
// cos(pi/32), rounded down: a point nearer a vertex than r times this lies
// inside the vertex's 32-gon.
constexpr double INRADIUS = 0.99518472667;
// How far along the ring a side is compared with the neighbouring edges.
constexpr std::size_t WINDOW = 24;
// Sides kept per ring vertex, and pairs of sides whose boxes meet per side,
// beyond which the radius dwarfs the edges: the sides then cross each other
// quadratically often, and the overlay route is faster.
constexpr std::size_t CROWDED = 14;
constexpr std::size_t CROWDED_PAIRS = 24;

double circle_angle(int i) {
  return static_cast<double>(i) * 6.283185307179586 * 0.03125;
}

double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double distance2_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - a.x - t * dx, ey = p.y - a.y - t * dy;
  return ex * ex + ey * ey;
}

struct Edge {
  Point a, b;
};

// A piece for point queries: a rectangle along edge (a, b), or the 32-gon
// around a (when b == a).
struct Piece {
  Point a, b;
};

// The shapes a side can be proved inside: the rectangle of an edge, shrunk by
// a rounding margin, and the points nearer the edge than the 32-gons'
// inradius.
class Shapes {
 public:
  Shapes(double r, double margin) : r_(r), margin_(margin), near2_(sq(r * INRADIUS - margin)) {}

  [[nodiscard]] bool segment_inside(Point p, Point q, const Edge& e) const {
    if (distance2_to_segment(p, e.a, e.b) < near2_ && distance2_to_segment(q, e.a, e.b) < near2_)
      return true;
    return in_rectangle(p, e) && in_rectangle(q, e);
  }

 private:
  static double sq(double v) { return v * v; }
  [[nodiscard]] bool in_rectangle(Point p, const Edge& e) const {
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double l = std::sqrt(dx * dx + dy * dy);
    const double along = ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / l;
    const double across = std::abs((p.x - e.a.x) * dy - (p.y - e.a.y) * dx) / l;
    return along > margin_ && along < l - margin_ && across < r_ - margin_;
  }

  double r_;
  double margin_;
  double near2_;
};

// Whether a point lies in some piece: pieces found through an R-tree of their
// boxes, each tested exactly against its own corners.
class PieceIndex {
 public:
  PieceIndex(std::vector<Piece> pieces, double r) : pieces_(std::move(pieces)), r_(r) {
    for (int i = 0; i <= CIRCLE_SIDES; ++i) {
      const double theta = circle_angle(i);
      offsets_[i] = {std::cos(theta) * r, std::sin(theta) * r};
    }
    std::vector<std::pair<BgBox, std::uint32_t>> boxes;
    boxes.reserve(pieces_.size());
    for (std::uint32_t i = 0; i < pieces_.size(); ++i) {
      const Piece& p = pieces_[i];
      boxes.emplace_back(BgBox({std::min(p.a.x, p.b.x) - r, std::min(p.a.y, p.b.y) - r},
                               {std::max(p.a.x, p.b.x) + r, std::max(p.a.y, p.b.y) + r}),
                         i);
    }
    tree_ = Tree(boxes);
  }

  [[nodiscard]] bool covers(Point p) const {
    for (auto it = tree_.qbegin(bgi::intersects(BgPoint(p.x, p.y))); it != tree_.qend(); ++it) {
      const Piece& piece = pieces_[it->second];
      if (piece.a.x == piece.b.x && piece.a.y == piece.b.y ? in_circle(p, piece.a)
                                                           : in_rectangle(p, piece))
        return true;
    }
    return false;
  }

 private:
  using Tree = bgi::rtree<std::pair<BgBox, std::uint32_t>, bgi::rstar<16>>;

  // The rectangle's corners as the pieces have them: a + o, b + o, b - o, a - o.
  [[nodiscard]] bool in_rectangle(Point p, const Piece& piece) const {
    const double dx = piece.b.x - piece.a.x, dy = piece.b.y - piece.a.y;
    const double l = std::sqrt(dx * dx + dy * dy);
    const Point o{dy / l * r_, -dx / l * r_};
    const std::array<Point, 4> c{
        Point{piece.a.x + o.x, piece.a.y + o.y}, Point{piece.b.x + o.x, piece.b.y + o.y},
        Point{piece.b.x - o.x, piece.b.y - o.y}, Point{piece.a.x - o.x, piece.a.y - o.y}};
    // The corners run counter-clockwise for a positive radius.
    for (std::size_t i = 0; i < 4; ++i)
      if (cross(c[i], c[(i + 1) % 4], p) < 0) return false;
    return true;
  }

  // Only the side facing the point (and its neighbours, against rounding) can
  // have the point outside it once the point is within r of the centre.
  [[nodiscard]] bool in_circle(Point p, Point centre) const {
    const double qx = p.x - centre.x, qy = p.y - centre.y;
    const double q2 = qx * qx + qy * qy;
    if (q2 > r_ * r_ * (1 + 1e-9)) return false;
    if (q2 < r_ * r_ * INRADIUS * INRADIUS * (1 - 1e-9)) return true;
    double angle = std::atan2(qy, qx);
    if (angle < 0) angle += 6.283185307179586;
    const int side = static_cast<int>(angle / (6.283185307179586 / CIRCLE_SIDES));
    for (int k = side - 1; k <= side + 1; ++k) {
      const int i = (k + CIRCLE_SIDES) % CIRCLE_SIDES;
      const Point a{centre.x + offsets_[i].x, centre.y + offsets_[i].y};
      const Point b{centre.x + offsets_[i + 1].x, centre.y + offsets_[i + 1].y};
      if (cross(a, b, p) < 0) return false;
    }
    return true;
  }

  std::vector<Piece> pieces_;
  double r_;
  std::array<Point, CIRCLE_SIDES + 1> offsets_{};
  Tree tree_;
};

// A stretch of a piece's side, with a point inside the piece to tell which
// side of it the piece lies on.
struct Side {
  Point p, q;
  Point inner;
};

// The sides of every piece of the rings that no neighbouring edge's shape
// proves interior; and the pieces themselves.
class SideCollector {
 public:
  SideCollector(double r, double margin) : r_(r), shapes_(r, margin) {
    for (int i = 0; i <= CIRCLE_SIDES; ++i) {
      const double theta = circle_angle(i);
      offsets_[i] = {std::cos(theta) * r, std::sin(theta) * r};
    }
  }

  void add_ring(const PointList& ring) {
    if (ring.size() <= 2) return;
    // The ring's distinct vertices in order (it is closed: the last repeats the first).
    PointList v;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
      if (v.empty() || ring[i].x != v.back().x || ring[i].y != v.back().y) v.push_back(ring[i]);
    while (v.size() > 1 && v.back().x == v.front().x && v.back().y == v.front().y) v.pop_back();
    vertices_ += v.size();
    edges_.clear();
    if (v.size() > 1)
      for (std::size_t i = 0; i < v.size(); ++i) edges_.push_back({v[i], v[(i + 1) % v.size()]});
    window_ = window();
    if (crowded_) return;
    for (std::size_t i = 0; i < v.size(); ++i) {
      pieces.push_back({v[i], v[i]});
      add_circle(v[i], i);
      if (!edges_.empty()) add_rectangle(i);
    }
  }

  [[nodiscard]] bool crowded() const { return crowded_ || sides.size() > CROWDED * vertices_; }

  std::vector<Side> sides;
  std::vector<Piece> pieces;

 private:
  // Enough neighbours on each side to reach r along the ring from a vertex,
  // where the ring's edges are of a typical (median) length. A long ring
  // needing more than WINDOW of them is crowded.
  [[nodiscard]] std::size_t window() {
    if (edges_.empty()) return 0;
    std::vector<double> lengths;
    lengths.reserve(edges_.size());
    for (const Edge& e : edges_) lengths.push_back(std::hypot(e.b.x - e.a.x, e.b.y - e.a.y));
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    const double typical = lengths[lengths.size() / 2];
    const double steps = typical > 0 ? 1.5 * r_ / typical + 2 : WINDOW;
    if (!(steps <= static_cast<double>(WINDOW)) && edges_.size() > 2 * WINDOW) crowded_ = true;
    return std::min({WINDOW, static_cast<std::size_t>(std::max(2.0, steps)), edges_.size()});
  }

  // Whether the side p-q lies inside the shapes of the edges near `around`
  // (an edge index; `skip` is the edge whose own side this is).
  [[nodiscard]] bool interior(Point p, Point q, std::size_t around, std::size_t skip) const {
    const std::size_t n = edges_.size();
    for (std::size_t step = 0; step <= window_; ++step)
      for (const std::size_t k : {(around + step) % n, (around + 2 * n - step - 1) % n}) {
        if (k == skip) continue;
        if (shapes_.segment_inside(p, q, edges_[k])) return true;
      }
    return false;
  }

  // Vertex i of the ring sits between edges i - 1 and i.
  void add_circle(Point centre, std::size_t i) {
    std::array<Point, CIRCLE_SIDES + 1> c{};
    for (int k = 0; k <= CIRCLE_SIDES; ++k)
      c[k] = {centre.x + offsets_[k].x, centre.y + offsets_[k].y};
    // The ring the library closes: its last side ends at the first point.
    c[CIRCLE_SIDES] = c[0];
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    for (int k = 0; k < CIRCLE_SIDES; ++k)
      if (edges_.empty() || !interior(c[k], c[k + 1], i, none))
        sides.push_back({c[k], c[k + 1], centre});
  }

  // The two long sides of edge i's rectangle and the outer stretch of each
  // of its ends: within r cos(pi/32) of the vertex an end lies inside the
  // vertex's circle.
  void add_rectangle(std::size_t i) {
    const Edge& e = edges_[i];
    pieces.push_back({e.a, e.b});
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double l = std::sqrt(dx * dx + dy * dy);
    const Point o{dy / l * r_, -dx / l * r_};
    const Point middle{(e.a.x + e.b.x) / 2, (e.a.y + e.b.y) / 2};
    const auto add = [&](Point from, double sign, Point to_base, double to_scale) {
      const Point p{from.x + sign * o.x, from.y + sign * o.y};
      const Point q{to_base.x + sign * o.x * to_scale, to_base.y + sign * o.y * to_scale};
      if (!interior(p, q, i, i)) sides.push_back({p, q, middle});
    };
    for (const double sign : {1.0, -1.0}) {
      add(e.a, sign, e.b, 1);
      add(e.a, sign, e.a, 0.99);
      add(e.b, sign, e.b, 0.99);
    }
  }

  double r_;
  Shapes shapes_;
  std::array<Point, CIRCLE_SIDES + 1> offsets_{};
  std::vector<Edge> edges_;
  std::size_t window_ = 0;
  std::size_t vertices_ = 0;
  bool crowded_ = false;
};

// Cuts the sides where they cross or touch each other. A crossing point is
// computed once and handed to both sides, so the pieces meet exactly.
class Noder {
 public:
  Noder(const std::vector<Side>& sides, double noise)
      : sides_(sides), noise_(noise), cuts_(sides.size()) {
    std::vector<std::pair<BgBox, std::uint32_t>> boxes;
    boxes.reserve(sides.size());
    for (std::uint32_t i = 0; i < sides.size(); ++i) {
      const Side& s = sides[i];
      boxes.emplace_back(BgBox({std::min(s.p.x, s.q.x), std::min(s.p.y, s.q.y)},
                               {std::max(s.p.x, s.q.x), std::max(s.p.y, s.q.y)}),
                         i);
    }
    const Tree tree(boxes);
    std::size_t pairs = 0;
    for (const auto& [box, i] : boxes)
      for (auto it = tree.qbegin(bgi::intersects(box)); it != tree.qend(); ++it) {
        if (it->second <= i) continue;
        if (++pairs > CROWDED_PAIRS * boxes.size()) return;
        meet(i, it->second);
      }
    complete_ = true;
  }

  // False when the sides met each other too often: the radius dwarfs the
  // edges, and the overlay is faster.
  [[nodiscard]] bool complete() const { return complete_; }

  // The stretches of side i between its cuts, in order.
  template <class Emit>
  void stretches(std::uint32_t i, Emit emit) {
    const Side& s = sides_[i];
    std::vector<Point>& cuts = cuts_[i];
    const double dx = s.q.x - s.p.x, dy = s.q.y - s.p.y;
    const auto along = [&](Point c) { return (c.x - s.p.x) * dx + (c.y - s.p.y) * dy; };
    std::sort(cuts.begin(), cuts.end(), [&](Point a, Point b) { return along(a) < along(b); });
    Point from = s.p;
    for (const Point& c : cuts) {
      if (c.x == from.x && c.y == from.y) continue;
      if (c.x == s.q.x && c.y == s.q.y) break;
      emit(from, c);
      from = c;
    }
    if (from.x != s.q.x || from.y != s.q.y) emit(from, s.q);
  }

 private:
  using Tree = bgi::rtree<std::pair<BgBox, std::uint32_t>, bgi::rstar<16>>;

  // An end within rounding noise of the other side's line counts as lying on
  // it (a circle's point a rounding error off a rectangle's side on an axis):
  // the other side is cut at that very end, so both meet in one node.
  void meet(std::uint32_t i, std::uint32_t j) {
    const Side& s = sides_[i];
    const Side& t = sides_[j];
    const double ls = std::hypot(s.q.x - s.p.x, s.q.y - s.p.y);
    const double lt = std::hypot(t.q.x - t.p.x, t.q.y - t.p.y);
    const double d1 = cross(t.p, t.q, s.p), d2 = cross(t.p, t.q, s.q);
    const double d3 = cross(s.p, s.q, t.p), d4 = cross(s.p, s.q, t.q);
    const bool n1 = std::abs(d1) <= noise_ * lt, n2 = std::abs(d2) <= noise_ * lt;
    const bool n3 = std::abs(d3) <= noise_ * ls, n4 = std::abs(d4) <= noise_ * ls;
    if (n1 || n2 || n3 || n4) {
      if (n1 && within(s.p, t)) cuts_[j].push_back(s.p);
      if (n2 && within(s.q, t)) cuts_[j].push_back(s.q);
      if (n3 && within(t.p, s)) cuts_[i].push_back(t.p);
      if (n4 && within(t.q, s)) cuts_[i].push_back(t.q);
      return;
    }
    if ((d1 > 0) == (d2 > 0) || (d3 > 0) == (d4 > 0)) return;
    const double f = d1 / (d1 - d2);
    const Point x{s.p.x + (s.q.x - s.p.x) * f, s.p.y + (s.q.y - s.p.y) * f};
    cuts_[i].push_back(x);
    cuts_[j].push_back(x);
  }

  // Whether c lies in the box of s widened by the noise.
  [[nodiscard]] bool within(Point c, const Side& s) const {
    return c.x >= std::min(s.p.x, s.q.x) - noise_ && c.x <= std::max(s.p.x, s.q.x) + noise_ &&
           c.y >= std::min(s.p.y, s.q.y) - noise_ && c.y <= std::max(s.p.y, s.q.y) + noise_;
  }

  const std::vector<Side>& sides_;
  double noise_;
  bool complete_ = false;
  std::vector<std::vector<Point>> cuts_;
};

// Directed boundary edges (the region on their left) linked into rings.
class RingBuilder {
 public:
  explicit RingBuilder(double snap) : snap_(snap) {}

  // Sides met twice (a spike's rectangle, drawn once each way) give one edge.
  void add(Point from, Point to) {
    const std::uint32_t a = node(from), b = node(to);
    if (a == b || !seen_.insert(static_cast<std::uint64_t>(a) << 32 | b).second) return;
    out_[a].push_back(static_cast<std::uint32_t>(edges_.size()));
    ++in_[b];
    edges_.push_back({a, b});
  }

  // The rings, or nothing when the edges do not close into rings.
  [[nodiscard]] std::optional<std::vector<PointList>> rings() {
    std::vector<bool> used(edges_.size(), false);
    if (!prune_dangles(used)) return std::nullopt;
    for (std::size_t n = 0; n < points_.size(); ++n)
      if (out_count_[n] != in_[n]) return std::nullopt;
    std::vector<PointList> out;
    // The nodes of the walk so far and where each stands in it: a node met
    // again closes a loop (the region pinched to a point), which becomes a
    // ring of its own.
    std::vector<std::uint32_t> path;
    std::vector<std::int64_t> where(points_.size(), -1);
    const auto close = [&](std::size_t from) {
      PointList ring;
      for (std::size_t k = from; k < path.size(); ++k) {
        ring.push_back(points_[path[k]]);
        where[path[k]] = -1;
      }
      ring.push_back(ring.front());
      path.resize(from);
      if (ring.size() >= 4 && ring_signed_area(ring) != 0) out.push_back(std::move(ring));
    };
    for (std::uint32_t first = 0; first < edges_.size(); ++first) {
      if (used[first]) continue;
      path.assign(1, edges_[first].from);
      where[edges_[first].from] = 0;
      std::uint32_t e = first;
      while (true) {
        used[e] = true;
        const std::optional<std::uint32_t> next = turn(e, used, first);
        if (!next) return std::nullopt;
        if (*next == first) break;
        const std::uint32_t at = edges_[e].to;
        if (where[at] >= 0) close(static_cast<std::size_t>(where[at]));
        where[at] = static_cast<std::int64_t>(path.size());
        path.push_back(at);
        e = *next;
      }
      close(0);
    }
    return out;
  }

 private:
  struct DirectedEdge {
    std::uint32_t from, to;
  };

  // Takes out, as used, the chains of edges that end in a node with no way
  // on or none in: the tips of two nearly parallel sides that cross a hair
  // before their ends, whose sliver the probes cannot resolve. False when
  // what is taken out is long enough to matter (a ring broken elsewhere).
  bool prune_dangles(std::vector<bool>& used) {
    out_count_.assign(points_.size(), 0);
    std::vector<std::vector<std::uint32_t>> into(points_.size());
    for (std::uint32_t e = 0; e < edges_.size(); ++e) {
      ++out_count_[edges_[e].from];
      into[edges_[e].to].push_back(e);
    }
    std::vector<std::uint32_t> queue;
    for (std::uint32_t n = 0; n < points_.size(); ++n)
      if ((in_[n] == 0) != (out_count_[n] == 0)) queue.push_back(n);
    double pruned = 0, total = 0;
    for (const DirectedEdge& e : edges_) total += length(e);
    while (!queue.empty()) {
      const std::uint32_t n = queue.back();
      queue.pop_back();
      for (const std::uint32_t e : in_[n] == 0 ? out_[n] : into[n]) {
        if (used[e]) continue;
        used[e] = true;
        pruned += length(edges_[e]);
        --out_count_[edges_[e].from];
        --in_[edges_[e].to];
        for (const std::uint32_t m : {edges_[e].from, edges_[e].to})
          if ((in_[m] == 0) != (out_count_[m] == 0)) queue.push_back(m);
      }
    }
    return pruned <= 1e-3 * total;
  }

  [[nodiscard]] double length(const DirectedEdge& e) const {
    return std::hypot(points_[e.to].x - points_[e.from].x, points_[e.to].y - points_[e.from].y);
  }

  // Points within `snap` of a node already made are that node: cuts a
  // rounding error apart (a circle's point beside a rectangle's corner) meet.
  std::uint32_t node(Point p) {
    const auto cell = [this](double v) { return static_cast<std::int64_t>(std::floor(v / snap_)); };
    const std::int64_t cx = cell(p.x), cy = cell(p.y);
    for (std::int64_t x = cx - 1; x <= cx + 1; ++x)
      for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
        const auto it = cells_.find({x, y});
        if (it == cells_.end()) continue;
        for (const std::uint32_t id : it->second)
          if (std::abs(points_[id].x - p.x) <= snap_ && std::abs(points_[id].y - p.y) <= snap_)
            return id;
      }
    const auto id = static_cast<std::uint32_t>(points_.size());
    cells_[{cx, cy}].push_back(id);
    points_.push_back(p);
    out_.emplace_back();
    in_.push_back(0);
    return id;
  }

  // The edge leaving the end of `e` that turns least clockwise from the way
  // back, among the unused ones and the ring's `first`: it keeps the region
  // on the left of the walk, and closes the ring where it started.
  [[nodiscard]] std::optional<std::uint32_t> turn(std::uint32_t e, const std::vector<bool>& used,
                                                  std::uint32_t first) const {
    const Point at = points_[edges_[e].to];
    const Point back = points_[edges_[e].from];
    const double back_angle = std::atan2(back.y - at.y, back.x - at.x);
    std::optional<std::uint32_t> best;
    double best_turn = 0;
    for (const std::uint32_t k : out_[edges_[e].to]) {
      if (used[k] && k != first) continue;
      const Point to = points_[edges_[k].to];
      double clockwise = back_angle - std::atan2(to.y - at.y, to.x - at.x);
      while (clockwise <= 0) clockwise += 6.283185307179586;
      if (!best || clockwise < best_turn) best = k, best_turn = clockwise;
    }
    return best;
  }

  struct CellHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& c) const {
      // Unsigned, so that the product wraps instead of overflowing.
      return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(c.first) * 1000003u +
                                        static_cast<std::uint64_t>(c.second));
    }
  };

  double snap_;
  std::unordered_set<std::uint64_t> seen_;
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<std::uint32_t>, CellHash>
      cells_;
  std::vector<Point> points_;
  std::vector<std::vector<std::uint32_t>> out_;
  std::vector<std::size_t> in_;
  std::vector<std::size_t> out_count_;
  std::vector<DirectedEdge> edges_;
};

// Rings walked with the region on their left: counter-clockwise exteriors
// and clockwise holes, each hole given to the exterior that holds a point
// just inside the region next to it (exteriors never overlap). Nothing when
// a hole finds no exterior.
std::optional<Polygons> assemble(std::vector<PointList> rings, double r, double offset) {
  Polygons out;
  std::vector<PointList> holes;
  for (PointList& ring : rings) {
    const double area = ring_signed_area(ring);
    // Every part of the region holds a whole 32-gon (area 3.06 r²): a
    // smaller exterior is a loop of rounding, left where two nodes merged.
    if (area > 0 && area < r * r) continue;
    if (area > 0)
      out.push_back({std::move(ring)});
    else
      holes.push_back(std::move(ring));
  }
  if (out.empty()) return out;
  if (out.size() == 1) {
    for (PointList& hole : holes) out.front().push_back(std::move(hole));
    return out;
  }
  std::vector<std::pair<BgBox, std::uint32_t>> boxes;
  for (std::uint32_t i = 0; i < out.size(); ++i) {
    BgBox box({out[i][0][0].x, out[i][0][0].y}, {out[i][0][0].x, out[i][0][0].y});
    for (const Point& p : out[i][0]) boost::geometry::expand(box, BgPoint(p.x, p.y));
    boxes.emplace_back(box, i);
  }
  const bgi::rtree<std::pair<BgBox, std::uint32_t>, bgi::rstar<16>> tree(boxes);
  for (PointList& hole : holes) {
    bool placed = false;
    const Point a = hole[0], b = hole[1];
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    const Point probe{(a.x + b.x) / 2 - (b.y - a.y) / l * offset,
                      (a.y + b.y) / 2 + (b.x - a.x) / l * offset};
    for (auto it = tree.qbegin(bgi::intersects(BgPoint(probe.x, probe.y))); it != tree.qend(); ++it)
      if (RingLocator({out[it->second][0]}).inside(probe)) {
        out[it->second].push_back(std::move(hole));
        placed = true;
        break;
      }
    if (!placed) return std::nullopt;
  }
  return out;
}

// The polygon's own area as make-valid reads it. A valid polygon's area is
// the even-odd reading of its rings; an invalid one goes through GEOS's
// make-valid, which keeps lobes the even-odd reading drops, and is asked
// point by point through a prepared geometry.
class Area {
 public:
  Area(const std::vector<PointList>& rings, const Geos& geos) : geos_(geos) {
    Geos::Owned polygon = geos.polygon(rings);
    if (GEOSisValid_r(geos.handle(), polygon.get()) == 1) {
      locator_.emplace(rings);
      return;
    }
    made_valid_ = geos.made_valid(rings);
    prepared_ = GEOSPrepare_r(geos.handle(), made_valid_.get());
    if (prepared_ == nullptr) throw geos.failed();
  }
  ~Area() {
    if (prepared_ != nullptr) GEOSPreparedGeom_destroy_r(geos_.handle(), prepared_);
  }
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  [[nodiscard]] bool contains(Point p) const {
    if (locator_) return locator_->inside(p);
    const Geos::Owned point = geos_.own(GEOSGeom_createPointFromXY_r(geos_.handle(), p.x, p.y));
    return GEOSPreparedContains_r(geos_.handle(), prepared_, point.get()) == 1;
  }

 private:
  const Geos& geos_;
  std::optional<RingLocator> locator_;
  Geos::Owned made_valid_;
  const GEOSPreparedGeometry* prepared_ = nullptr;
};

// The region: the pieces and the polygon's own area.
class Region {
 public:
  Region(const std::vector<PointList>& rings, std::vector<Piece> pieces, double r, const Geos& geos)
      : area_(rings, geos), pieces_(std::move(pieces), r) {}
  [[nodiscard]] bool contains(Point p) const { return pieces_.covers(p) || area_.contains(p); }

 private:
  Area area_;
  PieceIndex pieces_;
};

}  // namespace

RingLocator::RingLocator(const std::vector<PointList>& rings) {
  for (const PointList& ring : rings)
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      edges_.push_back({ring[i], ring[i + 1]});
      low_ = std::min({low_, ring[i].y, ring[i + 1].y});
      high_ = std::max({high_, ring[i].y, ring[i + 1].y});
    }
  if (edges_.empty() || !(high_ > low_)) return;
  // As many strips as keep each edge in a few of them on average.
  std::size_t strips = std::max<std::size_t>(1, edges_.size() / 4);
  for (;;) {
    count_ = strips;
    height_ = (high_ - low_) / static_cast<double>(strips);
    std::size_t total = 0;
    for (const auto& e : edges_) total += span(e).second - span(e).first + 1;
    if (total <= 16 * edges_.size() || strips == 1) break;
    strips /= 2;
  }
  strips_.assign(strips, {});
  for (std::uint32_t i = 0; i < edges_.size(); ++i) {
    const auto [from, to] = span(edges_[i]);
    for (std::size_t s = from; s <= to; ++s) strips_[s].push_back(i);
  }
}

bool RingLocator::inside(Point p) const {
  if (strips_.empty() || !(p.y >= low_ && p.y <= high_)) return false;
  bool odd = false;
  for (const std::uint32_t i : strips_[strip(p.y)]) {
    const auto& [a, b] = edges_[i];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
      odd = !odd;
  }
  return odd;
}

std::size_t RingLocator::strip(double y) const {
  const double t = (y - low_) / height_;
  return std::min(static_cast<std::size_t>(std::max(t, 0.0)), count_ - 1);
}

std::pair<std::size_t, std::size_t> RingLocator::span(const std::pair<Point, Point>& e) const {
  return {strip(std::min(e.first.y, e.second.y)), strip(std::max(e.first.y, e.second.y))};
}

PointList circle(Point centre, double rx, double ry) {
  PointList points;
  points.reserve(CIRCLE_SIDES + 1);
  for (int i = 0; i <= CIRCLE_SIDES; ++i) {
    const double theta = circle_angle(i);
    points.push_back({centre.x + std::cos(theta) * rx, centre.y + std::sin(theta) * ry});
  }
  return points;
}

void ring_pieces(const PointList& ring, double r, std::vector<PointList>& out) {
  const std::size_t n = ring.size();
  if (n <= 2) return;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const Point a = ring[k];
    const Point b = k + 2 == n ? ring[0] : ring[k + 1];
    const Point before = ring[k == 0 ? n - 2 : k - 1];
    if (k == 0 || before.x != a.x || before.y != a.y) out.push_back(circle(a, r, r));
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) continue;
    const double l = std::sqrt(l2);
    const Point o{dy / l * r, -dx / l * r};
    out.push_back({{a.x + o.x, a.y + o.y},
                   {b.x + o.x, b.y + o.y},
                   {b.x - o.x, b.y - o.y},
                   {a.x - o.x, a.y - o.y},
                   {a.x + o.x, a.y + o.y}});
  }
}

std::optional<Polygons> union_from_boundary(const std::vector<PointList>& rings, double r,
                                            const Geos& geos) {
  double magnitude = 0;
  for (const PointList& ring : rings)
    for (const Point& p : ring) magnitude = std::max({magnitude, std::abs(p.x), std::abs(p.y)});
  // Rounding noise of the pieces' corners (4 units in the last place), and
  // a step well beyond it but far below anything the answer resolves. A
  // radius that the noise blurs is left to the overlay.
  const double noise = 4 * std::numeric_limits<double>::epsilon() * (magnitude + r);
  const double offset = 1e-9 * r + 4 * noise;
  if (!(offset < 1e-3 * r)) return std::nullopt;

  SideCollector collector(r, noise);
  for (const PointList& ring : rings) {
    collector.add_ring(ring);
    if (collector.crowded()) return std::nullopt;
  }
  if (collector.sides.empty()) return Polygons{};
  const std::vector<Side>& sides = collector.sides;
  Noder noder(sides, noise);
  if (!noder.complete()) return std::nullopt;
  const Region region(rings, std::move(collector.pieces), r, geos);

  // A stretch bounds the region where the point just off it, away from its
  // piece, lies outside every piece and the polygon.
  RingBuilder builder(4 * offset);
  for (std::uint32_t i = 0; i < sides.size(); ++i) {
    const bool inner_left = cross(sides[i].p, sides[i].q, sides[i].inner) > 0;
    noder.stretches(i, [&](Point a, Point b) {
      const double l = std::hypot(b.x - a.x, b.y - a.y);
      const double away = (inner_left ? -offset : offset) / l;
      const Point probe{(a.x + b.x) / 2 - (b.y - a.y) * away, (a.y + b.y) / 2 + (b.x - a.x) * away};
      if (region.contains(probe)) return;
      if (inner_left)
        builder.add(a, b);
      else
        builder.add(b, a);
    });
  }
  std::optional<std::vector<PointList>> walked = builder.rings();
  if (!walked) return std::nullopt;
  std::optional<Polygons> out = assemble(std::move(*walked), r, offset);
  if (!out) return std::nullopt;
  // Rounding can still leave two stretches crossing without a cut between
  // them; such an answer is not given.
  std::vector<Geos::Owned> parts;
  for (const auto& polygon : *out) parts.push_back(geos.polygon(polygon));
  const Geos::Owned all = geos.collection(GEOS_MULTIPOLYGON, std::move(parts));
  if (GEOSisValid_r(geos.handle(), all.get()) != 1) return std::nullopt;
  return out;
}

}  // namespace pelloriand::tools::geom
