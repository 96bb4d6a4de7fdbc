// Value kinds and the variant node: text forms, readers, the conversion and
// assignment matrices, the kind guard, comparisons, names, NaN and the shared
// null variant.
#include "CommaLocale.h"
#include "VariantTestSupport.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace variant_test;
using qdr_test::DiagCapture;

namespace {

// The vector ends with this call, so the returned array has to own a copy of the bytes.
CVxByteArray bytes(std::initializer_list<unsigned char> values) {
  std::vector<unsigned char> data(values);
  return CVxByteArray(data.data(), data.size());
}

// A node of every kind, in the order of the conversion table.
struct KindRow {
  // Must equal the run type name exactly: the assignment matrix compares it with runType(node) and
  // with the name of the assigned kind.
  const char* name;
  // A factory instead of a finished node, so each matrix cell starts from a fresh node that no
  // earlier assignment has touched.
  std::function<CVxVariant()> make;
};

}  // namespace

// --- text forms and readers ---------------------------------------------------------

TEST(VariantText, WriteGivesEachKindsTextForm) {
  // Doubles have fifteen fixed decimals, so 1e-20 prints as zero. Pointers have sixteen upper-case
  // hex digits and byte arrays are Base64 (1, 2, 3 gives AQID). A list joins the texts of its
  // children with one space; a child without a value adds empty text, which leaves two spaces in
  // "1  a b", and nested lists are flattened.
  struct Row {
    CVxVariant node;
    const char* expected;
  } rows[] = {
      {CVxVariant(true, u"b"), "true"},
      {CVxVariant(false, u"b"), "false"},
      {CVxVariant(-5, u"i"), "-5"},
      {CVxVariant(4000000000u, u"u"), "4000000000"},
      {CVxVariant(std::numeric_limits<int64_t>::min(), u"l"), "-9223372036854775808"},
      {CVxVariant(std::numeric_limits<uint64_t>::max(), u"ul"), "18446744073709551615"},
      {CVxVariant(0.1, u"d"), "0.100000000000000"},
      {CVxVariant(2.5, u"d"), "2.500000000000000"},
      {CVxVariant(1e-20, u"d"), "0.000000000000000"},
      {CVxVariant(reinterpret_cast<void*>(0xABCDEF), u"p"), "0000000000ABCDEF"},
      {CVxVariant(u"x<y", u"s"), "x<y"},
      {CVxVariant(bytes({1, 2, 3}), u"a"), "AQID"},
      {list(u"L", {CVxVariant(1, u"a"), CVxVariant(u"a b", u"s"), CVxVariant(2.5, u"d")}), "1 a b 2.500000000000000"},
      {list(u"L", {CVxVariant(1, u"a"), CVxVariant(), CVxVariant(u"a b", u"s")}), "1  a b"},
      {list(u"L", {CVxVariant(1, u"a"), list(u"in", {CVxVariant(2, u"b"), CVxVariant(3, u"c")})}), "1 2 3"},
      {CVxVariant(CVxListVariant(), u"empty"), ""},
  };
  for (const Row& row : rows) EXPECT_EQ(text(row.node), row.expected) << row.expected;
}

TEST(VariantText, BoolWritesTrueOnlyForTheStoredByteOne) {
  // The byte is overwritten in place through the value pointer, because no assignment of a bool
  // could store a 2.
  CVxVariant flag(true, u"b");
  *static_cast<unsigned char*>(flag.GetValueVoidPtr()) = 2;  // as a lite buffer may carry it
  // The three readers see the byte 2 differently: the text form wants exactly 1, GetBool takes
  // nonzero as true, and the integer getter passes the byte on as 2.
  EXPECT_EQ(text(flag), "false");
  EXPECT_TRUE(flag.GetBool());
  EXPECT_EQ(flag.GetVx_int32(), 2);
}

TEST(VariantText, EmptyByteArrayHasNoTextAndReadingNothingKeepsBytes) {
  CVxVariant empty(CVxByteArray(), u"a");
  // The string starts with text so that a refused Write can be seen to leave its target alone.
  CVxStringW out(u"kept");
  EXPECT_FALSE(empty.Write(out));
  EXPECT_EQ(text(out), "kept");
  // Preset to the opposite of the expected result, otherwise a getter that never sets the flag
  // would go unnoticed.
  bool ok = true;
  EXPECT_EQ(text(empty.GetCVxStringW(&ok)), "");
  EXPECT_FALSE(ok);

  CVxVariant three(bytes({1, 2, 3}), u"a");
  // Empty input counts as a successful read but does not clear the array; the three bytes stay.
  EXPECT_TRUE(three.Read(u""));
  EXPECT_EQ(three.GetCVxByteArray().GetSize(), 3u);
  // BAUG is Base64 for the bytes 4, 5, 6, so nonempty input replaces the old content.
  EXPECT_TRUE(three.Read(u"BAUG"));
  EXPECT_TRUE(three == bytes({4, 5, 6}));
}

