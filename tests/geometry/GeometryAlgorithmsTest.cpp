// The geometry functions: polygon and circle tests against Qt and numeric
// integration, line crossings, rounded rectangles, angle cropping, and the
// linear solves against exact rational arithmetic.
#include "qdr_system/geometry/VxGeometry.h"

#include <gtest/gtest.h>

#include <QPolygonF>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include "OutsideTool.h"
#include "TempDir.h"

namespace {

using PointD = CVxPointBase<double>;
using RectD = CVxRectBase<double>;

const VxPointList kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const VxPointList kDiamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};

TEST(GeometryPolygon, PointInPolyRules) {
  struct Case {
    const VxPointList* polygon;
    PointD p;
    bool inside;
  } cases[] =
      {
          {&kSquare, {5, 5}, true},
          {&kSquare, {15, 5}, false},
          {&kSquare, {5, 0}, true},  // on the bottom edge: the shifted ray meets only the right edge
          {&kSquare, {-0.001, 5}, false},
          {&kDiamond, {5, 2}, true},  // straight below the upper end of a left-leaning edge
          {&kDiamond, {5, 8}, true},
          {&kDiamond, {1, 1}, false},
          {&kDiamond, {9, 9}, false},
          {&kDiamond, {2, 5}, true},
      };
  for (const Case& c : cases) {
    EXPECT_EQ(VX_PointInPoly(*c.polygon, c.p), c.inside) << c.p.x << "," << c.p.y;
  }
  EXPECT_FALSE(VX_PointInPoly({}, PointD(0, 0)));
  EXPECT_FALSE(VX_PointInPoly({{0, 0}}, PointD(0, 0)));
  EXPECT_FALSE(VX_PointInPoly({{0, 0}, {10, 10}}, PointD(5, 4)));
  EXPECT_TRUE(VX_SegmentIntersection(PointD(10, 0), PointD(10, 10), PointD(5, 5)));
  EXPECT_FALSE(VX_SegmentIntersection(PointD(10, 0), PointD(10, 10), PointD(11, 5)));
  EXPECT_FALSE(VX_SegmentIntersection(PointD(0, 0), PointD(10, 0), PointD(5, 0)));
}

// Even-odd containment agrees with QPolygonF on random (also self-crossing)
// polygons for points clear of every edge.
TEST(GeometryPolygon, AgreesWithQPolygonF) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coordinate(-100, 100);
  std::uniform_int_distribution<int> vertices(3, 24);
  auto distanceToSegment = [](const PointD& p, const PointD& a, const PointD& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
  };
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    VxPointList polygon;
    QPolygonF qt;
    for (int i = vertices(rng); i > 0; --i) {
      polygon.emplace_back(coordinate(rng), coordinate(rng));
      qt << QPointF(polygon.back().x, polygon.back().y);
    }
    for (int i = 0; i < 50; ++i) {
      const PointD p(coordinate(rng), coordinate(rng));
      bool nearEdge = false;
      for (std::size_t k = 0; k < polygon.size() && !nearEdge; ++k) {
        nearEdge = distanceToSegment(p, polygon[k], polygon[(k + 1) % polygon.size()]) < 1e-3 ||
                   std::fabs(p.y - polygon[k].y) < 1e-3;
      }
      if (nearEdge) continue;
      ++compared;
      ASSERT_EQ(VX_PointInPoly(polygon, p), qt.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill))
          << "round " << round << " point " << p.x << "," << p.y;
    }
  }
  EXPECT_GT(compared, 9000);
}

