// The lite buffer format as the writer makes it: the worked byte examples,
// name storage, item order, levels, Append, Finalize and copies.
#include "LiteTestSupport.h"
#include "qdr_system/memory/CVxByteArray.h"

#include <QString>

#include <random>

using namespace lite_test;

namespace {

// Finalize empties the writer, so a second call on the same writer gives no bytes unless something
// was written in between. Levels still open are closed on the way.
Bytes finish(CVxLiteVariantW& writer) {
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);
  return bytesOf(reader);
}

// The table entries of the level record at `at`, in table order, as the names
// of the items they point to.
std::vector<std::u16string> tableNames(const Bytes& b, std::size_t at) {
  // A level record is type, name count n, n name units of 2 bytes, a 4-byte item count and an
  // 8-byte table offset. With n = 2 the item count stands at 6 and the table offset at 10.
  const std::size_t n = b[at + 1];
  const std::uint32_t count = u32At(b, at + 2 + 2 * n);
  const std::uint64_t table = u64At(b, at + 6 + 2 * n);
  std::vector<std::u16string> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Table and item offsets both count from the start of the level record, not of the buffer. In
    // the "L" example below the table is at 28 (0x1C) and its one entry, 18 (0x12), leads to item
    // "x".
    const std::size_t item = at + u64At(b, at + table + 8 * i);
    std::u16string name;
    for (std::size_t k = 0; k < b[item + 1]; ++k) {
      const char16_t unit = char16_t(b[item + 2 + 2 * k] | (b[item + 3 + 2 * k] << 8));
      // The stored NUL is dropped so that the names compare equal to plain literals.
      if (unit) name += unit;
    }
    names.push_back(name);
  }
  return names;
}

// True if Set(v, name) compiles. Both types are template parameters, so a missing, deleted or
// ambiguous overload makes the concept false instead of stopping the build.
template <class W, class V>
concept CanSet = requires(W& w, V v) {
  w.Set(v, u"n");
};

}  // namespace

TEST(LiteWriter, WorkedExamplesAreExact) {
  CVxLiteVariantW level;
  ASSERT_EQ(level.LevelBegin(u"L"), VX_OK);
  ASSERT_EQ(level.Set(5, u"x"), VX_OK);
  ASSERT_EQ(level.LevelEnd(), VX_OK);
  EXPECT_EQ(finish(level), hex("0B 02 4C 00 00 00 01 00 00 00 1C 00 00 00 00 00 00 00"
                               "02 02 78 00 00 00 05 00 00 00"
                               "12 00 00 00 00 00 00 00"));

  CVxLiteVariantW top;
  top.Set(true, u"a");
  const unsigned char three[] = {1, 2, 3};
  top.Set(CVxByteArray(three, 3), u"b");
  // Records follow one another without padding: the block record starts at byte 7, directly behind
  // the bool.
  EXPECT_EQ(finish(top), hex("01 02 61 00 00 00 01"
                             "09 02 62 00 00 00 03 00 00 00 00 00 00 00 01 02 03"));

  CVxLiteVariantW one;
  one.Set(true, u"a");
  CVxLiteVariantR reader;
  one.Finalize(reader, 0);
  EXPECT_EQ(bytesOf(reader), hex("01 02 61 00 00 00 01"));
  EXPECT_EQ(reader.GetAllocated(), 4096u);

  CVxLiteVariantW empty;
  empty.LevelBegin(nullptr);
  // Without name and items the record is 2 + 4 + 8 = 14 bytes, and the table offset 0x0E points to
  // its very end, where an empty table begins.
  EXPECT_EQ(finish(empty), hex("0B 00 00 00 00 00 0E 00 00 00 00 00 00 00"));
}

