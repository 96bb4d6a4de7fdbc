// CVxGeometryTypes.h - the 2-D value types: points, sizes, rectangles and
// ellipses, each for int and double.
//
// What a caller must know:
// - Plain aggregates with public fields, copied by value; nothing allocates,
//   locks or fails. Odd input gives mathematically odd results, not errors.
// - A rectangle need not be normalised (left <= right, top <= bottom); only
//   the members that say so normalise. The y axis grows downwards in the
//   family's use, but no member depends on it.
// - The int forms wrap on overflow (sums, differences and products are taken
//   modulo 2^32, never as undefined signed overflow). Where a member computes
//   in double (roots, trigonometry, scaling), the int form truncates the
//   result toward zero; a result outside the int range saturates and one that
//   is not a number becomes 0.
// - Integer division (/, /=, Normalize of the int forms) needs a non-zero
//   divisor; the caller guarantees it.
// - Angles are in radians; a positive angle turns the x axis towards the y axis.
// - The rectangles' variant and lite forms (SaveToVariant ...) name their
//   members "Left", "Top", "Right", "Bottom"; the struct run type "RVxDRect"
//   registered at load uses "left" ... instead, and the two do not read each
//   other.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

class CVxVariant;
class CVxLiteVariantW;
class CVxLiteVariantR;

namespace qdr_internal::geom {

// 32-bit wrapping arithmetic for the int forms, plain arithmetic for double.
template <class T>
constexpr T add(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
  } else {
    return a + b;
  }
}
template <class T>
constexpr T sub(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
  } else {
    return a - b;
  }
}
template <class T>
constexpr T mul(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
  } else {
    return a * b;
  }
}
template <class T>
constexpr T neg(T a) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(0u - static_cast<unsigned>(a));
  } else {
    return -a;
  }
}
// The one overflowing quotient, INT_MIN / -1, wraps like the rest.
template <class T>
constexpr T div(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    return b == -1 ? neg(a) : static_cast<T>(a / b);
  } else {
    return a / b;
  }
}
// A double result back into T: truncation toward zero for int (saturating at
// the int range, 0 for a NaN, so that the conversion is always defined).
template <class T>
constexpr T fromDouble(double v) {
  if constexpr (std::is_integral_v<T>) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<T>::max();
    if (v <= -2147483648.0) return std::numeric_limits<T>::min();
    return static_cast<T>(v);
  } else {
    return static_cast<T>(v);
  }
}
// v times a double factor, back in T.
template <class T>
constexpr T scaled(T v, double f) {
  return fromDouble<T>(static_cast<double>(v) * f);
}
// Square root of a squared length computed in T (wrapped for int).
template <class T>
inline T rootOf(T squared) {
  return fromDouble<T>(std::sqrt(static_cast<double>(squared)));
}

}  // namespace qdr_internal::geom

// The forward declarations carry QDR_API too: clang takes a specialization's
// visibility from the declaration its name was found through, and the point
// names the size and rectangle before they are defined, which would leave
// CVxSizeBase<double> and CVxRectBase<double> hidden in the library.
template <class T>
class QDR_API CVxSizeBase;
template <class T>
class QDR_API CVxRectBase;

template <class T>
class QDR_API CVxPointBase {
  using Other = std::conditional_t<std::is_same_v<T, int>, double, int>;

 public:
  T x;
  T y;

  constexpr CVxPointBase() : x(0), y(0) {}
  constexpr CVxPointBase(T x_, T y_) : x(x_), y(y_) {}
  constexpr CVxPointBase(const CVxPointBase&) = default;
  // double from int exactly; int from double truncating each field.
  constexpr CVxPointBase(const CVxPointBase<Other>& other)
      : x(qdr_internal::geom::fromDouble<T>(other.x)), y(qdr_internal::geom::fromDouble<T>(other.y)) {}
  constexpr CVxPointBase& operator=(const CVxPointBase&) = default;

