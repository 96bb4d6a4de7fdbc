// CVxBezierCubic.cpp - subdivision of cubic segments and the smooth curves
// through point lists.
#include "qdr_system/geometry/CVxBezierCubic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Point = CVxPointBase<double>;

double triangleArea(const Point& a, const Point& b, const Point& c) {
  return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

double legOf(const Point& a, const Point& b) { return std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)); }

bool legWithin(const Point& a, const Point& b, double maxStep) { return legOf(a, b) <= maxStep; }

Point lerp(const Point& a, const Point& b, double wa, double wb) { return {a.x * wa + b.x * wb, a.y * wa + b.y * wb}; }

// How deep a segment must be split for every leg to be within maxStep: each
// halving at least halves the longest leg (a leg of a half is a mean of the
// parent's legs with weights summing to 1/2), so ceil(log2(longest /
// maxStep)) halvings suffice; one more absorbs the rounding of the halves.
// Capped at kMaxDepth, which a maxStep of 0 or below, or not a number,
// reaches at once.
int depthNeeded(const CVxBezierCubic::SVxControlPoints& s, double maxStep) {
  const double longest = std::max({legOf(s.P0, s.P1), legOf(s.P1, s.P2), legOf(s.P2, s.P3)});
  int depth = 0;
  while (depth < CVxBezierCubic::kMaxDepth && !(longest <= std::ldexp(maxStep, depth))) ++depth;
  return std::min(depth + 1, CVxBezierCubic::kMaxDepth);
}

// The caller's list may also be the input: read from a copy then.
const VxPointList& readable(const VxPointList& points, const VxPointList& out, VxPointList& copy) {
  if (&points != &out) return points;
  copy = points;
  return copy;
}

}  // namespace

double CVxBezierCubic::CountSegmentArea(const SVxControlPoints& s) {
  return triangleArea(s.P0, s.P1, s.P2) + std::max(triangleArea(s.P0, s.P2, s.P3), triangleArea(s.P1, s.P2, s.P3));
}

void CVxBezierCubic::SplitSegment(const SVxControlPoints& s, SVxControlPoints& left, SVxControlPoints& right) {
  const Point m(s.P0.x / 8 + 3 * s.P1.x / 8 + 3 * s.P2.x / 8 + s.P3.x / 8,
                s.P0.y / 8 + 3 * s.P1.y / 8 + 3 * s.P2.y / 8 + s.P3.y / 8);
  const SVxControlPoints source = s;  // left or right may alias s
  left = SVxControlPoints(
      source.P0, lerp(source.P0, source.P1, 0.5, 0.5),
      Point(source.P0.x / 4 + source.P1.x / 2 + source.P2.x / 4, source.P0.y / 4 + source.P1.y / 2 + source.P2.y / 4),
      m);
  right = SVxControlPoints(
      m,
      Point(source.P1.x / 4 + source.P2.x / 2 + source.P3.x / 4, source.P1.y / 4 + source.P2.y / 2 + source.P3.y / 4),
      lerp(source.P2, source.P3, 0.5, 0.5), source.P3);
}

void CVxBezierCubic::Approximate(const Point& p0, const Point& p1, const Point& p2, const Point& p3, VxPointList& out,
                                 bool addLast, double maxStep, double maxArea) {
  // Pending right halves with their depth; the depth bound keeps this stack
  // at maxDepth entries and the output within kMaxSegmentPoints.
  std::vector<std::pair<SVxControlPoints, int>> pending;
  SVxControlPoints current(p0, p1, p2, p3);
  const int maxDepth = depthNeeded(current, maxStep);
  int depth = 0;
  for (;;) {
    const bool fine = legWithin(current.P0, current.P1, maxStep) && legWithin(current.P1, current.P2, maxStep) &&
                      legWithin(current.P2, current.P3, maxStep);
    if (!fine && depth < maxDepth && CountSegmentArea(current) > maxArea) {
      SVxControlPoints left, right;
      SplitSegment(current, left, right);
      pending.emplace_back(right, ++depth);
      current = left;
      continue;
    }
    out.push_back(current.P0);
    out.push_back(current.P1);
    out.push_back(current.P2);
    if (pending.empty()) break;
    std::tie(current, depth) = pending.back();
    pending.pop_back();
  }
  if (addLast) out.push_back(current.P3);
}

