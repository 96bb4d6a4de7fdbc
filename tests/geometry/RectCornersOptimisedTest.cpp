// The corner references of a rectangle in optimised code. This file is built
// with -O2 whatever the build type (tests/geometry/CMakeLists.txt): a corner
// that is not a real object inside the rectangle only loses writes once the
// optimiser uses type-based aliasing, which a Debug build never does.
#include "qdr_system/geometry/CVxGeometryTypes.h"

#include <gtest/gtest.h>

namespace {

// Snaps a corner to a grid of 10, as a measurement tool snaps a handle. Not
// inlined, so the caller only knows what the helper writes by its type.
template <class T>
[[gnu::noinline]] void snapToGrid(CVxPointBase<T>& corner) {
  corner.x = static_cast<T>(static_cast<int>(corner.x) / 10 * 10);
  corner.y = static_cast<T>(static_cast<int>(corner.y) / 10 * 10);
}

template <class T>
[[gnu::noinline]] CVxRectBase<T> snapTopLeft(T left, T top) {
  CVxRectBase<T> r(left, top, 40, 50);
  snapToGrid(r.TopLeft());
  return r;
}

template <class T>
[[gnu::noinline]] CVxRectBase<T> snapBottomRight(T right, T bottom) {
  CVxRectBase<T> r(0, 0, right, bottom);
  snapToGrid(r.BottomRight());
  return r;
}

// Writes through a field, then through its corner, and reads the field back:
// with both names for one value the second write must win. Each field is
// named plainly (not through ?: or a member pointer), as callers write it.
template <class T>
[[gnu::noinline]] T writeLeftThenCorner(CVxRectBase<T>& r, CVxPointBase<T>& topLeft) {
  r.left = 13;
  topLeft.x = 10;
  return r.left;
}

// The other direction, on the other corner: the corner is read back after a
// write to the field.
template <class T>
[[gnu::noinline]] T writeCornerThenBottom(CVxRectBase<T>& r, CVxPointBase<T>& bottomRight) {
  bottomRight.y = 7;
  r.bottom = 8;
  return bottomRight.y;
}

template <class T>
void checkCorners() {
  EXPECT_EQ(snapTopLeft<T>(13, 17), CVxRectBase<T>(10, 10, 40, 50));
  EXPECT_EQ(snapBottomRight<T>(47, 53), CVxRectBase<T>(0, 0, 40, 50));

  CVxRectBase<T> r(1, 2, 3, 4);
  EXPECT_EQ(writeLeftThenCorner(r, r.TopLeft()), T(10));
  EXPECT_EQ(writeCornerThenBottom(r, r.BottomRight()), T(8));
  EXPECT_EQ(r, CVxRectBase<T>(10, 2, 3, 8));
}

TEST(GeometryRectOptimised, WritesThroughCornersReachTheFields) {
  checkCorners<int>();
  checkCorners<double>();
}

}  // namespace
