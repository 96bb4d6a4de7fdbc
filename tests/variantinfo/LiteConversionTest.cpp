// Variant trees written as lite records and read back: layouts, struct run
// types through "__m_runType", the cursor after reading, and round trips.
#include "LiteTestSupport.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/variant/CVxVariant.h"
#include "../support/DiagCapture.h"

#include <cmath>
#include <limits>

using namespace lite_test;

namespace {

// Tests that need the struct type call this first, since reading looks the name up in the
// registry. The returned reference is to a static, so it stays valid between tests.
const CVxVariantRunType& pointType() {
  // The static initialiser makes the registration run once, however many tests call this function.
  static const int registered = CVxVariant::RegisterRunType(
      CVxVariant::CreateStruct(u"RVxLitePoint", {CVxVariant(0, u"x"), CVxVariant(0, u"y")}));
  (void)registered;
  static const CVxVariantRunType type("RVxLitePoint");
  return type;
}

// A null `name` lets the node's own name be used, which is not the same as passing an empty
// string. The result is uncompressed, so tests can compare its bytes directly.
CVxLiteVariantR written(const CVxVariant& node, const vxwchar* name = nullptr) {
  CVxLiteVariantW w;
  EXPECT_EQ(w.Set(node, name), VX_OK);
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  return r;
}

// Reads the record at the reader's current cursor, so the caller must position it first. The check
// is an EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a value.
CVxVariant readBack(CVxLiteVariantR& r) {
  CVxVariant node;
  EXPECT_EQ(r.GetCurrentValue(node), VX_OK);
  return node;
}

// A level "p" holding a "__m_runType" text and "x" = 3, the text first or last.
CVxLiteVariantR pointLevel(const vxwchar* runType, bool runTypeFirst) {
  CVxLiteVariantW w;
  w.LevelBegin(u"p");
  if (runTypeFirst) w.Set(runType, u"__m_runType");
  w.Set(3, u"x");
  // "y" is written only when the run type leads. That form therefore has three records and the
  // other has two.
  if (runTypeFirst) w.Set(4, u"y");
  if (!runTypeFirst) w.Set(runType, u"__m_runType");
  w.LevelEnd();
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  return r;
}

CVxVariant plainList(const char16_t* name, std::initializer_list<CVxVariant> items) {
  CVxVariant list(CVxListVariant(), name);
  for (const CVxVariant& item : items) list.Append(item);
  return list;
}

}  // namespace

TEST(LiteConversion, ValueNodeWithNullNameUsesItsOwnName) {
  CVxLiteVariantR r = written(CVxVariant(5, u"n"));
  // The type byte and name length byte are followed by four bytes for the name and four for the
  // value 5, low byte first: 10 bytes in all.
  EXPECT_EQ(bytesOf(r), hex("02 02 6E 00 00 00 05 00 00 00"));
}

TEST(LiteConversion, ListsBecomeLevelsAndStructsLeadWithTheirRunType) {
  CVxLiteVariantR plain = written(plainList(u"L", {CVxVariant(1, u"a")}));
  ASSERT_EQ(plain.GetCurrentType(), vxLV_LEVEL);
  unsigned count = 0;
  ASSERT_EQ(plain.CurrentLevelBegin(&count), VX_OK);
  // A plain list writes no run-type record, so its one child is the whole count.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(plain.GetCurrentName(), CVxStringW(u"a"));

  CVxVariant point(pointType(), u"p");
  point[u"x"] = 3;
  point[u"y"] = 4;
  CVxLiteVariantR r = written(point);
  ASSERT_EQ(r.CurrentLevelBegin(&count), VX_OK);
  // Three records: the run type, then "x" and "y". The run type has to lead, because a reader
  // treats it as an ordinary child anywhere else.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(r.GetCurrentName(), CVxStringW(u"__m_runType"));
  // The cast selects the overload that returns text. An uncast nullptr would not say which pointer
  // overload is meant.
  EXPECT_EQ(unitsAt(r.GetCurrentValue(static_cast<const vxwchar*>(nullptr))), u"RVxLitePoint");
  r.NextValue();
  EXPECT_EQ(r.GetCurrentName(), CVxStringW(u"x"));
  r.NextValue();
  EXPECT_EQ(r.GetCurrentValue(0), 4);
}