TEST(VariantText, ReadersFollowTheLegacyFormsAndClampOutOfRange) {
  // The start values matter, as they show what unreadable input does: an integer keeps its 7 for
  // "abc", while a double drops from 1.5 to 0 and a bool becomes false for "yes" and "1". Integers
  // stop at the first character that is no digit ("12abc" gives 12) and clamp to the range of
  // their kind, so "-1" becomes 0 in a vx_uint32. Pointers are read as hex, with or without 0x.
  struct Row {
    CVxVariant node;
    const char16_t* input;
    const char* expected;
  } rows[] = {
      {CVxVariant(false, u"b"), u"TRUE", "true"},
      {CVxVariant(true, u"b"), u"yes", "false"},
      {CVxVariant(true, u"b"), u"1", "false"},
      {CVxVariant(7, u"i"), u"abc", "7"},
      {CVxVariant(7, u"i"), u"12abc", "12"},
      {CVxVariant(7, u"i"), u"  -34", "-34"},
      {CVxVariant(7, u"i"), u"+8", "8"},
      {CVxVariant(7, u"i"), u"99999999999", "2147483647"},
      {CVxVariant(7, u"i"), u"-99999999999", "-2147483648"},
      {CVxVariant(7, u"i"), u"-2147483648", "-2147483648"},
      {CVxVariant(7u, u"u"), u"-1", "0"},
      {CVxVariant(7u, u"u"), u"4294967296", "4294967295"},
      {CVxVariant(int64_t{7}, u"l"), u"-9223372036854775809", "-9223372036854775808"},
      {CVxVariant(uint64_t{7}, u"ul"), u"99999999999999999999999", "18446744073709551615"},
      {CVxVariant(1.5, u"d"), u"abc", "0.000000000000000"},
      {CVxVariant(1.5, u"d"), u" 2.25e1x", "22.500000000000000"},
      {CVxVariant(reinterpret_cast<void*>(1), u"p"), u"00000000DEADBEEF", "00000000DEADBEEF"},
      {CVxVariant(reinterpret_cast<void*>(1), u"p"), u"0x1f", "000000000000001F"},
      {CVxVariant(u"old", u"s"), u"new", "new"},
  };
  for (Row& row : rows) {
    // Read reports success even where nothing could be parsed, so its result does not tell whether
    // the value changed.
    EXPECT_TRUE(row.node.Read(row.input)) << row.expected;
    EXPECT_EQ(text(row.node), row.expected) << qdr_test::toUtf8(row.input);
  }
  // A list and a node without a value have no reader, and these are the cases where Read returns
  // false.
  CVxVariant listNode(CVxListVariant(), u"L");
  EXPECT_FALSE(listNode.Read(u"1"));
  EXPECT_FALSE(CVxVariant().Read(u"1"));
}

TEST(VariantText, NumbersUseTheCLocaleWhateverTheHostSet) {
  // Results are collected here and checked after the block, so the assertions do not run inside
  // the scope of the comma locale.
  std::string written;
  double read = 0;
  {
    qdr_test::CommaLocale comma(LC_ALL);
    if (!comma.active()) QDR_SKIP_UNLESS_CI("no locale with a decimal comma could be made (localedef)");
    CVxVariant number(0.5, u"d");
    written = text(number);
    // A reader that followed the host locale would stop at the point and give 1, and the writer
    // above would print a decimal comma.
    number.Read(u"1.25");
    read = number.GetDouble();
  }
  EXPECT_EQ(written, "0.500000000000000");
  EXPECT_EQ(read, 1.25);
}

// --- equality of values ------------------------------------------------------------------

