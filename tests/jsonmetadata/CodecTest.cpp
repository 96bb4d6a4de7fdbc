// The raw metadata codec: key rules, both directions for lite buffers and
// variants, Base64, errors and the depth limit.
#include "MetadataTestSupport.h"
#include "jsonmetadata/MetadataInternals_testing.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/variant/CVxVariant.h"

#include <cmath>
#include <limits>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// The tests drive a codec that turns typed records into JSON members and back. A member's key
// joins the item name and a suffix for its kind, as in x_i32, and nested levels become objects
// under a dic suffix. One half of the tests reads lite buffers and variants into JSON, the other
// writes JSON into a lite writer or a variant, and round trips join the two. Some losses are part
// of the rules: unknown suffixes are dropped and numbers are clamped to the target type. Errors
// are told apart by exception type and by nlohmann's numeric id.
TEST(MetadataKeys, ItemNamesSplitAndUnnamedItems) {
  // The underscore is written even when one side is empty, so a key built here can be split again
  // at its last underscore.
  EXPECT_EQ(makeJsonItemName("name", ""), "name_");
  EXPECT_EQ(makeJsonItemName("", "dic"), "_dic");
  EXPECT_EQ(makeJsonItemName("x", "i32"), "x_i32");

  struct Split {
    const char* key;
    const char* name;
    const char* suffix;
  };
  for (const Split& row :
       {Split{"a_b_i32", "a_b", "i32"}, Split{"x_dbl", "x", "dbl"}, Split{"_", "", ""}, Split{"", "", ""},
        Split{"name_", "name", ""}, Split{"SVxImageAttributes", "SVxImageAttributes", "SVxImageAttributes"}}) {
    // The stale text shows that the suffix is overwritten on each call, also when it comes out
    // empty. The split is at the last underscore, so a_b_i32 gives a_b and i32. A key without any
    // underscore is returned whole as both name and suffix.
    std::string suffix = "stale";
    EXPECT_EQ(makeVariantItemName(row.key, suffix), row.name) << row.key;
    EXPECT_EQ(suffix, row.suffix) << row.key;
  }
  EXPECT_EQ(makeJsonArrayNameFromIndex(0), "i0000000000");
  EXPECT_EQ(makeJsonArrayNameFromIndex(42), "i0000000042");
  EXPECT_EQ(makeJsonArrayNameFromIndex(2147483647), "i2147483647");
  // The padding is to ten characters with the sign counted in, so -5 has nine digits after the
  // minus. For indexes from 0 upwards the fixed width makes the text order of the keys equal to
  // their numeric order.
  EXPECT_EQ(makeJsonArrayNameFromIndex(-5), "i-000000005");
}

// --- lite buffer to JSON ------------------------------------------------------------

