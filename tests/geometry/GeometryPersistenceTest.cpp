// The geometry run types registered at load, and the rectangles' variant and
// lite forms.
#include "qdr_system/geometry/CVxGeometryTypes.h"
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variant/CVxVariantRunType.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <gtest/gtest.h>

#include "DiagCapture.h"

namespace {

// Checks two separate routes by which geometry types meet variant data: struct nodes built from a
// run type's name, and the rectangles' own save and load functions for variant lists and lite
// records. expectStruct builds a node from a name and compares its children, in order, with a list
// of expected names and types. The rectangle tests save a value, load it back and compare, then
// give the loaders incomplete or foreign data. On the lite path a writer is filled level by level,
// Finalize passes the result to a reader, and the reader enters the levels by the same names.
struct Member {
  const char16_t* name;
  const char* runType;
};

// The count is asserted before the loop indexes the children, so a short node ends the helper
// early. An ASSERT returns only from this function, so the calling test goes on to its next run
// type.
void expectStruct(const char* runType, std::initializer_list<Member> members) {
  const CVxVariant node(CVxVariantRunType(runType), u"probe");
  ASSERT_EQ(node.GetRunType(), CVxVariantRunType(runType)) << runType;
  ASSERT_EQ(node.GetCount(), static_cast<int>(members.size())) << runType;
  int i = 0;
  for (const Member& m : members) {
    // Lookup is by position, so a struct with the right members in another order fails too.
    const CVxVariant& child = node[static_cast<uint64_t>(i++)];
    EXPECT_EQ(child.GetName(), CVxStringW(m.name)) << runType;
    EXPECT_EQ(child.GetRunType(), CVxVariantRunType(m.runType)) << runType;
    // A new node's members read as zero; the integer ones convert, so one comparison serves both
    // kinds.
    EXPECT_EQ(child.GetDouble(), 0.0) << runType;
  }
}

TEST(GeometryPersistence, RunTypesRegisteredAtLoad) {
  expectStruct("RVxIPoint", {{u"x", "vx_int32"}, {u"y", "vx_int32"}});
  expectStruct("RVxDPoint", {{u"x", "double"}, {u"y", "double"}});
  expectStruct("RVxDSize", {{u"cx", "double"}, {u"cy", "double"}});
  expectStruct("RVxISize", {{u"cx", "vx_int32"}, {u"cy", "vx_int32"}});
  expectStruct("RVxDRect", {{u"left", "double"}, {u"top", "double"}, {u"right", "double"}, {u"bottom", "double"}});
  // In the load order: after the class registry's, DSize before ISize.
  const char* order[] = {"RVxRTTICacheEntry", "RVxIPoint", "RVxDPoint", "RVxDSize", "RVxISize", "RVxDRect"};
  // Five adjacent pairs cover the six names. Only a rising index is required, so other types may
  // be registered in between.
  for (int i = 0; i + 1 < 6; ++i) {
    EXPECT_LT(CVxVariant::GetRunTypeIndex(CVxVariantRunType(order[i])),
              CVxVariant::GetRunTypeIndex(CVxVariantRunType(order[i + 1])))
        << order[i];
  }
}

template <class T>
class RectPersistence : public ::testing::Test {};
using RectTypes = ::testing::Types<int, double>;
TYPED_TEST_SUITE(RectPersistence, RectTypes);

TYPED_TEST(RectPersistence, VariantRoundTripAppends) {
  using Rect = CVxRectBase<TypeParam>;
  // Top 4 lies above bottom -7, so equality after the round trip also shows that neither direction
  // normalises the rectangle.
  const Rect rect(TypeParam(-3), TypeParam(4), TypeParam(1000000), TypeParam(-7));
  CVxVariant node{CVxListVariant(), u"rect"};
  EXPECT_EQ(Rect::SaveToVariant(node, rect), 0);
  ASSERT_EQ(node.GetCount(), 4);
  EXPECT_EQ(node[u"Left"].GetRunType(), CVxVariantRunType(std::is_same_v<TypeParam, int> ? "vx_int32" : "double"));
  Rect back;
  EXPECT_EQ(Rect::LoadFromVariant(back, node), 0);
  EXPECT_EQ(back, rect);
  // Saving appends without clearing: the second call turns four members into eight.
  Rect::SaveToVariant(node, rect);
  EXPECT_EQ(node.GetCount(), 8);
  // A missing member reads as the getter reads a node without a value (and
  // is reported as such).
  qdr_test::DiagCapture capture;
  // The expected fallback is taken from an empty variant, so the test follows the getter instead
  // of fixing a value.
  const TypeParam none =
      std::is_same_v<TypeParam, int> ? TypeParam(CVxVariant().GetVx_int32()) : TypeParam(CVxVariant().GetDouble());
  // Starting from ones shows that missing members are overwritten, not left as they were.
  Rect partial(1, 1, 1, 1);
  CVxVariant onlyLeft{CVxListVariant(), u"r"};
  onlyLeft.Append(CVxVariant(TypeParam(5), u"Left"));
  Rect::LoadFromVariant(partial, onlyLeft);
  EXPECT_EQ(partial, Rect(5, none, none, none));
}

TYPED_TEST(RectPersistence, LiteRoundTripAndMissingRecords) {
  using Rect = CVxRectBase<TypeParam>;
  const Rect rect(TypeParam(2), TypeParam(-4), TypeParam(8), TypeParam(16));
  CVxLiteVariantW writer;
  ASSERT_EQ(writer.LevelBegin(u"root"), 0);
  ASSERT_EQ(writer.LevelBegin(u"rect"), 0);
  EXPECT_EQ(Rect::SaveToLiteVariant(writer, rect), 0);
  writer.LevelEnd();
  // A level that exists but holds only an unrelated record, to separate missing members from a
  // missing level.
  ASSERT_EQ(writer.LevelBegin(u"empty"), 0);
  writer.Set(1, u"other");
  writer.LevelEnd();
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);
  ASSERT_EQ(reader.LevelBegin(u"root"), 0);
  ASSERT_EQ(reader.LevelBegin(u"rect"), 0);
  Rect back;
  EXPECT_EQ(Rect::LoadFromLiteVariant(back, reader), 0);
  EXPECT_EQ(back, rect);
  // Leaves "rect" first, because "empty" is its sibling under "root".
  reader.LevelEnd();
  ASSERT_EQ(reader.LevelBegin(u"empty"), 0);
  Rect missing(9, 9, 9, 9);
  // The result is 0 although no member was found, so callers cannot detect missing records from
  // it; the nines become zeros.
  EXPECT_EQ(Rect::LoadFromLiteVariant(missing, reader), 0);
  EXPECT_EQ(missing, Rect());
}

