// CVxBezierCubic.h - cubic Bezier segments and smooth curves through point
// lists (open or closed) turned into polylines.
//
// What a caller must know:
// - Every member is static and appends to the caller's list, never clearing
//   it. The output is the control polygon of the subdivided curve: each
//   piece's end is the next piece's start; without addLast the curve's end
//   point is left to the next call, so consecutive pieces join without a
//   doubled point.
// - maxStep bounds each leg of a piece's control polygon (max(|dx|, |dy|));
//   maxArea bounds its area measure. A piece is split while it exceeds both.
// - Each halving at least halves the longest leg, so a segment is split at
//   most as deep as its longest leg and maxStep need: every leg then ends
//   within maxStep. That depth is capped so that one segment never appends
//   more than kMaxSegmentPoints points (kMaxDepth halvings): a segment whose
//   longest leg exceeds maxStep * 2^kMaxDepth, and thresholds of 0 or below,
//   end at the cap with legs longer than maxStep.
// - The input and the output may be the same list.
#pragma once

#include "qdr_system/geometry/VxGeometry.h"

#include <cstddef>

class QDR_API CVxBezierCubic {
 public:
  using Point = CVxPointBase<double>;

  // The four control points of one segment: start, two handles, end.
  struct QDR_API SVxControlPoints {
    Point P0, P1, P2, P3;
    SVxControlPoints() = default;
    SVxControlPoints(const Point& p0, const Point& p1, const Point& p2, const Point& p3)
        : P0(p0), P1(p1), P2(p2), P3(p3) {}
    SVxControlPoints(const SVxControlPoints&) = default;
    SVxControlPoints& operator=(const SVxControlPoints&) = default;
  };

  // The most points one segment may append, checked before subdividing:
  // 8,388,608 points (128 MiB of output). It keeps legs within maxStep for a
  // segment spanning 2 * 10^6 steps (a stitched image of 10^6 pixels drawn
  // at half a pixel) and bounds a call with thresholds of 0 or below.
  static constexpr std::size_t kMaxSegmentPoints = std::size_t{1} << 23;
  // The deepest subdivision that budget allows: 2^kMaxDepth pieces of three
  // points each, and the end point.
  static constexpr int kMaxDepth = 21;
  static_assert(3 * (std::size_t{1} << kMaxDepth) + 1 <= kMaxSegmentPoints &&
                3 * (std::size_t{1} << (kMaxDepth + 1)) + 1 > kMaxSegmentPoints);

  CVxBezierCubic() = default;
  CVxBezierCubic(const CVxBezierCubic&) = default;
  // The class holds no data: assignments do nothing.
  CVxBezierCubic& operator=(const CVxBezierCubic&) { return *this; }
  CVxBezierCubic& operator=(CVxBezierCubic&&) noexcept { return *this; }

  // The polyline of one segment.
  static void Approximate(const Point& p0, const Point& p1, const Point& p2, const Point& p3, VxPointList& out,
                          bool addLast, double maxStep, double maxArea);
  // The piece from pb to pc, its tangents parallel to the chords pa-pc and pb-pd.
  static void CoherentInterpolate(const Point& pa, const Point& pb, const Point& pc, const Point& pd, VxPointList& out,
                                  bool addLast, double maxStep, double maxArea);
  // An open smooth curve through all points (two or fewer are appended as they are).
  static void CoherentInterpolate(const VxPointList& points, VxPointList& out, bool addLast, double maxStep,
                                  double maxArea);
  // A closed smooth curve through all points; the output does not repeat the
  // first point at its end.
  static void CoherentInterpolateCyclic(const VxPointList& points, VxPointList& out, double maxStep, double maxArea);

 private:
  // Handles before and after p1 for a smooth curve through p0, p1, p2.
  static void CalcImplicitControlPoints(const Point& p0, const Point& p1, const Point& p2, Point& before, Point& after);
  // area(P0, P1, P2) + max(area(P0, P2, P3), area(P1, P2, P3)).
  static double CountSegmentArea(const SVxControlPoints& segment);
  // de Casteljau at t = 1/2.
  static void SplitSegment(const SVxControlPoints& segment, SVxControlPoints& left, SVxControlPoints& right);
  static void interpolateThrough(const VxPointList& points, VxPointList& out, bool closed, bool addLast, double maxStep,
                                 double maxArea);

  friend struct CVxBezierCubicTesting;
};