TEST(LiteToJson, RecordKindsAndLevels) {
  struct Row {
    const char* what;
    std::function<void(CVxLiteVariantW&)> write;
    json expected;
  };
  const CVxByteArray threeBytes("\x01\x02\x03", 3);
  // Each row writes records, converts the first one and compares the whole document. An unnamed
  // item inside a level is named by its position there, so the second item becomes i0000000001. A
  // level or value with nothing to convert keeps its name but gets an empty suffix and null.
  const Row rows[] = {
      {"bool", [](CVxLiteVariantW& w) { w.Set(true, u"b"); }, {{"b_bol", true}}},
      {"level with a named and an unnamed item",
       [](CVxLiteVariantW& w) {
         w.LevelBegin(u"L");
         w.Set(5, u"x");
         w.Set(1.5, nullptr);
         w.LevelEnd();
       },
       {{"L_dic", {{"x_i32", 5}, {"i0000000001_dbl", 1.5}}}}},
      {"every scalar kind",
       [&](CVxLiteVariantW& w) {
         w.LevelBegin(u"K");
         w.Set(-7, u"a");
         w.Set(7u, u"b");
         w.Set(std::int64_t{-1} << 40, u"c");
         w.Set(std::uint64_t{18446744073709551615u}, u"d");
         w.Set(0.25, u"e");
         w.Set(u"\u00b5m", u"f");
         // The bytes 1, 2 and 3 encode to AQID without padding, since Base64 turns three bytes
         // into four characters.
         w.Set(threeBytes, u"g");
         w.Set(false, u"h");
         w.LevelEnd();
       },
       {{"K_dic",
         {{"a_i32", -7},
          {"b_u32", 7u},
          {"c_i64", std::int64_t{-1} << 40},
          {"d_u64", std::uint64_t{18446744073709551615u}},
          {"e_dbl", 0.25},
          {"f_str", "\xc2\xb5m"},
          {"g_bar", "AQID"},
          {"h_bol", false}}}}},
      {"empty level",
       [](CVxLiteVariantW& w) {
         w.LevelBegin(u"L");
         w.LevelEnd();
       },
       {{"L_", nullptr}}},
      {"level holding an empty level",
       [](CVxLiteVariantW& w) {
         w.LevelBegin(u"L");
         w.LevelBegin(u"E");
         w.LevelEnd();
         w.LevelEnd();
       },
       {{"L_dic", {{"E_", nullptr}}}}},
      {"empty byte block and pointer inside a level",
       [](CVxLiteVariantW& w) {
         w.LevelBegin(u"L");
         w.Set(static_cast<const void*>(nullptr), std::size_t{0}, u"empty");
         int target = 0;
         // A pointer has no JSON form. Its address does not reach the document, but the item still
         // shows up as a null member.
         w.Set(static_cast<void*>(&target), u"address");
         w.LevelEnd();
       },
       {{"L_dic", {{"empty_", nullptr}, {"address_", nullptr}}}}},
      {"only the record under the cursor",
       [](CVxLiteVariantW& w) {
         // Further top-level records are not visited by the conversion; a caller has to move the
         // reader to them.
         w.Set(1, u"first");
         w.Set(2, u"second");
       },
       {{"first_i32", 1}}},
      {"a later item of the same key wins; kinds stay apart",
       [](CVxLiteVariantW& w) {
         // JSON keys are unique, and the suffix is part of the key. The second int32 x therefore
         // replaces the first, while the double x gets a key of its own.
         w.LevelBegin(u"L");
         w.Set(1, u"x");
         w.Set(2, u"x");
         w.Set(3.5, u"x");
         w.LevelEnd();
       },
       {{"L_dic", {{"x_i32", 2}, {"x_dbl", 3.5}}}}},
      // The walk opens levels where it stands: a name starting with "\" is
      // never taken as a path from the top.
      {"level named \\A inside A",
       [](CVxLiteVariantW& w) {
         w.LevelBegin(u"A");
         w.LevelBegin(u"\\A");
         w.Set(1, u"v");
         w.LevelEnd();
         w.LevelEnd();
       },
       {{"A_dic", {{"\\A_dic", {{"v_i32", 1}}}}}}},
      {"unnamed top-level record keeps its empty name", [](CVxLiteVariantW& w) { w.Set(3, nullptr); }, {{"_i32", 3}}},
  };
  for (const Row& row : rows) EXPECT_EQ(liteJson(row.write), row.expected) << row.what;
}

TEST(LiteToJson, EmptyReaderLeavesDocumentAndCursorReturns) {
  // A reader without content is not an error, and it must not clear what the caller's document
  // already holds.
  CVxLiteVariantR empty;
  json document = {{"kept", 1}};
  makeJsonFromCVxLiteVariantR(document, empty);
  EXPECT_EQ(document, json({{"kept", 1}}));

  // A document that is neither null nor an object: 305.
  CVxLiteVariantR reader;
  buildReader(reader, [](CVxLiteVariantW& w) {
    w.Set(1, u"a");
    w.Set(2, u"b");
  });
  json number = 5;
  // Members can be added to an object, and null turns into one, but a number can hold none.
  EXPECT_THAT([&] { makeJsonFromCVxLiteVariantR(number, reader); }, ThrowsJsonError(305));

  // The reader's cursor is back on the converted record, also after an error
  // deep inside a level (a lone surrogate in a name).
  buildReader(reader, [](CVxLiteVariantW& w) {
    w.LevelBegin(u"L");
    w.LevelBegin(u"M");
    // 0xD800 is the first half of a surrogate pair, and here the terminator follows it instead of
    // the second half. The name therefore has no UTF-8 form, and the failure comes two levels
    // down, where the cursor has the longest way back.
    const char16_t bad[] = {u'x', 0xD800, 0};
    w.Set(1, bad);
    w.LevelEnd();
    w.LevelEnd();
  });
  json document2;
  EXPECT_THROW(makeJsonFromCVxLiteVariantR(document2, reader), std::range_error);
  EXPECT_EQ(reader.GetCurrentOffset(), 0u);
  EXPECT_EQ(reader.GetCurrentName(), CVxStringW(u"L"));
  unsigned count = 0;
  // Entering the level again from the restored position proves more than the offset and name do:
  // the reader can still be walked after the failure.
  EXPECT_EQ(reader.CurrentLevelBegin(&count), VX_OK);  // the top level, not M
  EXPECT_EQ(count, 1u);
}