  void Set(T x_, T y_) { x = x_, y = y_; }
  void Zero() { x = 0, y = 0; }
  bool IsZero() const { return x == 0 && y == 0; }
  void Swap() { std::swap(x, y); }

  void Offset(const CVxPointBase& p) { Offset(p.x, p.y); }
  void Offset(const CVxSizeBase<T>& s);
  void Offset(T dx, T dy) {
    x = qdr_internal::geom::add(x, dx);
    y = qdr_internal::geom::add(y, dy);
  }

  double Angle() const { return std::atan2(static_cast<double>(y), static_cast<double>(x)); }
  // Length sqrt(x^2 + y^2); int: squares in 32 bits, root truncated.
  T Size() const { return qdr_internal::geom::rootOf(squaredTo(0, 0)); }
  T Distance(const CVxPointBase& p) const { return Distance(p.x, p.y); }
  T Distance(T px, T py) const { return qdr_internal::geom::rootOf(squaredTo(px, py)); }
  // sqrt((dx*scale)^2 + (dy*scale*aspect)^2): the aspect stretches only y.
  T Distance(const CVxPointBase& p, double scale, double aspect) const { return Distance(p.x, p.y, scale, aspect); }
  T Distance(T px, T py, double scale, double aspect) const {
    const double dx = static_cast<double>(qdr_internal::geom::sub(x, px)) * scale;
    const double dy = static_cast<double>(qdr_internal::geom::sub(y, py)) * scale * aspect;
    return qdr_internal::geom::fromDouble<T>(std::sqrt(dx * dx + dy * dy));
  }
  // double: divided by its length when that is > 0; int: by the truncated
  // length when that is at least 1 (integer division).
  CVxPointBase& Normalize() {
    if constexpr (std::is_integral_v<T>) {
      const T length = Size();
      if (length >= 1) x /= length, y /= length;
    } else {
      const T length = std::sqrt(x * x + y * y);
      if (length > 0) x /= length, y /= length;
    }
    return *this;
  }
  // About the origin with the given sine and cosine.
  CVxPointBase& Rotate(const double& sine, const double& cosine) {
    const double ox = static_cast<double>(x) * cosine - static_cast<double>(y) * sine;
    const double oy = static_cast<double>(x) * sine + static_cast<double>(y) * cosine;
    x = qdr_internal::geom::fromDouble<T>(ox);
    y = qdr_internal::geom::fromDouble<T>(oy);
    return *this;
  }
  // About the centre; int: each rotated offset truncated, then the centre added.
  CVxPointBase& Rotate(const CVxPointBase& centre, double angle) { return Rotate(centre.x, centre.y, angle); }
  CVxPointBase& Rotate(T cx, T cy, double angle) {
    const double s = std::sin(angle), c = std::cos(angle);
    const double dx = static_cast<double>(qdr_internal::geom::sub(x, cx));
    const double dy = static_cast<double>(qdr_internal::geom::sub(y, cy));
    x = qdr_internal::geom::add(qdr_internal::geom::fromDouble<T>(c * dx - s * dy), cx);
    y = qdr_internal::geom::add(qdr_internal::geom::fromDouble<T>(s * dx + c * dy), cy);
    return *this;
  }
  void Scale(double f) { Scale(f, f); }
  void Scale(double fx, double fy) {
    x = qdr_internal::geom::scaled(x, fx);
    y = qdr_internal::geom::scaled(y, fy);
  }
  void Scale(const CVxPointBase& centre, double f) { Scale(centre, f, f); }
  void Scale(const CVxPointBase& centre, double fx, double fy) {
    const double dx = static_cast<double>(qdr_internal::geom::sub(x, centre.x)) * fx;
    const double dy = static_cast<double>(qdr_internal::geom::sub(y, centre.y)) * fy;
    x = qdr_internal::geom::add(qdr_internal::geom::fromDouble<T>(dx), centre.x);
    y = qdr_internal::geom::add(qdr_internal::geom::fromDouble<T>(dy), centre.y);
  }
  CVxPointBase& Clip(const CVxRectBase<T>& r);

