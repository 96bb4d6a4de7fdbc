// The database filter description: conditions and their getters, combining
// with AND and OR, sub-filters, equality, the stored form and stored trees of
// other shapes.
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/types/CVxDBFilterDescription.h"
#include "qdr_system/variant/CVxVariant.h"

#include "DiagCapture.h"
#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Filter = CVxDBFilterDescription;
using qdr_test::toUtf8;

// The checks in these builders are EXPECT because a gtest ASSERT returns without a value and so
// cannot stand in a function that returns a Filter. matchType is a plain number cast to the enum,
// so a test can pass any value without knowing the enumerators.
Filter valueFilter(const char16_t* field, int value, unsigned matchType = 0) {
  Filter f;
  EXPECT_EQ(VX_OK, f.ChangeToValueFilter(field, CVxVariant(value, u"any"), Filter::EVxDBMatchType(matchType)));
  return f;
}

// Both ends are double by signature, so a call such as rangeFilter(u"r", 0, 1) still gives two
// ends of one type. ChangeToRangeFilter refuses a mix of int and double with VX_E_BADARG.
Filter rangeFilter(const char16_t* field, double from, double to) {
  Filter f;
  EXPECT_EQ(VX_OK, f.ChangeToRangeFilter(field, CVxVariant(from, u"a"), CVxVariant(to, u"b")));
  return f;
}

Filter patternFilter(const char16_t* field, const char16_t* pattern) {
  Filter f;
  EXPECT_EQ(VX_OK, f.ChangeToPatternFilter(field, pattern));
  return f;
}

// The tree as text, read through the public getters only: "AND[VALUE(a),OR[...]]".
std::string shape(const Filter& f) {
  // Single conditions must be ruled out before the loop below. A condition reports one sub-filter,
  // and asking it for that one returns the condition itself, so recursing into it would never end.
  if (f.IsEmpty()) return "empty";
  // The getters need somewhere to put values, but only field reaches the text. Two filters with
  // the same shape can therefore still differ in value, range ends, pattern or match type.
  CVxStringW field, pattern;
  CVxVariant v1, v2;
  Filter::EVxDBMatchType match{};
  if (f.GetValueFilter(field, v1, match) == VX_OK) return "VALUE(" + toUtf8(field.GetString()) + ")";
  if (f.GetRangeFilter(field, v1, v2) == VX_OK) return "RANGE(" + toUtf8(field.GetString()) + ")";
  if (f.GetPatternFilter(field, pattern) == VX_OK) return "PATTERN(" + toUtf8(field.GetString()) + ")";
  // OTHER is what remains when a description is neither empty, a condition, AND nor OR, as happens
  // after loading a node of unknown kind.
  std::string text = f.IsAndedFilterSet() ? "AND[" : f.IsOredFilterSet() ? "OR[" : "OTHER[";
  for (int i = 0; i < f.GetSubFilterCount(); ++i) {
    Filter sub;
    EXPECT_EQ(VX_OK, f.GetSubFilter(i, sub));
    text += (i ? "," : "") + shape(sub);
  }
  return text + "]";
}

// AND[VALUE, OR[RANGE, PATTERN]]
Filter nested() {
  // inner starts as the range alone and becomes OR[RANGE, PATTERN] in the next call. Being an OR,
  // it then enters the AND as one member and is not spliced into it.
  Filter inner = rangeFilter(u"r", 1.0, 2.0);
  inner.OrWithFilter(patternFilter(u"p", u"A*"));
  Filter outer = valueFilter(u"v", 7);
  outer.AndWithFilter(inner);
  return outer;
}

// Braces appear only for a list with at least one member. A scalar and an empty list both print as
// a bare name, so this text cannot tell them apart.
std::string names(const CVxVariant& node) {
  std::string text = toUtf8(node.GetName().GetString());
  if (node.GetCount() <= 0 || node.GetRunType() != CVxVariantRunType::GetCVxListVariant()) return text;
  text += "{";
  for (int i = 0; i < node.GetCount(); ++i) text += (i ? "," : "") + names(node[i]);
  return text + "}";
}

}  // namespace