TEST(LiteConversion, NodeWithoutValueIsAnEmptyLevelOnlyWhenNamed) {
  CVxLiteVariantR named = written(CVxVariant(), u"z");
  // The head takes 2 + 4 + 4 + 8 = 18 bytes. With no items the table offset is also 18 (hex 12),
  // directly after the head.
  EXPECT_EQ(bytesOf(named), hex("0B 02 7A 00 00 00 00 00 00 00 12 00 00 00 00 00 00 00"));
  // With an empty name nothing is written at all, yet the writer still reports VX_OK, which
  // written() checks.
  CVxLiteVariantR unnamed = written(CVxVariant(), u"");
  EXPECT_EQ(unnamed.GetSize(), 0u);
}

// The first list becomes level "A". The members of the second become top-level records of their
// own, and no level "B" is made.
TEST(LiteConversion, SecondListAtTheTopIsWrittenFlat) {
  CVxLiteVariantW w;
  w.Set(plainList(u"A", {CVxVariant(1, u"a")}), nullptr);
  w.Set(plainList(u"B", {CVxVariant(2, u"b"), CVxVariant(3, u"c")}), nullptr);
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  EXPECT_EQ(r.GetCurrentType(), vxLV_LEVEL);
  // Steps over the whole of level "A" to reach "b". Reading "c" by name then moves past it, so no
  // record is left.
  r.NextValue();
  EXPECT_EQ(r.Get(u"b", 0), 2);
  EXPECT_EQ(r.Get(u"c", 0), 3);
  EXPECT_FALSE(r.IsNextValue());
}

TEST(LiteConversion, NoRecordAtTheCursorLeavesTheNodeAlone) {
  CVxLiteVariantR r = written(plainList(u"L", {CVxVariant(1, u"a")}));
  r.CurrentLevelBegin();
  // Steps past the single child, which leaves the cursor inside "L" with no record under it.
  r.NextValue();
  CVxVariant node(7, u"keep");
  EXPECT_EQ(r.GetCurrentValue(node), VX_E_NOTFOUND);
  EXPECT_EQ(node, CVxVariant(7, u"keep"));
  EXPECT_EQ(node.GetName(), CVxStringW(u"keep"));
  // A failed search by name must leave the node alone just as a failed read at the cursor does.
  EXPECT_EQ(r.Get(u"missing", node), VX_E_NOTFOUND);
  EXPECT_EQ(node.GetVx_int32(), 7);
}

TEST(LiteConversion, StructsComeBackThroughTheRegistry) {
  // Registers the type, so this test also passes when it is run alone. Without the registration
  // the level would come back as a plain list.
  pointType();
  CVxLiteVariantR r = pointLevel(u"RVxLitePoint", true);
  CVxVariant node = readBack(r);
  EXPECT_EQ(node.GetRunType(), pointType());
  EXPECT_EQ(node[u"x"].GetVx_int32(), 3);
  EXPECT_EQ(node[u"y"].GetVx_int32(), 4);
  EXPECT_EQ(node.GetName(), CVxStringW(u"p"));
}

TEST(LiteConversion, UnregisteredRunTypeGivesAPlainListAndOneReport) {
  CVxLiteVariantR r = pointLevel(u"RVxNeverRegistered", true);
  // The capture has to exist before the read, since it collects the assertion raised when the name
  // is not found in the registry.
  qdr_test::DiagCapture capture;
  CVxVariant node = readBack(r);
  EXPECT_EQ(capture.assertionCount(), 1u);
  EXPECT_EQ(node.GetRunType(), CVxVariantRunType::GetCVxListVariant());
  // The leading run-type record is consumed even though its type is unknown, so only "x" and "y"
  // become children.
  ASSERT_EQ(node.GetCVxListVariant().Number(), 2);
  EXPECT_EQ(node[u"x"].GetVx_int32(), 3);
}

TEST(LiteConversion, RunTypeRecordElsewhereIsAnOrdinaryChild) {
  CVxLiteVariantR r = pointLevel(u"RVxLitePoint", false);
  CVxVariant node = readBack(r);
  EXPECT_EQ(node.GetRunType(), CVxVariantRunType::GetCVxListVariant());
  // Here the two children are "x" and the text itself. A run type is honoured only as the first
  // record of a level, so this text stays plain data.
  ASSERT_EQ(node.GetCVxListVariant().Number(), 2);
  EXPECT_EQ(node[u"__m_runType"].GetCVxStringW(), CVxStringW(u"RVxLitePoint"));
}

