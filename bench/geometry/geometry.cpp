// Geometry against its references in one run: VX_PointInPoly against a plain
// even-odd crossing loop over the same points, QPolygonF::containsPoint and
// Boost.Geometry's within(); Bezier flattening against QPainterPath's at the
// same maximum deviation; and rectangle arithmetic against a hand-written
// struct of the same layout. Every pair is checked for equal results before
// it is timed (a mismatch aborts).
#include "qdr_system/geometry/CVxBezierCubic.h"
#include "qdr_system/geometry/VxGeometry.h"

#include "BenchCheck.h"

#include <QPainterPath>
#include <QPolygonF>
#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace {

using P = CVxPointBase<double>;

using qdr_bench::check;

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostPolygon = bg::model::polygon<BoostPoint>;

// The textbook even-odd loop: an edge counts when it straddles the point's y
// (half-open, so a vertex is counted once) and crosses the ray right of it.
// What a caller would write by hand over the same points.
bool plainEvenOdd(const VxPointList& polygon, const P& p) {
  bool inside = false;
  const P* points = polygon.data();
  const std::size_t n = polygon.size();
  // j trails i by one and starts at the last vertex, so the closing edge is tested without a
  // repeated first point. With no vertices, n - 1 wraps around, but the loop ends before j is
  // used.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const P& a = points[i];
    const P& b = points[j];
    // The straddle test comes first because it rules out a.y == b.y, which would divide by zero.
    // For a = (0, 0), b = (10, 10) and p = (2, 5) the edge meets the ray's height at x = 5; 2 < 5,
    // so inside flips.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// A star-shaped polygon of n vertices around (0, 0), and query points in its box.
struct PolygonCase {
  // The same vertices in each contender's own type, converted once here so that no conversion of
  // the polygon is timed.
  VxPointList polygon;
  QPolygonF qt;
  BoostPolygon boost;
  std::vector<P> points;
};

// Seeding with n gives all four benchmarks the same polygon and points for the same size. The
// equality checks run here too, so each benchmark makes them before its loop.
PolygonCase makePolygon(int n) {
  PolygonCase c;
  std::mt19937 rng(n);
  std::uniform_real_distribution<double> radius(50, 100), coordinate(-100, 100);
  for (int i = 0; i < n; ++i) {
    // Angles rise steadily and radii stay positive, so the outline cannot cross itself. For n =
    // 16, i = 4 is a quarter turn.
    const double a = 2 * std::numbers::pi * i / n, r = radius(rng);
    c.polygon.emplace_back(r * std::cos(a), r * std::sin(a));
    c.qt << QPointF(c.polygon.back().x, c.polygon.back().y);
  }
  for (const P& p : c.polygon) bg::append(c.boost.outer(), BoostPoint(p.x, p.y));
  // The vertices were made counter-clockwise and without a repeated first point, so both
  // corrections apply.
  bg::correct(c.boost);  // closed and clockwise, as the model wants it
  // within() counts a border point as outside, while a crossing count may go either way, so the
  // checks below rely on no point lying on an edge.
  for (int i = 0; i < 1024; ++i) c.points.emplace_back(coordinate(rng) + 1e-7, coordinate(rng) + 1e-7);
  int inside = 0;
  for (const P& p : c.points) {
    const bool library = VX_PointInPoly(c.polygon, p);
    check(library == c.qt.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill), "PointInPoly against Qt");
    check(library == plainEvenOdd(c.polygon, p), "PointInPoly against the plain loop");
    check(library == bg::within(BoostPoint(p.x, p.y), c.boost), "PointInPoly against Boost.Geometry");
    inside += library;
  }
  // Without this, contenders that all answered "outside" would agree and pass. With a mean radius
  // of 75 the polygon covers about 17,000 of the box's 40,000 units of area, so roughly 440 of the
  // 1024 points should be inside.
  check(inside > 100 && inside < 1000, "PointInPoly: points on both sides");
  return c;
}

template <class Inside>
void countInside(benchmark::State& state, const PolygonCase& c, Inside inside) {
  for (auto _ : state) {
    int count = 0;
    for (const P& p : c.points) count += inside(p);
    // Keeps the count observable; otherwise the compiler could drop the tests being timed.
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * c.points.size());
}

void BM_PointInPoly(benchmark::State& state) {
  const PolygonCase c = makePolygon(static_cast<int>(state.range(0)));
  countInside(state, c, [&](const P& p) { return VX_PointInPoly(c.polygon, p); });
}

void BM_PlainEvenOddLoop(benchmark::State& state) {
  const PolygonCase c = makePolygon(static_cast<int>(state.range(0)));
  countInside(state, c, [&](const P& p) { return plainEvenOdd(c.polygon, p); });
}