// Stored forms are outside input: members of other kinds or a level of
// other records read without harm, each by the getter's own rules.
TEST(GeometryPersistence, MembersOfOtherKinds) {
  qdr_test::DiagCapture capture;
  CVxVariant node{CVxListVariant(), u"r"};
  node.Append(CVxVariant(CVxStringW(u"not a number"), u"Left"));
  node.Append(CVxVariant(CVxListVariant(), u"Top"));
  node.Append(CVxVariant(7.9, u"Right"));
  node.Append(CVxVariant(true, u"Bottom"));
  CVxRectBase<int> rect;
  EXPECT_EQ(CVxRectBase<int>::LoadFromVariant(rect, node), 0);
  // Compared with the getter's own conversion of 7.9, so no rounding rule is fixed here.
  EXPECT_EQ(rect.right, node[u"Right"].GetVx_int32());

  CVxLiteVariantW writer;
  writer.LevelBegin(u"root");
  writer.Set(u"text", u"Left");
  // A nested level stands where a number is expected; "Right" after it must still be found.
  writer.LevelBegin(u"Top");
  writer.Set(1, u"inner");
  writer.LevelEnd();
  writer.Set(2.5, u"Right");
  writer.LevelEnd();
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);
  ASSERT_EQ(reader.LevelBegin(u"root"), 0);
  CVxRectBase<double> fromLite(1, 1, 1, 1);
  EXPECT_EQ(CVxRectBase<double>::LoadFromLiteVariant(fromLite, reader), 0);
  EXPECT_EQ(fromLite.right, 2.5);
  // Bottom was never written, so its initial 1 is replaced by 0.
  EXPECT_EQ(fromLite.bottom, 0);
}

// The struct run type names its members "left" ...; the variant form reads
// "Left" ... by exact name, so such a node reads as four missing members.
TEST(GeometryPersistence, RunTypeNodeIsNotTheVariantForm) {
  CVxVariant node(CVxVariantRunType("RVxDRect"), u"r");
  // A nonzero value makes the difference visible: a lookup that ignored case would load 5 into
  // left.
  node[u"left"] = 5.0;
  CVxRectBase<double> rect(1, 2, 3, 4);
  qdr_test::DiagCapture capture;
  CVxRectBase<double>::LoadFromVariant(rect, node);
  EXPECT_EQ(rect, CVxRectBase<double>());
}

}  // namespace