TEST(GeometryPolygon, RectanglesAgainstPolygons) {
  EXPECT_TRUE(VX_RectInPoly(kSquare, RectD(1, 1, 9, 9)));
  EXPECT_FALSE(VX_RectInPoly(kSquare, RectD(1, 1, 11, 9)));
  // Edges crossing, the rectangle inside the polygon, the polygon inside the
  // rectangle (does not touch), and apart.
  EXPECT_TRUE(VX_PolyTouchingRect(kSquare, RectD(8, 8, 12, 12)));
  EXPECT_TRUE(VX_PolyTouchingRect(kSquare, RectD(2, 2, 3, 3)));
  EXPECT_FALSE(VX_PolyTouchingRect(kSquare, RectD(-5, -5, 15, 15)));
  EXPECT_FALSE(VX_PolyTouchingRect(kSquare, RectD(20, 20, 30, 30)));
  EXPECT_EQ(VX_RectPolyIntersectionArea(RectD(1, 1, 9, 5), kSquare), 32);
  EXPECT_EQ(VX_RectPolyIntersectionArea(RectD(20, 20, 30, 30), kSquare), 0);
  // The columns x = 5 .. 10 hit (the polygon's right edge counts as inside).
  EXPECT_DOUBLE_EQ(VX_RectPolyIntersectionArea(RectD(5, 2, 15, 8), kSquare), 36);
}

TEST(GeometryPolygon, RectToPolyAndRotate) {
  VxPointList out = {{99, 99}};
  VX_RectToPoly(out, RectD(0, 0, 4, 2), std::numbers::pi);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], PointD(99, 99));  // appended, not cleared
  EXPECT_NEAR(out[1].x, 4, 1e-12);
  EXPECT_NEAR(out[1].y, 2, 1e-12);
  EXPECT_NEAR(out[3].x, 0, 1e-12);
  EXPECT_NEAR(out[3].y, 0, 1e-12);
  VxPointList turned;
  VX_RectToPoly(turned, RectD(0, 0, 1, 1), std::numbers::pi / 2, PointD(0, 0));
  EXPECT_NEAR(turned[1].x, 0, 1e-12);
  EXPECT_NEAR(turned[1].y, 1, 1e-12);
  VX_RotatePoly(turned, PointD(0, 0), -std::numbers::pi / 2);
  EXPECT_NEAR(turned[2].x, 1, 1e-12);
  EXPECT_NEAR(turned[2].y, 1, 1e-12);
}

TEST(GeometryCircle, PointAndRectangleTests) {
  EXPECT_FALSE(VX_PointInCircle(3, 0, PointD(0, 0), 3));  // the rim is outside
  EXPECT_TRUE(VX_PointInCircle(2.999, 0, PointD(0, 0), 3));
  EXPECT_TRUE(VX_RectInCircle(RectD(-1, -1, 1, 1), PointD(0, 0), 1.5));
  EXPECT_FALSE(VX_RectInCircle(RectD(-1, -1, 1, 1), PointD(0, 0), 1.4));
  EXPECT_FALSE(VX_RectInCircle(RectD(0, 0, 0, 0), PointD(0, 0), 0));
  EXPECT_TRUE(VX_RectTouchingCircle(RectD(0.5, -1, 3, 1), PointD(0, 0), 1));
  EXPECT_TRUE(VX_RectTouchingCircle(RectD(-5, -5, 5, 5), PointD(0, 0), 1));  // centre inside
  EXPECT_FALSE(VX_RectTouchingCircle(RectD(1, -1, 3, 1), PointD(0, 0), 1));  // only touching the rim
  EXPECT_FALSE(VX_RectTouchingCircle(RectD(0.8, 0.8, 3, 3), PointD(0, 0), 1));
}

double integratedOverlap(const RectD& rect, const PointD& c, double r) {
  // Midpoint rule over x of the chord length inside the rectangle's y range.
  const int steps = 20000;
  const double x0 = std::max(rect.left, c.x - r), x1 = std::min(rect.right, c.x + r);
  if (x1 <= x0) return 0;
  const double dx = (x1 - x0) / steps;
  double area = 0;
  for (int i = 0; i < steps; ++i) {
    const double x = x0 + (i + 0.5) * dx;
    const double half = std::sqrt(std::max(0.0, r * r - (x - c.x) * (x - c.x)));
    const double lo = std::max(rect.top, c.y - half), hi = std::min(rect.bottom, c.y + half);
    if (hi > lo) area += (hi - lo) * dx;
  }
  return area;
}