TEST(LiteConversion, BoolKeepsItsStoredByte) {
  CVxLiteVariantR r;
  load(r, hex("01 02 62 00 00 00 02"));
  CVxVariant node = readBack(r);
  ASSERT_EQ(node.GetRunType(), CVxVariantRunType::GetBool());
  // Reads the raw byte through unsigned char, because 2 is not a normal bool value and
  // GetBool-style access could hide it.
  EXPECT_EQ(*static_cast<unsigned char*>(node.GetValueVoidPtr()), 2);
  // And is written back unchanged.
  EXPECT_EQ(bytesOf(written(node)), hex("01 02 62 00 00 00 02"));
}

TEST(LiteConversion, GetByNameLeavesTheCursorOnTheRecord) {
  CVxLiteVariantW w;
  w.LevelBegin(u"top");
  w.LevelBegin(u"inner");
  w.Set(1, u"a");
  w.LevelEnd();
  w.Set(2, u"after");
  w.LevelEnd();
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  // Opens "top" so that the plain name "inner" is looked up among its children.
  r.CurrentLevelBegin();
  CVxVariant node;
  ASSERT_EQ(r.Get(u"inner", node), VX_OK);
  EXPECT_EQ(node[u"a"].GetVx_int32(), 1);
  EXPECT_EQ(r.GetCurrentName(), CVxStringW(u"inner"));
  // The cursor still stands on the level record, so one step passes over its contents and lands on
  // "after". Had the read left it inside "inner", this step would not get there.
  ASSERT_EQ(r.NextValue(), VX_OK);
  EXPECT_EQ(r.GetCurrentName(), CVxStringW(u"after"));
  // A path works too.
  CVxVariant byPath;
  // The path starts at the top of the buffer, so it is found although the cursor is inside "top".
  EXPECT_EQ(r.Get(u"\\top\\after", byPath), VX_OK);
  EXPECT_EQ(byPath.GetVx_int32(), 2);
}

TEST(LiteConversion, TypeChangeSettingsAfterReading) {
  CVxLiteVariantR r = written(plainList(u"L", {CVxVariant(1, u"a")}));
  CVxVariant node(u"text", u"old");  // another kind: the read may change it
  ASSERT_FALSE(node.IsEnabledTypeChange());
  // The read has to turn a text node into a list while type changes are disabled on it. The
  // setting must be off again afterwards, and the children must have it off too.
  ASSERT_EQ(r.GetCurrentValue(node), VX_OK);
  EXPECT_FALSE(node.IsEnabledTypeChange());
  EXPECT_FALSE(node[u"a"].IsEnabledTypeChange());
  EXPECT_EQ(node.GetName(), CVxStringW(u"L"));
}

