// Cubic Bezier subdivision and the smooth curves through point lists, with
// QPainterPath as the oracle of the curve itself.
#include "qdr_system/geometry/CVxBezierCubic.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <random>

struct CVxBezierCubicTesting {
  using CP = CVxBezierCubic::SVxControlPoints;
  static double area(const CP& s) { return CVxBezierCubic::CountSegmentArea(s); }
  static void split(const CP& s, CP& l, CP& r) { CVxBezierCubic::SplitSegment(s, l, r); }
  static void implicit(const CVxPointBase<double>& p0, const CVxPointBase<double>& p1, const CVxPointBase<double>& p2,
                       CVxPointBase<double>& before, CVxPointBase<double>& after) {
    CVxBezierCubic::CalcImplicitControlPoints(p0, p1, p2, before, after);
  }
};

namespace {

using P = CVxPointBase<double>;
using Testing = CVxBezierCubicTesting;

double legOf(const P& a, const P& b) { return std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)); }

double distanceToPolyline(const P& p, const VxPointList& line) {
  double best = 1e300;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const P& a = line[i];
    const P& b = line[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
  }
  return best;
}

TEST(Bezier, SegmentsWithinTheThresholdsAreNotSplit) {
  // Legs within maxStep: exactly P0, P1, P2 (and P3 with addLast).
  VxPointList out = {P(-1, -1)};
  CVxBezierCubic::Approximate(P(0, 0), P(1, 0), P(2, 0), P(3, 0), out, true, 1.0, 0.0);
  EXPECT_EQ(out, (VxPointList{P(-1, -1), P(0, 0), P(1, 0), P(2, 0), P(3, 0)}));
  // Straight: area measure 0, never split whatever maxStep.
  out.clear();
  CVxBezierCubic::Approximate(P(0, 0), P(100, 0), P(200, 0), P(300, 0), out, false, 0.001, 0.0);
  EXPECT_EQ(out.size(), 3u);
  // Flat but long: legs beyond maxStep, area within maxArea.
  out.clear();
  CVxBezierCubic::Approximate(P(0, 0), P(100, 1), P(200, 1), P(300, 0), out, false, 10, 500);
  EXPECT_EQ(out.size(), 3u);
}

TEST(Bezier, CurvedSegmentsSplitUntilTheLegsFit) {
  VxPointList out;
  CVxBezierCubic::Approximate(P(0, 0), P(0, 100), P(100, 100), P(100, 0), out, true, 2.0, 0.0);
  ASSERT_GT(out.size(), 100u);
  EXPECT_EQ(out.front(), P(0, 0));
  EXPECT_EQ(out.back(), P(100, 0));
  for (std::size_t i = 0; i + 1 < out.size(); ++i) EXPECT_LE(legOf(out[i], out[i + 1]), 2.0) << i;
  EXPECT_EQ(out.size() % 3, 1u);
}

// A long curve is split as deep as its extent needs: 10^5 units at a step of
// 0.05 need 21 halvings, one more than a fixed depth of 20 gave.
TEST(Bezier, LongCurvesKeepTheirLegsWithinTheStep) {
  VxPointList out;
  CVxBezierCubic::Approximate(P(0, 0), P(0, 1e5), P(1e5, 1e5), P(1e5, 0), out, true, 0.05, 0.0);
  ASSERT_LE(out.size(), CVxBezierCubic::kMaxSegmentPoints);
  double longest = 0;
  for (std::size_t i = 0; i + 1 < out.size(); ++i) longest = std::max(longest, legOf(out[i], out[i + 1]));
  EXPECT_LE(longest, 0.05);
  EXPECT_EQ(out.back(), P(1e5, 0));
}

// Thresholds of 0 or below end at the depth bound: 2^kMaxDepth pieces, within
// the point budget.
TEST(Bezier, DegenerateThresholdsEnd) {
  VxPointList out;
  CVxBezierCubic::Approximate(P(0, 0), P(0, 1), P(1, 1), P(1, 0), out, true, -1, -1);
  EXPECT_EQ(out.size(), 3u * (1u << CVxBezierCubic::kMaxDepth) + 1);
  EXPECT_LE(out.size(), CVxBezierCubic::kMaxSegmentPoints);
  out.clear();
  CVxBezierCubic::Approximate(P(0, 0), P(0, 0), P(0, 0), P(0, 0), out, false, 0, 0);
  EXPECT_EQ(out.size(), 3u);
}

TEST(Bezier, PolylineFollowsQtsCurve) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coordinate(-200, 200);
  for (int round = 0; round < 20; ++round) {
    P c[4];
    for (P& p : c) p = P(coordinate(rng), coordinate(rng));
    const double maxStep = 1.0 + round;
    VxPointList out;
    CVxBezierCubic::Approximate(c[0], c[1], c[2], c[3], out, true, maxStep, 0.0);
    QPainterPath path(QPointF(c[0].x, c[0].y));
    path.cubicTo(QPointF(c[1].x, c[1].y), QPointF(c[2].x, c[2].y), QPointF(c[3].x, c[3].y));
    // The curve lies in the hull of each piece's control polygon, whose legs
    // are within maxStep (per axis).
    for (int k = 0; k <= 200; ++k) {
      const QPointF q = path.pointAtPercent(k / 200.0);
      ASSERT_LE(distanceToPolyline(P(q.x(), q.y()), out), 2 * std::sqrt(2.0) * maxStep) << round << " " << k;
    }
  }
}

