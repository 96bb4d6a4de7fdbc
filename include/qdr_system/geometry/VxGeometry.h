// VxGeometry.h - containment, touching and intersection tests between points,
// circles, rectangles, polygons and rounded rectangles; intersection areas;
// the largest axis-aligned rectangle in a rotated one; angle cropping and
// conic fits (namespace VxGeom).
//
// What a caller must know:
// - Polygons and point lists are VxPointList, a std::vector of
//   CVxPointBase<double>; a polygon closes implicitly from its last point to
//   its first. Output lists are appended to, never cleared.
// - Every tolerance is absolute, in the caller's coordinate units. Nothing
//   reports errors: degenerate input gives false, no points, NaN parameters or
//   a zero-width rectangle as each function says.
// - The polygon tests use the even-odd rule with a ray towards growing x; a
//   point whose y equals an edge end's y is tested 1e-5 lower, so the ray never
//   passes exactly through a vertex (a point on a bottom edge counts as inside).
// - Pure functions without state: any thread may call them.
#pragma once

#include "qdr_system/geometry/CVxGeometryTypes.h"

#include <array>
#include <vector>

using VxPointList = std::vector<CVxPointBase<double>>;

// A rounded rectangle prepared for the tests below by VX_RoundedRectToGeometry;
// the corner arrays run top-left, top-right, bottom-right, bottom-left.
struct QDR_API SVxRoundedRectGeometry {
  VxPointList vOutline;                                 // the four corners, rotated
  std::array<VxPointList, 4> vCornerSquares;            // the R x R square inside each corner, rotated
  std::array<CVxPointBase<double>, 4> ptCornerCenters;  // centres of the corner circles, rotated
  double dRadius = 0;
};

// --- circles and rectangles
// r^2 > dx^2 + dy^2: the rim is outside.
QDR_API bool VX_PointInCircle(double x, double y, const CVxPointBase<double>& centre, double r);
// The farthest corner lies inside (margin 1e-5 on r^2); false when r <= 0.
QDR_API bool VX_RectInCircle(const CVxRectBase<double>& rect, const CVxPointBase<double>& centre, double r);
// The rectangle point nearest the centre lies inside (margin 1e-5 on r^2).
QDR_API bool VX_RectTouchingCircle(const CVxRectBase<double>& rect, const CVxPointBase<double>& centre, double r);
// Exact area of the overlap, computed in single precision; 0 when r <= 0.
QDR_API double VX_CircleRectIntersectionArea(const CVxRectBase<double>& rect, const CVxPointBase<double>& centre,
                                             double r);
// Appends 0, 1 or 2 crossings of the line p1-p2 with the circle (with segment
// set, only those on the segment). A degenerate line appends nothing that is
// not finite.
QDR_API void VX_LineCircleIntersection(const CVxPointBase<double>& p1, const CVxPointBase<double>& p2, bool segment,
                                       const CVxPointBase<double>& centre, double r, VxPointList& out);

// --- lines and segments
// Infinite lines: the crossing is p1 + t(p2 - p1) = p3 + u(p4 - p3). Parallel
// lines give false; coincident ones true with both parameters NaN. A null
// pointer skips that output.
QDR_API bool VX_GetLineIntersection(const CVxPointBase<double>& p1, const CVxPointBase<double>& p2,
                                    const CVxPointBase<double>& p3, const CVxPointBase<double>& p4, double* t,
                                    double* u);
// Segments: both parameters in [0, 1]; parallel or coincident segments never
// intersect. The crossing goes to point when it is not null.
QDR_API bool VX_GetLineIntersection(const CVxPointBase<double>& p1, const CVxPointBase<double>& p2,
                                    const CVxPointBase<double>& p3, const CVxPointBase<double>& p4,
                                    CVxPointBase<double>* point);
// Whether the ray from p towards growing x crosses the segment a-b (the edge
// test of the polygon functions).
QDR_API bool VX_SegmentIntersection(const CVxPointBase<double>& a, const CVxPointBase<double>& b,
                                    const CVxPointBase<double>& p);

