// The database group and sort descriptions: criteria in order, indexes out of
// range, the sort description's stored form and stored trees of other shapes,
// and the criteria run types registered at load.
#include "qdr_system/types/CVxDBGroupSortDescription.h"
#include "qdr_system/variant/CVxVariant.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Sort = CVxDBSortDescription;
using Criteria = std::vector<std::pair<std::u16string, int>>;

// Builds descriptions by appending or loading, then reads them back through GetCriteria and
// compares. criteria() turns a sort description into a list of field and type pairs, so one
// comparison covers the number, order and content of the criteria. It asks for the count on each
// pass; an empty description reports -1, so the loop does not run and the list comes out empty.
// The storing tests go through a variant tree whose outer list holds one node, and that node holds
// one child per criterion.
Criteria criteria(const Sort& s) {
  Criteria out;
  for (int i = 0; i < s.GetCriteriaCount(); ++i) {
    CVxStringW field;
    Sort::EVxDBSortType type = Sort::eAscending;
    EXPECT_EQ(VX_OK, s.GetCriteria(i, field, type));
    out.emplace_back(field.GetString(), type);
  }
  return out;
}

}  // namespace

TEST(DBGroupSortDescription, RunTypesAreRegisteredAtLoad) {
  for (const char* name : {"RVxDBSortDescriptor", "RVxDBGroupDescriptor"}) {
    const CVxVariantRunType runType(name);
    // The assertion ends the test here if the type has no index, before its sample is read.
    ASSERT_NE(0xFFFFFFFFu, CVxVariant::GetRunTypeIndex(runType)) << name;
    const CVxVariant& sample = CVxVariant::GetRunTypeSample(runType);
    // The sort sample has two members and the group sample one. In both, member 0 is the field
    // name and the members are empty strings.
    EXPECT_EQ(sample.GetCount(), std::string(name) == "RVxDBSortDescriptor" ? 2 : 1) << name;
    EXPECT_EQ(sample[0].GetName(), u"sFieldUniqueName");
    for (int i = 0; i < sample.GetCount(); ++i) {
      EXPECT_EQ(sample[i].GetRunType(), CVxVariantRunType::GetCVxStringW());
      EXPECT_TRUE(sample[i].GetCVxStringW().IsEmpty());
    }
  }
}

TEST(DBGroupSortDescription, EmptyDescriptionsRefuseEveryIndex) {
  CVxDBGroupDescription group;
  Sort sort;
  EXPECT_TRUE(group.IsEmpty() && sort.IsEmpty());
  // An empty description counts -1 rather than 0, so the count cannot be used directly as a size.
  EXPECT_EQ(-1, group.GetCriteriaCount());
  EXPECT_EQ(-1, sort.GetCriteriaCount());
  // The outputs start with recognisable values, because a refused call must leave them untouched;
  // the checks after the loop look for them.
  CVxStringW field(u"keep");
  Sort::EVxDBSortType type = Sort::eDescending;
  for (int index : {0, 1, -1}) {
    EXPECT_EQ(VX_E_BADARG, group.GetCriteria(index, field)) << index;
    EXPECT_EQ(VX_E_BADARG, sort.GetCriteria(index, field, type)) << index;
  }
  EXPECT_EQ(field, u"keep");
  EXPECT_EQ(Sort::eDescending, type);
}

TEST(DBGroupSortDescription, GroupCriteriaInOrder) {
  CVxDBGroupDescription group;
  ASSERT_EQ(VX_OK, group.Append(u"Plate"));
  EXPECT_EQ(1, group.GetCriteriaCount());
  ASSERT_EQ(VX_OK, group.Append(u"Well"));
  CVxStringW field;
  ASSERT_EQ(VX_OK, group.GetCriteria(1, field));
  EXPECT_EQ(field, u"Well");
  EXPECT_EQ(VX_E_BADARG, group.GetCriteria(2, field));
  EXPECT_EQ(VX_E_BADARG, group.GetCriteria(-1, field));

  // The copy holds its own criteria: emptying the original must not reach it, and the original can
  // then be filled again from the copy.
  const CVxDBGroupDescription copy(group);
  group.Empty();
  EXPECT_TRUE(group.IsEmpty());
  ASSERT_EQ(VX_OK, copy.GetCriteria(0, field));
  EXPECT_EQ(field, u"Plate");
  group = copy;
  EXPECT_EQ(2, group.GetCriteriaCount());
}