  bool operator==(const CVxPointBase& p) const { return x == p.x && y == p.y; }
  bool operator!=(const CVxPointBase& p) const { return !(*this == p); }

  CVxPointBase operator+(const CVxPointBase& p) const {
    return {qdr_internal::geom::add(x, p.x), qdr_internal::geom::add(y, p.y)};
  }
  CVxPointBase operator-(const CVxPointBase& p) const {
    return {qdr_internal::geom::sub(x, p.x), qdr_internal::geom::sub(y, p.y)};
  }
  CVxPointBase operator+(const CVxSizeBase<T>& s) const;
  CVxPointBase operator-(const CVxSizeBase<T>& s) const;
  CVxPointBase operator-() const { return {qdr_internal::geom::neg(x), qdr_internal::geom::neg(y)}; }
  CVxPointBase operator*(T f) const { return {qdr_internal::geom::mul(x, f), qdr_internal::geom::mul(y, f)}; }
  CVxPointBase operator/(T d) const { return {qdr_internal::geom::div(x, d), qdr_internal::geom::div(y, d)}; }
  CVxPointBase& operator+=(const CVxPointBase& p) { return *this = *this + p; }
  CVxPointBase& operator-=(const CVxPointBase& p) { return *this = *this - p; }
  CVxPointBase& operator+=(const CVxSizeBase<T>& s);
  CVxPointBase& operator-=(const CVxSizeBase<T>& s);
  CVxPointBase& operator*=(const T& f) { return *this = *this * f; }
  CVxPointBase& operator/=(const T& d) { return *this = *this / d; }

 private:
  T squaredTo(T px, T py) const {
    const T dx = qdr_internal::geom::sub(x, px), dy = qdr_internal::geom::sub(y, py);
    return qdr_internal::geom::add(qdr_internal::geom::mul(dx, dx), qdr_internal::geom::mul(dy, dy));
  }
};

template <class T>
class QDR_API CVxSizeBase {
 public:
  T cx;
  T cy;

  constexpr CVxSizeBase() : cx(0), cy(0) {}
  constexpr CVxSizeBase(T cx_, T cy_) : cx(cx_), cy(cy_) {}
  constexpr CVxSizeBase(const CVxSizeBase&) = default;
  constexpr CVxSizeBase& operator=(const CVxSizeBase&) = default;

  void Set(const CVxSizeBase& s) { *this = s; }
  void Set(T cx_, T cy_) { cx = cx_, cy = cy_; }
  void Offset(const CVxSizeBase& s) { Offset(s.cx, s.cy); }
  void Offset(const CVxPointBase<T>& p) { Offset(p.x, p.y); }
  void Offset(T dx, T dy) {
    cx = qdr_internal::geom::add(cx, dx);
    cy = qdr_internal::geom::add(cy, dy);
  }
  void Scale(double f) { Scale(f, f); }
  void Scale(double fx, double fy) {
    cx = qdr_internal::geom::scaled(cx, fx);
    cy = qdr_internal::geom::scaled(cy, fy);
  }
  bool IsEmpty() const { return cx == 0 || cy == 0; }
  bool IsZero() const { return cx == 0 && cy == 0; }
  // Both greater than 0 (int: both at least 1).
  bool IsPositive() const { return cx > 0 && cy > 0; }
  bool IsNonNegative() const { return cx >= 0 && cy >= 0; }

