// VxGeometry.cpp - the exported geometry tests, intersections, areas, angle
// cropping and conic fits.
#include "qdr_system/geometry/VxGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Point = CVxPointBase<double>;
using Rect = CVxRectBase<double>;

constexpr double kEdgeShift = 1e-5;     // a ray at a vertex's height passes this much lower
constexpr double kCircleMargin = 1e-5;  // margin on r^2 of the rectangle/circle tests
constexpr double kParallel = 1e-5;      // |cross| below which infinite lines are parallel
constexpr double kParallelSegments = 1e-6;
constexpr double kOnSegment = 1e-5;
constexpr double kPivotMin = 5e-5;

double cross(const Point& a, const Point& b) { return a.x * b.y - a.y * b.x; }

// The ray from p towards growing x against the edge a-b. The crossing is
// decided by the edge's x at the ray's height, so that an edge leaning left
// above the point counts as it lies.
bool rayCrossesEdge(const Point& a, const Point& b, const Point& p) {
  const double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
  // Most edges of a polygon lie wholly above or below the point: two
  // comparisons reject them. No shift can apply there, as the point's y
  // equals neither end's.
  if (p.y < minY || p.y > maxY) return false;
  double y = p.y;
  if (y == maxY || y == minY) y += kEdgeShift;
  if (y > maxY || y < minY) return false;
  if (p.x > std::max(a.x, b.x)) return false;
  if (std::min(a.x, b.x) >= p.x) return true;
  // Here minY < y < maxY: the edge is not horizontal.
  const double edgeX = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
  return edgeX >= p.x;
}

// The rectangle's point nearest the centre, and whether its squared distance
// is within r^2 less the margin.
bool nearestWithin(const Rect& rect, const Point& centre, double r) {
  const double nx = rect.left > centre.x ? rect.left : std::min(rect.right, centre.x);
  const double ny = rect.top > centre.y ? rect.top : std::min(rect.bottom, centre.y);
  const double dx = nx - centre.x, dy = ny - centre.y;
  return r * r - kCircleMargin > dx * dx + dy * dy;
}

std::array<Point, 4> cornersOf(const Rect& rect) {
  return {Point(rect.left, rect.top), Point(rect.right, rect.top), Point(rect.right, rect.bottom),
          Point(rect.left, rect.bottom)};
}

// 100 samples (left + i w/10, top + j h/10), i, j = 0..9.
template <class Inside>
double sampledArea(const Rect& rect, Inside inside) {
  const double w = rect.right - rect.left, h = rect.bottom - rect.top;
  int hits = 0;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      if (inside(rect.left + i * (w / 10), rect.top + j * (h / 10))) ++hits;
    }
  }
  return w * h * hits / 100;
}

// --- the circle/rectangle overlap in single precision

struct CircleArea {
  float r;

  // The integral of the circle's upper half minus h, up to x. The arguments
  // of sqrt and asin are clamped against rounding.
  float g(float x, float h) const {
    const float t = std::max(0.0f, 1.0f - x * x / (r * r));
    const float q = std::clamp(x / r, -1.0f, 1.0f);
    return 0.5f * (std::sqrt(t) * x * r + std::asin(q) * r * r - 2.0f * h * x);
  }
  // The overlap with the strip above height h between x0 and x1.
  float strip(float x0, float x1, float h) const {
    if (x0 > x1) std::swap(x0, x1);
    const float s = r > h ? std::sqrt(std::max(0.0f, r * r - h * h)) : 0.0f;
    return g(std::max(-s, std::min(s, x1)), h) - g(std::max(-s, std::min(s, x0)), h);
  }
  float box(float x0, float x1, float y0, float y1) const {
    if (y0 > y1) std::swap(y0, y1);
    // Mirror a box wholly above the centre; its negation is not negative
    // any more, so this recurses once at most.
    if (y0 < 0 && y1 < 0) return box(x0, x1, -y0, -y1);
    if (y0 < 0 && 0 <= y1) return box(x0, x1, 0, -y0) + box(x0, x1, 0, y1);
    return strip(x0, x1, y0) - strip(x0, x1, y1);
  }
};

