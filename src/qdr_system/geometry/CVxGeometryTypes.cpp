// CVxGeometryTypes.cpp - the exported int and double forms of the value
// types, the ellipse tests, the POINT/RECT converters and rounding.
#include "qdr_system/geometry/CVxGeometryTypes.h"

#include <cmath>

namespace {

using qdr_internal::geom::fromDouble;

// p - centre turned by -angle: the point in the ellipse's own axes.
void toEllipseAxes(double px, double py, double cx, double cy, double angle, double& u, double& v) {
  // With angle at 90 degrees and a point one unit along +y from the centre, dx = 0, dy = 1, c = 0
  // and s = -1, so u = 1 and v = 0: the point lies on the axis of a.
  const double dx = px - cx, dy = py - cy;
  const double c = std::cos(-angle), s = std::sin(-angle);
  u = c * dx - s * dy;
  v = c * dy + s * dx;
}

// The rim counts as inside. Rectangle mode tests the box around the ellipse, turned with it, so
// (0.9, 0.9) passes there but fails the round test at about 1.27.
bool insideUnit(double u, double v, bool rectangleMode) {
  if (rectangleMode) return std::fabs(u) <= 1 && std::fabs(v) <= 1;
  return std::sqrt(u * u + v * v) <= 1;
}

// The nearest rim point in the ellipse's own axes (centre at the origin).
void nearestInAxes(double x, double y, double a, double b, double& outX, double& outY) {
  // A zero half axis leaves a segment, so the nearest point is a clamp along the other axis; the
  // search below would divide by zero.
  if (a == 0) {
    outX = 0, outY = std::clamp(y, -std::fabs(b), std::fabs(b));
    return;
  }
  if (b == 0) {
    outX = std::clamp(x, -std::fabs(a), std::fabs(a)), outY = 0;
    return;
  }
  double X = std::fabs(x), Y = std::fabs(y), A = a, B = b;
  // (a * a / q, b * b / q) lies on the rim: a = 3, b = 4 give q = 5 and (1.8, 3.2), where 0.6² +
  // 0.8² = 1. The side of the normal there on which the point falls tells which part of the
  // quarter rim holds the answer; the axes are swapped so that the search always runs from 0 to A
  // * A / q.
  const double q = std::sqrt(a * a + b * b);
  const bool exchanged = (X - a * a / q) * (b * b / q) * a * a > (Y - b * b / q) * (a * a / q) * b * b;
  if (exchanged) std::swap(A, B), std::swap(X, Y);
  double lo = 0, hi = A * A / q;
  double m = a * a / q, n = b * b / q;
  if (exchanged) std::swap(m, n);
  // Halving ends within about 1100 steps from any finite start; the bound
  // also ends a start that is infinite.
  for (int step = 0; hi - lo > 0.0001 && step < 2200; ++step) {
    m = (lo + hi) / 2;
    n = std::sqrt(A * A - m * m) * B / A;
    // Beyond the normal at (m, n), the nearest rim point has a larger m, so the lower bound moves
    // up.
    if ((X - m) * n * A * A > (Y - n) * m * B * B) {
      lo = m;
    } else {
      hi = m;
    }
  }
  // Undo the axis swap before the signs of the original quadrant are put back.
  if (exchanged) std::swap(m, n);
  outX = std::copysign(m, x);
  outY = std::copysign(n, y);
}

}  // namespace

template <class T>
bool CVxEllipseBase<T>::IsInside(const Point& p, T tolerance, bool rectangleMode) const {
  double u, v;
  toEllipseAxes(p.x, p.y, x, y, angle, u, v);
  // A negative tolerance shrinks the ellipse, at most to nothing: a = 10 with -12 gives 0 and the
  // test fails. A positive one gives even a flat ellipse an inside.
  const double ea = std::max(0.0, std::fabs(static_cast<double>(a)) + static_cast<double>(tolerance));
  const double eb = std::max(0.0, std::fabs(static_cast<double>(b)) + static_cast<double>(tolerance));
  if (ea == 0 || eb == 0) return false;
  return insideUnit(u / ea, v / eb, rectangleMode);
}

template <class T>
bool CVxEllipseBase<T>::IsInside(const Point& p, bool rectangleMode) const {
  if (a == 0 || b == 0) return false;
  double u, v;
  toEllipseAxes(p.x, p.y, x, y, angle, u, v);
  return insideUnit(u / static_cast<double>(a), v / static_cast<double>(b), rectangleMode);
}

template <class T>
CVxPointBase<T> CVxEllipseBase<T>::NearestPointOnEllipse(const Point& p) const {
  const double cx = x, cy = y, da = a, db = b;
  double rx, ry;
  if (da == db) {
    const double dx = static_cast<double>(p.x) - cx, dy = static_cast<double>(p.y) - cy;
    const double length = std::sqrt(dx * dx + dy * dy);
    // From the centre of a circle every rim point is equally near; the one at +x is chosen, which
    // also avoids dividing by zero.
    if (length == 0) {
      rx = cx + da, ry = cy;
    } else {
      rx = cx + dx * da / length, ry = cy + dy * da / length;
    }
  } else {
    double u, v, nx, ny;
    toEllipseAxes(p.x, p.y, cx, cy, angle, u, v);
    nearestInAxes(u, v, da, db, nx, ny);
    // Turn by +angle and add the centre, the inverse of toEllipseAxes.
    const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
    rx = c * nx - s * ny + cx;
    ry = s * nx + c * ny + cy;
  }
  return {fromDouble<T>(rx), fromDouble<T>(ry)};
}

// After the member definitions, so that the instantiations include them.
template class CVxPointBase<int>;
template class CVxPointBase<double>;
template class CVxSizeBase<int>;
template class CVxSizeBase<double>;
template class CVxRectBase<int>;
template class CVxRectBase<double>;
template class CVxEllipseBase<int>;
template class CVxEllipseBase<double>;

CVxPointBase<double> POINT2VxD(const POINT& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
CVxPointBase<int> POINT2VxI(const POINT& p) { return {p.x, p.y}; }
CVxRectBase<double> RECT2VxD(const RECT& r) {
  return {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
          static_cast<double>(r.bottom)};
}
CVxRectBase<int> RECT2VxI(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

CVxPointBase<int> Round(const CVxPointBase<double>& p) {
  return {fromDouble<int>(p.x + 0.5), fromDouble<int>(p.y + 0.5)};
}

CVxRectBase<int> Round(const CVxRectBase<double>& r) {
  // Right and bottom come from the rounded corner plus the rounded size, not from rounding those
  // edges themselves.
  const int left = fromDouble<int>(r.left + 0.5), top = fromDouble<int>(r.top + 0.5);
  return {left, top, qdr_internal::geom::add(left, fromDouble<int>(r.Width() + 0.5)),
          qdr_internal::geom::add(top, fromDouble<int>(r.Height() + 0.5))};
}