  bool operator==(const CVxSizeBase& s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(const CVxSizeBase& s) const { return !(*this == s); }
  CVxSizeBase operator+(const CVxSizeBase& s) const {
    return {qdr_internal::geom::add(cx, s.cx), qdr_internal::geom::add(cy, s.cy)};
  }
  CVxPointBase<T> operator+(const CVxPointBase<T>& p) const {
    return {qdr_internal::geom::add(cx, p.x), qdr_internal::geom::add(cy, p.y)};
  }
  CVxSizeBase operator-(const CVxSizeBase& s) const {
    return {qdr_internal::geom::sub(cx, s.cx), qdr_internal::geom::sub(cy, s.cy)};
  }
  CVxSizeBase operator-(const CVxPointBase<T>& p) const {
    return {qdr_internal::geom::sub(cx, p.x), qdr_internal::geom::sub(cy, p.y)};
  }
  CVxSizeBase operator-() const { return {qdr_internal::geom::neg(cx), qdr_internal::geom::neg(cy)}; }
  CVxSizeBase operator*(T f) const { return {qdr_internal::geom::mul(cx, f), qdr_internal::geom::mul(cy, f)}; }
  CVxSizeBase operator/(T d) const { return {qdr_internal::geom::div(cx, d), qdr_internal::geom::div(cy, d)}; }
  CVxSizeBase& operator+=(const CVxSizeBase& s) { return *this = *this + s; }
  CVxSizeBase& operator-=(const CVxSizeBase& s) { return *this = *this - s; }
};

template <class T>
class QDR_API CVxRectBase {
  using Other = std::conditional_t<std::is_same_v<T, int>, double, int>;
  using Point = CVxPointBase<T>;
  using SizeT = CVxSizeBase<T>;

 public:
  // (left, top) and (right, bottom) are the two points of corners_, real
  // point objects that TopLeft and BottomRight hand out. The four names read
  // and write the same storage through the union, which GCC and clang treat
  // as aliasing each of its members, so a write through a corner reference is
  // seen through left ... bottom and the other way round, also in optimised
  // code. (__extension__: the anonymous struct is a GNU extension that both
  // compilers support; it keeps a host's -Wpedantic quiet.)
  __extension__ union {
    struct {
      T left;
      T top;
      T right;
      T bottom;
    };
    Point corners_[2];  // storage of TopLeft and BottomRight; use the names above
  };

  constexpr CVxRectBase() : left(0), top(0), right(0), bottom(0) {}
  // Unchanged: a flipped rectangle stays flipped.
  constexpr CVxRectBase(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
  constexpr CVxRectBase(const Point& topLeft, const Point& bottomRight)
      : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}
  constexpr CVxRectBase(const CVxRectBase&) = default;
  // int from double truncates each field.
  constexpr CVxRectBase(const CVxRectBase<Other>& o)
      : left(qdr_internal::geom::fromDouble<T>(o.left)),
        top(qdr_internal::geom::fromDouble<T>(o.top)),
        right(qdr_internal::geom::fromDouble<T>(o.right)),
        bottom(qdr_internal::geom::fromDouble<T>(o.bottom)) {}
  constexpr CVxRectBase& operator=(const CVxRectBase&) = default;
  CVxRectBase& operator=(const CVxRectBase<Other>& o) { return *this = CVxRectBase(o); }

  // --- set
  // Normalising.
  void Set(T l, T t, T r, T b) {
    left = std::min(l, r), top = std::min(t, b), right = std::max(l, r), bottom = std::max(t, b);
  }
  // Unchanged.
  void Set(const Point& p1, const Point& p2) { left = p1.x, top = p1.y, right = p2.x, bottom = p2.y; }
  // An empty rectangle at p.
  void Set(const Point& p) { left = right = p.x, top = bottom = p.y; }
  // As Set(p1, p2), then normalised.
  void SetRect(const Point& p1, const Point& p2) {
    Set(p1, p2);
    NormalizeRect();
  }
  // Moves (left, top) to p keeping width and height.
  void SetPosition(const Point& p) {
    const T w = Width(), h = Height();
    left = p.x, top = p.y;
    SetWidth(w), SetHeight(h);
  }
  void SetWidth(T w) { right = qdr_internal::geom::add(left, w); }
  void SetHeight(T h) { bottom = qdr_internal::geom::add(top, h); }
  void Zero() { left = top = right = bottom = 0; }