TEST(GeometryCircle, IntersectionAreaAgainstIntegration) {
  EXPECT_NEAR(VX_CircleRectIntersectionArea(RectD(-10, -10, 10, 10), PointD(0, 0), 3), std::numbers::pi * 9, 1e-4);
  // Below the centre equals its mirror image above.
  EXPECT_FLOAT_EQ(static_cast<float>(VX_CircleRectIntersectionArea(RectD(-2, 1, 1, 4), PointD(0, 0), 3)),
                  static_cast<float>(VX_CircleRectIntersectionArea(RectD(-2, -4, 1, -1), PointD(0, 0), 3)));
  EXPECT_EQ(VX_CircleRectIntersectionArea(RectD(0, 0, 1, 1), PointD(0, 0), 0), 0);
  EXPECT_EQ(VX_CircleRectIntersectionArea(RectD(0, 0, 1, 1), PointD(0, 0), -2), 0);
  // Edges exactly on the rim: no NaN from rounding.
  EXPECT_NEAR(VX_CircleRectIntersectionArea(RectD(-3, 0, 3, 3), PointD(0, 0), 3), std::numbers::pi * 4.5, 1e-4);
  EXPECT_NEAR(VX_CircleRectIntersectionArea(RectD(0.1, 0.1, 0.3, 0.3), PointD(0.1, 0.1), 0.1),
              std::numbers::pi * 0.01 / 4, 1e-6);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coordinate(-6, 6), radius(0.5, 5);
  for (int i = 0; i < 100; ++i) {
    RectD rect(coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng));
    rect.NormalizeRect();
    const PointD c(coordinate(rng) / 2, coordinate(rng) / 2);
    const double r = radius(rng);
    const double exact = VX_CircleRectIntersectionArea(rect, c, r);
    ASSERT_TRUE(std::isfinite(exact));
    EXPECT_NEAR(exact, integratedOverlap(rect, c, r), 1e-3 * (1 + r * r)) << i;
  }
}

TEST(GeometryCircle, LineCrossings) {
  VxPointList out;
  // Two crossings come in the order of the roots (-b + sqrt(D)) / 2a, then
  // (-b - sqrt(D)) / 2a, whichever way the line runs: the larger x first
  // when solved for x, the larger y first when solved for y (vertical lines).
  struct Crossings {
    PointD p1, p2, centre;
    double r;
    PointD first, second;
  } crossings[] = {
      {PointD(-5, 0), PointD(5, 0), PointD(0, 0), 2, PointD(2, 0), PointD(-2, 0)},
      {PointD(5, 0), PointD(-5, 0), PointD(0, 0), 2, PointD(2, 0), PointD(-2, 0)},
      {PointD(-5, 0), PointD(5, 0), PointD(3, 0), 1, PointD(4, 0), PointD(2, 0)},
      {PointD(1, -5), PointD(1, 5), PointD(1, 1), 1, PointD(1, 2), PointD(1, 0)},
      {PointD(1, 5), PointD(1, -5), PointD(1, 1), 1, PointD(1, 2), PointD(1, 0)},
  };
  for (const Crossings& c : crossings) {
    out.clear();
    VX_LineCircleIntersection(c.p1, c.p2, false, c.centre, c.r, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].x, c.first.x, 1e-12) << c.p1.x << "," << c.p1.y;
    EXPECT_NEAR(out[0].y, c.first.y, 1e-12) << c.p1.x << "," << c.p1.y;
    EXPECT_NEAR(out[1].x, c.second.x, 1e-12) << c.p1.x << "," << c.p1.y;
    EXPECT_NEAR(out[1].y, c.second.y, 1e-12) << c.p1.x << "," << c.p1.y;
  }
  // Tangent and missing lines.
  out.clear();
  VX_LineCircleIntersection(PointD(-5, 2), PointD(5, 2), false, PointD(0, 0), 2, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].x, 0, 1e-12);
  out.clear();
  VX_LineCircleIntersection(PointD(-5, 3), PointD(5, 3), false, PointD(0, 0), 2, out);
  EXPECT_TRUE(out.empty());
  // Segment: only the crossing between the ends.
  VX_LineCircleIntersection(PointD(0, 0), PointD(5, 0), true, PointD(0, 0), 2, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].x, 2, 1e-12);
  // A degenerate line appends nothing that is not finite.
  out.clear();
  VX_LineCircleIntersection(PointD(1, 1), PointD(1, 1), false, PointD(0, 0), 2, out);
  VX_LineCircleIntersection(PointD(0, 0), PointD(0, 0), true, PointD(0, 0), 2, out);
  for (const PointD& p : out) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(GeometryLines, InfiniteLinesAndSegments) {
  double t = 0, u = 0;
  EXPECT_TRUE(VX_GetLineIntersection(PointD(0, 0), PointD(1, 0), PointD(0.5, -1), PointD(0.5, 1), &t, &u));
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(u, 0.5);
  EXPECT_TRUE(VX_GetLineIntersection(PointD(0, 0), PointD(2, 0), PointD(1, 0), PointD(3, 0), &t, &u));
  EXPECT_TRUE(std::isnan(t) && std::isnan(u));
  EXPECT_FALSE(VX_GetLineIntersection(PointD(0, 0), PointD(2, 0), PointD(0, 1), PointD(2, 1), &t, nullptr));
  EXPECT_TRUE(VX_GetLineIntersection(PointD(0, 0), PointD(1, 0), PointD(3, -1), PointD(3, 1), nullptr, nullptr));
  // Segments.
  PointD crossing;
  EXPECT_TRUE(VX_GetLineIntersection(PointD(0, 0), PointD(4, 4), PointD(0, 4), PointD(4, 0), &crossing));
  EXPECT_EQ(crossing, PointD(2, 2));
  EXPECT_FALSE(VX_GetLineIntersection(PointD(0, 0), PointD(2, 0), PointD(1, 0), PointD(3, 0), &crossing));
  EXPECT_FALSE(VX_GetLineIntersection(PointD(0, 0), PointD(1, 0), PointD(3, -1), PointD(3, 1), &crossing));
  EXPECT_TRUE(
      VX_GetLineIntersection(PointD(0, 0), PointD(1, 0), PointD(1, -1), PointD(1, 1), static_cast<PointD*>(nullptr)));
}

