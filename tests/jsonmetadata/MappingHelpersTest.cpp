// The mapping helpers of the normalized documents: copies guarded by
// predicates, the fixed predicates and converters.
#include "MetadataTestSupport.h"
#include "jsonmetadata/MetadataInternals_testing.h"

#include <limits>

using namespace metadata_test;
using namespace qdr_internal::metadata;

namespace {

// Checks the helpers that copy items between JSON objects, where a predicate decides whether an
// item is taken and a converter shapes what is written. Several cases reuse one destination, so an
// expectation can rest on what earlier calls left there. Error id 302 marks a value of the wrong
// type, 305 a destination that cannot be indexed by key.
TEST(MappingCopyItemIf, SourcesPredicatesAndDestinations) {
  // A source that is not an object counts as having no items. The destination must stay null, not
  // become an empty object.
  for (const json& source : {json(), json::array({1}), json(3)}) {
    json destination;
    EXPECT_FALSE(copyItemIf(destination, "d", source, "a", acceptAlways, copyValue));
    EXPECT_TRUE(destination.is_null());
  }
  json destination = {{"d", "earlier"}};
  const json source = {{"zero", 0u}, {"flag", true}, {"five", 5}};
  // A refused item and a missing one look the same to the caller: false, with the earlier value
  // kept.
  EXPECT_FALSE(copyItemIf(destination, "d", source, "zero", isNonZeroUnsigned, copyValue));
  EXPECT_FALSE(copyItemIf(destination, "d", source, "missing", acceptAlways, copyValue));
  EXPECT_EQ(destination["d"], "earlier");
  // A boolean passes as an unsigned number here, yet the same item raises 302 below when a
  // predicate reads it as a double. That throw comes before the write, so 10.0 survives.
  EXPECT_TRUE(copyItemIf(destination, "d", source, "flag", isNonZeroUnsigned, copyValue));
  EXPECT_TRUE(copyItemIf(destination, "d", source, "five", acceptAlways, radiusToDiameter));
  EXPECT_EQ(destination["d"], json(10.0));
  EXPECT_THAT([&] { copyItemIf(destination, "d", source, "flag", isPositiveDouble, copyValue); }, ThrowsJsonError(302));
  EXPECT_EQ(destination["d"], json(10.0));
  json scalar = 1;
  EXPECT_THAT([&] { copyItemIf(scalar, "d", source, "five", acceptAlways, copyValue); }, ThrowsJsonError(305));
}

TEST(MappingCopyItemsToArray, FallbacksOrderAndReplacement) {
  const json source = {{"b", "B"}, {"a0", 1}};
  json destination = {{"arr", "old"}};
  // The fallback 1 fills the places of the missing "a" and "c", which keeps positions aligned with
  // the name list. The old string is replaced, not appended to.
  copyItemsToArray(destination, "arr", source, {"a", "b", "c"}, 1, acceptAlways, copyValue);
  EXPECT_EQ(destination["arr"], json({1, "B", 1}));
  copyItemsToArray(destination, "arr", source, {}, 1, acceptAlways, copyValue);
  EXPECT_EQ(destination["arr"], json::array());
  // Without a fallback the missing "x" is skipped, so the array is shorter than the name list.
  copyItemsToArray(destination, "arr", source, {"b", "x", "a0"});
  EXPECT_EQ(destination["arr"], json({"B", 1}));
  copyItemsToArray(destination, "arr", json(5), {"b"});
  EXPECT_EQ(destination["arr"], json::array());
  // A failing converter leaves what was appended before it.
  EXPECT_THAT(
      [&] {
        copyItemsToArray(destination, "arr", source, {"a0", "b"}, 0, acceptAlways, radiusToDiameter);
      },
      ThrowsJsonError(302));
  // The 1 under "a0" was already doubled to 2.0 when the text under "b" failed.
  EXPECT_EQ(destination["arr"], json({2.0}));
}

TEST(MappingFirstPresentItem, ListOrderWins) {
  const json source = {{"a", 1}, {"b", 2}};
  EXPECT_EQ(firstPresentItem(source, {"x", "b", "a"}), json(2));
  EXPECT_TRUE(firstPresentItem(source, {}).is_null());
  EXPECT_TRUE(firstPresentItem(json::array({1}), {"a"}).is_null());
}

TEST(MappingPredicatesAndConverters, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    Predicate predicate;
    json value;
    bool expected;
  };
  // isNonNegativeNumber answers false for non-numbers instead of throwing. NaN fails each
  // comparison, -0.0 equals zero, and 1e300 must count as positive although no int can hold it.
  const Row rows[] = {
      {isNonNegativeNumber, "1", false}, {isNonNegativeNumber, true, false}, {isNonNegativeNumber, nullptr, false},
      {isNonNegativeNumber, 0, true},    {isNonNegativeNumber, -0.0, true},  {isNonNegativeNumber, -1, false},
      {isNonNegativeNumber, nan, false}, {isPositiveDouble, nan, false},     {isPositiveInt, 1e300, true},
      {isPositiveInt, -0.5, false},      {isNonZeroUnsigned, true, true},    {isNonEmptyString, "", false},
      {isNonEmptyString, "x", true},
  };
  for (const Row& row : rows) EXPECT_EQ(row.predicate(row.value), row.expected) << row.value.dump();
  EXPECT_THAT([] { isNonEmptyString(json(1)); }, ThrowsJsonError(302));

  // JSON equality ignores the number kind, so the kind is checked separately: 5 stays an integer,
  // while an integer 0, a negative or NaN becomes the float 0.0.
  const json five = clampNegativeToZero(5);
  EXPECT_TRUE(five.is_number_integer());
  EXPECT_EQ(five, 5);
  for (const json& low : {json(0), json(-3), json(nan)}) {
    const json zero = clampNegativeToZero(low);
    EXPECT_TRUE(zero.is_number_float());
    EXPECT_EQ(zero, 0.0);
  }
  EXPECT_EQ(axisKindName(2), "time");
  // The fraction is dropped before the lookup, so 2.5 is read as 2.
  EXPECT_EQ(axisKindName(2.5), "time");
  EXPECT_EQ(axisKindName(1), "distance");
  EXPECT_EQ(timerSourceName(nullptr), "NIDAQ");
  EXPECT_EQ(makeShortArrayNameFromIndex(0), "a0");
  EXPECT_EQ(makeShortArrayNameFromIndex(12), "a12");
  EXPECT_EQ(makeShortArrayNameFromIndex(-3), "a-3");
}

}  // namespace