  // --- read
  T Width() const { return qdr_internal::geom::sub(right, left); }
  T Height() const { return qdr_internal::geom::sub(bottom, top); }
  SizeT Size() const { return {Width(), Height()}; }
  T Area() const { return qdr_internal::geom::mul(Width(), Height()); }
  // width / height; 1.0 when the height is 0.
  double Aspect() const {
    const T h = Height();
    return h == 0 ? 1.0 : static_cast<double>(Width()) / static_cast<double>(h);
  }
  Point Origin() const { return {left, top}; }
  Point& TopLeft() { return corners_[0]; }
  const Point& TopLeft() const { return corners_[0]; }
  Point& BottomRight() { return corners_[1]; }
  const Point& BottomRight() const { return corners_[1]; }
  Point TopRight() const { return {right, top}; }
  Point BottomLeft() const { return {left, bottom}; }
  // int: the sum in 32 bits, times 0.5, truncated.
  Point CenterPoint() const {
    return {qdr_internal::geom::fromDouble<T>(static_cast<double>(qdr_internal::geom::add(left, right)) * 0.5),
            qdr_internal::geom::fromDouble<T>(static_cast<double>(qdr_internal::geom::add(top, bottom)) * 0.5)};
  }
  // Corner i mod 4: (left, top), (right, top), (right, bottom), (left, bottom).
  Point Vertex(unsigned i) const {
    switch (i % 4) {
      case 0: return {left, top};
      case 1: return {right, top};
      case 2: return {right, bottom};
      default: return {left, bottom};
    }
  }

  // --- test
  bool IsEmpty() const { return left == right || top == bottom; }
  bool IsRectEmpty() const { return IsEmpty(); }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool IsZero() const { return IsRectNull(); }
  bool IsValid() const { return left < right && top < bottom; }
  bool IsNormalized() const { return left <= right && top <= bottom; }
  bool IsXFlipped() const { return left > right; }
  bool IsYFlipped() const { return top > bottom; }
  static bool IsInRange(T v, T lo, T hi) { return lo <= v && v < hi; }
  static bool IsInRangeEnclosed(T v, T lo, T hi) { return lo <= v && v <= hi; }
  // Half-open: the right and bottom edges are outside.
  bool IsContaining(T x, T y) const { return IsInRange(x, left, right) && IsInRange(y, top, bottom); }
  bool IsContaining(const Point& p) const { return IsContaining(p.x, p.y); }
  // The other lies inside, edges included.
  bool IsContaining(const CVxRectBase& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  // Closed: every edge is inside.
  bool IsContainingEnclosed(const Point& p) const { return IsContainingEnclosed(p.x, p.y); }
  bool IsContainingEnclosed(T x, T y) const {
    return IsInRangeEnclosed(x, left, right) && IsInRangeEnclosed(y, top, bottom);
  }
  bool PtInRect(const Point& p) const { return IsContainingEnclosed(p); }
  // Touching edges count.
  bool IsIntersecting(const CVxRectBase& r) const {
    return std::max(left, r.left) <= std::min(right, r.right) && std::max(top, r.top) <= std::min(bottom, r.bottom);
  }
  bool operator==(const CVxRectBase& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const CVxRectBase& r) const { return !(*this == r); }
  // r must not be null.
  bool EqualRect(const CVxRectBase* r) const { return *this == *r; }

  // --- change
  CVxRectBase& NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return *this;
  }
  void Offset(const Point& p) { Offset(p.x, p.y); }
  void Offset(const SizeT& s) { Offset(s.cx, s.cy); }
  void Offset(T dx, T dy) {
    left = qdr_internal::geom::add(left, dx), right = qdr_internal::geom::add(right, dx);
    top = qdr_internal::geom::add(top, dy), bottom = qdr_internal::geom::add(bottom, dy);
  }
  void OffsetRect(const Point& p) { Offset(p); }
  void OffsetRect(const SizeT& s) { Offset(s); }
  void OffsetRect(T dx, T dy) { Offset(dx, dy); }
  // left -= r.left, top -= r.top, right += r.right, bottom += r.bottom.
  void InflateRect(const CVxRectBase& r) {
    left = qdr_internal::geom::sub(left, r.left), top = qdr_internal::geom::sub(top, r.top);
    right = qdr_internal::geom::add(right, r.right), bottom = qdr_internal::geom::add(bottom, r.bottom);
  }
  void InflateRect(const SizeT& s) { InflateRect(s.cx, s.cy); }
  void InflateRect(T dx, T dy) { InflateRect(CVxRectBase(dx, dy, dx, dy)); }
  void DeflateRect(const CVxRectBase& r) {
    InflateRect(CVxRectBase(qdr_internal::geom::neg(r.left), qdr_internal::geom::neg(r.top),
                            qdr_internal::geom::neg(r.right), qdr_internal::geom::neg(r.bottom)));
  }
  void DeflateRect(const SizeT& s) { DeflateRect(s.cx, s.cy); }
  void DeflateRect(T dx, T dy) { DeflateRect(CVxRectBase(dx, dy, dx, dy)); }
  void Expand(T d) { InflateRect(d, d); }
  void Clip(const CVxRectBase& r) { Clip(r.left, r.top, r.right, r.bottom); }
  void Clip(T l, T t, T r, T b) {
    left = std::max(left, l), top = std::max(top, t), right = std::min(right, r), bottom = std::min(bottom, b);
  }
  // About the origin; int: truncated.
  void Scale(double f) { Scale(f, f); }
  void Scale(double fx, double fy) { ScaleX(fx), ScaleY(fy); }
  void ScaleX(double f) {
    left = qdr_internal::geom::scaled(left, f);
    right = qdr_internal::geom::scaled(right, f);
  }
  void ScaleY(double f) {
    top = qdr_internal::geom::scaled(top, f);
    bottom = qdr_internal::geom::scaled(bottom, f);
  }
  void SwapX() { std::swap(left, right); }
  void SwapY() { std::swap(top, bottom); }
  // Rotates (left, top) and (right, bottom) about the centre and becomes their
  // bounding box; the other two corners are not considered.
  void Rotate(const Point& centre, double angle) {
    Point a(left, top), b(right, bottom);
    a.Rotate(centre, angle), b.Rotate(centre, angle);
    left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  }