TEST(LiteWriter, EveryValueTypeHasItsRecord) {
  CVxLiteVariantW w;
  w.Set(-2, nullptr);
  // An empty name is stored like a null one, with a count of 0 and no NUL.
  w.Set(3u, u"");
  w.Set(__int64(-4), nullptr);
  w.Set((unsigned __int64)5, nullptr);
  w.Set(1.5, nullptr);
  w.Set(reinterpret_cast<void*>(0x1122334455667788), nullptr);
  w.Set(u"hi", nullptr);
  // A QString becomes a block of UTF-8 bytes with a count and no terminator, whereas the UTF-16
  // text above is type 8, ended by a NUL and without a count.
  w.Set(QString::fromUtf8("\xC3\xA9"), nullptr);
  const std::size_t two = 2;
  w.Set("\x07\x08", two, nullptr);
  EXPECT_EQ(finish(w), hex("02 00 FE FF FF FF"
                           "03 00 03 00 00 00"
                           "04 00 FC FF FF FF FF FF FF FF"
                           "05 00 05 00 00 00 00 00 00 00"
                           "06 00 00 00 00 00 00 00 F8 3F"
                           "07 00 88 77 66 55 44 33 22 11"
                           "08 00 68 00 69 00 00 00"
                           "09 00 02 00 00 00 00 00 00 00 C3 A9"
                           "09 00 02 00 00 00 00 00 00 00 07 08"));
  // Pointers convert to bool implicitly, so without a barrier in the overloads such a call would
  // compile and store `true` in place of the text.
  static_assert(!CanSet<CVxLiteVariantW, const char*>, "narrow text must not become a bool record");
  static_assert(!CanSet<CVxLiteVariantW, const wchar_t*>, "32-bit text must not become a bool record");
  static_assert(CanSet<CVxLiteVariantW, long long> && CanSet<CVxLiteVariantW, std::size_t>);
}

TEST(LiteWriter, RefusalsLeaveTheWriterUnchanged) {
  CVxLiteVariantW w;
  EXPECT_EQ(w.LevelEnd(), VX_E_NOTFOUND);
  w.Set(true, u"a");
  // At the top a level can be opened only while the buffer is empty, and the bool is already
  // there.
  EXPECT_EQ(w.LevelBegin(u"b"), VX_E_NOTFOUND);
  EXPECT_EQ(w.Set(static_cast<const vxwchar*>(nullptr), u"t"), VX_E_NOTFOUND);
  const std::size_t five = 5;
  EXPECT_EQ(w.Set(static_cast<const void*>(nullptr), five, u"t"), VX_E_NOTFOUND);
  w.Set(1, u"c");  // lands at the top level
  // Exactly the two accepted records, so no refused call left a partial header or an open level
  // behind.
  EXPECT_EQ(finish(w), hex("01 02 61 00 00 00 01 02 02 63 00 00 00 01 00 00 00"));
}

TEST(LiteWriter, NamesAreStoredWithAtMost255Units) {
  struct Row {
    std::size_t length;
    unsigned stored;
    bool storedNul;
  };
  // The count is one byte and includes the NUL where that fits: 254 units and a NUL make 255, a
  // name of 255 fills the space and goes without, and 300 are cut to 255.
  for (const Row row : {Row{1, 2, true}, Row{254, 255, true}, Row{255, 255, false}, Row{300, 255, false}}) {
    SCOPED_TRACE(row.length);
    const std::u16string name(row.length, u'n');
    CVxLiteVariantW w;
    w.Set(7, name.c_str());
    const Bytes b = finish(w);
    ASSERT_EQ(b[1], row.stored);
    // The last stored unit, read low byte first; for 255 stored units it stands at bytes 510 and
    // 511.
    const char16_t last = char16_t(b[2 + 2 * (row.stored - 1)] | (b[3 + 2 * (row.stored - 1)] << 8));
    EXPECT_EQ(last == 0, row.storedNul);
    EXPECT_EQ(b.size(), 2 + 2 * std::size_t(row.stored) + 4);

    CVxLiteVariantR r;
    load(r, b);
    EXPECT_EQ(r.GetCurrentName().GetLength(), std::min<std::size_t>(row.length, 255));
    // The lookup uses the whole name given, so a name that was cut when stored can no longer be
    // found by its long form.
    EXPECT_EQ(r.Get(name.c_str(), -1), row.length <= 255 ? 7 : -1);  // 300 units never match
  }
}

