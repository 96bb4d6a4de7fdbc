// Reading a lite record into a node when an allocation fails on the way: the
// exception reaches the caller and the node keeps its own type-change setting.
#include "LiteTestSupport.h"
#include "qdr_system/variant/CVxVariant.h"
#include "../support/FailingAllocation.h"

#include <new>

TEST(LiteAllocationFailure, ReadingKeepsTheNodesTypeChangeSetting) {
  CVxLiteVariantW w;
  w.LevelBegin(u"L");
  w.Set(u"a text long enough to need its own allocation", u"t");
  w.Set(7, u"n");
  w.LevelEnd();
  CVxLiteVariantR r;
  w.Finalize(r, 0);

  // Every allocation of the read fails once in turn, until the read gets through.
  int failures = 0;
  for (long allowed = 0; allowed < 10000; ++allowed) {
    ASSERT_EQ(r.FirstValue(), VX_OK);
    CVxVariant node(5, u"old");
    ASSERT_FALSE(node.IsEnabledTypeChange());
    bool failed = false;
    try {
      qdr_test::FailingAllocationScope scope(allowed);
      r.GetCurrentValue(node);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    EXPECT_FALSE(node.IsEnabledTypeChange()) << "after " << allowed << " allocations";
    if (!failed) break;
    ++failures;
  }
  EXPECT_GT(failures, 0);
}