  // --- combine
  // Without normalising; the zero rectangle unless right > left and bottom > top.
  CVxRectBase Intersect(const CVxRectBase& r) const {
    const CVxRectBase i = overlap(*this, r);
    return i.right > i.left && i.bottom > i.top ? i : CVxRectBase();
  }
  // False when either is null; otherwise the normalised overlap is written
  // (also when empty) and the result tells whether it is non-empty.
  bool IntersectRect(const CVxRectBase* a, const CVxRectBase* b) {
    if (!a || !b) return false;
    *this = overlap(CVxRectBase(*a).NormalizeRect(), CVxRectBase(*b).NormalizeRect());
    return right > left && bottom > top;
  }
  // False when either is null; otherwise the box around both normalised
  // rectangles, and whether it is non-empty.
  bool UnionRect(const CVxRectBase* a, const CVxRectBase* b) {
    if (!a || !b) return false;
    *this = CVxRectBase(*a).NormalizeRect().BoundingRect(CVxRectBase(*b).NormalizeRect());
    return right > left && bottom > top;
  }
  // Without normalising.
  CVxRectBase BoundingRect(const CVxRectBase& r) const {
    return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
  }
  CVxRectBase operator&(const CVxRectBase& r) const {
    CVxRectBase out;
    out.IntersectRect(this, &r);
    return out;
  }
  CVxRectBase operator|(const CVxRectBase& r) const {
    CVxRectBase out;
    out.UnionRect(this, &r);
    return out;
  }
  CVxRectBase& operator|=(const CVxRectBase& r) { return *this = *this | r; }