TEST(GeometryRoundedRect, GeometryAndTests) {
  SVxRoundedRectGeometry g;
  VX_RoundedRectToGeometry(g, RectD(0, 0, 10, 10), 2, 0);
  ASSERT_EQ(g.vOutline.size(), 4u);
  EXPECT_EQ(g.ptCornerCenters[0], PointD(2, 2));
  EXPECT_EQ(g.ptCornerCenters[2], PointD(8, 8));
  EXPECT_EQ(g.vCornerSquares[1][0], PointD(8, 0));
  EXPECT_EQ(g.dRadius, 2);
  EXPECT_TRUE(VX_PointInRoundedRectangle(5, 5, g));
  EXPECT_TRUE(VX_PointInRoundedRectangle(1.5, 1.5, g));
  EXPECT_FALSE(VX_PointInRoundedRectangle(0.3, 0.3, g));  // cut off by the corner arc
  EXPECT_FALSE(VX_PointInRoundedRectangle(11, 5, g));
  EXPECT_TRUE(VX_RectInRoundedRect(g, RectD(2, 2, 8, 8)));
  EXPECT_TRUE(VX_RectInRoundedRect(g, RectD(0.5, 3, 9.5, 7)));
  EXPECT_FALSE(VX_RectInRoundedRect(g, RectD(0.2, 0.2, 5, 5)));  // its corner lies beyond the arc
  EXPECT_TRUE(VX_RectTouchingRoundedRect(g, RectD(9, 4, 12, 6)));
  EXPECT_FALSE(VX_RectTouchingRoundedRect(g, RectD(-1, -1, 0.3, 0.3)));  // in the cut-off corner
  EXPECT_FALSE(VX_RectTouchingRoundedRect(g, RectD(20, 20, 21, 21)));
  EXPECT_DOUBLE_EQ(VX_RoundedRectIntersectionArea(RectD(3, 3, 7, 7), g), 16);
  // A geometry filled twice holds the points of both calls.
  VX_RoundedRectToGeometry(g, RectD(0, 0, 10, 10), 2, 0);
  EXPECT_EQ(g.vOutline.size(), 8u);
  EXPECT_EQ(g.vCornerSquares[3].size(), 8u);
  // Turned by a quarter about the centre, a square maps onto itself.
  SVxRoundedRectGeometry turned;
  VX_RoundedRectToGeometry(turned, RectD(0, 0, 10, 10), 2, std::numbers::pi / 2);
  EXPECT_NEAR(turned.ptCornerCenters[0].x, 8, 1e-12);
  EXPECT_NEAR(turned.ptCornerCenters[0].y, 2, 1e-12);
  EXPECT_FALSE(VX_PointInRoundedRectangle(9.7, 0.3, turned));
}