TEST(DBGroupSortDescription, SortTypesReadBack) {
  Sort sort;
  ASSERT_EQ(VX_OK, sort.Append(u"Name", Sort::eDescending));
  ASSERT_EQ(VX_OK, sort.Append(u"Date", Sort::eAscending));
  // A type outside the enumeration is accepted by Append but reads back as 0, ascending.
  ASSERT_EQ(VX_OK, sort.Append(u"Size", Sort::EVxDBSortType(7)));
  EXPECT_EQ((Criteria{{u"Name", 1}, {u"Date", 0}, {u"Size", 0}}), criteria(sort));
  CVxStringW field;
  Sort::EVxDBSortType type;
  EXPECT_EQ(VX_E_BADARG, sort.GetCriteria(3, field, type));

  Sort assigned;
  // The target already has a criterion, so equal lists afterwards show that assignment replaces
  // the old criteria instead of adding to them.
  assigned.Append(u"Old", Sort::eAscending);
  assigned = sort;
  EXPECT_EQ(criteria(sort), criteria(assigned));
}

TEST(DBGroupSortDescription, SortStoredFormRoundTrip) {
  Sort sort;
  sort.Append(u"Name", Sort::eDescending);
  sort.Append(u"Date", Sort::eAscending);
  CVxVariant stored(3, u"x");  // a scalar target becomes the list
  ASSERT_EQ(VX_OK, sort.StoreToVariant(stored));
  EXPECT_EQ(stored.GetName(), u"DBSortDescription");
  EXPECT_EQ(stored.GetRunType(), CVxVariantRunType::GetCVxListVariant());
  // The outer list has one member, the description's node, and the criteria are below it:
  // stored[0][1] is the second one, Date. Its sort type is kept as text, not as a number.
  ASSERT_EQ(1, stored.GetCount());
  EXPECT_EQ(stored[0][0].GetRunType(), CVxVariantRunType("RVxDBSortDescriptor"));
  EXPECT_EQ(stored[0][1][u"sSortType"].GetCVxStringW(), u"Ascending");
  Sort back;
  ASSERT_EQ(VX_OK, back.LoadFromVariant(stored));
  EXPECT_EQ(criteria(sort), criteria(back));

  // A second store replaces the first; an empty description stores and loads.
  ASSERT_EQ(VX_OK, Sort().StoreToVariant(stored));
  // The node is written even without criteria, so the count stays 1 and does not grow to 2 from
  // the earlier store.
  EXPECT_EQ(1, stored.GetCount());
  ASSERT_EQ(VX_OK, back.LoadFromVariant(stored));
  EXPECT_TRUE(back.IsEmpty());
  // The shared null variant is refused as a target.
  EXPECT_EQ(VX_E_BADARG, sort.StoreToVariant(CVxVariant::GetNullVariant()));
}