  // --- arithmetic
  CVxRectBase operator+(const CVxRectBase& r) const {
    return {qdr_internal::geom::add(left, r.left), qdr_internal::geom::add(top, r.top),
            qdr_internal::geom::add(right, r.right), qdr_internal::geom::add(bottom, r.bottom)};
  }
  CVxRectBase operator-(const CVxRectBase& r) const {
    return {qdr_internal::geom::sub(left, r.left), qdr_internal::geom::sub(top, r.top),
            qdr_internal::geom::sub(right, r.right), qdr_internal::geom::sub(bottom, r.bottom)};
  }
  // A point moves both corners.
  CVxRectBase operator+(const Point& p) const { return CVxRectBase(*this) += p; }
  CVxRectBase operator-(const Point& p) const { return CVxRectBase(*this) -= p; }
  CVxRectBase& operator+=(const Point& p) {
    Offset(p);
    return *this;
  }
  CVxRectBase& operator-=(const Point& p) {
    Offset(qdr_internal::geom::neg(p.x), qdr_internal::geom::neg(p.y));
    return *this;
  }
  // A size moves right and bottom only.
  CVxRectBase operator+(const SizeT& s) const { return CVxRectBase(*this) += s; }
  CVxRectBase operator-(const SizeT& s) const { return CVxRectBase(*this) -= s; }
  CVxRectBase& operator+=(const SizeT& s) {
    right = qdr_internal::geom::add(right, s.cx), bottom = qdr_internal::geom::add(bottom, s.cy);
    return *this;
  }
  CVxRectBase& operator-=(const SizeT& s) {
    right = qdr_internal::geom::sub(right, s.cx), bottom = qdr_internal::geom::sub(bottom, s.cy);
    return *this;
  }
  CVxRectBase operator*(T f) const {
    return {qdr_internal::geom::mul(left, f), qdr_internal::geom::mul(top, f), qdr_internal::geom::mul(right, f),
            qdr_internal::geom::mul(bottom, f)};
  }

  // --- persistence: four members "Left", "Top", "Right", "Bottom" ("vx_int32"
  // or "double"; lite 32-bit integer or double records). All return 0.
  // Appends four new members; members already in the node stay.
  static int SaveToVariant(CVxVariant& node, const CVxRectBase& rect);
  // Each member by exact name; a missing one reads as a node without a value.
  static int LoadFromVariant(CVxRectBase& rect, const CVxVariant& node);
  // Four records at the writer's current level.
  static int SaveToLiteVariant(CVxLiteVariantW& writer, const CVxRectBase& rect);
  // A missing record gives 0.
  static int LoadFromLiteVariant(CVxRectBase& rect, CVxLiteVariantR& reader);

 private:
  static CVxRectBase overlap(const CVxRectBase& a, const CVxRectBase& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  }
};

template <class T>
class QDR_API CVxEllipseBase {
  using Point = CVxPointBase<T>;

 public:
  T x;      // centre x
  T y;      // centre y
  T a;      // semi-axis along x before rotation
  T b;      // semi-axis along y before rotation
  T angle;  // rotation in radians (whole radians in the int form)

  constexpr CVxEllipseBase() : x(0), y(0), a(0), b(0), angle(0) {}
  constexpr CVxEllipseBase(T x_, T y_, T a_, T b_, T angle_) : x(x_), y(y_), a(a_), b(b_), angle(angle_) {}
  constexpr CVxEllipseBase(const Point& centre, T a_, T b_, T angle_)
      : x(centre.x), y(centre.y), a(a_), b(b_), angle(angle_) {}
  constexpr CVxEllipseBase(const CVxEllipseBase&) = default;
  constexpr CVxEllipseBase(CVxEllipseBase&&) noexcept = default;
  constexpr CVxEllipseBase& operator=(const CVxEllipseBase&) = default;
  constexpr CVxEllipseBase& operator=(CVxEllipseBase&&) noexcept = default;

