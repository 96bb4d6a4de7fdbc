// Fuzz target: database filter and sort descriptions loaded from variant XML
// text (UTF-8). Whatever tree the text holds, the loaders accept it, every
// getter answers, and a stored description loads back equal; a broken
// invariant traps.
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/types/CVxDBFilterDescription.h"
#include "qdr_system/types/CVxDBGroupSortDescription.h"
#include "qdr_system/variant/CVxVariant.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

void silentSink(void*, const SVxDiagRecord&) {}

// The message goes to stderr before the trap, since the trap ends the process at once.
void check(bool condition, const char* broken) {
  if (condition) return;
  std::fprintf(stderr, "broken invariant: %s\n", broken);
  __builtin_trap();
}

// Every getter on every sub-filter, down to a bounded number of nodes.
void visit(const CVxDBFilterDescription& filter, int& budget) {
  // The budget is shared by reference through the whole recursion, so it caps the total number of
  // nodes, not the depth. Starting from 200, the 200th node brings it to 0 and the loops at every
  // level stop descending.
  if (--budget < 0) return;
  CVxStringW field, pattern;
  CVxVariant value, to;
  CVxDBFilterDescription::EVxDBMatchType match{};
  // All three getters run whatever kind of filter this node is, and their results are dropped:
  // they only have to return.
  filter.GetValueFilter(field, value, match);
  filter.GetRangeFilter(field, value, to);
  filter.GetPatternFilter(field, pattern);
  const int count = filter.GetSubFilterCount();
  check(count >= 0, "negative sub-filter count");
  // The count must be non-negative for every kind, but only AND and OR sets are indexed; other
  // nodes end here.
  if (!filter.IsAndedFilterSet() && !filter.IsOredFilterSet()) return;
  for (int i = 0; i < count && budget > 0; ++i) {
    CVxDBFilterDescription sub;
    check(filter.GetSubFilter(i, sub) == VX_OK, "a sub-filter inside the count is missing");
    visit(sub, budget);
  }
  CVxDBFilterDescription past;
  // The count itself is the first index past the end. The getter must fail there and leave the
  // output empty, also when the budget stopped the loop early.
  check(filter.GetSubFilter(count, past) == VX_E_FAIL && past.IsEmpty(), "a sub-filter past the count");
}

void filterRoundTrip(const CVxVariant& source) {
  CVxDBFilterDescription filter;
  check(filter.LoadFromVariant(source) == VX_OK, "the filter load failed");
  int budget = 200;
  visit(filter, budget);
  CVxVariant stored;
  check(filter.StoreToVariant(stored) == VX_OK, "the filter store failed");
  CVxDBFilterDescription back;
  check(back.LoadFromVariant(stored) == VX_OK, "a stored filter does not load");
  // A NaN value is unequal to itself: compare only what equals itself.
  check(back.IsEqual(filter) == filter.IsEqual(filter), "a stored filter loads back different");

  const int count = filter.GetSubFilterCount();
  CVxDBFilterDescription joined(filter);
  // The object is its own argument, so its list of sub-filters may grow while it is being read.
  // Working on a copy keeps the loaded filter and its count unchanged.
  check(joined.AndWithFilter(joined) == VX_OK, "AND with itself failed");
  // An AND set of 3 must become one set of 6, not a set holding two nested sets.
  if (filter.IsAndedFilterSet()) check(joined.GetSubFilterCount() == 2 * count, "AND with itself is not flat");
}

// Takes the criteria in order as owned name and type pairs, so that two descriptions compare with
// a plain ==.
std::vector<std::pair<std::u16string, int>> criteria(const CVxDBSortDescription& sort) {
  std::vector<std::pair<std::u16string, int>> out;
  for (int i = 0; i < sort.GetCriteriaCount(); ++i) {
    CVxStringW field;
    CVxDBSortDescription::EVxDBSortType type = CVxDBSortDescription::eAscending;
    check(sort.GetCriteria(i, field, type) == VX_OK, "a criterion inside the count is missing");
    check(type == CVxDBSortDescription::eAscending || type == CVxDBSortDescription::eDescending, "odd sort type");
    out.emplace_back(std::u16string(field.GetView()), type);
  }
  return out;
}

void sortRoundTrip(const CVxVariant& source) {
  CVxDBSortDescription sort;
  check(sort.LoadFromVariant(source) == VX_OK, "the sort load failed");
  const auto before = criteria(sort);
  CVxStringW field;
  CVxDBSortDescription::EVxDBSortType type;
  // One pair was collected per index, so the snapshot's size is the first index past the end.
  check(sort.GetCriteria(static_cast<int>(before.size()), field, type) == VX_E_BADARG, "a criterion past the count");
  check(sort.GetCriteria(-1, field, type) == VX_E_BADARG, "a negative index passed");
  CVxVariant stored;
  check(sort.StoreToVariant(stored) == VX_OK, "the sort store failed");
  CVxDBSortDescription back;
  check(back.LoadFromVariant(stored) == VX_OK, "a stored sort does not load");
  check(criteria(back) == before, "a stored sort loads back different");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VX_SetDiagSink(silentSink, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CVxSerializerXMLString serializer;
  CVxVariant tree;
  // The input has no terminator, so its length is passed along. Text that gives no tree has
  // nothing to check.
  if (serializer.VariantFromXML_UTF8(tree, reinterpret_cast<const char*>(data), static_cast<unsigned>(size)) != VX_OK)
    return 0;
  // The text's top node as the stored form, and as the description itself.
  CVxVariant wrapped(CVxListVariant(), u"DBFilterDescription");
  wrapped.Append(tree);
  // Both loaders get both trees, so each also has to accept data shaped for the other.
  for (const CVxVariant* source : {&tree, &wrapped}) {
    filterRoundTrip(*source);
    sortRoundTrip(*source);
  }
  // This variant is shared by the whole process: a write to it would carry over into later inputs.
  check(CVxVariant::GetNullVariant().IsNull(), "the shared null variant changed");
  return 0;
}