TEST(LiteWriter, LevelTablesAreInCodeUnitOrderAndKeepDuplicates) {
  CVxLiteVariantW w;
  w.LevelBegin(u"L");
  for (const char16_t* name : {u"b", u"B", u"ab", static_cast<const char16_t*>(nullptr), u"abc", u"ab"}) w.Set(1, name);
  w.LevelEnd();
  const Bytes b = finish(w);
  // The nameless item comes first, "B" (0x42) goes before "a" (0x61), a prefix before the longer
  // name, and both "ab" items stay. The reader's binary search relies on this order.
  EXPECT_EQ(tableNames(b, 0), (std::vector<std::u16string>{u"", u"B", u"ab", u"ab", u"abc", u"b"}));
  EXPECT_EQ(CVxLiteVariantW::CompareItems(b.data(), b.data()), 0);
}

TEST(LiteWriter, LevelsGrowBeyondTheirFirstTables) {
  // 33 items outgrow the first 32 item offsets; 9 nested levels the first 8 entries.
  CVxLiteVariantW w;
  w.LevelBegin(u"root");
  // The names run from "iA" to "ia", as 'A' + 32 is 'a', so all 33 differ.
  for (int i = 0; i < 33; ++i) w.Set(i, (u"i" + std::u16string(1, char16_t(u'A' + i))).c_str());
  for (int depth = 0; depth < 9; ++depth) w.LevelBegin(u"d");
  w.Set(99, u"deep");
  CVxLiteVariantR r;
  // All ten levels are still open here and Finalize has to close them from the innermost outwards.
  ASSERT_NE(w.Finalize(r, 0), nullptr);
  unsigned count = 0;
  ASSERT_EQ(r.LevelBegin(u"root", &count), VX_OK);
  // 33 ints and the outermost "d"; the deeper levels count as items of their own parents.
  EXPECT_EQ(count, 34u);
  for (int i = 32; i >= 0; --i) EXPECT_EQ(r.Get((u"i" + std::u16string(1, char16_t(u'A' + i))).c_str(), -1), i);
  for (int depth = 0; depth < 9; ++depth) ASSERT_EQ(r.LevelBegin(u"d"), VX_OK);
  EXPECT_EQ(r.Get(u"deep", 0), 99);
}

TEST(LiteWriter, AppendCopiesARecordWithItsSubtree) {
  CVxLiteVariantW source;
  source.LevelBegin(u"cfg");
  // "b" is written before "a", so the order of the items in the buffer differs from that of the
  // table.
  source.Set(2, u"b");
  source.Set(1, u"a");
  source.LevelBegin(u"sub");
  source.Set(u"t", u"x");
  source.LevelEnd();
  source.LevelEnd();
  CVxLiteVariantR reader;
  source.Finalize(reader, 0);
  const Bytes level = bytesOf(reader);

  CVxLiteVariantW target;
  target.Set(true, u"first");
  ASSERT_EQ(target.Append(reader), VX_OK);  // a level at the top of a non-empty buffer
  target.LevelBegin(nullptr);               // refused at the top: stays flat
  // The same record is copied again, which shows that Append leaves the cursor of its source where
  // it was.
  ASSERT_EQ(target.Append(reader), VX_OK);
  const Bytes out = finish(target);
  const Bytes first = hex("01 0C 66 00 69 00 72 00 73 00 74 00 00 00 01");
  ASSERT_EQ(out.size(), first.size() + 2 * level.size());
  // Offsets inside a level are relative to its own record, so the whole subtree can be copied byte
  // for byte to another position without adjusting it.
  EXPECT_TRUE(std::equal(level.begin(), level.end(), out.begin() + first.size()));
  EXPECT_EQ(tableNames(out, first.size()), (std::vector<std::u16string>{u"a", u"b", u"sub"}));

  CVxLiteVariantR copied;
  load(copied, out);
  // Top-level names are matched only at the cursor, so the first record has to be passed before
  // "cfg" can be opened.
  copied.NextValue();
  ASSERT_EQ(copied.LevelBegin(u"cfg"), VX_OK);
  ASSERT_EQ(copied.LevelBegin(u"sub"), VX_OK);
  CVxStringW text;
  EXPECT_EQ(copied.GetCVxStringW(text, u"x", u"").GetStdString(), u"t");

  // Into an open level of the writer, the copy becomes one item.
  reader.Reset();
  CVxLiteVariantW nested;
  nested.LevelBegin(u"outer");
  nested.Append(reader);
  nested.LevelEnd();
  CVxLiteVariantR r2;
  nested.Finalize(r2, 0);
  EXPECT_EQ(r2.Get(u"\\outer\\cfg\\a", 0), 1);

  // No record at the cursor: nothing written.
  reader.NextValue();
  // The cursor is now behind the only top-level record, at the end of the buffer.
  EXPECT_EQ(target.Append(reader), VX_E_NOTFOUND);
  EXPECT_EQ(target.Append(CVxLiteVariantR()), VX_E_NOTFOUND);
}