  // Semi-axes widened by the tolerance (an effective semi-axis of 0 or less
  // leaves every point outside); in rectangle mode the bounding box of the
  // turned ellipse counts. The rim is inside.
  bool IsInside(const Point& p, T tolerance, bool rectangleMode) const;
  // False when a or b is 0.
  bool IsInside(const Point& p, bool rectangleMode) const;
  // The point of the rim nearest p (bisection to 1e-4; int: truncated).
  Point NearestPointOnEllipse(const Point& p) const;
  // Both semi-axes grow by d, then are raised to 0 when negative.
  void Expand(T d) {
    a = std::max<T>(qdr_internal::geom::add(a, d), 0);
    b = std::max<T>(qdr_internal::geom::add(b, d), 0);
  }
  // Both semi-axes multiplied (int: truncated); the centre and the angle stay.
  void Scale(double f) {
    a = qdr_internal::geom::scaled(a, f);
    b = qdr_internal::geom::scaled(b, f);
  }
};

// --- members that need the size and rectangle types

template <class T>
inline void CVxPointBase<T>::Offset(const CVxSizeBase<T>& s) {
  Offset(s.cx, s.cy);
}
template <class T>
inline CVxPointBase<T> CVxPointBase<T>::operator+(const CVxSizeBase<T>& s) const {
  return {qdr_internal::geom::add(x, s.cx), qdr_internal::geom::add(y, s.cy)};
}
template <class T>
inline CVxPointBase<T> CVxPointBase<T>::operator-(const CVxSizeBase<T>& s) const {
  return {qdr_internal::geom::sub(x, s.cx), qdr_internal::geom::sub(y, s.cy)};
}
template <class T>
inline CVxPointBase<T>& CVxPointBase<T>::operator+=(const CVxSizeBase<T>& s) {
  return *this = *this + s;
}
template <class T>
inline CVxPointBase<T>& CVxPointBase<T>::operator-=(const CVxSizeBase<T>& s) {
  return *this = *this - s;
}
template <class T>
inline CVxPointBase<T>& CVxPointBase<T>::Clip(const CVxRectBase<T>& r) {
  x = std::min(std::max(x, r.left), r.right);
  y = std::min(std::max(y, r.top), r.bottom);
  return *this;
}

static_assert(std::is_standard_layout_v<CVxPointBase<double>> && std::is_standard_layout_v<CVxRectBase<double>>);
static_assert(offsetof(CVxRectBase<int>, right) == sizeof(CVxPointBase<int>));
static_assert(offsetof(CVxRectBase<double>, right) == sizeof(CVxPointBase<double>));
// The layout callers and stored forms rely on: four fields, nothing more.
static_assert(sizeof(CVxRectBase<int>) == 4 * sizeof(int) && sizeof(CVxRectBase<double>) == 4 * sizeof(double));
static_assert(std::is_trivially_copyable_v<CVxRectBase<int>> && std::is_trivially_copyable_v<CVxRectBase<double>>);

extern template class CVxPointBase<int>;
extern template class CVxPointBase<double>;
extern template class CVxSizeBase<int>;
extern template class CVxSizeBase<double>;
extern template class CVxRectBase<int>;
extern template class CVxRectBase<double>;
extern template class CVxEllipseBase<int>;
extern template class CVxEllipseBase<double>;

// --- converters from the platform's 32-bit POINT and RECT, and rounding

QDR_API CVxPointBase<double> POINT2VxD(const POINT& p);
QDR_API CVxPointBase<int> POINT2VxI(const POINT& p);
QDR_API CVxRectBase<double> RECT2VxD(const RECT& r);
QDR_API CVxRectBase<int> RECT2VxI(const RECT& r);
// Each coordinate v becomes trunc(v + 0.5): -1.7 gives -1, 2.5 gives 3.
QDR_API CVxPointBase<int> Round(const CVxPointBase<double>& p);
// left and top as the point; right = left' + trunc(width + 0.5), bottom
// likewise: the size is rounded, not the far corner.
QDR_API CVxRectBase<int> Round(const CVxRectBase<double>& r);