TEST(Bezier, HelpersSplitAndMeasure) {
  const Testing::CP s(P(0, 0), P(0, 4), P(4, 4), P(4, 0));
  Testing::CP l, r;
  Testing::split(s, l, r);
  EXPECT_EQ(l.P3, P(2, 3));
  EXPECT_EQ(r.P0, P(2, 3));
  EXPECT_EQ(l.P1, P(0, 2));
  EXPECT_EQ(r.P2, P(4, 2));
  EXPECT_EQ(l.P2, P(1, 3));
  // Splitting in place (the output aliasing the input) gives the same halves.
  Testing::CP inPlace = s, other;
  Testing::split(inPlace, inPlace, other);
  EXPECT_EQ(inPlace.P3, P(2, 3));
  EXPECT_EQ(other.P3, P(4, 0));
  EXPECT_EQ(Testing::area(Testing::CP(P(0, 0), P(1, 1), P(2, 2), P(3, 3))), 0);
  EXPECT_EQ(Testing::area(s), 8 + 8);
  // Asymmetric segments: area(P0, P1, P2) plus the larger of area(P0, P2, P3)
  // and area(P1, P2, P3), each of the two winning once.
  struct AreaCase {
    Testing::CP segment;
    double measure;  // the three triangles in the comment
  } areas[] = {
      {{P(0, 0), P(1, 3), P(5, 2), P(6, 0)}, 12.5},  // 6.5 + max(6, 3.5)
      {{P(0, 0), P(0, 1), P(4, 4), P(1, 4)}, 8},     // 2 + max(6, 4.5)
      {{P(0, 0), P(0, 10), P(1, 0), P(2, 0)}, 10},   // 5 + max(0, 5)
  };
  for (const AreaCase& c : areas) EXPECT_EQ(Testing::area(c.segment), c.measure) << c.measure;

  P before, after;
  Testing::implicit(P(0, 0), P(1, 0), P(3, 0), before, after);
  EXPECT_EQ(before, P(0.5, 0));
  EXPECT_EQ(after, P(2, 0));
  Testing::implicit(P(1, 0), P(1, 0), P(3, 0), before, after);  // f = 0: no offset before
  EXPECT_EQ(before, P(1, 0));
  EXPECT_EQ(after, P(2, 0));
  Testing::implicit(P(2, 2), P(2, 2), P(2, 2), before, after);
  EXPECT_EQ(before, P(2, 2));
  EXPECT_EQ(after, P(2, 2));
  Testing::implicit(P(0, 0), P(1, 1), P(0, 0), before, after);  // d02 = 0: direction (1, 0)
  EXPECT_EQ(before, P(1, 1));
  EXPECT_EQ(after, P(1, 1));
}

TEST(Bezier, CoherentPieces) {
  // Pc equal to Pa leaves the first handle at Pb.
  VxPointList out;
  CVxBezierCubic::CoherentInterpolate(P(5, 5), P(0, 0), P(5, 5), P(9, 0), out, false, 100, 100);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], P(0, 0));
  // Handles along the neighbours' chords, a quarter scaled by the piece length.
  out.clear();
  CVxBezierCubic::CoherentInterpolate(P(0, 0), P(1, 0), P(2, 0), P(3, 0), out, true, 100, 100);
  EXPECT_EQ(out, (VxPointList{P(1, 0), P(1.25, 0), P(1.75, 0), P(2, 0)}));
}

TEST(Bezier, PointListsOpenAndClosed) {
  const VxPointList two = {P(1, 1), P(2, 2)};
  VxPointList out = {P(0, 0)};
  CVxBezierCubic::CoherentInterpolate(two, out, true, 1, 1);
  CVxBezierCubic::CoherentInterpolateCyclic(two, out, 1, 1);
  EXPECT_EQ(out, (VxPointList{P(0, 0), P(1, 1), P(2, 2), P(1, 1), P(2, 2)}));
  VxPointList self = two;
  CVxBezierCubic::CoherentInterpolate(self, self, true, 1, 1);
  EXPECT_EQ(self, two);

  // Three points, open: the pieces (P0, P0, P1, P2) and (P0, P1, P2, P2).
  const VxPointList three = {P(0, 0), P(10, 10), P(20, 0)};
  VxPointList expected, got;
  CVxBezierCubic::CoherentInterpolate(three[0], three[0], three[1], three[2], expected, false, 1, 1);
  CVxBezierCubic::CoherentInterpolate(three[0], three[1], three[2], three[2], expected, true, 1, 1);
  CVxBezierCubic::CoherentInterpolate(three, got, true, 1, 1);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.back(), P(20, 0));

  // Closed: four pieces through four points, back to (not repeating) P0.
  const VxPointList square = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
  VxPointList closed;
  CVxBezierCubic::CoherentInterpolateCyclic(square, closed, 1, 1);
  expected.clear();
  for (std::size_t i = 0; i < 4; ++i) {
    CVxBezierCubic::CoherentInterpolate(square[(i + 3) % 4], square[i], square[(i + 1) % 4], square[(i + 2) % 4],
                                        expected, false, 1, 1);
  }
  EXPECT_EQ(closed, expected);
  EXPECT_EQ(closed.front(), P(0, 0));
  EXPECT_NE(closed.back(), P(0, 0));

  // The input list may be the output list.
  VxPointList aliased = square;
  CVxBezierCubic::CoherentInterpolateCyclic(aliased, aliased, 1, 1);
  VxPointList separate = square;
  separate.insert(separate.end(), closed.begin(), closed.end());
  EXPECT_EQ(aliased, separate);
}

}  // namespace