TEST(DBGroupSortDescription, StoredTreesOfOtherShapes) {
  qdr_test::DiagCapture capture;
  CVxVariant list(CVxListVariant(), u"criteria");
  // A criterion with no sort type member loads as ascending.
  CVxVariant noType(CVxListVariant(), u"c");
  noType.Append(CVxVariant(CVxStringW(u"A"), u"sFieldUniqueName"));
  list.Append(noType);
  CVxVariant lower(CVxListVariant(), u"c");
  lower.Append(CVxVariant(CVxStringW(u"B"), u"sFieldUniqueName"));
  // The case of the sort type text does not matter: this one loads as 1, descending.
  lower.Append(CVxVariant(CVxStringW(u"dEsCeNdInG"), u"sSortType"));
  list.Append(lower);
  // A scalar where a criterion list is expected still takes a place among the criteria, with an
  // empty field name and ascending order.
  list.Append(CVxVariant(5, u"scalar"));
  // Loading does not depend on the outer name; the description is taken from the member of this
  // list.
  CVxVariant source(CVxListVariant(), u"other");
  source.Append(list);

  Sort sort;
  ASSERT_EQ(VX_OK, sort.LoadFromVariant(source));
  EXPECT_EQ(0u, capture.assertionCount());
  EXPECT_EQ((Criteria{{u"A", 0}, {u"B", 1}, {u"", 0}}), criteria(sort));
  // The field name that could not be found is reported as a condition, while the assertion count
  // above stays at zero and the load succeeds.
  EXPECT_TRUE(capture.containsCondition(u"vCriteria[L\"sFieldUniqueName\"].GetValueVoidPtr() == NULL"));

  // A scalar and a list without members both load with VX_OK and leave the description empty, so
  // the three criteria loaded above are gone after the first of them.
  for (const CVxVariant& bad : {CVxVariant(1, u"DBSortDescription"), CVxVariant(CVxListVariant(), u"x")}) {
    ASSERT_EQ(VX_OK, sort.LoadFromVariant(bad));
    EXPECT_TRUE(sort.IsEmpty());
    EXPECT_EQ(-1, sort.GetCriteriaCount());
  }
}

// The copy constructor copies the description whole, the name a load gave its
// node included; the assignment takes the other's criteria and keeps its own name.
TEST(DBGroupSortDescription, CopiesTakeTheNameAssignmentsKeepTheirOwn) {
  CVxVariant named(CVxListVariant(), u"c");
  CVxVariant criterion(CVxListVariant(), u"c0");
  criterion.Append(CVxVariant(CVxStringW(u"Name"), u"sFieldUniqueName"));
  named.Append(criterion);
  // The node starts as "c" and is renamed, so the name looked for below is the one it carried when
  // it was loaded.
  named.SetName(u"Loaded");
  CVxVariant source(CVxListVariant(), u"DBSortDescription");
  source.Append(named);

  // The name of the stored member tells what the description holds as its node's name.
  const auto storedName = [](const Sort& s) {
    CVxVariant stored;
    EXPECT_EQ(VX_OK, s.StoreToVariant(stored));
    return std::u16string(stored[0].GetName().GetString());
  };
  Sort loaded;
  ASSERT_EQ(VX_OK, loaded.LoadFromVariant(source));
  EXPECT_EQ(u"Loaded", storedName(loaded));
  const Sort constructed(loaded);
  Sort assigned;
  // The default name is read before the assignment, to be compared with the name afterwards.
  const std::u16string ownName = storedName(assigned);
  // If the default name were also "Loaded", the last name check could not tell a kept name from a
  // copied one.
  ASSERT_NE(u"Loaded", ownName);
  assigned = loaded;
  EXPECT_EQ(criteria(loaded), criteria(constructed));
  EXPECT_EQ(criteria(loaded), criteria(assigned));
  EXPECT_EQ(u"Loaded", storedName(constructed));
  EXPECT_EQ(ownName, storedName(assigned));

  // For the group description only the criteria are compared, after copy construction and after
  // assignment.
  CVxDBGroupDescription group;
  group.Append(u"Plate");
  const CVxDBGroupDescription groupCopy(group);
  CVxDBGroupDescription groupAssigned;
  groupAssigned = group;
  CVxStringW a, b;
  EXPECT_EQ(VX_OK, groupCopy.GetCriteria(0, a));
  EXPECT_EQ(VX_OK, groupAssigned.GetCriteria(0, b));
  EXPECT_EQ(a, u"Plate");
  EXPECT_EQ(b, u"Plate");
}
