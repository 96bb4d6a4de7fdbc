/*
 * Tests two process-wide tables keyed by name: one maps names to integers, the other counts
 * references and drops an entry with its last one. The tables outlive each test, so later tests
 * compare with a count taken at their start, while the first needs both tables untouched and must
 * run before the others.
 */
#include "qdr_system/containers/CVxNamedTables.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Nothing in this program uses the tables before this test.
TEST(NamedTables, EmptyAtLoad) {
  EXPECT_EQ(CVxIntLookupTable::GetCount(), 0u);
  EXPECT_EQ(CVxNamedReference::GetCount(), 0u);
}

TEST(NamedTables, IntLookupTable) {
  const unsigned int before = CVxIntLookupTable::GetCount();
  // A missing name reads as 0 and is not added by the lookup. A stored 0 would look the same, so
  // only ExistsEntry() can tell the two apart.
  EXPECT_EQ(CVxIntLookupTable::GetInt(u"lookup.never"), 0);
  EXPECT_FALSE(CVxIntLookupTable::ExistsEntry(u"lookup.never"));
  EXPECT_EQ(CVxIntLookupTable::GetCount(), before);

  CVxIntLookupTable::SetInt(u"lookup.a", 1);
  CVxIntLookupTable::SetInt(u"lookup.a", 2);
  CVxIntLookupTable::SetInt(u"LOOKUP.A", 3);  // letter case counts
  EXPECT_EQ(CVxIntLookupTable::GetInt(u"lookup.a"), 2);
  EXPECT_EQ(CVxIntLookupTable::GetInt(u"LOOKUP.A"), 3);
  EXPECT_TRUE(CVxIntLookupTable::ExistsEntry(u"lookup.a"));
  EXPECT_EQ(CVxIntLookupTable::GetCount(), before + 2);
}

TEST(NamedTables, NamedReferenceCounts) {
  const unsigned int before = CVxNamedReference::GetCount();
  EXPECT_EQ(CVxNamedReference::AddRef(u"ref.x"), 1);
  EXPECT_EQ(CVxNamedReference::AddRef(u"ref.x"), 2);
  EXPECT_EQ(CVxNamedReference::GetCount(), before + 1);
  EXPECT_EQ(CVxNamedReference::Release(u"ref.x"), 1);
  EXPECT_EQ(CVxNamedReference::Release(u"ref.x"), 0);
  // One release too many gives -1 and does not leave a negative count behind.
  EXPECT_EQ(CVxNamedReference::Release(u"ref.x"), -1);
  EXPECT_EQ(CVxNamedReference::GetRefCount(u"ref.x"), 0);
  EXPECT_EQ(CVxNamedReference::GetCount(), before);  // the entry left with its last reference
  EXPECT_EQ(CVxNamedReference::Release(u"ref.never"), -1);
}

TEST(NamedTables, ConcurrentReferences) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) CVxNamedReference::AddRef(u"ref.shared");
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads with 1000 references each. A lost update would leave the count below 4000.
  EXPECT_EQ(CVxNamedReference::GetRefCount(u"ref.shared"), 4000);
  for (int i = 0; i < 4000; ++i) CVxNamedReference::Release(u"ref.shared");
  EXPECT_EQ(CVxNamedReference::GetRefCount(u"ref.shared"), 0);
}

}  // namespace