TEST(VariantEquality, DoublesCompareWithARelativeTolerance) {
  // At 1.0 the limit lies between 3 and 4 DBL_EPSILON. A purely relative tolerance would shrink to
  // nothing at zero, yet 1e-320, which is below DBL_MIN, still equals 0 while 3 * DBL_MIN does
  // not. Infinity minus infinity is NaN, so a test of the difference alone would fail the row of
  // equal infinities.
  struct Row {
    double a, b;
    bool equal;
  } rows[] = {
      {1.0, 1.0 + 3 * DBL_EPSILON, true},
      {1.0, 1.0 + 4 * DBL_EPSILON, false},
      {0.0, 1e-320, true},
      {0.0, 3 * DBL_MIN, false},
      {INFINITY, INFINITY, true},
      {INFINITY, -INFINITY, false},
      {NAN, NAN, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CVxVariant(row.a, u"a") == CVxVariant(row.b, u"b"), row.equal) << row.a << " " << row.b;
    // Comparing with a plain double must follow the same tolerance as comparing two nodes.
    EXPECT_EQ(CVxVariant(row.a, u"a") == row.b, row.equal) << row.a << " " << row.b;
  }
}

TEST(VariantEquality, NodesCompareRunTypeAndValueNeverNames) {
  EXPECT_TRUE(CVxVariant() == CVxVariant());
  // A node without a value is not the same as one holding zero.
  EXPECT_FALSE(CVxVariant() == CVxVariant(0, u"z"));
  // Two nodes need the same run type: vx_int32 5 and vx_int64 5 differ.
  EXPECT_FALSE(CVxVariant(5, u"a") == CVxVariant(int64_t{5}, u"a"));
  EXPECT_TRUE(CVxVariant(5, u"a") == 5);
  // Against a plain value the node is first converted to the type of that value, so the kinds may
  // differ here. In the same way 2.7 equals 2 after truncation and the text "5" equals 5.
  EXPECT_TRUE(CVxVariant(int64_t{5}, u"a") == 5);
  EXPECT_TRUE(CVxVariant(5, u"a") == CVxVariant(5, u"other"));
  EXPECT_TRUE(CVxVariant(2.7, u"d") == 2);
  EXPECT_TRUE(CVxVariant(u"5", u"s") == 5);
  EXPECT_TRUE(CVxVariant(u"abc", u"s") == u"abc");
  EXPECT_TRUE(CVxVariant(u"abc", u"s") != u"abd");
  EXPECT_TRUE(CVxVariant(true, u"b") == true);
  // Unequal byte arrays not only give false but also report an assertion, which the capture takes
  // up. The assignment matrix below has to allow for this.
  DiagCapture capture;
  EXPECT_FALSE(CVxVariant(bytes({1}), u"a") == CVxVariant(bytes({2}), u"a"));
  EXPECT_TRUE(capture.containsCondition(u"otherData.m_value != m_value"));
}

TEST(VariantEquality, PointerAndListComparisons) {
  int target = 0;
  CVxVariant pointer(static_cast<void*>(&target), u"p");
  EXPECT_TRUE(pointer == static_cast<void*>(&target));
  CVxVariant array(bytes({1, 2}), u"a");
  // A byte array node also gives a pointer, and it compares equal to the one obtained from itself.
  EXPECT_TRUE(array == array.GetVoidPtr());

  CVxListVariant items;
  items.Append(CVxVariant(1, u"x"));
  // A plain list is compared by content: the node was built from items, and the two are equal
  // without being the same object.
  EXPECT_TRUE(CVxVariant(items, u"L") == items);
  DiagCapture capture;
  // A comparison that needs a conversion the node cannot do is reported and counts as unequal.
  EXPECT_FALSE(CVxVariant(1, u"i") == items);
  EXPECT_TRUE(capture.containsMessage(u"Error: invalid variant type for array operation."));
  EXPECT_FALSE(CVxVariant(2, u"i") == static_cast<void*>(&target));
  EXPECT_TRUE(capture.containsMessage(u"Can't convert to void*!"));
}

// --- typed getters ------------------------------------------------------------------------