TEST(LiteToJson, ConversionHookAndCompressedBuffer) {
  CVxLiteVariantR plain;
  CVxLiteVariantR packed;
  const auto write = [](CVxLiteVariantW& w) {
    w.LevelBegin(u"SVxImageAttributes");
    w.Set(512u, u"uiWidth");
    w.LevelEnd();
  };
  buildReader(plain, write);
  buildReader(packed, write, 1);
  // Initialising json directly from a reader uses the implicit conversion instead of the named
  // function. Both buffers hold the same records, so how a buffer was packed must not show in the
  // document.
  const json fromPlain = plain;
  const json fromPacked = packed;
  EXPECT_EQ(fromPlain, json({{"SVxImageAttributes_dic", {{"uiWidth_u32", 512u}}}}));
  EXPECT_EQ(fromPacked, fromPlain);
}

// --- variant to JSON ------------------------------------------------------------------

TEST(VariantToJson, KindsListsAndNames) {
  CVxVariant root;
  // The same name is treated differently by place. On the converted node it is kept, giving
  // no_name_dic, while on a child it counts as unnamed and is replaced by the child's position.
  root.SetName(u"no_name");
  root.Append(CVxVariant(true, u"b"));
  root.Append(CVxVariant(-3, u"i"));
  root.Append(CVxVariant(CVxStringW(u"\u00b5m"), u"no_name"));  // position 2
  // An empty byte array in a variant keeps its bar suffix with null, where the lite direction
  // writes an empty suffix. That is why the kind survives the way back below.
  root.Append(CVxVariant(CVxByteArray(), u"empty"));
  CVxVariant pointers;
  pointers.Append(CVxVariant(static_cast<void*>(nullptr), u"p"));
  pointers.SetName(u"pointers");
  root.Append(pointers);  // only unconverted children: left out
  root.Append(CVxVariant(std::uint64_t{1} << 63, u"u"));
  json document;
  makeJsonFromCVxVariant(document, root);
  const json expected = {{"no_name_dic",
                          {{"b_bol", true},
                           {"i_i32", -3},
                           {"i0000000002_str", "\xc2\xb5m"},
                           {"empty_bar", nullptr},
                           {"u_u64", std::uint64_t{1} << 63}}}};
  EXPECT_EQ(document, expected);

  // Reading the empty byte array back: null under "bar" is 0 bytes.
  CVxVariant back;
  makeCVxVariantFromJson(back, document);
  const CVxVariant& list = back[u"no_name"];
  // Six children went in and five come back, because the list of pointers was left out.
  ASSERT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list[u"empty"].GetRunType(), CVxVariantRunType::GetCVxByteArray());
  EXPECT_EQ(list[u"empty"].GetCVxByteArray().GetSize(), 0u);

  // The top-level node of pointers only: "name_" with null; no value: nothing.
  json top;
  // At the top the same node is not left out but written with an empty suffix, unlike its
  // treatment inside a list.
  makeJsonFromCVxVariant(top, pointers);
  EXPECT_EQ(top, json({{"pointers_", nullptr}}));
  json untouched;
  makeJsonFromCVxVariant(untouched, CVxVariant());
  EXPECT_TRUE(untouched.is_null());
  const json hooked = CVxVariant(1.5, u"d");
  EXPECT_EQ(hooked, json({{"d_dbl", 1.5}}));
}