TEST(DBFilterDescription, NewDescriptionIsEmpty) {
  const Filter f;
  EXPECT_TRUE(f.IsEmpty());
  EXPECT_EQ(0, f.GetSubFilterCount());
  EXPECT_FALSE(f.IsValueFilter() || f.IsRangeFilter() || f.IsPatternFilter() || f.IsAndedFilterSet() ||
               f.IsOredFilterSet());
  // out starts as a real condition, so the emptiness check below proves that the failing call
  // cleared it.
  Filter out = valueFilter(u"x", 1);
  EXPECT_EQ(VX_E_NOTSET, f.GetSubFilter(0, out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(f.IsEqual(Filter()));
}

TEST(DBFilterDescription, ConditionsGiveBackWhatWasPut) {
  Filter f;
  ASSERT_EQ(VX_OK, f.ChangeToValueFilter(u"Name", CVxVariant(CVxStringW(u"Bob"), u"x"), Filter::EVxDBMatchType(7)));
  EXPECT_TRUE(f.IsValueFilter());
  // A lone condition counts as its own single sub-filter, which lets callers loop over any
  // description in the same way.
  EXPECT_EQ(1, f.GetSubFilterCount());
  CVxStringW field;
  CVxVariant value(5, u"mine");  // type change off: the getter enables it for the call
  Filter::EVxDBMatchType match{};
  // The getter replaces type and content but not the caller's name: the int 5 named "mine" becomes
  // the string Bob, still named "mine", and not "x" as in the stored variant.
  ASSERT_EQ(VX_OK, f.GetValueFilter(field, value, match));
  EXPECT_EQ(field, u"Name");
  EXPECT_TRUE(value == CVxStringW(u"Bob"));
  EXPECT_EQ(value.GetName(), u"mine");
  EXPECT_FALSE(value.IsEnabledTypeChange());
  EXPECT_EQ(7u, static_cast<unsigned>(match));

  ASSERT_EQ(VX_OK, f.ChangeToRangeFilter(u"Size", CVxVariant(1.5, u"a"), CVxVariant(9.5, u"b")));
  // The same object is changed from one kind to the next, so each Change call must drop the former
  // condition and not combine with it.
  EXPECT_TRUE(f.IsRangeFilter() && !f.IsValueFilter());
  CVxVariant from, to;
  ASSERT_EQ(VX_OK, f.GetRangeFilter(field, from, to));
  EXPECT_EQ(field, u"Size");
  EXPECT_TRUE(from == 1.5 && to == 9.5);

  ASSERT_EQ(VX_OK, f.ChangeToPatternFilter(u"Path", u"%.nd2"));
  CVxStringW pattern;
  ASSERT_EQ(VX_OK, f.GetPatternFilter(field, pattern));
  EXPECT_EQ(field, u"Path");
  EXPECT_EQ(pattern, u"%.nd2");
}

TEST(DBFilterDescription, WrongKindAndMixedRangeLeaveEverythingAsItWas) {
  Filter f = patternFilter(u"p", u"x*");
  // These presets act as markers. A getter of the wrong kind has to fail before it writes to any
  // output, otherwise one of the checks below would see a changed value.
  CVxStringW field(u"keep");
  CVxVariant from(1, u"from"), to(2, u"to");
  Filter::EVxDBMatchType match = Filter::EVxDBMatchType(3);
  EXPECT_EQ(VX_E_NOTFOUND, f.GetValueFilter(field, from, match));
  EXPECT_EQ(VX_E_NOTFOUND, f.GetRangeFilter(field, from, to));
  EXPECT_EQ(field, u"keep");
  EXPECT_TRUE(from == 1 && to == 2);
  EXPECT_EQ(3u, static_cast<unsigned>(match));

  // An int start with a double end is refused, and the pattern condition already held has to
  // survive the failed call.
  EXPECT_EQ(VX_E_BADARG, f.ChangeToRangeFilter(u"r", CVxVariant(1, u"a"), CVxVariant(2.0, u"b")));
  EXPECT_TRUE(f.IsEqual(patternFilter(u"p", u"x*")));
}

TEST(DBFilterDescription, CombiningKeepsConjunctionsFlat) {
  auto v = [](const char16_t* field) { return valueFilter(field, 1); };
  // The first argument is taken by value, so the combination changes a copy. The comma expression
  // drops the result code and returns that copy.
  auto all = [](Filter a, const Filter& b) { return a.AndWithFilter(b), a; };
  auto any = [](Filter a, const Filter& b) { return a.OrWithFilter(b), a; };
  // Here the receiver and the argument are the same object. Splicing must take the members as they
  // were before the call: AND[a,b] with itself ends at four members, not in a list that grows
  // while it is being read.
  auto allSelf = [](Filter a) { return a.AndWithFilter(a), a; };
  auto anySelf = [](Filter a) { return a.OrWithFilter(a), a; };
  struct Case {
    const char* name;
    Filter built;
    const char* expected;
  };
  // Members are spliced only when both sides are the same kind of set, so AND[a,b] AND AND[c,d]
  // has four direct members. A set of the other kind stays whole as one member, since flattening
  // it would change the meaning of the filter.
  const Case cases[] = {
      {"empty AND value", all(Filter(), v(u"v")), "VALUE(v)"},
      {"value AND range", all(v(u"v"), rangeFilter(u"r", 0, 1)), "AND[VALUE(v),RANGE(r)]"},
      {"then AND pattern", all(all(v(u"v"), rangeFilter(u"r", 0, 1)), patternFilter(u"p", u"*")),
       "AND[VALUE(v),RANGE(r),PATTERN(p)]"},
      {"AND[A,B] AND AND[C,D]", all(all(v(u"a"), v(u"b")), all(v(u"c"), v(u"d"))),
       "AND[VALUE(a),VALUE(b),VALUE(c),VALUE(d)]"},
      {"OR AND value", all(any(v(u"a"), v(u"b")), v(u"c")), "AND[OR[VALUE(a),VALUE(b)],VALUE(c)]"},
      {"AND OR AND", any(all(v(u"a"), v(u"b")), all(v(u"c"), v(u"d"))),
       "OR[AND[VALUE(a),VALUE(b)],AND[VALUE(c),VALUE(d)]]"},
      {"empty other changes nothing", all(v(u"v"), Filter()), "VALUE(v)"},
      {"value AND itself", allSelf(v(u"v")), "AND[VALUE(v),VALUE(v)]"},
      {"AND AND itself", allSelf(all(v(u"a"), v(u"b"))), "AND[VALUE(a),VALUE(b),VALUE(a),VALUE(b)]"},
      {"OR OR itself", anySelf(any(v(u"a"), v(u"b"))), "OR[VALUE(a),VALUE(b),VALUE(a),VALUE(b)]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, shape(c.built)) << c.name;
}

TEST(DBFilterDescription, SubFilters) {
  const Filter v = valueFilter(u"v", 1);
  Filter out;
  // A single condition does not look at the index: 5 succeeds and returns the condition itself.
  // Only sets check the range.
  EXPECT_EQ(VX_OK, v.GetSubFilter(5, out));
  EXPECT_TRUE(out.IsEqual(v));

  Filter ab = valueFilter(u"a", 1);
  ab.AndWithFilter(valueFilter(u"b", 2));
  EXPECT_EQ(2, ab.GetSubFilterCount());
  for (int bad : {2, -1}) {
    // Refilled on each pass, because the previous pass left out empty and the check would then
    // prove nothing.
    out = v;
    EXPECT_EQ(VX_E_FAIL, ab.GetSubFilter(bad, out)) << bad;
    EXPECT_TRUE(out.IsEmpty());
  }
  ASSERT_EQ(VX_OK, ab.GetSubFilter(1, out));
  EXPECT_EQ("VALUE(b)", shape(out));

  // Into itself: the chosen member replaces the whole description.
  ASSERT_EQ(VX_OK, ab.GetSubFilter(0, ab));
  EXPECT_EQ("VALUE(a)", shape(ab));
  // ab is now the single condition VALUE(a), so index 3 is accepted although it would fail on a
  // set of that size.
  ASSERT_EQ(VX_OK, ab.GetSubFilter(3, ab));
  EXPECT_EQ("VALUE(a)", shape(ab));
}

TEST(DBFilterDescription, EqualityComparesKindsAndPositions) {
  const Filter v1 = valueFilter(u"f", 1), v2 = valueFilter(u"f", 2);
  auto join = [](const Filter& a, const Filter& b, bool useAnd) {
    Filter f = a;
    useAnd ? f.AndWithFilter(b) : f.OrWithFilter(b);
    return f;
  };
  EXPECT_TRUE(join(v1, v2, true).IsEqual(join(v1, v2, true)));
  EXPECT_FALSE(join(v1, v2, true).IsEqual(join(v1, v2, false)));
  EXPECT_FALSE(join(v1, v1, true).IsEqual(join(v1, v2, true)));
  // Members are compared position by position, so a AND b differs from b AND a even though both
  // select the same records.
  EXPECT_FALSE(join(v1, v2, true).IsEqual(join(v2, v1, true)));
  EXPECT_FALSE(v1.IsEqual(v2));
  EXPECT_FALSE(v1.IsEqual(valueFilter(u"g", 1)));
  // Field and value agree here; only the match type differs, 4 against 0.
  EXPECT_FALSE(v1.IsEqual(valueFilter(u"f", 1, 4)));
  EXPECT_FALSE(v1.IsEqual(Filter()));
  EXPECT_FALSE(rangeFilter(u"f", 1, 2).IsEqual(rangeFilter(u"f", 1, 3)));
  EXPECT_FALSE(patternFilter(u"f", u"a").IsEqual(patternFilter(u"f", u"b")));
  const Filter copy(nested());
  Filter assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.IsEqual(nested()));
}

TEST(DBFilterDescription, StoredFormNamesEveryNodeByIndexAndKind) {
  const Filter f = nested();
  CVxVariant stored;
  ASSERT_EQ(VX_OK, f.StoreToVariant(stored));
  EXPECT_EQ(stored.GetRunType(), CVxVariantRunType::GetCVxListVariant());
  // Each member name is a two-digit index, then the kind, and numbering restarts in every list:
  // the OR is _01_ inside the AND, while its own first member is _00_RANGE. The root holds exactly
  // one member, the top filter.
  EXPECT_EQ(
      "DBFilterDescription{_00_AND{_00_VALUE{sFieldUniqueName,vValue,eMatchType},"
      "_01_OR{_00_RANGE{sFieldUniqueName,vFrom,vTo},_01_PATTERN{sFieldUniqueName,sPattern}}}}",
      names(stored));
  Filter back;
  ASSERT_EQ(VX_OK, back.LoadFromVariant(stored));
  EXPECT_TRUE(back.IsEqual(f));
  EXPECT_EQ("AND[VALUE(v),OR[RANGE(r),PATTERN(p)]]", shape(back));

  // A second store into the same node replaces the first, and the source's
  // own name is not looked at.
  ASSERT_EQ(VX_OK, valueFilter(u"w", 3).StoreToVariant(stored));
  // A count of 1 shows that the old AND tree was removed, not that the new condition was added
  // beside it.
  EXPECT_EQ(1, stored.GetCount());
  stored.SetName(u"Anything");
  ASSERT_EQ(VX_OK, back.LoadFromVariant(stored));
  EXPECT_EQ("VALUE(w)", shape(back));

  // A scalar target becomes the list; the empty description stores and loads.
  CVxVariant scalar(5, u"x");
  ASSERT_EQ(VX_OK, Filter().StoreToVariant(scalar));
  // The empty description still writes one member under the root, and loading that member gives an
  // empty description again.
  EXPECT_EQ("DBFilterDescription{no_name}", names(scalar));
  ASSERT_EQ(VX_OK, back.LoadFromVariant(scalar));
  EXPECT_TRUE(back.IsEmpty());
  EXPECT_FALSE(scalar.IsEnabledTypeChange());

  // The null variant is refused as a target and must still be null afterwards.
  EXPECT_EQ(VX_E_BADARG, f.StoreToVariant(CVxVariant::GetNullVariant()));
  EXPECT_TRUE(CVxVariant::GetNullVariant().IsNull());
}

TEST(DBFilterDescription, StoredTreesOfOtherShapes) {
  qdr_test::DiagCapture capture;  // missing members are reported by the variant getters
  auto wrap = [](const CVxVariant& member) {
    CVxVariant source(CVxListVariant(), u"DBFilterDescription");
    source.Append(member);
    return source;
  };
  auto list = [](const char16_t* name, std::initializer_list<CVxVariant> members) {
    CVxVariant node(CVxListVariant(), name);
    for (const CVxVariant& m : members) node.Append(m);
    return node;
  };
  const CVxVariant field(CVxStringW(u"f"), u"sFieldUniqueName");
  struct Case {
    const char* name;
    CVxVariant source;
    const char* expected;
  };
  // Loading returns VX_OK for every shape here; what cannot be read ends up empty or without
  // members. The kind is recognised in any letter case and without a numeric index, so "and",
  // "Or", "_PATTERN" and "xx_OR" all work.
  const Case cases[] = {
      {"no list", CVxVariant(3, u"DBFilterDescription"), "empty"},
      {"no member", CVxVariant(CVxListVariant(), u"x"), "empty"},
      {"member without a value", wrap(CVxVariant()), "empty"},
      {"unknown kind", wrap(list(u"_00_NOT", {field})), "OTHER[]"},
      {"plain names", wrap(list(u"and", {list(u"value", {field}), list(u"Or", {})})), "AND[VALUE(f),OR[]]"},
      {"scalar AND", wrap(CVxVariant(1, u"_00_AND")), "AND[]"},
      {"VALUE without members", wrap(CVxVariant(1, u"_00_VALUE")), "VALUE()"},
      {"names without an index", wrap(list(u"xx_OR", {list(u"_PATTERN", {field})})), "OR[PATTERN(f)]"},
  };
  for (const Case& c : cases) {
    // The old condition is there to be overwritten. If a load left it in place, the shape would
    // read VALUE(old) and not the expected text.
    Filter f = valueFilter(u"old", 1);
    EXPECT_EQ(VX_OK, f.LoadFromVariant(c.source)) << c.name;
    EXPECT_EQ(c.expected, shape(f)) << c.name;
    // Even incomplete descriptions, such as VALUE() with no field or a set of unknown kind, must
    // come back equal after a store and a reload.
    CVxVariant again;
    ASSERT_EQ(VX_OK, f.StoreToVariant(again)) << c.name;
    Filter reloaded;
    ASSERT_EQ(VX_OK, reloaded.LoadFromVariant(again)) << c.name;
    EXPECT_TRUE(reloaded.IsEqual(f)) << c.name;
  }
}

TEST(DBFilterDescription, NestingToTheDepthLimit) {
  // The stored form of AND[VALUE, OR[VALUE, AND[...]]], built in place.
  auto deepStored = [](int levels) {
    CVxVariant source(CVxListVariant(), u"DBFilterDescription");
    CVxVariant* node = &source;
    for (int level = 0; level < levels; ++level) {
      // Append returns the new member by reference, so node moves one level down, and the VALUE
      // goes into that new set ahead of any deeper one. Three levels give AND[VALUE, OR[VALUE,
      // AND[VALUE]]]. A list gets no more members once node has moved below it, so the pointer
      // stays valid.
      node = &node->Append(CVxVariant(CVxListVariant(), level % 2 ? u"_01_OR" : u"_00_AND"));
      node->Append(CVxVariant(CVxListVariant(), u"_00_VALUE"))
          .Append(CVxVariant(CVxStringW(u"f"), u"sFieldUniqueName"));
    }
    return source;
  };
  Filter f;
  // At this depth the whole tree must still pass through load, store, reload and comparison.
  ASSERT_EQ(VX_OK, f.LoadFromVariant(deepStored(kMaxTreeDepth - 2)));
  EXPECT_TRUE(f.IsAndedFilterSet());
  CVxVariant stored;
  ASSERT_EQ(VX_OK, f.StoreToVariant(stored));
  Filter back;
  ASSERT_EQ(VX_OK, back.LoadFromVariant(stored));
  EXPECT_TRUE(back.IsEqual(f));

  // Past the limit the walks stop instead of going on down.
  ASSERT_EQ(VX_OK, f.LoadFromVariant(deepStored(kMaxTreeDepth + 3)));
  // A comparison that reaches the limit answers "not equal", so such a description does not even
  // equal itself. Storing still reports VX_OK.
  EXPECT_FALSE(f.IsEqual(f));
  EXPECT_EQ(VX_OK, f.StoreToVariant(stored));
}

TEST(DBFilterDescription, OutsideCheckXmllintReadsTheStoredForm) {
  const char* xmllint = "/usr/bin/xmllint";
  QDR_REQUIRE_TOOL(xmllint);
  const Filter f = nested();
  CVxVariant stored;
  ASSERT_EQ(VX_OK, f.StoreToVariant(stored));
  CVxSerializerXMLString serializer;
  CVxStringA text;
  // The target variant wraps the address of text, and the XML arrives in that string.
  ASSERT_EQ(VX_OK, serializer.Save(CVxVariant(&text, u"stringUTF8"), stored));
  qdr_test::TempDir dir;
  const std::string path = dir.file("filter.xml");
  qdr_test::writeBytes(path, text.GetString(), static_cast<std::size_t>(text.GetLength()));

  // --noout keeps the parsed document out of the output, and 2>&1 adds the error messages, so a
  // failure shows only what xmllint complained about. Without a schema, status 0 means well-formed
  // XML and nothing more.
  const std::string command = std::string(xmllint) + " --noout '" + path + "' 2>&1";
  const qdr_test::CommandResult checked = qdr_test::runCommand(command);
  EXPECT_EQ(0, checked.status) << checked.output;

  // The reload uses the bytes from the file, the same ones xmllint read, and not the string still
  // in memory.
  const std::string bytes = qdr_test::readText(path);
  CVxVariant read;
  ASSERT_EQ(VX_OK, serializer.VariantFromXML_UTF8(read, bytes.data(), static_cast<unsigned>(bytes.size())));
  Filter back;
  ASSERT_EQ(VX_OK, back.LoadFromVariant(read));
  EXPECT_TRUE(back.IsEqual(f));
  // IsEqual relies on the class's own comparison, so the shape is also checked against a fixed
  // text.
  EXPECT_EQ("AND[VALUE(v),OR[RANGE(r),PATTERN(p)]]", shape(back));
}
