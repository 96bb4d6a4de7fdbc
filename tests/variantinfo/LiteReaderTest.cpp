// The lite reader: walks, levels, lookups by name and path, typed getters,
// inflation on first access and the old level form.
#include "SelfAssign.h"
#include "LiteTestSupport.h"
#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/memory/CVxByteArray.h"

#include <QString>

using namespace lite_test;

namespace {

Bytes levelXYZ() {
  CVxLiteVariantW w;
  w.LevelBegin(u"L");
  w.Set(1, u"x");
  w.Set(2, u"y");
  w.Set(3, u"z");
  w.LevelEnd();
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  return bytesOf(r);
}

}  // namespace

TEST(LiteReader, TopLevelNamesAreFoundOnlyAtTheCursor) {
  CVxLiteVariantR r;
  load(r, hex("02 02 61 00 00 00 01 00 00 00 02 02 62 00 00 00 02 00 00 00"));
  EXPECT_EQ(r.Get(u"b", 7), 7);
  EXPECT_EQ(r.Get(u"a", 7), 1);
  EXPECT_EQ(r.Get(u"b", 7), 2);
  EXPECT_FALSE(r.IsNextValue());
}

TEST(LiteReader, InsideALevelAnyOrderIsFound) {
  CVxLiteVariantR r;
  load(r, levelXYZ());
  unsigned count = 0;
  ASSERT_EQ(r.LevelBegin(u"L", &count), VX_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(r.Get(u"z", 0), 3);  // binary search
  EXPECT_EQ(r.Get(u"x", 0), 1);
  EXPECT_EQ(r.Get(u"y", 0), 2);
  EXPECT_EQ(r.GetCurrentName().GetStdString(), u"z");
  EXPECT_EQ(r.Get(u"w", -1), -1);
  EXPECT_FALSE(r.IsValueSet(u"q"));
  EXPECT_TRUE(r.IsValueSet(u"x"));
}

TEST(LiteReader, TypedGettersAcceptTheirTypesOnly) {
  CVxLiteVariantW w;
  w.LevelBegin(u"L");
  w.Set(0xFFFFFFFEu, u"u32");
  w.Set((unsigned __int64)9, u"u64");
  w.Set(__int64(-9), u"i64");
  w.Set(-5, u"i32");
  w.Set(true, u"b");
  w.Set(2.5, u"d");
  w.Set(reinterpret_cast<void*>(0x1234), u"p");
  w.LevelEnd();
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  ASSERT_EQ(r.LevelBegin(u"L"), VX_OK);

  EXPECT_EQ(r.Get(u"u32", 0), -2);  // the bits of a type-3 record as int
  EXPECT_EQ(r.Get(u"i32", 0u), 0xFFFFFFFBu);
  EXPECT_EQ(r.Get(u"u64", __int64(0)), 9);  // both 64-bit forms take both types
  EXPECT_EQ(r.Get(u"i64", (unsigned __int64)0), (unsigned __int64)-9);
  EXPECT_TRUE(r.Get(u"b", false));
  EXPECT_EQ(r.Get(u"d", 0.0), 2.5);
  EXPECT_EQ(r.Get(u"p", static_cast<void*>(nullptr)), reinterpret_cast<void*>(0x1234));

  // The cursor getters are stricter for 64 bits.
  ASSERT_EQ(r.LevelBegin(u"u64"), VX_E_NOTFOUND);  // not a level; cursor on the record
  EXPECT_EQ(r.GetCurrentType(), vxLV_UINT64);
  EXPECT_EQ(r.GetCurrentValue(__int64(-1)), -1);
  EXPECT_EQ(r.GetCurrentValue((unsigned __int64)0), 9u);
  // A wrong type gives the default and leaves the cursor on the found record.
  EXPECT_EQ(r.Get(u"i32", 0.5), 0.5);
  EXPECT_EQ(r.GetCurrentName().GetStdString(), u"i32");
  EXPECT_EQ(r.GetCurrentValue(0u), 0xFFFFFFFBu);
  EXPECT_EQ(r.GetCurrentValue(false), false);
}

TEST(LiteReader, PathsOpenTheirLevels) {
  CVxLiteVariantW w;
  w.LevelBegin(u"a");
  w.Set(1, u"x");
  w.LevelBegin(u"b");
  w.Set(5, nullptr);
  w.Set(6, u"c");
  w.LevelEnd();
  w.LevelEnd();
  w.Set(3, u"top");
  CVxLiteVariantR r;
  w.Finalize(r, 0);

  EXPECT_EQ(r.Get(u"\\a\\b\\c", 0), 6);
  EXPECT_EQ(r.Get(u"\\a\\b\\", 0), 5);  // a trailing backslash names the record without a name
  EXPECT_EQ(r.Get(u"\\a\\x", 0), 1);
  unsigned count = 0;
  ASSERT_EQ(r.LevelBegin(u"\\a\\b", &count), VX_OK);
  EXPECT_EQ(count, 2u);
  r.LevelEnd();
  r.LevelEnd();  // level "a" stayed open after the path
  EXPECT_EQ(r.GetCurrentOffset(), 0u);
  EXPECT_EQ(r.LevelEnd(), VX_OK);  // none open: nothing changes
  EXPECT_EQ(r.GetCurrentOffset(), 0u);

  // A path whose first component is not the first top-level record.
  EXPECT_EQ(r.Get(u"\\top", -1), -1);
  EXPECT_EQ(r.LevelEnd(), VX_OK);
  EXPECT_EQ(r.GetCurrentOffset(), 0u);
  EXPECT_EQ(r.Get(u"\\a\\zz\\c", -1), -1);
  EXPECT_EQ(r.Get(u"\\a\\x\\c", -1), -1);  // "x" is no level
  // A second backslash after a separator: the rest is one name.
  EXPECT_EQ(r.Get(u"\\a\\\\b", -1), -1);
  EXPECT_EQ(r.Get(static_cast<const vxwchar*>(nullptr), -1), -1);
}

TEST(LiteReader, WalkingLevelsAndTheTopLevel) {
  CVxLiteVariantR r;
  Bytes b = levelXYZ();
  const Bytes tail = hex("01 00 01");  // a nameless bool that ends the buffer
  b.insert(b.end(), tail.begin(), tail.end());
  load(r, b);
  ASSERT_EQ(r.CurrentLevelBegin(nullptr), VX_OK);
  std::u16string names;
  while (r.IsNextValue()) {
    names += r.GetCurrentName().GetStdString();
    ASSERT_EQ(r.NextValue(), VX_OK);
  }
  EXPECT_EQ(names, u"xyz");
  EXPECT_EQ(r.NextValue(), VX_E_NOTFOUND);
  EXPECT_EQ(r.GetCurrentType(), vxLV_END);  // the table is no record
  r.FirstValue();
  EXPECT_EQ(r.GetCurrentName().GetStdString(), u"x");
  r.LevelEnd();
  EXPECT_EQ(r.GetCurrentOffset(), 0u);
  ASSERT_EQ(r.NextValue(), VX_OK);  // past the whole level
  EXPECT_EQ(r.GetCurrentOffset(), b.size() - 3);
  EXPECT_FALSE(r.IsNextValue());  // fewer than 5 bytes left at the top level
  EXPECT_EQ(r.GetCurrentType(), vxLV_END);

  load(r, hex("01 00 01 02 00"));  // 5 bytes: the first record is visited
  EXPECT_TRUE(r.IsNextValue());
  r.NextValue();
  EXPECT_FALSE(r.IsNextValue());
}

TEST(LiteReader, NamesAndTexts) {
  CVxLiteVariantW w;
  w.Set(u"hello", u"abcd");
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  vxwchar name[5] = {u'#', u'#', u'#', u'#', u'#'};
  ASSERT_EQ(r.GetCurrentName(name, 3), VX_OK);
  EXPECT_EQ(std::u16string(name, 4), std::u16string(u"abc\0", 4));
  EXPECT_EQ(r.GetCurrentName(nullptr, 3), VX_E_NOTFOUND);
  EXPECT_EQ(r.GetCurrentName(name, 0), VX_E_NOTFOUND);

  EXPECT_EQ(unitsAt(r.GetCurrentValue(static_cast<const vxwchar*>(nullptr))), u"hello");
  CVxStringW text;
  EXPECT_EQ(r.GetCurrentValueCVxStringW(text, u"d").GetStdString(), u"hello");
  EXPECT_EQ(r.GetCurrentValue(0), 0);

  struct Row {
    int length;
    std::u16string expected;  // the whole 8-unit buffer afterwards (wcsncpy rules)
  };
  for (const Row& row : {Row{2, u"he######"}, Row{5, u"hello###"}, Row{7, std::u16string(u"hello\0\0#", 8)}}) {
    std::u16string buffer(8, u'#');
    ASSERT_EQ(r.GetCurrentValueIntoBuffer(buffer.data(), row.length, u"d"), VX_OK);
    EXPECT_EQ(buffer, row.expected) << row.length;
  }
  std::u16string buffer(8, u'#');
  EXPECT_EQ(r.GetStringIntoBuffer(buffer.data(), 8, u"abcd", u"d"), VX_OK);
  EXPECT_EQ(buffer, std::u16string(u"hello\0\0\0", 8));
  // The default copied; not when it is the buffer itself.
  EXPECT_EQ(r.GetStringIntoBuffer(buffer.data(), 3, u"none", u"xy"), VX_OK);
  EXPECT_EQ(buffer.substr(0, 3), std::u16string(u"xy\0", 3));
  EXPECT_EQ(r.GetStringIntoBuffer(buffer.data(), 3, u"none", buffer.data()), VX_OK);
  EXPECT_EQ(r.GetCVxStringW(text, u"none", u"dflt").GetStdString(), u"dflt");
}

TEST(LiteReader, ByteBlocks) {
  CVxLiteVariantW w;
  w.LevelBegin(u"L");
  const unsigned char four[] = {9, 8, 7, 6};
  w.Set(four, sizeof four, u"b");
  w.Set(four, 0, u"e");
  w.Set(QString::fromUtf8("gr\xC3\xBC\xC3\x9F"), u"q");
  w.Set(1, u"i");
  w.LevelEnd();
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  ASSERT_EQ(r.LevelBegin(u"L"), VX_OK);

  CVxByteArray bytes(four, 2);
  EXPECT_EQ(r.Get(u"i", bytes), VX_E_NOTFOUND);  // another type: unchanged
  EXPECT_EQ(r.Get(u"none", bytes), VX_E_NOTFOUND);
  EXPECT_EQ(bytes.GetSize(), 2u);
  EXPECT_EQ(r.Get(u"b", bytes), VX_OK);
  ASSERT_EQ(bytes.GetSize(), 4u);
  EXPECT_EQ(std::memcmp(bytes.GetData(), four, 4), 0);
  EXPECT_EQ(r.Get(u"e", bytes), VX_OK);  // 0 bytes empty the array
  EXPECT_EQ(bytes.GetSize(), 0u);

  QString q;
  EXPECT_EQ(r.Get(u"q", q), VX_OK);
  EXPECT_EQ(q, QString::fromUtf8("gr\xC3\xBC\xC3\x9F"));

  unsigned char two[2] = {0, 0};
  EXPECT_EQ(r.Get(u"b", two, sizeof two), VX_OK);
  EXPECT_EQ(two[1], 8);
  std::size_t count = 0;
  const void* inside = r.Get(u"b", &count);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::memcmp(inside, four, 4), 0);
  count = 77;
  EXPECT_EQ(r.Get(u"i", &count), nullptr);
  EXPECT_EQ(count, 77u);
  // The reader as its own target is served from a copy.
  r.Get(u"b", static_cast<CVxByteArray&>(r));
  EXPECT_EQ(r.GetSize(), 4u);
}