void BM_QPolygonF_containsPoint(benchmark::State& state) {
  const PolygonCase c = makePolygon(static_cast<int>(state.range(0)));
  countInside(state, c, [&](const P& p) { return c.qt.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill); });
}

void BM_BoostGeometry_within(benchmark::State& state) {
  const PolygonCase c = makePolygon(static_cast<int>(state.range(0)));
  countInside(state, c, [&](const P& p) { return bg::within(BoostPoint(p.x, p.y), c.boost); });
}

// The argument is the number of vertices; the number of query points stays at 1024 for both sizes.
BENCHMARK(BM_PointInPoly)->Arg(16)->Arg(1024);
BENCHMARK(BM_PlainEvenOddLoop)->Arg(16)->Arg(1024);
BENCHMARK(BM_QPolygonF_containsPoint)->Arg(16)->Arg(1024);
BENCHMARK(BM_BoostGeometry_within)->Arg(16)->Arg(1024);

// --- Bezier flattening at equal deviation

const P kCurve[4] = {P(0, 0), P(150, 400), P(450, -300), P(600, 100)};

// Weighs the four control points by the cubic Bernstein polynomials, giving the exact curve both
// polylines are measured against. t = 0.5 gives (300, 50).
P curveAt(double t) {
  const double u = 1 - t;
  return P(
      u * u * u * kCurve[0].x + 3 * u * u * t * kCurve[1].x + 3 * u * t * t * kCurve[2].x + t * t * t * kCurve[3].x,
      u * u * u * kCurve[0].y + 3 * u * u * t * kCurve[1].y + 3 * u * t * t * kCurve[2].y + t * t * t * kCurve[3].y);
}