TEST(VariantGetters, ConversionMatrix) {
  int target = 0;
  void* address = &target;
  // The expected result when the address is read through the integer getters.
  const auto pointerBits = reinterpret_cast<uint64_t>(address);
  // One column for each getter. Integers keep their low bits when narrowed (2^32+3 gives 3, uint32
  // max gives -1) and extend the sign when widened. Doubles truncate toward zero and clamp: -2.7
  // gives -2 but 0 unsigned, and 1e30 gives the maximum. NaN reads as integer 0, yet as true. Text
  // is true only if it spells "true" in some case, so "42" is false as a bool and 42 as a number.
  struct Row {
    const char* what;
    CVxVariant node;
    bool b;
    int i32;
    unsigned u32;
    int64_t i64;
    uint64_t u64;
    double d;  // NAN: refused
  } rows[] = {
      {"bool", CVxVariant(true, u"n"), true, 1, 1, 1, 1, 1.0},
      {"int32 -2", CVxVariant(-2, u"n"), true, -2, 0xFFFFFFFEu, -2, 0xFFFFFFFFFFFFFFFEull, -2.0},
      {"uint32 max", CVxVariant(0xFFFFFFFFu, u"n"), true, -1, 0xFFFFFFFFu, 0xFFFFFFFFll, 0xFFFFFFFFull, 4294967295.0},
      {"int64 2^32+3", CVxVariant(int64_t{0x100000003}, u"n"), true, 3, 3u, 0x100000003, 0x100000003ull, 4294967299.0},
      {"uint64", CVxVariant(uint64_t{5}, u"n"), true, 5, 5u, 5, 5u, NAN},
      {"double -2.7", CVxVariant(-2.7, u"n"), true, -2, 0u, -2, 0u, -2.7},
      {"double 1e30", CVxVariant(1e30, u"n"), true, std::numeric_limits<int>::max(), 0xFFFFFFFFu,
       std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max(), 1e30},
      {"double NaN", CVxVariant(std::nan(""), u"n"), true, 0, 0u, 0, 0u, std::nan("")},
      {"text 42", CVxVariant(u"42", u"n"), false, 42, 42u, 42, 42u, 42.0},
      {"text x", CVxVariant(u"x", u"n"), false, 0, 0u, 0, 0u, 0.0},
      {"text TRUE", CVxVariant(u"TRUE", u"n"), true, 0, 0u, 0, 0u, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new capture for each row, so that a message from an earlier row cannot satisfy the checks
    // of this one.
    DiagCapture capture;
    bool ok = false;
    EXPECT_EQ(row.node.GetBool(&ok), row.b);
    EXPECT_TRUE(ok);
    EXPECT_EQ(row.node.GetVx_int32(&ok), row.i32);
    EXPECT_TRUE(ok);
    EXPECT_EQ(row.node.GetVx_uint32(&ok), row.u32);
    EXPECT_TRUE(ok);
    EXPECT_EQ(row.node.GetVx_int64(&ok), row.i64);
    EXPECT_TRUE(ok);
    EXPECT_EQ(row.node.GetVx_uint64(&ok), row.u64);
    EXPECT_TRUE(ok);
    const double d = row.node.GetDouble(&ok);
    // NaN in the table stands for two cases, and the run type separates them: a vx_uint64 refuses
    // the conversion, while a double holding NaN succeeds and returns it.
    if (std::isnan(row.d) && row.node.GetRunType() == CVxVariantRunType::GetVx_uint64()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(d, 0.0);
      EXPECT_TRUE(capture.containsMessage(u"Can't convert to double!"));
    } else if (std::isnan(row.d)) {
      EXPECT_TRUE(ok && std::isnan(d));
    } else {
      EXPECT_TRUE(ok);
      EXPECT_DOUBLE_EQ(d, row.d);
    }
    // None of the kinds in the table converts to a pointer; the pointer node itself is checked
    // after the loop.
    EXPECT_EQ(row.node.GetVoidPtr(&ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(capture.containsMessage(u"Can't convert to void*!"));
  }

  CVxVariant pointer(address, u"p");
  EXPECT_EQ(pointer.GetVoidPtr(), address);
  EXPECT_EQ(pointer.GetVx_uint64(), pointerBits);
  // Reading an address as 32 bits keeps its low half on a 64-bit platform.
  EXPECT_EQ(pointer.GetVx_uint32(), static_cast<uint32_t>(pointerBits));
  EXPECT_TRUE(pointer.GetBool());
}

TEST(VariantGetters, RefusalsReportAndGiveFailureValues) {
  // A node without a value and a list, the two cases that no scalar getter can convert.
  const CVxVariant nodes[] = {CVxVariant(), list(u"L", {CVxVariant(1, u"a")})};
  for (const CVxVariant& node : nodes) {
    DiagCapture capture;
    bool ok = true;
    EXPECT_FALSE(node.GetBool(&ok));
    EXPECT_FALSE(ok);
    // Signed getters fail with -1, unsigned ones with 0. Both are also ordinary values, so a
    // caller needs the ok flag to tell a failure from a result.
    EXPECT_EQ(node.GetVx_int32(&ok), -1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(node.GetVx_uint32(&ok), 0u);
    EXPECT_EQ(node.GetVx_int64(&ok), -1);
    EXPECT_EQ(node.GetVx_uint64(&ok), 0u);
    EXPECT_EQ(node.GetDouble(&ok), 0.0);
    EXPECT_EQ(node.GetCVxByteArray(&ok).GetSize(), 0u);
    EXPECT_FALSE(ok);
    // Each getter has its own message, looked up here once all of them have run.
    for (const char16_t* message :
         {u"Can't convert to bool!", u"Can't convert to vx_int32!", u"Can't convert to vx_uint32!",
          u"Can't convert to vx_int64!", u"Can't convert to vx_uint64!", u"Can't convert to double!",
          u"Can't convert to CVxByteArray!"})
      EXPECT_TRUE(capture.containsMessage(message)) << qdr_test::toUtf8(message);
  }
}

TEST(VariantGetters, ByteArraysGiveTheirFirstBytesAndFailSilentlyWhenShort) {
  DiagCapture capture;
  // The getters take the bytes as they lie in memory, so on a little-endian machine 04 03 02 01
  // reads as 0x01020304.
  CVxVariant four(bytes({0x04, 0x03, 0x02, 0x01}), u"a");
  bool ok = true;
  EXPECT_EQ(four.GetVx_int32(&ok), 0x01020304);
  EXPECT_TRUE(ok);
  // Four bytes are too few for an eight-byte value: the getter gives its failure value and clears
  // ok, but unlike the refusals above it reports nothing.
  EXPECT_EQ(four.GetVx_int64(&ok), -1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(four.GetDouble(&ok), 0.0);
  EXPECT_FALSE(ok);
  CVxVariant eight(bytes({1, 0, 0, 0, 0, 0, 0, 0x80}), u"a");
  // The first byte supplies the lowest bits and the last one the highest, so 1 and 0x80 meet in
  // 0x8000000000000001.
  EXPECT_EQ(eight.GetVx_uint64(&ok), 0x8000000000000001ull);
  EXPECT_TRUE(ok);
  CVxVariant empty(CVxByteArray(), u"a");
  EXPECT_FALSE(empty.GetBool(&ok));
  EXPECT_FALSE(ok);
  // A bool needs a single byte and looks at no other, so the 1 in second place does not count.
  EXPECT_TRUE(CVxVariant(bytes({0, 1}), u"a").GetBool() == false);
  EXPECT_EQ(capture.assertionCount(), 0u) << assertionTexts(capture);

  // The opposite direction gives the bytes of the number in memory order.
  EXPECT_TRUE(CVxVariant(0x01020304, u"i").GetCVxByteArray() == bytes({4, 3, 2, 1}));
  EXPECT_TRUE(four.GetCVxByteArray(&ok) == bytes({4, 3, 2, 1}));
}

TEST(VariantGetters, TextOfANodeWithoutValueIsEmptyAndNotOk) {
  bool ok = true;
  EXPECT_EQ(text(CVxVariant().GetCVxStringW(&ok)), "");
  EXPECT_FALSE(ok);
  CVxVariant s(u"abc", u"s");
  // The pointer leads to the stored value itself, so the cast has to match the run type of the
  // node.
  EXPECT_EQ(text(*static_cast<const CVxStringW*>(s.GetValueVoidPtr())), "abc");
  // The temporary node lives until the end of the full expression, so the pointer is still valid
  // when it is read.
  EXPECT_EQ(*static_cast<const int64_t*>(CVxVariant(int64_t{9}, u"l").GetValueVoidPtr()), 9);
  EXPECT_EQ(CVxVariant().GetValueVoidPtr(), nullptr);
}

// --- assignments and the kind guard -----------------------------------------------------

TEST(VariantAssign, MatrixOfKindsWithAndWithoutTypeChange) {
  const std::vector<KindRow> kinds = {
      {"bool", [] { return CVxVariant(true, u"n"); }},
      {"vx_int32", [] { return CVxVariant(1, u"n"); }},
      {"vx_uint32", [] { return CVxVariant(1u, u"n"); }},
      {"vx_int64", [] { return CVxVariant(int64_t{1}, u"n"); }},
      {"vx_uint64", [] { return CVxVariant(uint64_t{1}, u"n"); }},
      {"double", [] { return CVxVariant(1.5, u"n"); }},
      {"voidPtr", [] { return CVxVariant(reinterpret_cast<void*>(8), u"n"); }},
      {"CVxStringW", [] { return CVxVariant(u"t", u"n"); }},
      {"CVxByteArray", [] { return CVxVariant(bytes({7}), u"n"); }},
      {"CVxListVariant", [] { return list(u"n", {CVxVariant(1, u"m")}); }},
  };
  using Assign = std::function<void(CVxVariant&)>;
  // Each value differs from the one its kind starts with above (true and false, 1 and 2, 1.5 and
  // 2.0), because the loop expects a same-kind assignment to make the node unequal to its earlier
  // copy. The names must match those in kinds.
  const std::vector<std::pair<const char*, Assign>> values = {
      {"bool", [](CVxVariant& v) { v = false; }},
      {"vx_int32", [](CVxVariant& v) { v = 2; }},
      {"vx_uint32", [](CVxVariant& v) { v = 2u; }},
      {"vx_int64", [](CVxVariant& v) { v = int64_t{2}; }},
      {"vx_uint64", [](CVxVariant& v) { v = uint64_t{2}; }},
      {"double", [](CVxVariant& v) { v = 2.0; }},
      {"voidPtr", [](CVxVariant& v) { v = static_cast<void*>(nullptr); }},
      {"CVxStringW", [](CVxVariant& v) { v = CVxStringW(u"u"); }},
      {"CVxByteArray", [](CVxVariant& v) { v = bytes({9}); }},
      {"CVxListVariant", [](CVxVariant& v) { v = CVxListVariant(); }},
  };
  for (const KindRow& from : kinds) {
    for (const auto& [valueKind, assign] : values) {
      SCOPED_TRACE(std::string(from.name) + " = " + valueKind);
      // The names are compared as text; comparing the two pointers would depend on whether the
      // compiler merges equal literals.
      const bool same = std::strcmp(from.name, valueKind) == 0;
      {
        DiagCapture capture;
        CVxVariant node = from.make();
        // Kept to show that a refused assignment leaves the value as it was and an accepted one
        // changes it.
        const CVxVariant before = node;
        assign(node);
        EXPECT_EQ(runType(node), from.name);
        // Counted before the node is compared with its copy: unequal byte arrays report an
        // assertion of their own, which would turn the expected 0 of the CVxByteArray pair into 1.
        EXPECT_EQ(capture.assertionCount(), same ? 0u : 1u) << assertionTexts(capture);
        if (!same) {
          EXPECT_TRUE(node == before);
          EXPECT_TRUE(capture.containsCondition(u"!m_enabledTypeChange"));
        } else {
          EXPECT_FALSE(node == before);
        }
        EXPECT_EQ(text(node.GetName()), "n");
      }
      {
        // Second pass with type change enabled and a capture of its own. The node now takes the
        // kind of the value, without any report.
        DiagCapture capture;
        CVxVariant node = from.make();
        node.EnableTypeChange(true);
        assign(node);
        EXPECT_EQ(runType(node), valueKind);
        EXPECT_EQ(capture.assertionCount(), 0u) << assertionTexts(capture);
      }
    }
  }
}

TEST(VariantAssign, RefusalMessagesNameTheOverload) {
  DiagCapture capture;
  // This local hides the helper text(), hence the qualified call at the end of the test.
  CVxVariant text(u"t", u"s");
  // Each overload words its refusal differently. Assigning a whole node also names both kinds,
  // except when the source has no value.
  text = 1;
  EXPECT_TRUE(capture.containsMessage(u"Error: CVxVariant::operator=, can't do assignment - type change not enabled"));
  text = int64_t{1};
  EXPECT_TRUE(capture.containsMessage(u"Error: can't do assignment, type change not enabled."));
  CVxVariant number(1, u"i");
  number = 2.0;
  EXPECT_TRUE(capture.containsMessage(u"Error: can't do assignment, type change not enabled"));
  EXPECT_EQ(number.GetVx_int32(), 1);
  text = CVxVariant(5, u"i");
  EXPECT_TRUE(capture.containsMessage(
      u"Error: can't do assignment from type: vx_int32 to: CVxStringW, type change not enabled!"));
  text = CVxVariant();
  EXPECT_TRUE(capture.containsMessage(u"Error: can't do assignment, type change not enabled!"));
  // Four refused assignments later the first value is still there.
  EXPECT_EQ(variant_test::text(text), "t");
}

TEST(VariantAssign, NodeAssignmentKeepsNameAndFlag) {
  CVxVariant a(7, u"a");
  // Node assignment takes over the value but not the name "b" of the source.
  a = CVxVariant(3, u"b");
  EXPECT_EQ(text(a.GetName()), "a");
  EXPECT_EQ(a.GetVx_int32(), 3);
  EXPECT_FALSE(a.IsEnabledTypeChange());

  CVxVariant empty;
  DiagCapture capture;
  // Having no value counts as a kind too, so even the first value needs type change enabled and is
  // otherwise refused with one report.
  empty = 5;
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(capture.assertionCount(), 1u);
  empty.EnableTypeChange(true);
  empty = 5;
  EXPECT_EQ(runType(empty), "vx_int32");
  // With the flag set, assigning an empty node clears the value, and the flag survives the changes
  // that follow.
  empty = CVxVariant();
  EXPECT_TRUE(empty.IsNull());
  empty = 2.0;
  empty = CVxVariant(u"s", u"n");
  EXPECT_EQ(runType(empty), "CVxStringW");
}

TEST(VariantAssign, AssigningFromInsideTheOwnTreeIsSafe) {
  CVxVariant tree = list(u"t", {list(u"inner", {CVxVariant(1, u"a"), CVxVariant(2, u"b")}), CVxVariant(3, u"c")});
  // The old list owns the source, so the new content must be secured before the old one is
  // released. The result is a (=1) and b (=2), and as a list replaces a list no type change is
  // needed.
  tree = tree[0].GetCVxListVariant();  // the source lies inside the list being replaced
  ASSERT_EQ(tree.GetCount(), 2);
  EXPECT_EQ(tree[1].GetVx_int32(), 2);

  CVxVariant holder = list(u"h", {CVxVariant(9, u"x")});
  // Here a list becomes a vx_int32, which would be refused without the flag.
  holder.EnableTypeChange(true);
  holder = holder[0];  // a child replaces its own parent's value
  EXPECT_EQ(holder.GetVx_int32(), 9);
}

TEST(VariantAssign, NaNStaysNaNOnEveryPath) {
  // NaN is unequal to itself, so each path is checked with isnan: construction, assignment to the
  // same kind, to another kind and to a node without a value, and finally a copy.
  const double nan = std::nan("");
  CVxVariant constructed(nan, u"d");
  EXPECT_TRUE(std::isnan(constructed.GetDouble()));
  CVxVariant sameKind(1.0, u"d");
  sameKind = nan;
  EXPECT_TRUE(std::isnan(sameKind.GetDouble()));
  CVxVariant otherKind(1, u"i");
  otherKind.EnableTypeChange(true);
  otherKind = nan;
  EXPECT_TRUE(std::isnan(otherKind.GetDouble()));
  CVxVariant fresh;
  fresh.EnableTypeChange(true);
  fresh = nan;
  EXPECT_TRUE(std::isnan(CVxVariant(fresh).GetDouble()));
}

TEST(VariantAssign, MakeNullNeedsTypeChange) {
  DiagCapture capture;
  CVxVariant node(1, u"i");
  // Dropping the value changes the kind, so MakeNull obeys the same guard as the assignments.
  node.MakeNull();
  EXPECT_FALSE(node.IsNull());
  EXPECT_TRUE(capture.containsMessage(u"Error: CVxVariant::MakeNull()), type change not enabled!"));
  // EnableTypeChange returns the previous setting: false on the first call, true on the second.
  EXPECT_FALSE(node.EnableTypeChange(true));
  EXPECT_TRUE(node.EnableTypeChange(true));
  node.MakeNull();
  EXPECT_TRUE(node.IsNull());
  EXPECT_EQ(runType(node), "unknown");
}

// --- construction, copies and names -------------------------------------------------------

TEST(VariantNode, ConstructorsAndCopies) {
  CVxVariant empty;
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(text(empty.GetName()), "no_name");
  EXPECT_EQ(runType(empty), "unknown");
  // Narrow text is stored as CVxStringW; there is no separate kind for it.
  EXPECT_EQ(runType(CVxVariant("narrow", u"s")), "CVxStringW");
  EXPECT_EQ(text(CVxVariant("narrow", u"s")), "narrow");
  // The constructor runs names through the same replacement as ValidateName: the leading digit and
  // the space each become an underscore.
  EXPECT_EQ(text(CVxVariant(5, u"1st name").GetName()), "_st_name");
  EXPECT_EQ(text(CVxVariant(5, u"").GetName()), "no_name");

  CVxVariant flagged(5, u"f");
  flagged.EnableTypeChange(true);
  // The copy constructor takes the flag along, whereas a newly built node starts with it off.
  EXPECT_TRUE(CVxVariant(flagged).IsEnabledTypeChange());
  EXPECT_FALSE(CVxVariant(5, u"f").IsEnabledTypeChange());

  CVxVariant tree = list(u"t", {CVxVariant(1, u"a"), list(u"l", {CVxVariant(u"x", u"s")})});
  CVxVariant copy(tree);
  EXPECT_TRUE(copy == tree);
  // Changes a leaf two levels down in the copy; the original must keep "x", which a copy sharing
  // its lists would not give.
  copy[1][0] = CVxStringW(u"changed");
  EXPECT_EQ(text(tree[1][0]), "x");

  CVxVariant moved(std::move(copy));
  EXPECT_EQ(moved.GetCount(), 2);
  // Reading the source after the move is intended: it is left without a value and under the
  // default name.
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(text(copy.GetName()), "no_name");
}

TEST(VariantNode, ValidateNameTable) {
  // A digit or a hyphen may stand inside a name but not at its start. Replacement works on UTF-16
  // units, so the emoji, a surrogate pair, becomes two underscores. The row with an embedded null
  // passes its length 3, since the literal alone would end at "a".
  struct Row {
    std::u16string in;
    const char* out;
    bool changed;
  } rows[] = {
      {u"a.b-c_9", "a.b-c_9", false}, {u"", "no_name", true},
      {u"9lives", "_lives", true},    {u"-x", "_x", true},
      {u"a b", "a_b", true},          {u"\u00e9t\u00e9", "_t_", true},
      {u"\U0001F600", "__", true},    {std::u16string(u"a\0b", 3), "a_b", true},
  };
  for (const Row& row : rows) {
    CVxStringW name(row.in);
    // The name is corrected in place, and the result says whether anything had to change.
    EXPECT_EQ(CVxVariant::ValidateName(name), row.changed) << row.out;
    EXPECT_EQ(text(name), row.out);
  }
}

// --- the shared null variant ---------------------------------------------------------------

TEST(VariantNullGuard, TheSharedNullVariantCanNeverChange) {
  CVxVariant tree = list(u"t", {CVxVariant(1, u"a")});
  // A failed lookup returns a reference to the one shared null variant, so whatever a caller does
  // to it would show up in other failed lookups.
  CVxVariant& missing = tree[u"missing"];
  // Fatal, because the calls below would otherwise modify some other node and prove nothing.
  ASSERT_EQ(&missing, &CVxVariant::GetNullVariant());
  {
    DiagCapture capture;
    // A refused Append returns the null variant again and not a reference to a new child.
    CVxVariant& appended = missing.Append(CVxVariant(5, u"x"));
    EXPECT_EQ(&appended, &CVxVariant::GetNullVariant());
    missing.Insert(CVxVariant(5, u"x"), 0);
    EXPECT_EQ(missing.SetOrAppend(u"y", CVxVariant(5, u"x")), -1);
    missing.SetName(u"renamed");
    // Type change must stay off here, otherwise the assignments that follow would get past the
    // kind guard.
    EXPECT_FALSE(missing.EnableTypeChange(true));
    missing = 5;
    missing = CVxVariant(u"s", u"s");
    missing.SetRunType(CVxVariantRunType::GetVx_int32());
    missing.Read(u"1");
    // Only a lower limit, so the test does not depend on which of the calls report and how often.
    EXPECT_GE(capture.assertionCount(), 6u);
  }
  const CVxVariant& null = CVxVariant::GetNullVariant();
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(text(null.GetName()), "no_name");
  EXPECT_FALSE(null.IsEnabledTypeChange());
  EXPECT_EQ(null.GetCount(), -1);
  // A later lookup of another missing name must still reach the same unchanged node.
  EXPECT_EQ(&tree[u"other"], &null);

  // A move normally empties its source; with the shared variant as source, its state has to stay
  // as it was.
  CVxVariant moved(std::move(tree[u"missing"]));
  EXPECT_EQ(text(null.GetName()), "no_name");
}

TEST(VariantNullGuard, TheSharedEmptyListCanNeverChange) {
  CVxVariant scalar(1, u"i");
  bool ok = true;
  // A scalar has no list to return, so the getter clears ok and hands out a shared empty list by
  // reference.
  CVxListVariant& shared = scalar.GetCVxListVariant(&ok);
  EXPECT_FALSE(ok);
  DiagCapture capture;
  shared.Append(CVxVariant(5, u"x"));
  shared.Insert(CVxVariant(5, u"x"), 0);
  CVxListVariant other;
  other.Append(CVxVariant(1, u"y"));
  // SetValue and operator= are two separate ways to replace the content, and both have to leave
  // the shared list empty.
  shared.SetValue(other);
  shared = other;
  EXPECT_EQ(shared.Number(), 0);
  // A different scalar asks for its list after the attempts above; an item that had slipped in
  // would appear here.
  EXPECT_EQ(CVxVariant(2.0, u"d").GetCVxListVariant().Number(), 0);
  EXPECT_GE(capture.assertionCount(), 3u);
}
