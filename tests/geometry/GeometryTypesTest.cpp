// Points, sizes, rectangles and ellipses: the member rules, the int forms'
// wrapping and truncation, and QRectF where its conventions agree.
#include "qdr_system/geometry/CVxGeometryTypes.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <climits>
#include <cmath>
#include <numbers>
#include <random>

namespace {

using PointI = CVxPointBase<int>;
using PointD = CVxPointBase<double>;
using SizeI = CVxSizeBase<int>;
using SizeD = CVxSizeBase<double>;
using RectI = CVxRectBase<int>;
using RectD = CVxRectBase<double>;

// Compares edge by edge with an absolute tolerance, so a failure names the edge that is off.
void expectRect(const RectD& r, double l, double t, double rr, double b, double tolerance = 1e-9) {
  EXPECT_NEAR(r.left, l, tolerance);
  EXPECT_NEAR(r.top, t, tolerance);
  EXPECT_NEAR(r.right, rr, tolerance);
  EXPECT_NEAR(r.bottom, b, tolerance);
}

TEST(GeometryRect, HalfOpenAndClosedContainment) {
  const RectI r(0, 0, 10, 10);
  // IsContaining leaves out the right and bottom edges: x = 10 is outside 0..10, while x = 0 is
  // inside.
  EXPECT_FALSE(r.IsContaining(10, 5));
  EXPECT_TRUE(r.IsContaining(0, 0));
  EXPECT_TRUE(r.IsContainingEnclosed(10, 5));
  // PtInRect counts the right and bottom edges as inside, unlike the Windows function of the same
  // name.
  EXPECT_TRUE(r.PtInRect(PointI(10, 5)));
  EXPECT_FALSE(r.PtInRect(PointI(11, 5)));
  // For a whole rectangle shared edges count as contained, so a rectangle contains itself.
  EXPECT_TRUE(r.IsContaining(RectI(0, 0, 10, 10)));
  EXPECT_FALSE(r.IsContaining(RectI(-1, 0, 10, 10)));
  EXPECT_TRUE(RectI::IsInRange(0, 0, 1));
  EXPECT_FALSE(RectI::IsInRange(1, 0, 1));
  EXPECT_TRUE(RectI::IsInRangeEnclosed(1, 0, 1));
}

TEST(GeometryRect, IntersectionsOfTouchingRectangles) {
  const RectI a(0, 0, 10, 10), b(10, 0, 20, 10);
  // The shared edge x = 10 has no area, so Intersect gives the zero rectangle, whereas operator&
  // keeps the degenerate strip and IsIntersecting still says yes.
  EXPECT_EQ(a.Intersect(b), RectI());
  EXPECT_TRUE(a.IsIntersecting(b));
  EXPECT_EQ(a & b, RectI(10, 0, 10, 10));
  RectI written(1, 1, 1, 1);
  // False here means an empty result, not an untouched target: the strip is written all the same.
  EXPECT_FALSE(written.IntersectRect(&a, &b));
  EXPECT_EQ(written, RectI(10, 0, 10, 10));
  // A null input is reported as false instead of being dereferenced.
  EXPECT_FALSE(written.IntersectRect(nullptr, &b));
  EXPECT_FALSE(written.UnionRect(&a, nullptr));
  // Flipped inputs are normalised by IntersectRect and UnionRect, not by
  // Intersect and BoundingRect.
  const RectI flipped(10, 10, 0, 0);
  EXPECT_TRUE(written.IntersectRect(&flipped, &a));
  EXPECT_EQ(written, a);
  // Taken as they stand, the edges give left max(10, 0) = 10 and right min(0, 10) = 0, which is no
  // overlap.
  EXPECT_EQ(flipped.Intersect(a), RectI());
  EXPECT_TRUE(written.UnionRect(&flipped, &b));
  EXPECT_EQ(written, RectI(0, 0, 20, 10));
  EXPECT_EQ(a | b, RectI(0, 0, 20, 10));
  RectI u = a;
  u |= RectI(-5, -5, 0, 0);
  EXPECT_EQ(u, RectI(-5, -5, 10, 10));
  // The flip does not show in this result, since the smallest and largest edges are still 0 and
  // 10.
  EXPECT_EQ(flipped.BoundingRect(a), RectI(0, 0, 10, 10));
}

TEST(GeometryRect, SetNormalisesWhereItSays) {
  RectI r;
  // Four coordinates are sorted by Set but kept as given by the constructor; two points are kept
  // by Set and sorted by SetRect.
  r.Set(10, 10, 0, 0);
  EXPECT_EQ(r, RectI(0, 0, 10, 10));
  const RectI kept(10, 10, 0, 0);
  EXPECT_TRUE(kept.IsXFlipped());
  EXPECT_TRUE(kept.IsYFlipped());
  EXPECT_FALSE(kept.IsNormalized());
  EXPECT_FALSE(kept.IsValid());
  r.Set(PointI(5, 5), PointI(1, 1));
  EXPECT_EQ(r, RectI(5, 5, 1, 1));
  r.SetRect(PointI(5, 5), PointI(1, 1));
  EXPECT_EQ(r, RectI(1, 1, 5, 5));
  // Moving keeps the 4 by 4 size: 10 + 4 = 14 and 20 + 4 = 24.
  r.SetPosition(PointI(10, 20));
  EXPECT_EQ(r, RectI(10, 20, 14, 24));
  // A single point leaves a rectangle without extent at (3, 4): empty, yet not null, because its
  // coordinates are not zero.
  r.Set(PointI(3, 4));
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_FALSE(r.IsRectNull());
  r.Zero();
  EXPECT_TRUE(r.IsZero());
}

TEST(GeometryRect, ReadMembers) {
  RectD r(1, 2, 5, 10);
  EXPECT_EQ(r.Width(), 4);
  EXPECT_EQ(r.Height(), 8);
  EXPECT_EQ(r.Area(), 32);
  // Width over height, 4 / 8. A height of zero yields 1.0 instead of a division by zero.
  EXPECT_EQ(r.Aspect(), 0.5);
  EXPECT_EQ(RectD(0, 5, 7, 5).Aspect(), 1.0);
  EXPECT_EQ(r.CenterPoint(), PointD(3, 6));
  EXPECT_EQ(RectI(0, 0, 3, 3).CenterPoint(), PointI(1, 1));
  EXPECT_EQ(RectI(-3, -3, 0, 0).CenterPoint(), PointI(-1, -1));  // truncated toward zero
  // Vertices run from (left, top) through (right, top) and (right, bottom) to (left, bottom); an
  // index beyond 3, such as 7, is accepted and gives the last of these.
  EXPECT_EQ(r.Vertex(0), PointD(1, 2));
  EXPECT_EQ(r.Vertex(1), PointD(5, 2));
  EXPECT_EQ(r.Vertex(2), PointD(5, 10));
  EXPECT_EQ(r.Vertex(7), PointD(1, 10));
  EXPECT_EQ(r.TopRight(), PointD(5, 2));
  EXPECT_EQ(r.BottomLeft(), PointD(1, 10));
  // The corner references write into the rectangle.
  r.TopLeft().Offset(1, 1);
  r.BottomRight() = PointD(20, 30);
  expectRect(r, 2, 3, 20, 30);
  EXPECT_EQ(r.Size(), SizeD(18, 27));
}

TEST(GeometryRect, ChangeMembers) {
  RectI r(0, 0, 10, 10);
  // Each edge moves outward by its own amount: left 0 - 1, top 0 - 2, right 10 + 3, bottom 10 + 4.
  // A size instead moves opposite edges by the same amount.
  r.InflateRect(RectI(1, 2, 3, 4));
  EXPECT_EQ(r, RectI(-1, -2, 13, 14));
  r.DeflateRect(RectI(1, 2, 3, 4));
  EXPECT_EQ(r, RectI(0, 0, 10, 10));
  r.InflateRect(SizeI(1, 2));
  EXPECT_EQ(r, RectI(-1, -2, 11, 12));
  r.DeflateRect(1, 2);
  r.Expand(5);
  EXPECT_EQ(r, RectI(-5, -5, 15, 15));
  // Only edges beyond the limits move: both -5 become 0 and right 15 becomes 8, while bottom 15
  // stays below 20.
  r.Clip(0, 0, 8, 20);
  EXPECT_EQ(r, RectI(0, 0, 8, 15));
  r.Offset(SizeI(1, 1));
  r.OffsetRect(PointI(1, 1));
  EXPECT_EQ(r, RectI(2, 2, 10, 17));
  // Scaling multiplies the coordinates themselves, so the position changes as well as the size;
  // the int form truncates 17 * 1.5 = 25.5 to 25.
  r.Scale(1.5);
  EXPECT_EQ(r, RectI(3, 3, 15, 25));
  r.ScaleY(0.5);
  EXPECT_EQ(r, RectI(3, 1, 15, 12));
  r.SwapX();
  EXPECT_EQ(r, RectI(15, 1, 3, 12));
  r.NormalizeRect();
  EXPECT_EQ(r, RectI(3, 1, 15, 12));
  // Adding a point moves all four edges, but adding a size moves only right and bottom.
  EXPECT_EQ(r + PointI(1, 1), RectI(4, 2, 16, 13));
  EXPECT_EQ(r + SizeI(1, 1), RectI(3, 1, 16, 13));
  EXPECT_EQ(r - SizeI(1, 1), RectI(3, 1, 14, 11));
  EXPECT_EQ(r - RectI(3, 1, 15, 12), RectI());
  EXPECT_EQ(r * 2, RectI(6, 2, 30, 24));
  EXPECT_TRUE(r.EqualRect(&r));
}

TEST(GeometryRect, RotateUsesTwoCorners) {
  RectD r(0, 0, 10, 0);
  // The corner (10, 0) lands on (0, 10). The tolerance is needed because the cosine of the
  // floating-point pi / 2 is not exactly zero.
  r.Rotate(PointD(0, 0), std::numbers::pi / 2);
  expectRect(r, 0, 0, 0, 10, 1e-12);
  // A square turned by 45 degrees: only (left, top) and (right, bottom) span
  // the result, which therefore has width 0.
  RectD square(0, 0, 10, 10);
  // The offsets (-5, -5) and (5, 5) turn to about (0, -7.07) and (0, 7.07), so both corners end up
  // at x = 5.
  square.Rotate(PointD(5, 5), std::numbers::pi / 4);
  EXPECT_NEAR(square.Width(), 0, 1e-12);
  EXPECT_NEAR(square.Height(), 10 * std::sqrt(2.0), 1e-12);
}

TEST(GeometryRound, TruncatesHalfUpAndRoundsTheSize) {
  // Adds 0.5 and then truncates toward zero: -1.7 becomes -1.2 and then -1, not the nearest
  // integer -2.
  EXPECT_EQ(Round(PointD(-1.7, 2.5)), PointI(-1, 3));
  EXPECT_EQ(Round(RectD(0.4, 0.4, 10.2, 10.2)), RectI(0, 0, 10, 10));
  // The size is rounded, not the far corner: 0.6 + 0.8 width gives 1 + 1.
  EXPECT_EQ(Round(RectD(0.6, 0.6, 1.4, 1.4)), RectI(1, 1, 2, 2));
  // Out of range and NaN coordinates have a defined result.
  EXPECT_EQ(Round(PointD(1e300, std::nan(""))), PointI(INT_MAX, 0));
}

TEST(GeometryConvert, PlatformRecordsAndInstantiations) {
  const POINT p{-3, 7};
  const RECT rc{1, 2, 3, 4};
  EXPECT_EQ(POINT2VxD(p), PointD(-3, 7));
  EXPECT_EQ(POINT2VxI(p), PointI(-3, 7));
  EXPECT_EQ(RECT2VxD(rc), RectD(1, 2, 3, 4));
  EXPECT_EQ(RECT2VxI(rc), RectI(1, 2, 3, 4));
  static_assert(sizeof(POINT) == 8 && sizeof(RECT) == 16);
  // Converting between the forms truncates toward zero without the half that Round adds, so 2.9
  // becomes 2.
  EXPECT_EQ(PointI(PointD(-2.9, 2.9)), PointI(-2, 2));
  EXPECT_EQ(RectI(RectD(-0.5, 0.5, 1.9, -1.9)), RectI(0, 0, 1, -1));
  RectD assigned;
  assigned = RectI(1, 2, 3, 4);
  EXPECT_EQ(assigned, RectD(1, 2, 3, 4));
}

TEST(GeometryPoint, LengthsAndNormalize) {
  EXPECT_EQ(PointI(3, 4).Size(), 5);
  EXPECT_EQ(PointI(1, 1).Size(), 1);  // sqrt 2 truncated
  // With these factors the x difference 3 counts as 6 and the y difference 4 stays 4. The second
  // factor is therefore not the y weight alone, which would give 2. The int form truncates the
  // root of 52 to 7.
  EXPECT_DOUBLE_EQ(PointD(0, 0).Distance(PointD(3, 4), 2, 0.5), std::sqrt(36.0 + 16.0));
  EXPECT_EQ(PointI(0, 0).Distance(3, 4, 2, 0.5), 7);
  // The unit vector (0.6, 0.8) truncates to zero, so the int form loses directions that do not lie
  // along an axis.
  EXPECT_EQ(PointI(3, 4).Normalize(), PointI(0, 0));
  EXPECT_EQ(PointI(10, 0).Normalize(), PointI(1, 0));
  EXPECT_EQ(PointI(0, 0).Normalize(), PointI(0, 0));
  PointD d(3, 4);
  d.Normalize();
  EXPECT_DOUBLE_EQ(d.x, 0.6);
  EXPECT_DOUBLE_EQ(d.y, 0.8);
  // A zero vector has no direction and stays zero; dividing by its length would give NaN.
  EXPECT_EQ(PointD(0, 0).Normalize(), PointD(0, 0));
  EXPECT_DOUBLE_EQ(PointD(0, 2).Angle(), std::numbers::pi / 2);
}

TEST(GeometryPoint, RotateScaleClip) {
  PointD p(1, 0);
  p.Rotate(PointD(0, 0), std::numbers::pi / 2);
  EXPECT_NEAR(p.x, 0, 1e-15);
  EXPECT_NEAR(p.y, 1, 1e-15);
  PointD q(2, 1);
  // Exact sine and cosine values allow an exact comparison: (2, 1) turns to (-1, 2).
  q.Rotate(1.0, 0.0);  // sine 1, cosine 0: a quarter turn
  EXPECT_EQ(q, PointD(-1, 2));
  // int: the rotated offset is truncated before the centre is added.
  PointI i(12, 10);
  // The offset (2, 0) turns to about (1.41, 1.41), is cut to (1, 1) and gives (11, 11).
  i.Rotate(10, 10, std::numbers::pi / 4);
  EXPECT_EQ(i, PointI(11, 11));
  PointI s(4, 6);
  // Scaling about a centre acts on the offset: 2 + (4 - 2) * 0.5 = 3 and 2 + (6 - 2) * 0.5 = 4.
  s.Scale(PointI(2, 2), 0.5);
  EXPECT_EQ(s, PointI(3, 4));
  s.Scale(2.0, 3.0);
  EXPECT_EQ(s, PointI(6, 12));
  // Clipping can put a point on the bottom edge itself, which the half-open IsContaining counts as
  // outside.
  EXPECT_EQ(PointI(-5, 50).Clip(RectI(0, 0, 10, 10)), PointI(0, 10));
  PointI swapped(1, 2);
  swapped.Swap();
  EXPECT_EQ(swapped, PointI(2, 1));
}

TEST(GeometryPoint, ArithmeticWithPointsAndSizes) {
  const PointI p(1, 2);
  EXPECT_EQ(p + PointI(1, 1), PointI(2, 3));
  EXPECT_EQ(p - SizeI(1, 1), PointI(0, 1));
  EXPECT_EQ(-p, PointI(-1, -2));
  EXPECT_EQ(p * 3, PointI(3, 6));
  EXPECT_EQ(PointI(7, -7) / 2, PointI(3, -3));
  PointI m = p;
  m += SizeI(2, 2);
  m -= PointI(1, 1);
  m *= 2;
  m /= 2;
  EXPECT_EQ(m, PointI(2, 3));
  // The result type depends on the operator: size plus point is a point, size minus point is a
  // size.
  EXPECT_EQ(SizeI(1, 2) + PointI(1, 1), PointI(2, 3));
  EXPECT_EQ(SizeI(1, 2) - PointI(1, 1), SizeI(0, 1));
  EXPECT_EQ(SizeI(4, 6) / 2, SizeI(2, 3));
  // One zero side makes a size empty; IsZero needs both to be zero, and IsPositive needs both
  // above zero.
  EXPECT_TRUE(SizeI(0, 5).IsEmpty());
  EXPECT_FALSE(SizeI(0, 5).IsZero());
  EXPECT_TRUE(SizeD(0.5, 0.5).IsPositive());
  EXPECT_FALSE(SizeI(1, 0).IsPositive());
  EXPECT_TRUE(SizeI(0, 0).IsNonNegative());
  EXPECT_FALSE(SizeI(0, -1).IsNonNegative());
}

// Sums, differences and products of the int forms wrap modulo 2^32 without
// undefined behaviour (the sanitizer build would stop here otherwise).
TEST(GeometryIntForms, WrapOnOverflow) {
  EXPECT_EQ(PointI(INT_MAX, 0) + PointI(1, 0), PointI(INT_MIN, 0));
  // INT_MIN has no positive counterpart in 32 bits, so negation returns it unchanged.
  EXPECT_EQ(-PointI(INT_MIN, 0), PointI(INT_MIN, 0));
  // Plain int division of INT_MIN by -1 overflows and traps on some processors, so this case must
  // wrap like a negation.
  EXPECT_EQ(PointI(INT_MIN, 1) / -1, PointI(INT_MIN, -1));
  EXPECT_EQ(PointI(0x10000, 0) * 0x10000, PointI(0, 0));
  // 70000^2 = 4.9e9 wraps to 605032704.
  EXPECT_EQ(RectI(0, 0, 70000, 70000).Area(), 605032704);
  // The true width 2^32 - 1 wraps to -1, so a negative width does not prove that the edges are
  // flipped.
  EXPECT_EQ(RectI(INT_MIN, 0, INT_MAX, 0).Width(), -1);
  // A squared length that wraps negative has no real root: 0.
  EXPECT_EQ(PointI(46341, 0).Size(), 0);
  // 65536^2 + 65536^2 wraps to 0 exactly.
  EXPECT_EQ(PointI(65536, 65536).Size(), 0);
  RectI r(INT_MAX, INT_MAX, INT_MAX, INT_MAX);
  r.Offset(1, 1);
  EXPECT_EQ(r, RectI(INT_MIN, INT_MIN, INT_MIN, INT_MIN));
  // The edge sum 2^32 - 2 wraps to -2 before it is halved, which puts the centre at -1, outside
  // the rectangle.
  EXPECT_EQ(RectI(INT_MAX, 0, INT_MAX, 0).CenterPoint(), PointI(-1, 0));
}

TEST(GeometryEllipse, InsideByModeAndTolerance) {
  const CVxEllipseBase<double> e(0, 0, 2, 1, 0);
  // The rim counts as inside: (2 / 2)^2 + 0 = 1.
  EXPECT_TRUE(e.IsInside(PointD(2, 0), false));
  EXPECT_FALSE(e.IsInside(PointD(2, 1), false));
  // The flag switches to the enclosing box: its corner (2, 1) gives 1 + 1 = 2 in the ellipse
  // equation, yet is accepted.
  EXPECT_TRUE(e.IsInside(PointD(2, 1), true));
  // The tolerance lengthens the semi-axes: 2 + 0.5 just reaches x = 2.5, while 2 + 0.4 does not.
  EXPECT_TRUE(e.IsInside(PointD(2.5, 0), 0.5, false));
  EXPECT_FALSE(e.IsInside(PointD(2.5, 0), 0.4, false));
  // A tolerance that eats a semi-axis leaves every point outside.
  EXPECT_FALSE(e.IsInside(PointD(0, 0), -1.0, false));
  EXPECT_FALSE(CVxEllipseBase<double>(0, 0, 0, 1, 0).IsInside(PointD(0, 0), false));
  // Turned a quarter: the long axis lies along y.
  const CVxEllipseBase<double> turned(PointD(10, 10), 2, 1, std::numbers::pi / 2);
  // The offset 1.9 fits the long semi-axis 2, now along y, but not the short one of 1 along x.
  EXPECT_TRUE(turned.IsInside(PointD(10, 11.9), false));
  EXPECT_FALSE(turned.IsInside(PointD(11.9, 10), false));
  EXPECT_TRUE(CVxEllipseBase<int>(0, 0, 2, 1, 0).IsInside(PointI(2, 0), 0, false));
}

TEST(GeometryEllipse, NearestPointLiesOnTheRim) {
  // Circle: along the direction to the point; the centre itself maps to (x + a, y).
  const CVxEllipseBase<double> circle(1, 1, 2, 2, 0);
  EXPECT_EQ(circle.NearestPointOnEllipse(PointD(1, 1)), PointD(3, 1));
  const PointD onCircle = circle.NearestPointOnEllipse(PointD(1, 5));
  EXPECT_NEAR(onCircle.x, 1, 1e-12);
  EXPECT_NEAR(onCircle.y, 3, 1e-12);
  // Degenerate axes clamp.
  EXPECT_EQ(CVxEllipseBase<double>(0, 0, 0, 2, 0).NearestPointOnEllipse(PointD(5, 7)), PointD(0, 2));
  // With b = 0 the ellipse shrinks to the segment from -3 to 3 on the x axis, so -5 is clamped to
  // -3 and y drops out.
  EXPECT_EQ(CVxEllipseBase<double>(0, 0, 3, 0, 0).NearestPointOnEllipse(PointD(-5, 7)), PointD(-3, 0));
  // A general ellipse: the result lies on the rim, and no sampled rim point is
  // noticeably nearer.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-10, 10);
  for (const CVxEllipseBase<double>& e :
       {CVxEllipseBase<double>(1, 2, 4, 1.5, 0.3), CVxEllipseBase<double>(-3, 0, 1, 5, -1.2)}) {
    for (int i = 0; i < 50; ++i) {
      const PointD p(coordinate(rng), coordinate(rng));
      const PointD n = e.NearestPointOnEllipse(p);
      double u = n.x - e.x, v = n.y - e.y;
      // Turning the offset back by the angle aligns it with the axes, so the plain ellipse
      // equation can judge the rim.
      const double c = std::cos(-e.angle), s = std::sin(-e.angle);
      const double ru = c * u - s * v, rv = c * v + s * u;
      EXPECT_NEAR(ru * ru / (e.a * e.a) + rv * rv / (e.b * e.b), 1.0, 1e-3);
      double best = 1e300;
      for (int k = 0; k < 2000; ++k) {
        // t is the parameter of the ellipse, not the direction of the point seen from the centre.
        const double t = 2 * std::numbers::pi * k / 2000;
        const PointD rim(e.x + e.a * std::cos(t) * std::cos(e.angle) - e.b * std::sin(t) * std::sin(e.angle),
                         e.y + e.a * std::cos(t) * std::sin(e.angle) + e.b * std::sin(t) * std::cos(e.angle));
        best = std::min(best, p.Distance(rim));
      }
      // Sampled points lie on the rim and so cannot beat the true minimum; coarse sampling only
      // makes this bound looser. The margin absorbs the approximate search.
      EXPECT_LE(p.Distance(n), best + 1e-2) << p.x << "," << p.y;
    }
  }
}

TEST(GeometryEllipse, IntFormsComputeInDouble) {
  // Nearest point of the int form: computed on doubles, then truncated.
  // The bisection stops within 1e-4 of the rim, so (4, 0) comes out as 3.9999...
  // and truncates to 3.
  const CVxEllipseBase<int> e(0, 0, 4, 2, 0);
  const CVxEllipseBase<double> d(0, 0, 4, 2, 0);
  for (const PointI& p : {PointI(10, 0), PointI(0, -10), PointI(3, 3), PointI(-7, 1)}) {
    // The double result is converted by truncation, so both paths must agree exactly.
    EXPECT_EQ(e.NearestPointOnEllipse(p), PointI(d.NearestPointOnEllipse(PointD(p)))) << p.x << "," << p.y;
  }
  EXPECT_EQ(e.NearestPointOnEllipse(PointI(10, 0)), PointI(3, 0));
  RectI r(0, 0, 10, 0);
  r.Rotate(PointI(0, 0), std::numbers::pi / 2);
  EXPECT_EQ(r, RectI(0, 0, 0, 10));
}

TEST(GeometryEllipse, ExpandAndScale) {
  CVxEllipseBase<int> e(1, 2, 3, 4, 1);
  e.Expand(-3);
  // 3 - 3 leaves a semi-axis of 0, and the other becomes 4 - 3 = 1.
  EXPECT_EQ(e.a, 0);
  EXPECT_EQ(e.b, 1);
  e = CVxEllipseBase<int>(1, 2, 3, 5, 1);
  e.Scale(1.5);
  // Only the semi-axes scale, truncating 4.5 to 4 and 7.5 to 7; centre and angle stay.
  EXPECT_EQ(e.a, 4);
  EXPECT_EQ(e.b, 7);
  EXPECT_EQ(e.x, 1);
  EXPECT_EQ(e.angle, 1);
}

// QRectF's intersected/united/contains agree with the normalised members on
// rectangles of positive size (Qt's right edge is exclusive for contains).
TEST(GeometryRect, AgreesWithQRectF) {
  std::mt19937 rng(11);
  // Extents start at 1 to keep every size positive, and whole numbers keep the sums exact in
  // double.
  std::uniform_int_distribution<int> coordinate(-50, 50), extent(1, 40);
  for (int i = 0; i < 2000; ++i) {
    RectD ra(coordinate(rng), coordinate(rng), 0, 0);
    // Right and bottom start as placeholders; setting the width and height places them relative to
    // left and top.
    ra.SetWidth(extent(rng));
    ra.SetHeight(extent(rng));
    RectD rb(coordinate(rng), coordinate(rng), 0, 0);
    rb.SetWidth(extent(rng));
    rb.SetHeight(extent(rng));
    const QRectF qa(QPointF(ra.left, ra.top), QPointF(ra.right, ra.bottom));
    const QRectF qb(QPointF(rb.left, rb.top), QPointF(rb.right, rb.bottom));
    const QRectF qi = qa.intersected(qb);
    const RectD mine = ra.Intersect(rb);
    // Disjoint and merely touching pairs both end here, where Intersect must return all zeros.
    if (qi.isEmpty()) {
      EXPECT_TRUE(mine.IsRectNull());
    } else {
      expectRect(mine, qi.left(), qi.top(), qi.right(), qi.bottom());
    }
    RectD united;
    EXPECT_TRUE(united.UnionRect(&ra, &rb));
    const QRectF qu = qa.united(qb);
    expectRect(united, qu.left(), qu.top(), qu.right(), qu.bottom());
    EXPECT_EQ(ra.IsContaining(rb), qa.contains(qb));
    const PointD p(coordinate(rng), coordinate(rng));
    // The closed test is the counterpart here: whole-number points can fall exactly on an edge,
    // where the half-open IsContaining would differ.
    EXPECT_EQ(ra.IsContainingEnclosed(p), qa.contains(QPointF(p.x, p.y)));
  }
}

}  // namespace