// The n x (n + 1) augmented system in place, pivoting by magnitude.
template <int N>
bool solveAugmented(double* m) {
  constexpr int W = N + 1;
  auto at = [m](int row, int col) -> double& { return m[row * W + col]; };
  for (int k = 0; k < N; ++k) {
    int pivotRow = k;
    for (int i = k + 1; i < N; ++i) {
      if (std::fabs(at(i, k)) > std::fabs(at(pivotRow, k))) pivotRow = i;
    }
    const double pivot = at(pivotRow, k);
    if (!(std::fabs(pivot) > kPivotMin)) continue;
    if (pivotRow != k) {
      for (int c = 0; c < W; ++c) std::swap(at(pivotRow, c), at(k, c));
    }
    for (int i = k + 1; i < N; ++i) {
      const double factor = -at(i, k) / pivot;
      for (int c = k; c < W; ++c) at(i, c) += at(k, c) * factor;
    }
  }
  for (int i = N - 1; i >= 0; --i) {
    double sum = at(i, N);
    for (int j = i + 1; j < N; ++j) sum -= at(i, j) * at(j, N);
    if (std::fabs(at(i, i)) > kPivotMin) {
      at(i, N) = sum / at(i, i);
    } else if (!(std::fabs(sum) <= kPivotMin)) {
      return false;
    } else {
      at(i, N) = 1.0;
    }
  }
  for (int i = 0; i < N; ++i) m[i] = at(i, N);
  return true;
}

constexpr double kPi = 3.1415926535898;
constexpr double kTwoPi = 6.2831853071796;
constexpr double kHalfPi = 1.5707963267949;

}  // namespace

// --- circles and rectangles

bool VX_PointInCircle(double x, double y, const Point& centre, double r) {
  const double dx = x - centre.x, dy = y - centre.y;
  return r * r > dx * dx + dy * dy;
}

bool VX_RectInCircle(const Rect& rect, const Point& centre, double r) {
  if (r <= 0) return false;
  const double dx = ((rect.left + rect.right) / 2 > centre.x ? rect.right : rect.left) - centre.x;
  const double dy = ((rect.top + rect.bottom) / 2 > centre.y ? rect.bottom : rect.top) - centre.y;
  return r * r + kCircleMargin > dx * dx + dy * dy;
}

bool VX_RectTouchingCircle(const Rect& rect, const Point& centre, double r) { return nearestWithin(rect, centre, r); }

double VX_CircleRectIntersectionArea(const Rect& rect, const Point& centre, double r) {
  if (!(r > 0)) return 0;
  const CircleArea area{static_cast<float>(r)};
  const float cx = static_cast<float>(centre.x), cy = static_cast<float>(centre.y);
  return area.box(static_cast<float>(rect.left) - cx, static_cast<float>(rect.right) - cx,
                  static_cast<float>(rect.top) - cy, static_cast<float>(rect.bottom) - cy);
}

void VX_LineCircleIntersection(const Point& p1, const Point& p2, bool segment, const Point& centre, double r,
                               VxPointList& out) {
  const double A = p1.x - p2.x, B = p2.y - p1.y, C = p2.x * p1.y - p2.y * p1.x;
  const double k = r * r - centre.x * centre.x - centre.y * centre.y;
  const bool solveForX = std::fabs(A) >= 1e-5;
  const double a = A * A + B * B;
  const double b =
      solveForX ? 2 * (A * B * centre.y + B * C - A * A * centre.x) : 2 * (A * B * centre.x + A * C - B * B * centre.y);
  const double c = solveForX ? C * C + 2 * A * C * centre.y - k * A * A : C * C + 2 * B * C * centre.x - k * B * B;
  const double segmentLength = p1.Distance(p2);
  auto emit = [&](double root) {
    const Point q = solveForX ? Point(root, -(B * root + C) / A) : Point(-(A * root + C) / B, root);
    // A degenerate line (both points equal) gives no finite crossing.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    if (segment && !(std::fabs((segmentLength - p1.Distance(q)) - p2.Distance(q)) < kOnSegment)) return;
    out.push_back(q);
  };
  const double D = b * b - 4 * a * c;
  if (D < 0) return;
  if (D == 0) {
    emit(-b / (2 * a));
    return;
  }
  emit((-b + std::sqrt(D)) / (2 * a));
  emit((-b - std::sqrt(D)) / (2 * a));
}

// --- lines and segments

bool VX_GetLineIntersection(const Point& p1, const Point& p2, const Point& p3, const Point& p4, double* t, double* u) {
  const Point d1 = p2 - p1, d2 = p4 - p3, w = p3 - p1;
  const double den = cross(d1, d2);
  if (std::fabs(den) < kParallel) {
    if (!(std::fabs(cross(w, d2)) < kParallel)) return false;
    if (t) *t = std::nan("");
    if (u) *u = std::nan("");
    return true;
  }
  if (t) *t = cross(w, d2) / den;
  if (u) *u = cross(w, d1) / den;
  return true;
}

bool VX_GetLineIntersection(const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point* point) {
  const Point d1 = p2 - p1, d2 = p4 - p3;
  const double den = cross(d1, d2);
  if (!(std::fabs(den) >= kParallelSegments)) return false;
  const double wy = p1.y - p3.y, wx = p1.x - p3.x;
  const double u = (wy * d1.x - wx * d1.y) / den;
  if (!(u >= 0 && u <= 1)) return false;
  const double t = (wy * d2.x - wx * d2.y) / den;
  if (!(t >= 0 && t <= 1)) return false;
  if (point) *point = Point(p1.x + t * d1.x, p1.y + t * d1.y);
  return true;
}