TEST(LiteWriter, FinalizeClosesLevelsAndEmptiesTheWriter) {
  CVxLiteVariantW w;
  w.LevelBegin(u"a");
  w.LevelBegin(u"b");
  w.Set(1, u"x");
  CVxLiteVariantW copy(w);  // a copy with two open levels finishes on its own
  CVxLiteVariantW assigned;
  assigned = w;
  CVxLiteVariantR r;
  void* start = w.Finalize(r, 0);
  EXPECT_EQ(start, r.GetData(0));
  EXPECT_EQ(r.GetAllocated(), 4096u);  // the writer's own block
  EXPECT_EQ(r.Get(u"\\a\\b\\x", 0), 1);
  // `w` has been emptied by now, so equal bytes prove that the copies own both their data and
  // their list of open levels.
  EXPECT_EQ(finish(copy), bytesOf(r));
  EXPECT_EQ(finish(assigned), bytesOf(r));
  // Emptied and usable again.
  EXPECT_EQ(finish(w), Bytes());
  w.Set(2, u"y");
  EXPECT_EQ(finish(w), hex("02 02 79 00 00 00 02 00 00 00"));
  CVxLiteVariantR empty;
  // Nothing was written, so there is no start to return.
  EXPECT_EQ(CVxLiteVariantW().Finalize(empty, 0), nullptr);
  EXPECT_EQ(empty.GetSize(), 0u);
}

TEST(LiteWriter, FinalizeCompressedGivesTheLV0ZForm) {
  const std::vector<unsigned char> zeros(100000, 0);
  CVxLiteVariantW w;
  w.Set(zeros.data(), zeros.size(), u"z");
  CVxLiteVariantR r;
  ASSERT_NE(w.Finalize(r, 1), nullptr);
  Bytes b = bytesOf(r);
  ASSERT_GT(b.size(), 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "LV0Z");
  // 2 bytes for type and name count, 4 for the name "z", 8 for the block count and 100000 of data.
  EXPECT_EQ(u64At(b, 4), 100014u);
  EXPECT_LT(b.size(), 1000u);
  std::size_t count = 0;
  ASSERT_NE(r.Get(u"z", &count), nullptr);  // inflated on first access
  EXPECT_EQ(count, zeros.size());

  // The fixed seed yields the same noise in each run, so the size check below is repeatable.
  std::mt19937 random(7);
  std::vector<unsigned char> noise(5000);
  for (auto& byte : noise) byte = static_cast<unsigned char>(random());
  CVxLiteVariantW w2;
  w2.Set(noise.data(), noise.size(), u"n");
  ASSERT_NE(w2.Finalize(r, 1), nullptr);
  // The raw record is 14 + 5000 bytes and the head adds 12. Noise makes the stream longer than its
  // input, yet there is no fallback to the raw form.
  EXPECT_GT(r.GetSize(), 12 + 5014u);  // does not shrink, but is compressed as well
  unsigned char back[5000];
  EXPECT_EQ(r.Get(u"n", back, sizeof back), VX_OK);
  EXPECT_EQ(std::memcmp(back, noise.data(), sizeof back), 0);
}