TEST(LiteReader, CompressedBufferIsInflatedOnFirstAccess) {
  CVxLiteVariantW w;
  const unsigned char bytes[] = {1, 2, 3};
  w.Set(bytes, sizeof bytes, u"b");
  CVxLiteVariantR r;
  w.Finalize(r, 1);
  const Bytes compressed = bytesOf(r);
  CVxByteArray target;
  EXPECT_EQ(r.GetCurrentValue(target), VX_E_NOTFOUND);  // byte getters do not inflate
  EXPECT_EQ(r.GetCurrentType(), vxLV_BYTEARRAY);
  EXPECT_EQ(r.GetCurrentValue(target), VX_OK);
  EXPECT_EQ(target.GetSize(), 3u);

  // Short, or with a raw length of 0: read as records (none).
  for (const char* head : {"4C 56 30 5A 01 00 00 00 00 00 00 00", "4C 56 30 5A 00 00 00 00 00 00 00 00 78 9C"}) {
    load(r, hex(head));
    EXPECT_EQ(r.GetCurrentType(), vxLV_END);
    EXPECT_EQ(bytesOf(r), hex(head));
  }
  load(r, compressed);
  EXPECT_EQ(r.Get(u"b", target), VX_OK);
}

TEST(LiteReader, OldLevelFormIsConvertedOnOpening) {
  // Root (type 10, no name) at 0 with a 26-byte block item at 14 and a nested
  // type-10 level "ab" at 40 whose int item "v" stands at 60.
  Bytes b = hex("0A 00");
  appendU32(b, 2);
  appendU64(b, 78);
  b.insert(b.end(), {0x09, 0x00});
  appendU64(b, 16);
  b.insert(b.end(), 16, 0xEE);
  b.insert(b.end(), {0x0A, 0x03, 'a', 0, 'b', 0, 0, 0});
  appendU32(b, 1);
  appendU64(b, 70);
  b.insert(b.end(), {0x02, 0x02, 'v', 0, 0, 0, 42, 0, 0, 0});
  appendU64(b, 60);  // nested table at 70
  appendU64(b, 14);  // root table at 78
  appendU64(b, 40);
  ASSERT_EQ(b.size(), 94u);

  CVxLiteVariantR r;
  load(r, b);
  EXPECT_EQ(r.GetCurrentType(), vxLV_LEVEL_ABS);
  ASSERT_EQ(r.CurrentLevelBegin(nullptr), VX_OK);
  Bytes c = bytesOf(r);
  EXPECT_EQ(c[0], vxLV_LEVEL);
  EXPECT_EQ(c[40], vxLV_LEVEL);
  EXPECT_EQ(u64At(c, 6), 78u);  // root offsets unchanged
  EXPECT_EQ(u64At(c, 78), 14u);
  EXPECT_EQ(u64At(c, 86), 40u);
  EXPECT_EQ(u64At(c, 40 + 12), 30u);     // nested table offset relative
  EXPECT_EQ(u64At(c, 70), 20u);          // nested item offset relative
  EXPECT_EQ(r.Get(u"\\\\ab\\v", 0), 0);  // "\\ab" is one name at the top
  r.Reset();
  ASSERT_EQ(r.CurrentLevelBegin(nullptr), VX_OK);
  ASSERT_EQ(r.LevelBegin(u"ab"), VX_OK);
  EXPECT_EQ(r.Get(u"v", 0), 42);

  // The public call, and Append of an unconverted buffer, which stays so.
  load(r, b);
  CVxLiteVariantW w;
  ASSERT_EQ(w.Append(r), VX_OK);
  EXPECT_EQ(bytesOf(r), b);
  CVxLiteVariantR copy;
  w.Finalize(copy, 0);
  EXPECT_EQ(bytesOf(copy), c);
  r.ConvertLV31toLV32();
  EXPECT_EQ(bytesOf(r), c);
}

