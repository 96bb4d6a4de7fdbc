// Shared lite readers and their holders.
#include "SelfAssign.h"
#include "LiteTestSupport.h"
#include "qdr_system/variantinfo/CVxRefLiteVariantR.h"

using namespace lite_test;

TEST(SharedLiteReader, HoldersCountThemselvesInAndOut) {
  CVxLiteVariantRHolder holder;
  EXPECT_FALSE(holder.IsNotNull());
  holder.MakeNotNull();
  CVxRefLiteVariantR* reader = holder.Get();
  ASSERT_NE(reader, nullptr);
  // One holder means a count of 1, which is not yet shared.
  EXPECT_FALSE(reader->IsReferencedNonUniquely());
  {
    CVxLiteVariantRHolder a(holder);
    CVxLiteVariantRHolder b;
    b = a;
    qdr_test::assignToItself(b);  // keeps its reader
    EXPECT_EQ(b.Get(), reader);
    // holder, a and b account for 3, so the extra AddRef returns 4. An assignment that miscounted,
    // b to itself included, would show here. The Release that follows gives back only the test's
    // own reference.
    EXPECT_EQ(reader->AddRef(), 4u);
    reader->Release();
    EXPECT_TRUE(reader->IsReferencedNonUniquely());
  }
  EXPECT_FALSE(reader->IsReferencedNonUniquely());
  holder.MakeNotNull();  // already holds one
  EXPECT_EQ(holder.Get(), reader);
}

TEST(SharedLiteReader, MakeNotNullAndUniqueReplacesASharedReader) {
  CVxLiteVariantRHolder first;
  first.MakeNotNull();
  CVxLiteVariantW w;
  w.Set(5, u"v");
  w.Finalize(*first.Get(), 0);
  // Both holders now share the reader that contains 5.
  CVxLiteVariantRHolder second(first);

  // second must move to a new, empty reader and give up its share, leaving first as the only
  // holder with its value intact.
  second.MakeNotNullAndUnique();
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_EQ(second.Get()->GetSize(), 0u);
  EXPECT_FALSE(first.Get()->IsReferencedNonUniquely());
  EXPECT_EQ(first.Get()->GetCurrentValue(0), 5);

  CVxRefLiteVariantR* kept = first.Get();
  first.MakeNotNullAndUnique();  // not shared: kept with its content
  EXPECT_EQ(first.Get(), kept);
  EXPECT_EQ(first.Get()->GetCurrentValue(0), 5);
}

TEST(SharedLiteReader, CopiesAndRelease) {
  (new CVxRefLiteVariantR())->Release();  // count 0: deleted at once (no leak under ASan)

  CVxLiteVariantW w;
  w.LevelBegin(u"L");
  w.Set(1, u"a");
  w.Set(2, u"b");
  w.LevelEnd();
  CVxLiteVariantR plain;
  w.Finalize(plain, 0);
  plain.LevelBegin(u"L");
  auto* shared = new CVxRefLiteVariantR(plain);
  EXPECT_EQ(bytesOf(*shared), bytesOf(plain));
  EXPECT_EQ(shared->GetCurrentOffset(), 0u);
  shared->FirstValue();  // same level open
  EXPECT_EQ(shared->Get(u"b", 0), 2);
  CVxRefLiteVariantR other(*shared);
  // other is a local object, so its count must never be released to zero, which would delete it.
  other.AddRef();
  other = *shared;
  EXPECT_FALSE(other.IsReferencedNonUniquely());
  EXPECT_EQ(other.AddRef(), 2u);  // assignment kept the count
  // No reference was ever added to shared, so a single Release deletes it.
  shared->Release();
}