TEST(LiteConversion, RoundTripsKeepTreesWithTheListedExceptions) {
  pointType();
  unsigned char raw[] = {0, 1, 2, 255};
  CVxByteArray bytes(raw, sizeof raw);
  const std::u16string name255(255, u'n');
  const std::u16string name300(300, u'm');
  CVxVariant point(pointType(), u"pt");
  point[u"x"] = -1;
  point[u"y"] = 9;
  // Covers a level within a level and an empty level beside it, which must come back as a list
  // without children.
  CVxVariant nested = plainList(u"outer", {plainList(u"inner", {CVxVariant(1.5, u"d")}), plainList(u"empty", {})});

  struct Case {
    const char* what;
    CVxVariant node;
  };
  // The numbers sit at the limits of their types, so a lost sign or a cut upper half would show.
  // The 255-unit name is the longest that comes back whole.
  const Case cases[] = {
      {"bool", CVxVariant(true, u"b")},
      {"int32", CVxVariant(std::numeric_limits<int>::min(), u"i")},
      {"uint32", CVxVariant(0xFFFFFFFFu, u"u")},
      {"int64", CVxVariant(std::numeric_limits<int64_t>::min(), u"l")},
      {"uint64", CVxVariant(std::numeric_limits<uint64_t>::max(), u"ul")},
      {"double", CVxVariant(-1e-300, u"d")},
      {"pointer", CVxVariant(reinterpret_cast<void*>(0x1234), u"p")},
      {"text", CVxVariant(u"h\u00e9llo <\"&>", u"s")},
      {"empty text", CVxVariant(u"", u"s")},
      {"bytes", CVxVariant(bytes, u"ba")},
      {"empty bytes", CVxVariant(CVxByteArray(), u"ba")},
      {"struct", point},
      {"nested lists", nested},
      {"255-unit name", CVxVariant(1, name255.c_str())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVxLiteVariantR r = written(c.node);
    CVxVariant back = readBack(r);
    EXPECT_EQ(back, c.node);
    // The name is checked separately from the value, as the two are set by different parts of a
    // record.
    EXPECT_EQ(back.GetName(), c.node.GetName());
  }
  {
    SCOPED_TRACE("300-unit name is cut to 255");
    CVxLiteVariantR r = written(CVxVariant(1, name300.c_str()));
    EXPECT_EQ(readBack(r).GetName(), CVxStringW(name300.substr(0, 255)));
  }
  {
    SCOPED_TRACE("node without a value comes back as an empty list");
    // The explicit name is needed here, since a valueless node with an empty name would leave no
    // record to read.
    CVxLiteVariantR r = written(CVxVariant(), u"z");
    CVxVariant back = readBack(r);
    EXPECT_EQ(back.GetRunType(), CVxVariantRunType::GetCVxListVariant());
    EXPECT_EQ(back.GetCVxListVariant().Number(), 0);
  }
  {
    SCOPED_TRACE("NaN stays NaN");
    CVxLiteVariantR r = written(CVxVariant(std::nan(""), u"d"));
    // NaN never compares equal to itself, so this case cannot go through the equality check in the
    // loop above.
    EXPECT_TRUE(std::isnan(readBack(r).GetDouble()));
  }
  {
    SCOPED_TRACE("text with an embedded NUL is kept up to it");
    // The length 5 is given explicitly. Without it the string would already end at the NUL before
    // it reached the writer.
    CVxVariant text(CVxStringW(std::u16string(u"ab\0cd", 5)), u"s");
    CVxLiteVariantR r = written(text);
    EXPECT_EQ(readBack(r).GetCVxStringW(), CVxStringW(u"ab"));
  }
}

TEST(LiteConversion, CompressedAndDamagedBuffers) {
  CVxLiteVariantW w;
  w.Set(plainList(u"L", {CVxVariant(1, u"a"), CVxVariant(u"x", u"t")}), nullptr);
  CVxLiteVariantR r;
  // The second argument asks for the compressed form, which readBack() reads without any extra
  // step.
  w.Finalize(r, 1);
  CVxVariant node = readBack(r);
  EXPECT_EQ(node[u"t"].GetCVxStringW(), CVxStringW(u"x"));

  // A level whose second item has an invalid type: the first is read, the
  // walk stops there, nothing loops.
  Bytes bad =
      hex("0B 02 4C 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00"
          "02 02 61 00 00 00 01 00 00 00  63 02 62 00 00 00");
  // The size must be taken before the entries are appended. It is 18 + 10 + 6 = 34, which fits in
  // the low byte of the table offset at bad[10].
  const std::size_t table = bad.size();
  bad[6] = 2;
  bad[10] = static_cast<unsigned char>(table);
  // The entries are the item offsets: the first item follows the 18-byte head and the second
  // follows ten bytes later, at 28.
  appendU64(bad, 18);
  appendU64(bad, 28);
  CVxLiteVariantR damaged;
  load(damaged, bad);
  CVxVariant partial = readBack(damaged);
  ASSERT_EQ(partial.GetCVxListVariant().Number(), 1);
  EXPECT_EQ(partial[u"a"].GetVx_int32(), 1);

  // An old-form level that cannot be converted is a record without a value.
  Bytes old = hex("0A 02 4C 00 00 00 01 00 00 00 FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // Puts the table right after the 18-byte head. Its single entry is 0, which points back into the
  // head, so the level cannot be converted.
  old[10] = 18;
  CVxLiteVariantR oldForm;
  load(oldForm, old);
  if (oldForm.IsNextValue()) {
    // The node starts with a value, so IsNull() shows that the read cleared it. Unlike a missing
    // record, this one reports VX_OK and also passes on its name.
    CVxVariant node(1, u"n");
    EXPECT_EQ(oldForm.GetCurrentValue(node), VX_OK);
    EXPECT_TRUE(node.IsNull());
    EXPECT_EQ(node.GetName(), CVxStringW(u"L"));
  }
}