// --- polygons
// Even-odd rule; false for fewer than 2 points.
QDR_API bool VX_PointInPoly(const VxPointList& polygon, const CVxPointBase<double>& p);
// All four corners inside.
QDR_API bool VX_RectInPoly(const VxPointList& polygon, const CVxRectBase<double>& rect);
// Any polygon edge crosses any rectangle edge, or the rectangle lies inside
// the polygon. A polygon lying wholly inside the rectangle does not touch it.
QDR_API bool VX_PolyTouchingRect(const VxPointList& polygon, const CVxRectBase<double>& rect);
// Sampled on a 10 x 10 grid (left and top edges included): w * h * hits / 100.
QDR_API double VX_RectPolyIntersectionArea(const CVxRectBase<double>& rect, const VxPointList& polygon);
// Appends the corners (left, top), (right, top), (right, bottom), (left,
// bottom), rotated by angle about the rectangle's centre or the given centre.
QDR_API void VX_RectToPoly(VxPointList& out, const CVxRectBase<double>& rect, double angle);
QDR_API void VX_RectToPoly(VxPointList& out, const CVxRectBase<double>& rect, double angle,
                           const CVxPointBase<double>& centre);
// Rotates every point in place.
QDR_API void VX_RotatePoly(VxPointList& points, const CVxPointBase<double>& centre, double angle);

// --- rounded rectangles
// Appends the outline and the corner squares (a geometry filled twice holds
// the points of both calls) and sets the centres and the radius.
QDR_API void VX_RoundedRectToGeometry(SVxRoundedRectGeometry& geometry, const CVxRectBase<double>& rect, double radius,
                                      double angle);
QDR_API bool VX_PointInRoundedRectangle(double x, double y, const SVxRoundedRectGeometry& geometry);
QDR_API bool VX_RectTouchingRoundedRect(const SVxRoundedRectGeometry& geometry, const CVxRectBase<double>& rect);
QDR_API bool VX_RectInRoundedRect(const SVxRoundedRectGeometry& geometry, const CVxRectBase<double>& rect);
// Sampled as VX_RectPolyIntersectionArea.
QDR_API double VX_RoundedRectIntersectionArea(const CVxRectBase<double>& rect, const SVxRoundedRectGeometry& geometry);

// The largest axis-aligned rectangle inside rect turned by angle about its
// centre, centred on the same point.
QDR_API CVxRectBase<double> VX_MaxAxisAlignedRectangleInRotatedRectangle(const CVxRectBase<double>& rect, double angle);

namespace VxGeom {

// Whole turns (360 degrees, or 2 pi as 6.2831853071796) are dropped exactly,
// so every finite angle lands in the range named; an infinite or NaN angle
// gives NaN.
// Degrees into [0, 180).
QDR_API double CropAngle180(double degrees);
// Degrees into [0, 360).
QDR_API double CropAngle360(double degrees);
// Degrees into (-360, 360), keeping the sign.
QDR_API double CropAngle720(double degrees);
// Radians into [0, 2 pi).
QDR_API double CropAngle2PI(double radians);
// The conic A x^2 + B xy + C y^2 + D x + E y + F = 0 through the five points
// (x[i], y[i]), with A = 1 or else C = 1; false when neither solves.
QDR_API bool FindGeneralEq(double* x, double* y, double& A, double& B, double& C, double& D, double& E, double& F);
// The axis-aligned conic (B = 0) through the four points.
QDR_API bool FindGeneralEqHorz(double* x, double* y, double& A, double& B, double& C, double& D, double& E, double& F);
// Solves the augmented system held row by row in m (5 x 6, or 4 x 5) in place,
// pivoting by magnitude: the solutions come back in m[0..n-1]. A column whose
// pivot is at most 5e-5 in magnitude is skipped; its variable becomes 1.0 when
// its row is consistent, and the call fails when it is not.
QDR_API bool Solve5x6(double* m);
QDR_API bool Solve4x5(double* m);

}  // namespace VxGeom