TEST(VariantToJson, ErrorsOfTheVariantDirection) {
  // A document that is neither null nor an object: 305, nothing written.
  for (json target : {json(5), json("text"), json(true), json::array({1})}) {
    const json before = target;
    EXPECT_THAT([&] { makeJsonFromCVxVariant(target, CVxVariant(1, u"a")); }, ThrowsJsonError(305)) << before.dump();
    EXPECT_EQ(target, before);
  }
  // UTF-16 that is not well formed in a text, at the top or in a list (a
  // variant's names are made valid when they are set): std::range_error, the
  // document as it was.
  const char16_t lone[] = {u'x', 0xDC00, 0};
  // These are the two ways to break a pair: a second half with no first half before it, and a
  // first half followed by an ordinary letter.
  const char16_t high[] = {0xD800, u'y', 0};
  CVxVariant inList;
  inList.SetName(u"L");
  // This valid child comes before the bad one, so the list fails halfway. The unchanged document
  // shows that members converted earlier do not leak into it.
  inList.Append(CVxVariant(1, u"ok"));
  inList.Append(CVxVariant(CVxStringW(high), u"s"));
  const std::pair<const char*, CVxVariant> bad[] = {
      {"text", CVxVariant(CVxStringW(lone), u"s")},
      {"text in a list", inList},
  };
  for (const auto& [what, node] : bad) {
    json document = {{"kept", 1}};
    EXPECT_THROW(makeJsonFromCVxVariant(document, node), std::range_error) << what;
    EXPECT_EQ(document, json({{"kept", 1}})) << what;
  }
  // UTF-8 that is not well formed, in a key or a string, into a variant:
  // the members before it stay added.
  const std::pair<const char*, json> malformed[] = {
      {"lone continuation byte in a key", {{"a_i32", 1}, {"\x80_i32", 2}}},
      {"truncated sequence in a string", {{"a_i32", 1}, {"s_str", "\xc3"}}},
      {"overlong form in a string", {{"a_i32", 1}, {"s_str", "\xc0\xaf"}}},
      {"encoded surrogate in a nested key", {{"a_i32", 1}, {"b_dic", {{"\xed\xa0\x80_i32", 1}}}}},
  };
  for (const auto& [what, document] : malformed) {
    CVxVariant target;
    EXPECT_THROW(makeCVxVariantFromJson(target, document), std::range_error) << what;
    EXPECT_EQ(target.GetCount(), 1) << what;
    EXPECT_EQ(target[u"a"].GetVx_int32(), 1) << what;
  }
}

// --- JSON to lite buffer and to variant ---------------------------------------------------

json liteRoundTrip(const json& document) {
  // The result covers the first top-level record, as the reader's cursor stays where Finalize left
  // it. Documents passed in should therefore have a single top-level member.
  CVxLiteVariantW writer;
  makeCVxLiteVariantWFromJson(writer, document);
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);
  json back;
  makeJsonFromCVxLiteVariantR(back, reader);
  return back;
}

TEST(JsonToLite, KindsRulesAndRoundTrip) {
  // A key without "_" is a level name used whole.
  const json attributes = {{"SVxImageAttributes", {{"uiWidth_u32", 512}}}};
  // The missing underscore is not restored: the level comes back with the dic suffix, which is the
  // normal form of the key.
  EXPECT_EQ(liteRoundTrip(attributes), json({{"SVxImageAttributes_dic", {{"uiWidth_u32", 512u}}}}));

  // The members cover three outcomes. Numbers are converted to the type of the suffix, so 2.9e10
  // becomes 2147483647 and -2.5 becomes -2. Empty text or null under bar, and an empty object
  // under dic, are written as empty items. Pointers, unknown or empty suffixes and a dic that
  // holds a number disappear without an error.
  const json mixed = {{"L_dic",
                       {{"a_dbl", 3},
                        {"b_str", "\xc2\xb5m"},
                        {"c_bar", "AQID"},
                        {"d_bar", ""},
                        {"e_bar", nullptr},
                        {"f_ptr", "AAAA"},
                        {"g_xyz", 1},
                        {"h_", 1},
                        {"i_dic", 5},
                        {"j_dic", json::object()},
                        {"k_i32", 2.9e10},
                        {"l_u32", -4.0},
                        {"m_i64", -2.5},
                        {"n_u64", 1e300},
                        {"o_i32", true},
                        {"p_i32", std::numeric_limits<double>::quiet_NaN()}}}};
  const json expected = {{"L_dic",
                          {{"a_dbl", 3.0},
                           {"b_str", "\xc2\xb5m"},
                           {"c_bar", "AQID"},
                           {"d_", nullptr},
                           {"e_", nullptr},
                           {"j_", nullptr},
                           {"k_i32", 2147483647},
                           {"l_u32", 0u},
                           {"m_i64", -2},
                           {"n_u64", std::numeric_limits<std::uint64_t>::max()},
                           {"o_i32", 1},
                           {"p_i32", 0}}}};
  const json back = liteRoundTrip(mixed);
  EXPECT_EQ(back, expected);
  // nlohmann compares integers and floats by value, so the comparison above would also accept the
  // integer 3. This check makes sure the dbl suffix really produced a float.
  EXPECT_TRUE(back["L_dic"]["a_dbl"].is_number_float());

  // Lite -> JSON -> lite -> JSON keeps every converted member; those with the
  // empty suffix are not written back.
  json converted = back;
  // The second pass starts from keys such as d_, whose suffix names no kind, so these members
  // vanish. That makes one round trip stable for values but not for empty items.
  for (const char* dropped : {"d_", "e_", "j_"}) converted["L_dic"].erase(dropped);
  EXPECT_EQ(liteRoundTrip(back), converted);
}