TEST(GeometryOther, MaxAxisAlignedRectangle) {
  const RectD r(2, 3, 6, 5);
  for (double angle : {0.0, std::numbers::pi, -std::numbers::pi, 2 * std::numbers::pi}) {
    const RectD m = VX_MaxAxisAlignedRectangleInRotatedRectangle(r, angle);
    EXPECT_NEAR(m.left, 2, 1e-9) << angle;
    EXPECT_NEAR(m.top, 3, 1e-9);
    EXPECT_NEAR(m.right, 6, 1e-9);
    EXPECT_NEAR(m.bottom, 5, 1e-9);
  }
  const RectD unit = VX_MaxAxisAlignedRectangleInRotatedRectangle(RectD(0, 0, 1, 1), std::numbers::pi / 4);
  EXPECT_NEAR(unit.Width(), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(unit.Height(), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(unit.CenterPoint().x, 0.5, 1e-12);
  EXPECT_NEAR(unit.CenterPoint().y, 0.5, 1e-12);
  // Its corners lie inside the turned rectangle.
  VxPointList turned;
  VX_RectToPoly(turned, RectD(0, 0, 8, 2), 0.4);
  const RectD inner = VX_MaxAxisAlignedRectangleInRotatedRectangle(RectD(0, 0, 8, 2), 0.4);
  RectD shrunk = inner;
  shrunk.DeflateRect(1e-6, 1e-6);
  EXPECT_TRUE(VX_RectInPoly(turned, shrunk));
}

TEST(GeometryAngles, Cropping) {
  struct Case {
    double (*crop)(double);
    double in, out;
  } cases[] = {
      {VxGeom::CropAngle180, -90, 90},
      {VxGeom::CropAngle180, 540, 0},
      {VxGeom::CropAngle180, 179, 179},
      {VxGeom::CropAngle360, -90, 270},
      {VxGeom::CropAngle360, 720, 0},
      {VxGeom::CropAngle360, 361.5, 1.5},
      {VxGeom::CropAngle720, -400, -40},
      {VxGeom::CropAngle720, 400, 40},
      {VxGeom::CropAngle720, -360, 0},
      {VxGeom::CropAngle2PI, -1, 6.2831853071796 - 1},
      {VxGeom::CropAngle2PI, 7, 7 - 6.2831853071796},
      // More whole turns than a 32-bit count holds: 2.5e9 = 6944444 turns + 160.
      {VxGeom::CropAngle180, 2.5e9, 160},
      {VxGeom::CropAngle360, 2.5e9, 160},
      {VxGeom::CropAngle720, 2.5e9, 160},
      {VxGeom::CropAngle360, -2.5e9, 200},
      {VxGeom::CropAngle720, -2.5e9, -160},
      {VxGeom::CropAngle360, 360.0 * 4294967296.0 + 1, 1},
      {VxGeom::CropAngle180, 1e15 + 190, 110},
      // A remainder just below 0 must not round up to a whole turn.
      {VxGeom::CropAngle360, -1e-30, 0},
      {VxGeom::CropAngle2PI, -1e-30, 0},
      // Whole turns below 0.
      {VxGeom::CropAngle180, -360, 0},
      {VxGeom::CropAngle360, -720, 0},
      {VxGeom::CropAngle2PI, -2 * 6.2831853071796, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.crop(c.in), c.out, 1e-12) << c.in;
    // 0, not -0, which a caller's text would show as "-0".
    if (c.out == 0) {
      EXPECT_FALSE(std::signbit(c.crop(c.in))) << c.in;
    }
  }
  // Every finite angle, up to the largest double, lands in the range.
  struct Range {
    double (*crop)(double);
    double lo, hi;  // lo <= r < hi, except CropAngle720: lo < r < hi
  } ranges[] = {{VxGeom::CropAngle180, 0, 180},
                {VxGeom::CropAngle360, 0, 360},
                {VxGeom::CropAngle720, -360, 360},
                {VxGeom::CropAngle2PI, 0, 6.2831853071796}};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> exponent(-5, 308), mantissa(1, 10);
  for (int i = 0; i < 20000; ++i) {
    const double a = (i % 2 ? -1 : 1) * mantissa(rng) * std::pow(10.0, exponent(rng));
    if (!std::isfinite(a)) continue;
    for (const Range& r : ranges) {
      const double v = r.crop(a);
      EXPECT_TRUE(v >= r.lo && v < r.hi && (r.lo >= 0 || v > r.lo)) << a << " gives " << v;
      if (r.crop == VxGeom::CropAngle720 && v != 0) {
        EXPECT_EQ(v < 0, a < 0) << a;
      }
    }
  }
  EXPECT_TRUE(std::isnan(VxGeom::CropAngle360(INFINITY)));
}

TEST(GeometryConic, FitsThroughPoints) {
  double x[5] = {1, 0, -1, 0, std::sqrt(0.5)}, y[5] = {0, 1, 0, -1, std::sqrt(0.5)};
  double A, B, C, D, E, F;
  ASSERT_TRUE(VxGeom::FindGeneralEq(x, y, A, B, C, D, E, F));
  const double expected[] = {1, 0, 1, 0, 0, -1};
  const double got[] = {A, B, C, D, E, F};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
  // x^2 + xy + y^2 = 3: its columns hold negative entries, which a pivot
  // chosen by sign would skip.
  const double s3 = std::sqrt(3.0);
  double x2[5] = {1, -1, s3, 0, -s3}, y2[5] = {1, -1, 0, s3, 0};
  ASSERT_TRUE(VxGeom::FindGeneralEq(x2, y2, A, B, C, D, E, F));
  const double expected2[] = {1, 1, 1, 0, 0, -3};
  const double got2[] = {A, B, C, D, E, F};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got2[i], expected2[i], 1e-9) << i;
  // Axis-aligned: (x - 1)^2 / 4 + y^2 = 1, i.e. x^2 + 4y^2 - 2x - 3 = 0.
  double x3[4] = {3, -1, 1, 1}, y3[4] = {0, 0, 1, -1};
  ASSERT_TRUE(VxGeom::FindGeneralEqHorz(x3, y3, A, B, C, D, E, F));
  const double expected3[] = {1, 0, 4, -2, 0, -3};
  const double got3[] = {A, B, C, D, E, F};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got3[i], expected3[i], 1e-9) << i;
}