// Takes 4001 samples of the curve, finds each one's distance to the nearest segment and returns
// the largest. A line with fewer than two points has no segment and yields 1e300, so it can never
// pass as a match.
template <class Line>
double deviation(const Line& line) {
  double worst = 0;
  for (int k = 0; k <= 4000; ++k) {
    const P q = curveAt(k / 4000.0);
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(line.size()); ++i) {  // QPolygonF counts in qsizetype
      const double ax = line[i].x(), ay = line[i].y(), bx = line[i + 1].x(), by = line[i + 1].y();
      const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      // Projects q onto the segment and clamps to its ends; a zero-length segment counts as its
      // start point. For (0, 0) to (10, 0) and q = (13, 4), t is 1.3 clamped to 1, and the
      // distance is 5.
      const double t = len2 > 0 ? std::clamp(((q.x - ax) * dx + (q.y - ay) * dy) / len2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(q.x - ax - t * dx, q.y - ay - t * dy));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

QPolygonF toQt(const VxPointList& points) {
  QPolygonF out;
  for (const P& p : points) out << QPointF(p.x, p.y);
  return out;
}

QPainterPath qtCurve() {
  QPainterPath path(QPointF(kCurve[0].x, kCurve[0].y));
  path.cubicTo(QPointF(kCurve[1].x, kCurve[1].y), QPointF(kCurve[2].x, kCurve[2].y), QPointF(kCurve[3].x, kCurve[3].y));
  return path;
}

// The largest maxStep (maxArea 0) whose polyline deviates no more than Qt's.
double matchingStep() {
  // The search runs once per process, on the first call; later calls return the stored step.
  static const double step = [] {
    const double target = deviation(qtCurve().toSubpathPolygons().front());
    double lo = 0.01, hi = 100;
    for (int i = 0; i < 40; ++i) {
      // The geometric mean halves the range on a logarithmic scale, so the first try is 1. A
      // passing step raises lo and a failing one lowers hi, which assumes that deviation grows
      // with the step.
      const double mid = std::sqrt(lo * hi);
      VxPointList out;
      CVxBezierCubic::Approximate(kCurve[0], kCurve[1], kCurve[2], kCurve[3], out, true, mid, 0);
      (deviation(toQt(out)) <= target ? lo : hi) = mid;
    }
    VxPointList out;
    CVxBezierCubic::Approximate(kCurve[0], kCurve[1], kCurve[2], kCurve[3], out, true, lo, 0);
    // lo is tested again because, had every mid failed, it would still be the untried starting
    // value 0.01.
    check(deviation(toQt(out)) <= target, "Approximate deviation");
    std::fprintf(stderr, "Qt deviation %.4f with %lld points; Approximate maxStep %.4f gives %zu points\n", target,
                 static_cast<long long>(qtCurve().toSubpathPolygons().front().size()), lo, out.size());
    return lo;
  }();
  return step;
}

void BM_Approximate(benchmark::State& state) {
  const double step = matchingStep();
  VxPointList out;
  std::size_t points = 0;
  for (auto _ : state) {
    out.clear();
    CVxBezierCubic::Approximate(kCurve[0], kCurve[1], kCurve[2], kCurve[3], out, true, step, 0);
    points += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}

void BM_QPainterPath_toSubpathPolygons(benchmark::State& state) {
  // The result is not needed; the call makes the deviation check and its printed line happen even
  // when this benchmark runs alone.
  matchingStep();
  const QPainterPath path = qtCurve();
  std::size_t points = 0;
  for (auto _ : state) {
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    points += polygons.front().size();
    benchmark::DoNotOptimize(polygons.front().data());
  }
  // At equal deviation the two sides may produce different numbers of points, so this rate
  // complements the time per pass.
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Approximate);
BENCHMARK(BM_QPainterPath_toSubpathPolygons);

// --- rectangle arithmetic against a hand-written struct of the same layout

struct PlainRect {
  // This order must stay as it is: the benchmarks fill the struct by position from left, top,
  // right, bottom.
  int left, top, right, bottom;
  void offset(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  PlainRect intersect(const PlainRect& r) const {
    PlainRect i{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
    // Rectangles that only touch count as disjoint and give all zeros: (0, 0, 10, 10) with (10, 0,
    // 20, 10) has left = right = 10. The comparison of sums depends on both sides treating this
    // case alike.
    return i.right > i.left && i.bottom > i.top ? i : PlainRect{0, 0, 0, 0};
  }
};

std::vector<CVxRectBase<int>> rectangles() {
  std::mt19937 rng(1);
  // Extents start at 1, so no rectangle starts out empty.
  std::uniform_int_distribution<int> coordinate(-1000, 1000), extent(1, 800);
  std::vector<CVxRectBase<int>> out;
  for (int i = 0; i < 4096; ++i) {
    const int l = coordinate(rng), t = coordinate(rng);
    out.emplace_back(l, t, l + extent(rng), t + extent(rng));
  }
  return out;
}

// Out of line, so that both loops are compiled alike, without the register
// pressure of the benchmark function around them.
template <class Rect, class Step>
[[gnu::noinline]] long long sweep(std::vector<Rect>& rects, Step step) {
  long long sum = 0;
  // Each step moves rects[i] and then meets it with its predecessor, which the previous step has
  // already moved. The first rectangle is never moved, and fewer than two give 0.
  for (std::size_t i = 1; i < rects.size(); ++i) sum += step(rects[i - 1], rects[i]);
  return sum;
}

// The result mixes a maximum (left) with a minimum (bottom). For a = (0, 0, 10, 10) and b = (4, 6,
// 20, 20), b moves to (5, 5, 21, 19), the intersection is (5, 5, 10, 10) and the step returns 15.
long long libraryStep(CVxRectBase<int>& a, CVxRectBase<int>& b) {
  b.Offset(1, -1);
  const CVxRectBase<int> i = a.Intersect(b);
  return i.left + i.bottom;
}

long long plainStep(PlainRect& a, PlainRect& b) {
  b.offset(1, -1);
  const PlainRect i = a.intersect(b);
  return i.left + i.bottom;
}

void BM_RectOffsetIntersect(benchmark::State& state) {
  std::vector<CVxRectBase<int>> rects = rectangles();
  {
    // The check sweeps copies because a sweep changes its rectangles; the timed loop must start
    // from the unmoved ones.
    std::vector<CVxRectBase<int>> mine = rects;
    std::vector<PlainRect> plain;
    for (const auto& r : rects) plain.push_back({r.left, r.top, r.right, r.bottom});
    check(sweep(mine, libraryStep) == sweep(plain, plainStep), "Offset/Intersect");
  }
  // Positions are not reset between passes: after k sweeps every rectangle but the first has moved
  // by (k, -k).
  for (auto _ : state) benchmark::DoNotOptimize(sweep(rects, libraryStep));
  state.SetItemsProcessed(state.iterations() * rects.size());
}

void BM_PlainOffsetIntersect(benchmark::State& state) {
  std::vector<PlainRect> rects;
  for (const auto& r : rectangles()) rects.push_back({r.left, r.top, r.right, r.bottom});
  for (auto _ : state) benchmark::DoNotOptimize(sweep(rects, plainStep));
  state.SetItemsProcessed(state.iterations() * rects.size());
}

BENCHMARK(BM_RectOffsetIntersect);
BENCHMARK(BM_PlainOffsetIntersect);

}  // namespace

// The checks sit inside the benchmark functions, so a filter that skips a benchmark also skips its
// checks.
BENCHMARK_MAIN();