TEST(LiteReader, CopiesAndBufferOwnership) {
  CVxLiteVariantR r;
  load(r, levelXYZ());
  r.LevelBegin(u"L");
  r.Get(u"y", 0);
  CVxLiteVariantR copy(r);
  EXPECT_EQ(copy.GetCurrentOffset(), 0u);  // the copy's cursor starts at 0
  copy.FirstValue();
  EXPECT_EQ(copy.Get(u"x", 0), 1);  // with the same level open
  CVxLiteVariantR assigned;
  assigned = r;
  qdr_test::assignToItself(assigned);
  assigned.FirstValue();
  EXPECT_EQ(assigned.Get(u"z", 0), 3);

  void* block = CVxAlloc::Alloc(0, 16, 16);
  std::memcpy(block, "\x02\x00\x07\x00\x00\x00", 6);
  r.SetPointer(block, 6, 16);
  EXPECT_EQ(r.GetCurrentValue(0), 7);
  EXPECT_EQ(r.ClearPointer(), VX_OK);
  EXPECT_EQ(r.GetSize(), 0u);
  EXPECT_EQ(r.GetCurrentType(), vxLV_END);
  CVxAlloc::Free(block);  // ours again after ClearPointer
  r.SetPointer(nullptr, 5, 5);
  EXPECT_EQ(r.GetSize(), 0u);
  EXPECT_EQ(r.Clear(), VX_OK);
}