// The second form (C = 1) serves conics without an x^2 term, and a conic
// with neither x^2 nor y^2 fails, leaving A and C at 1.
TEST(GeometryConic, FallbackAndFailure) {
  double A, B, C, D, E, F;
  // The parabola y^2 = x: A = 0, C = 1, D = -1.
  double px[5] = {0, 1, 1, 4, 4}, py[5] = {0, 1, -1, 2, -2};
  ASSERT_TRUE(VxGeom::FindGeneralEq(px, py, A, B, C, D, E, F));
  const double parabola[] = {0, 0, 1, -1, 0, 0};
  const double got[] = {A, B, C, D, E, F};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], parabola[i], 1e-9) << i;
  A = B = C = D = E = F = 7;
  ASSERT_TRUE(VxGeom::FindGeneralEqHorz(px, py, A, B, C, D, E, F));
  const double gotHorz[] = {A, B, C, D, E, F};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(gotHorz[i], parabola[i], 1e-9) << i;

  // The hyperbola xy = 1 has neither square: both forms fail.
  double hx[5] = {1, 2, -1, 4, 0.5}, hy[5] = {1, 0.5, -1, 0.25, 2};
  B = 7;
  EXPECT_FALSE(VxGeom::FindGeneralEq(hx, hy, A, B, C, D, E, F));
  EXPECT_EQ(A, 1);
  EXPECT_EQ(C, 1);
  EXPECT_EQ(B, 7);  // untouched
  // Four points of which two coincide leave the axis-aligned form no solution.
  double dx[4] = {2, 1, 0, 2}, dy[4] = {-1, 0, 0, -1};
  B = 7;
  EXPECT_FALSE(VxGeom::FindGeneralEqHorz(dx, dy, A, B, C, D, E, F));
  EXPECT_EQ(A, 1);
  EXPECT_EQ(B, 0);
  EXPECT_EQ(C, 1);
}