bool VX_SegmentIntersection(const Point& a, const Point& b, const Point& p) { return rayCrossesEdge(a, b, p); }

// --- polygons

bool VX_PointInPoly(const VxPointList& polygon, const Point& p) {
  if (polygon.size() < 2) return false;
  // Every edge j -> i, the closing edge from the last point first.
  bool inside = false;
  const Point* points = polygon.data();
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    inside ^= rayCrossesEdge(points[j], points[i], p);
  }
  return inside;
}

bool VX_RectInPoly(const VxPointList& polygon, const Rect& rect) {
  return VX_PointInPoly(polygon, Point(rect.left, rect.top)) && VX_PointInPoly(polygon, Point(rect.right, rect.top)) &&
         VX_PointInPoly(polygon, Point(rect.left, rect.bottom)) &&
         VX_PointInPoly(polygon, Point(rect.right, rect.bottom));
}

bool VX_PolyTouchingRect(const VxPointList& polygon, const Rect& rect) {
  const auto corners = cornersOf(rect);
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < 4; ++k) {
      if (VX_GetLineIntersection(polygon[i], polygon[(i + 1) % n], corners[k], corners[(k + 1) % 4],
                                 static_cast<Point*>(nullptr))) {
        return true;
      }
    }
  }
  return VX_RectInPoly(polygon, rect);
}

double VX_RectPolyIntersectionArea(const Rect& rect, const VxPointList& polygon) {
  return sampledArea(rect, [&](double x, double y) { return VX_PointInPoly(polygon, Point(x, y)); });
}