TEST(JsonToLite, KindErrorsAndRefusedLevels) {
  struct Row {
    const char* what;
    json document;
    int id;
  };
  // Id 302 means that a value has the wrong type for its suffix. Id 207 is nlohmann's error for
  // asking an iterator over something other than an object for its key. Scalars raise it as well,
  // because iterating over one visits the value itself once.
  const Row rows[] = {
      {"bol holding a number", {{"b_bol", 1}}, 302},
      {"i64 holding a boolean", {{"v_i64", true}}, 302},
      {"u64 holding a boolean", {{"v_u64", false}}, 302},
      {"dbl holding a boolean", {{"v_dbl", true}}, 302},
      {"i32 holding a string", {{"v_i32", "5"}}, 302},
      {"str holding a number", {{"s_str", 5}}, 302},
      {"bar holding a number", {{"s_bar", 5}}, 302},
      {"a non-empty array member", {{"L_dic", {1, 2}}}, 207},
      {"a non-empty array document", {1}, 207},
      {"a number document", 5, 207},
      {"a string document", "text", 207},
  };
  // Both targets run on the same rows because they have to agree on the error, not just on the
  // fact that one is raised.
  for (const Row& row : rows) {
    CVxLiteVariantW writer;
    EXPECT_THAT([&] { makeCVxLiteVariantWFromJson(writer, row.document); }, ThrowsJsonError(row.id)) << row.what;
    CVxVariant target;
    EXPECT_THAT([&] { makeCVxVariantFromJson(target, row.document); }, ThrowsJsonError(row.id)) << row.what;
  }
  // An empty array adds nothing.
  CVxLiteVariantW writer;
  // There is no element to ask for a key, so the error of the non-empty arrays cannot arise.
  EXPECT_NO_THROW(makeCVxLiteVariantWFromJson(writer, json::array()));

  // A second object at the top is refused by the writer: the conversion
  // raises, the first level stays written.
  CVxLiteVariantW two;
  const json document = {{"A_dic", {{"x_i32", 1}}}, {"B_dic", {{"y_i32", 2}}}};
  EXPECT_THROW(makeCVxLiteVariantWFromJson(two, document), std::runtime_error);
  CVxLiteVariantR reader;
  // The writer can still be finalized after the failed conversion. Stepping past the first record
  // then shows that nothing of the second level was left in the buffer.
  two.Finalize(reader, 0);
  json back;
  makeJsonFromCVxLiteVariantR(back, reader);
  EXPECT_EQ(back, json({{"A_dic", {{"x_i32", 1}}}}));
  EXPECT_EQ(reader.NextValue(), VX_OK);
  EXPECT_FALSE(reader.IsNextValue());

  // Malformed UTF-8 in a key or a string.
  CVxLiteVariantW bad;
  // The byte 0xFF does not occur in UTF-8 at all, while 0xC3 starts a two-byte sequence that is
  // cut off here.
  EXPECT_THROW(makeCVxLiteVariantWFromJson(bad, json({{"\xff_i32", 1}})), std::range_error);
  EXPECT_THROW(makeCVxLiteVariantWFromJson(bad, json({{"s_str", "\xc3"}})), std::range_error);
}