TEST(GeometryConic, SingularSystems) {
  // A zero column with a consistent row sets its variable to 1.0; an
  // inconsistent one fails.
  double consistent[20] = {2, 0, 0, 0, 2,  //
                           0, 0, 0, 0, 0,  //
                           0, 0, 1, 0, 3,  //
                           0, 0, 0, 1, 4};
  ASSERT_TRUE(VxGeom::Solve4x5(consistent));
  EXPECT_EQ(consistent[0], 1.0);
  EXPECT_EQ(consistent[1], 1.0);
  EXPECT_EQ(consistent[2], 3.0);
  EXPECT_EQ(consistent[3], 4.0);
  double inconsistent[20] = {2, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 1, 0, 3, 0, 0, 0, 1, 4};
  EXPECT_FALSE(VxGeom::Solve4x5(inconsistent));
}

// Random integer systems solved exactly by Python's fractions.
TEST(GeometryConic, SolvesAgreeWithExactRationals) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  qdr_test::TempDir dir;
  const std::string input = dir.file("systems.txt");
  const std::string script = dir.file("solve.py");
  qdr_test::writeText(script, R"(import sys
from fractions import Fraction
for line in open(sys.argv[1]):
    v = [Fraction(int(t)) for t in line.split()]
    n = 5 if len(v) == 30 else 4
    m = [v[i * (n + 1):(i + 1) * (n + 1)] for i in range(n)]
    ok = True
    for k in range(n):
        p = next((i for i in range(k, n) if m[i][k] != 0), None)
        if p is None:
            ok = False
            break
        m[k], m[p] = m[p], m[k]
        for i in range(n):
            if i != k and m[i][k] != 0:
                f = m[i][k] / m[k][k]
                m[i] = [a - f * b for a, b in zip(m[i], m[k])]
    print(' '.join(repr(float(m[i][n] / m[i][i])) for i in range(n)) if ok else 'singular')
)");
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> entry(-9, 9);
  std::vector<std::vector<double>> systems;
  {
    std::ofstream out(input);
    for (int s = 0; s < 200; ++s) {
      const int n = s % 2 ? 5 : 4;
      std::vector<double> m(n * (n + 1));
      for (double& v : m) v = entry(rng);
      for (std::size_t i = 0; i < m.size(); ++i) out << static_cast<int>(m[i]) << (i + 1 < m.size() ? ' ' : '\n');
      systems.push_back(m);
    }
  }
  const qdr_test::CommandResult exact =
      qdr_test::runCommand(std::string(qdr_test::kPython) + " " + script + " " + input);
  ASSERT_EQ(exact.status, 0);
  std::istringstream lines(exact.output);
  std::string line;
  int solved = 0;
  for (std::vector<double>& m : systems) {
    ASSERT_TRUE(std::getline(lines, line));
    if (line == "singular") continue;
    const int n = m.size() == 30 ? 5 : 4;
    ASSERT_TRUE(n == 5 ? VxGeom::Solve5x6(m.data()) : VxGeom::Solve4x5(m.data())) << line;
    std::istringstream values(line);
    for (int i = 0; i < n; ++i) {
      double exact = 0;
      values >> exact;
      EXPECT_NEAR(m[i], exact, 1e-9 * (1 + std::fabs(exact))) << line;
    }
    ++solved;
  }
  EXPECT_GT(solved, 150);
}

}  // namespace
