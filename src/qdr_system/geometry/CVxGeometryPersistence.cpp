// CVxGeometryPersistence.cpp - the rectangles' variant and lite forms, and the
// struct run types of points, sizes and double rectangles registered at load.
#include "qdr_system/geometry/CVxGeometryTypes.h"

#include "geometry/internal/GeometrySetup.h"
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

namespace {

constexpr const char16_t* kLeft = u"Left";
constexpr const char16_t* kTop = u"Top";
constexpr const char16_t* kRight = u"Right";
constexpr const char16_t* kBottom = u"Bottom";

// Without a success flag: a missing member is the shared null node, which
// reads as a node without a value.
int readMember(const CVxVariant& node, const char16_t* name, int) { return node[name].GetVx_int32(); }
double readMember(const CVxVariant& node, const char16_t* name, double) { return node[name].GetDouble(); }

// The sample of a struct whose members all hold 0 of T, registered as a run
// type; the registration's result is not needed.
template <class T, class... Names>
void registerZeroStruct(const char16_t* runType, Names... memberNames) {
  const T zero = 0;
  CVxVariant::RegisterRunType(CVxVariant::CreateStruct(runType, {CVxVariant(zero, memberNames)...}));
}

}  // namespace

template <class T>
int CVxRectBase<T>::SaveToVariant(CVxVariant& node, const CVxRectBase& rect) {
  node.Append(CVxVariant(rect.left, kLeft));
  node.Append(CVxVariant(rect.top, kTop));
  node.Append(CVxVariant(rect.right, kRight));
  node.Append(CVxVariant(rect.bottom, kBottom));
  return VX_OK;
}

template <class T>
int CVxRectBase<T>::LoadFromVariant(CVxRectBase& rect, const CVxVariant& node) {
  rect.left = readMember(node, kLeft, T());
  rect.top = readMember(node, kTop, T());
  rect.right = readMember(node, kRight, T());
  rect.bottom = readMember(node, kBottom, T());
  return VX_OK;
}

template <class T>
int CVxRectBase<T>::SaveToLiteVariant(CVxLiteVariantW& writer, const CVxRectBase& rect) {
  writer.Set(rect.left, kLeft);
  writer.Set(rect.top, kTop);
  writer.Set(rect.right, kRight);
  writer.Set(rect.bottom, kBottom);
  return VX_OK;
}

template <class T>
int CVxRectBase<T>::LoadFromLiteVariant(CVxRectBase& rect, CVxLiteVariantR& reader) {
  rect.left = reader.Get(kLeft, T(0));
  rect.top = reader.Get(kTop, T(0));
  rect.right = reader.Get(kRight, T(0));
  rect.bottom = reader.Get(kBottom, T(0));
  return VX_OK;
}

template int CVxRectBase<int>::SaveToVariant(CVxVariant&, const CVxRectBase<int>&);
template int CVxRectBase<int>::LoadFromVariant(CVxRectBase<int>&, const CVxVariant&);
template int CVxRectBase<int>::SaveToLiteVariant(CVxLiteVariantW&, const CVxRectBase<int>&);
template int CVxRectBase<int>::LoadFromLiteVariant(CVxRectBase<int>&, CVxLiteVariantR&);
template int CVxRectBase<double>::SaveToVariant(CVxVariant&, const CVxRectBase<double>&);
template int CVxRectBase<double>::LoadFromVariant(CVxRectBase<double>&, const CVxVariant&);
template int CVxRectBase<double>::SaveToLiteVariant(CVxLiteVariantW&, const CVxRectBase<double>&);
template int CVxRectBase<double>::LoadFromLiteVariant(CVxRectBase<double>&, CVxLiteVariantR&);

namespace qdr_internal::setup {

void GeometryRunTypes() {
  registerZeroStruct<int>(u"RVxIPoint", u"x", u"y");
  registerZeroStruct<double>(u"RVxDPoint", u"x", u"y");
  registerZeroStruct<double>(u"RVxDSize", u"cx", u"cy");
  registerZeroStruct<int>(u"RVxISize", u"cx", u"cy");
  registerZeroStruct<double>(u"RVxDRect", u"left", u"top", u"right", u"bottom");
}

}  // namespace qdr_internal::setup