TEST(JsonToVariant, ChildrenKindsAndSameNames) {
  // The pointer member is dropped, which leaves four of the five members. The two x members share
  // a name but not a kind, and the empty object becomes a named child without a value.
  const json document = {{"x_dbl", 1.5},
                         {"x_i32", 2},
                         {"y_dic", json::object()},
                         {"z_dic", {{"no_name_u32", 3}, {"i0000000001_str", "t"}}},
                         {"w_ptr", "AAAA"}};
  CVxVariant target;
  makeCVxVariantFromJson(target, document);
  // Key order: x_dbl, x_i32 (appended beside it: no kind change), y, z.
  ASSERT_EQ(target.GetCount(), 4);
  // Both x children are checked by position, because a lookup by name could not tell them apart.
  EXPECT_EQ(target[0].GetName(), CVxStringW(u"x"));
  EXPECT_EQ(target[0].GetRunType(), CVxVariantRunType::GetDouble());
  EXPECT_EQ(target[1].GetName(), CVxStringW(u"x"));
  EXPECT_EQ(target[1].GetVx_int32(), 2);
  EXPECT_TRUE(target[u"y"].IsNull());
  EXPECT_EQ(target[u"z"].GetRunType(), CVxVariantRunType::GetCVxListVariant());
  EXPECT_EQ(target[u"z"][u"no_name"].GetVx_uint32(), 3u);
  EXPECT_EQ(target[u"z"][u"i0000000001"].GetCVxStringW(), CVxStringW(u"t"));

  // The same kind under the same name replaces the value.
  makeCVxVariantFromJson(target, json({{"x_dbl", 4.5}}));
  EXPECT_EQ(target.GetCount(), 4);
  EXPECT_EQ(target[0].GetDouble(), 4.5);

  // Variant -> JSON -> variant keeps the node as the first child.
  json raw;
  // The names change on the first pass and then settle. Sorted keys put i0000000001 first in z and
  // no_name second, so no_name is written as i0000000001_u32 beside i0000000001_str. The suffixes
  // keep the two apart, and the second pass gives the same document.
  makeJsonFromCVxVariant(raw, target[u"z"]);
  CVxVariant again;
  makeCVxVariantFromJson(again, raw);
  ASSERT_EQ(again.GetCount(), 1);
  json rawAgain;
  makeJsonFromCVxVariant(rawAgain, again[0]);
  EXPECT_EQ(rawAgain, raw);
}

// --- Base64 ------------------------------------------------------------------------------