void VX_RectToPoly(VxPointList& out, const Rect& rect, double angle) {
  VX_RectToPoly(out, rect, angle, Point((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
}

void VX_RectToPoly(VxPointList& out, const Rect& rect, double angle, const Point& centre) {
  for (Point corner : cornersOf(rect)) out.push_back(corner.Rotate(centre, angle));
}

void VX_RotatePoly(VxPointList& points, const Point& centre, double angle) {
  for (Point& p : points) p.Rotate(centre, angle);
}

// --- rounded rectangles

void VX_RoundedRectToGeometry(SVxRoundedRectGeometry& geometry, const Rect& rect, double radius, double angle) {
  const double R = radius;
  const Point centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  VX_RectToPoly(geometry.vOutline, rect, angle);
  const Rect squares[4] = {{rect.left, rect.top, rect.left + R, rect.top + R},
                           {rect.right - R, rect.top, rect.right, rect.top + R},
                           {rect.right - R, rect.bottom - R, rect.right, rect.bottom},
                           {rect.left, rect.bottom - R, rect.left + R, rect.bottom}};
  const Point centres[4] = {{rect.left + R, rect.top + R},
                            {rect.right - R, rect.top + R},
                            {rect.right - R, rect.bottom - R},
                            {rect.left + R, rect.bottom - R}};
  for (int i = 0; i < 4; ++i) {
    VX_RectToPoly(geometry.vCornerSquares[i], squares[i], angle, centre);
    geometry.ptCornerCenters[i] = Point(centres[i]).Rotate(centre, angle);
  }
  geometry.dRadius = R;
}

bool VX_PointInRoundedRectangle(double x, double y, const SVxRoundedRectGeometry& geometry) {
  const Point p(x, y);
  if (!VX_PointInPoly(geometry.vOutline, p)) return false;
  const double r2 = geometry.dRadius * geometry.dRadius;
  for (int i = 0; i < 4; ++i) {
    if (!VX_PointInPoly(geometry.vCornerSquares[i], p)) continue;
    const double dx = x - geometry.ptCornerCenters[i].x, dy = y - geometry.ptCornerCenters[i].y;
    if (!(r2 > dx * dx + dy * dy)) return false;
  }
  return true;
}

bool VX_RectTouchingRoundedRect(const SVxRoundedRectGeometry& geometry, const Rect& rect) {
  if (!VX_PolyTouchingRect(geometry.vOutline, rect)) return false;
  for (int i = 0; i < 4; ++i) {
    if (!VX_PolyTouchingRect(geometry.vCornerSquares[i], rect)) continue;
    if (!nearestWithin(rect, geometry.ptCornerCenters[i], geometry.dRadius)) return false;
  }
  return true;
}

bool VX_RectInRoundedRect(const SVxRoundedRectGeometry& geometry, const Rect& rect) {
  if (!VX_RectInPoly(geometry.vOutline, rect)) return false;
  const auto corners = cornersOf(rect);
  for (int i = 0; i < 4; ++i) {
    if (!VX_PolyTouchingRect(geometry.vCornerSquares[i], rect)) continue;
    for (int k = 0; k < 4; ++k) {
      VxPointList crossings;
      VX_LineCircleIntersection(corners[k], corners[(k + 1) % 4], true, geometry.ptCornerCenters[i], geometry.dRadius,
                                crossings);
      for (const Point& q : crossings) {
        if (VX_PointInPoly(geometry.vCornerSquares[i], q)) return false;
      }
    }
  }
  return true;
}

double VX_RoundedRectIntersectionArea(const Rect& rect, const SVxRoundedRectGeometry& geometry) {
  return sampledArea(rect, [&](double x, double y) { return VX_PointInRoundedRectangle(x, y, geometry); });
}

Rect VX_MaxAxisAlignedRectangleInRotatedRectangle(const Rect& rect, double angle) {
  const double w = rect.right - rect.left, h = rect.bottom - rect.top;
  const bool exchanged = h != 0 && w / h > 1;
  const double S = exchanged ? h : w, L = exchanged ? w : h;
  double a = std::fabs(angle - kTwoPi * std::floor((angle + kPi) / kTwoPi));
  if (a > kHalfPi) a = kPi - a;
  const double s = std::sin(a), c = std::cos(a);
  const double k = c * s * L / (S + 2 * c * s * L);
  double width = (s * L + c * S) * (1 - 2 * k);
  double height = (c * L + s * S) * (1 - 2 * k);
  if (exchanged) std::swap(width, height);
  const double left = (rect.left + rect.right) / 2 - width / 2, top = (rect.top + rect.bottom) / 2 - height / 2;
  return {left, top, left + width, top + height};
}

// --- VxGeom

namespace VxGeom {

// The whole turns go with fmod, which gives a - turn * trunc(a / turn)
// exactly: counting them in an integer wraps past 2^31 turns, and subtracting
// a rounded product loses the remainder of a large angle. fmod's result lies
// in (-turn, turn) with the sign of a, also for a zero remainder: + 0.0
// turns fmod's -0 of a whole negative turn into 0, as the subtraction gave.
double dropWholeTurns(double angle, double turn) { return std::fmod(angle, turn) + 0.0; }

// The angle in [0, turn). A remainder just below 0 rounds to one whole turn
// when the turn is added: that is 0 again, so the result stays below one turn.
double wrapIntoTurn(double angle, double turn) {
  double r = dropWholeTurns(angle, turn);
  if (r < 0) r += turn;
  return r >= turn ? 0 : r;
}

double CropAngle180(double degrees) {
  const double r = CropAngle360(degrees);
  return r >= 180 ? r - 180 : r;
}

double CropAngle360(double degrees) { return wrapIntoTurn(degrees, 360.0); }

double CropAngle720(double degrees) { return dropWholeTurns(degrees, 360.0); }

double CropAngle2PI(double radians) { return wrapIntoTurn(radians, kTwoPi); }

bool Solve5x6(double* m) { return solveAugmented<5>(m); }
bool Solve4x5(double* m) { return solveAugmented<4>(m); }

bool FindGeneralEq(double* x, double* y, double& A, double& B, double& C, double& D, double& E, double& F) {
  double m[30];
  A = 1;
  for (int i = 0; i < 5; ++i) {
    double* row = m + i * 6;
    row[0] = x[i] * y[i], row[1] = y[i] * y[i], row[2] = x[i], row[3] = y[i], row[4] = 1, row[5] = -x[i] * x[i];
  }
  if (Solve5x6(m)) {
    B = m[0], C = m[1], D = m[2], E = m[3], F = m[4];
    return true;
  }
  C = 1;
  for (int i = 0; i < 5; ++i) {
    double* row = m + i * 6;
    row[0] = x[i] * x[i], row[1] = x[i] * y[i], row[2] = x[i], row[3] = y[i], row[4] = 1, row[5] = -y[i] * y[i];
  }
  if (!Solve5x6(m)) return false;
  A = m[0], B = m[1], D = m[2], E = m[3], F = m[4];
  return true;
}

bool FindGeneralEqHorz(double* x, double* y, double& A, double& B, double& C, double& D, double& E, double& F) {
  double m[20];
  B = 0;
  A = 1;
  for (int i = 0; i < 4; ++i) {
    double* row = m + i * 5;
    row[0] = y[i] * y[i], row[1] = x[i], row[2] = y[i], row[3] = 1, row[4] = -x[i] * x[i];
  }
  if (Solve4x5(m)) {
    C = m[0], D = m[1], E = m[2], F = m[3];
    return true;
  }
  C = 1;
  for (int i = 0; i < 4; ++i) {
    double* row = m + i * 5;
    row[0] = x[i] * x[i], row[1] = x[i], row[2] = y[i], row[3] = 1, row[4] = -y[i] * y[i];
  }
  if (!Solve4x5(m)) return false;
  A = m[0], D = m[1], E = m[2], F = m[3];
  return true;
}

}  // namespace VxGeom