// The call forms of the library's other users compile and behave as written
// there (a bool compress flag, unsigned __int64 counts, LevelBegin with a count).
TEST(LiteReader, CallFormsOfOtherUsers) {
  CVxLiteVariantW w;
  w.LevelBegin(u"SVxImageAttributes");
  w.Set(512u, u"uiWidth");
  const unsigned char words[] = {1, 0, 0, 0};
  w.Set(CVxByteArray(words, 4), u"Ma");
  w.LevelEnd();
  CVxLiteVariantR r;
  ASSERT_NE(w.Finalize(r, false), nullptr);
  unsigned count = 0;
  ASSERT_EQ(r.LevelBegin(u"SVxImageAttributes", &count), VX_OK);
  EXPECT_EQ(count, 2u);
  r.FirstValue();
  EXPECT_EQ(r.Get(u"uiWidth", 0u), 512u);
  unsigned __int64 bytes = 0;
  EXPECT_NE(r.GetCurrentValue(&bytes), nullptr);
  EXPECT_EQ(bytes, 4u);
  CVxStringW text;
  r.GetCurrentValueCVxStringW(text, u"");
  EXPECT_EQ(r.LevelEnd(), VX_OK);
  EXPECT_EQ(r.GetCurrentType(), vxLV_LEVEL);
}