TEST(MetadataBase64, NullsAndErrors) {
  const char byte = 'x';
  // A null pointer wins over the size and a size of 0 wins over the pointer, so no bytes means
  // null rather than an empty string.
  EXPECT_TRUE(encodeBase64(nullptr, 5).is_null());
  EXPECT_TRUE(encodeBase64(&byte, 0).is_null());
  EXPECT_EQ(encodeBase64(&byte, 1), json("eA=="));
  // The decoder itself refuses null. Reading null under a bar key as 0 bytes is a rule of the
  // codec above it.
  EXPECT_THAT([] { decodeBase64(json(nullptr)); }, ThrowsJsonError(302));
  EXPECT_THAT([] { decodeBase64(json(12)); }, ThrowsJsonError(302));
  EXPECT_TRUE(decodeBase64(json("")).empty());
  // Spaces, tabs and line breaks are skipped wherever they stand, at the ends as well as between
  // two groups of four characters.
  const ByteVector bytes = decodeBase64(json(" Zm9v\r\nYmFy\t"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "foobar");
}

// --- the number reader and the depth limit ---------------------------------------------

TEST(MetadataNumbers, ClampsFloatsAndKeepsNlohmannKinds) {
  using qdr_internal::metadata::readNumber;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Converting a float to an integer type that cannot hold it is undefined in C++, so the range
  // has to be checked before the cast. NaN has no nearest limit and becomes 0.
  EXPECT_EQ(readNumber<std::int32_t>(json(1e300)), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(readNumber<std::int32_t>(json(-1e300)), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(readNumber<std::int32_t>(json(nan)), 0);
  EXPECT_EQ(readNumber<std::int32_t>(json(-2.9)), -2);
  EXPECT_EQ(readNumber<std::uint32_t>(json(-0.5)), 0u);
  EXPECT_EQ(readNumber<std::uint32_t>(json(-inf)), 0u);
  // The fraction is cut off, not rounded, so this value still fits and gives the limit itself. In
  // the same way -0.5 becomes 0 for an unsigned target.
  EXPECT_EQ(readNumber<std::uint32_t>(json(4294967295.9)), 4294967295u);
  // 9.3e18 lies just above the int64 maximum of about 9.22e18.
  EXPECT_EQ(readNumber<std::int64_t>(json(9.3e18)), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(readNumber<std::int64_t>(json(-9.3e18)), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(readNumber<std::uint64_t>(json(inf)), std::numeric_limits<std::uint64_t>::max());
  // 1.8e19 is below the uint64 maximum of about 1.845e19 but above the int64 one, so it must come
  // through exact and not clamped by a signed limit.
  EXPECT_EQ(readNumber<std::uint64_t>(json(1.8e19)), 18000000000000000000u);
  // Booleans: 0 or 1 for 32-bit targets, 302 for 64-bit and double.
  EXPECT_EQ(readNumber<std::int32_t>(json(true)), 1);
  EXPECT_EQ(readNumber<std::uint32_t>(json(true)), 1u);
  EXPECT_THAT([] { readNumber<std::int64_t>(json(true)); }, ThrowsJsonError(302));
  EXPECT_THAT([] { readNumber<std::uint64_t>(json(true)); }, ThrowsJsonError(302));
  EXPECT_THAT([] { readNumber<double>(json(true)); }, ThrowsJsonError(302));
  EXPECT_THAT([] { readNumber<std::int32_t>(json("1")); }, ThrowsJsonError(302));
  EXPECT_THAT([] { readNumber<double>(json(nullptr)); }, ThrowsJsonError(302));
}

// `depth` nested "L_dic" objects, the innermost holding v_i32; nlohmann
// parses them without recursion.
json deepJson(int depth) {
  std::string text;
  for (int i = 1; i < depth; ++i) text += "{\"L_dic\":";
  text += "{\"v_i32\":1}";
  // The innermost object closes itself, so depth - 1 braces are left: a depth of 2 gives
  // {"L_dic":{"v_i32":1}}. The depth must be at least 1, as 0 would ask for a negative number of
  // braces.
  text.append(depth - 1, '}');
  return json::parse(text);
}

TEST(MetadataDepth, DeepTreesStopAtTheLimit) {
  EXPECT_EQ(qdr_internal::metadata::nestingDepth(json(1)), 0);
  EXPECT_EQ(qdr_internal::metadata::nestingDepth(json::object()), 1);
  // Scalars count 0, and each array or object adds one level. The longest path here goes through
  // the outer object, the array, its element and the empty object, which makes 4.
  EXPECT_EQ(qdr_internal::metadata::nestingDepth(json::parse(R"({"a":[{"b":{}}],"c":{}})")), 4);

  // A plain recursive walk over this many levels could exhaust the stack, so both conversions have
  // to refuse the tree before they descend.
  const json deep = deepJson(100000);
  EXPECT_THROW(qdr_internal::metadata::checkDepth(deep), std::runtime_error);
  CVxLiteVariantW writer;
  EXPECT_THROW(makeCVxLiteVariantWFromJson(writer, deep), std::runtime_error);
  CVxVariant target;
  EXPECT_THROW(makeCVxVariantFromJson(target, deep), std::runtime_error);

  // A tree just at the limit converts in both directions.
  const json limit = deepJson(kMaxTreeDepth);
  EXPECT_NO_THROW(qdr_internal::metadata::checkDepth(limit));
  CVxLiteVariantW atLimit;
  makeCVxLiteVariantWFromJson(atLimit, limit);
  CVxLiteVariantR reader;
  atLimit.Finalize(reader, 0);
  json back;
  makeJsonFromCVxLiteVariantR(back, reader);
  // The limit itself is allowed. No level is lost on the way, because the innermost one holds a
  // value and so does not shrink to a null member.
  EXPECT_EQ(qdr_internal::metadata::nestingDepth(back), kMaxTreeDepth);

  // A variant deeper than the limit raises.
  CVxVariant chain;
  chain.SetName(u"L");
  CVxVariant* innermost = &chain;
  for (int i = 0; i < kMaxTreeDepth + 2; ++i) {
    CVxVariant level;
    level.SetName(u"L");
    level.Append(CVxVariant(1, u"v"));
    // The next level has to go into the child stored in the tree, which Append returns a reference
    // to. The local variable ends with each pass, so its address must not be kept.
    innermost = &innermost->Append(level);
  }
  json fromVariant;
  EXPECT_THROW(makeJsonFromCVxVariant(fromVariant, chain), std::runtime_error);
}

}  // namespace