void CVxBezierCubic::CoherentInterpolate(const Point& pa, const Point& pb, const Point& pc, const Point& pd,
                                         VxPointList& out, bool addLast, double maxStep, double maxArea) {
  const double piece = pc.Distance(pb);
  const double chordBefore = pc.Distance(pa), chordAfter = pd.Distance(pb);
  Point c1 = pb, c2 = pc;
  if (chordBefore != 0 && piece != 0) {
    const double f = piece / chordBefore * 0.25;
    c1 = Point(pb.x + f * (pc.x - pa.x), pb.y + f * (pc.y - pa.y));
  }
  if (chordAfter != 0 && piece != 0) {
    const double f = piece / chordAfter * 0.25;
    c2 = Point(pc.x - f * (pd.x - pb.x), pc.y - f * (pd.y - pb.y));
  }
  // Copies: the points may live in out, which the approximation grows.
  Approximate(Point(pb), c1, c2, Point(pc), out, addLast, maxStep, maxArea);
}

void CVxBezierCubic::CoherentInterpolate(const VxPointList& points, VxPointList& out, bool addLast, double maxStep,
                                         double maxArea) {
  interpolateThrough(points, out, false, addLast, maxStep, maxArea);
}

void CVxBezierCubic::CoherentInterpolateCyclic(const VxPointList& points, VxPointList& out, double maxStep,
                                               double maxArea) {
  interpolateThrough(points, out, true, false, maxStep, maxArea);
}

// Piece i runs from point i to point i + 1 with the neighbours i - 1 and
// i + 2: an open curve has n - 1 pieces whose ends double as their own outer
// neighbours, a closed one n pieces with the indices taken cyclically.
void CVxBezierCubic::interpolateThrough(const VxPointList& points, VxPointList& out, bool closed, bool addLast,
                                        double maxStep, double maxArea) {
  VxPointList copy;
  const VxPointList& p = readable(points, out, copy);
  const std::size_t n = p.size();
  if (n <= 2) {
    if (&points != &out) out.insert(out.end(), p.begin(), p.end());
    return;
  }
  const std::size_t pieces = closed ? n : n - 1;
  auto at = [&](std::size_t i, std::ptrdiff_t step) -> const Point& {
    const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
    if (closed)
      return p[static_cast<std::size_t>((j + static_cast<std::ptrdiff_t>(n)) % static_cast<std::ptrdiff_t>(n))];
    return p[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, static_cast<std::ptrdiff_t>(n) - 1))];
  };
  for (std::size_t i = 0; i < pieces; ++i) {
    CoherentInterpolate(at(i, -1), at(i, 0), at(i, 1), at(i, 2), out, i + 1 == pieces && addLast, maxStep, maxArea);
  }
}

void CVxBezierCubic::CalcImplicitControlPoints(const Point& p0, const Point& p1, const Point& p2, Point& before,
                                               Point& after) {
  const double d01 = p1.Distance(p0), d12 = p2.Distance(p1), d02 = p2.Distance(p0);
  const Point centre = p1;  // before or after may alias p1
  if (d01 + d12 < 1e-8) {
    before = after = centre;
    return;
  }
  const Point t = d02 < 1e-10 ? Point(1, 0) : Point((p2.x - p0.x) / d02, (p2.y - p0.y) / d02);
  const double half = d02 / 2, f = d01 / (d01 + d12);
  const double offsetBefore = f < 1e-8 ? 0 : half * f;
  const double offsetAfter = 1 - f < 1e-8 ? 0 : half * (1 - f);
  before = Point(centre.x - t.x * offsetBefore, centre.y - t.y * offsetBefore);
  after = Point(centre.x + t.x * offsetAfter, centre.y + t.y * offsetAfter);
}
