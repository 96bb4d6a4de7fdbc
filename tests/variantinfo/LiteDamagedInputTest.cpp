// Hand-made damaged lite buffers and files: each is no record (or a refused
// file) where it is damaged, never read past, never walked forever, and the
// exerciser shared with the fuzz target finds no broken invariant.
#include "LiteExercise.h"
#include "LiteTestSupport.h"
#include "TempDir.h"

#include <zlib.h>

using namespace lite_test;

namespace {

// Builds the 14-byte head of a nameless level: type, name length 0, a 4-byte count and an 8-byte
// table offset. Offsets count from the start of the level, so 14 is the smallest one that lies
// past the head.
Bytes levelHead(std::uint32_t count, std::uint64_t table) {
  Bytes b = hex("0B 00");
  appendU32(b, count);
  appendU64(b, table);
  return b;
}

// Takes `head` by value, so a caller can extend the same prefix again without changing it.
Bytes withTail(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// `rawLength` is written as given and is not compared with raw.size(), which lets a test state a
// false length in front of a good zlib stream.
Bytes compressedForm(std::uint64_t rawLength, const Bytes& raw) {
  Bytes out = hex("4C 56 30 5A");
  appendU64(out, rawLength);
  uLongf size = compressBound(raw.size());
  Bytes stream(size);
  compress2(stream.data(), &size, raw.data(), raw.size(), 6);
  // compress2 replaces `size` with the length really used. The rest of the block reserved by
  // compressBound must not be copied.
  out.insert(out.end(), stream.begin(), stream.begin() + long(size));
  return out;
}

// A level holding one int item "v" whose table entry is `entry`.
Bytes levelWithEntry(std::uint64_t entry) {
  // The item takes ten bytes after the 14-byte head, so the table is at 24. An `entry` of 14
  // therefore makes a valid level.
  Bytes b = withTail(levelHead(1, 24), hex("02 02 76 00 00 00 05 00 00 00"));
  appendU64(b, entry);
  return b;
}

// `depth` nested nameless levels, each holding only the next.
Bytes nestedLevels(int depth) {
  Bytes inner;
  // Builds from the inside out. The innermost level is a bare head of 14 bytes, and each further
  // level adds a head and one table entry, 22 bytes: depth 3 gives 14, 36, then 58.
  for (int i = 0; i < depth; ++i) {
    const bool hasItem = !inner.empty();
    Bytes level = levelHead(hasItem ? 1 : 0, 14 + inner.size());
    level.insert(level.end(), inner.begin(), inner.end());
    if (hasItem) appendU64(level, 14);
    inner.swap(level);
  }
  return inner;
}

// Rows with `firstIsRecord` false must behave like an empty reader. In the others the first head
// is acceptable, and the exerciser has to cope with what is inside.
struct Row {
  const char* what;
  Bytes bytes;
  bool firstIsRecord;  // IsNextValue at cursor 0
};

// The huge values are there to provoke wrap-around. With a table offset of 2^64-1, for example,
// adding the 8 bytes of one entry gives 7, which would look like a position inside the buffer.
std::vector<Row> damagedBuffers() {
  Bytes uncheckedLevel = levelWithEntry(14);
  // The inner level starts at 14 and puts its table 40 bytes further on, at 54, while the outer
  // table is at 28 and the buffer ends at 36.
  Bytes innerPastOuter = withTail(levelHead(1, 14 + 14), levelHead(0, 40));  // inner table past outer's
  appendU64(innerPastOuter, 14);
  Bytes oldBadItem = hex("0A 00");
  appendU32(oldBadItem, 1);
  appendU64(oldBadItem, 14);
  appendU64(oldBadItem, 3);  // item offset inside the head
  Bytes cutStream = compressedForm(7, hex("01 02 61 00 00 00 01"));
  // The stated length is correct here, so the missing end of the stream is the one thing wrong.
  cutStream.resize(cutStream.size() - 5);
  return {
      {"text without NUL", hex("08 02 61 00 00 00 62 00 63 00"), false},
      {"text with an odd last byte", hex("08 00 61 00 62"), false},
      {"byte-array count past the end", withTail(hex("09 00 64 00 00 00 00 00 00 00"), hex("01 02 03")), false},
      {"byte-array count 2^63", withTail(hex("09 00 00 00 00 00 00 00 00 80"), hex("01 02 03")), false},
      {"name past the end", hex("02 FF 61 00 62 00"), false},
      {"value past the end", hex("06 00 00 00 00 00"), false},
      {"type 12", hex("0C 00 00 00 00 00 00 00"), false},
      {"type 255", hex("FF 00 00 00 00 00 00 00"), false},
      {"zero table offset", levelHead(0, 0), false},
      {"table offset inside the head", levelHead(0, 13), false},
      {"huge table offset", levelHead(0, std::uint64_t(1) << 63), false},
      {"table offset 2^64-1", levelHead(1, ~std::uint64_t(0)), false},
      {"huge item count", levelHead(0xFFFFFFFF, 14), false},
      {"inner table past the outer table", innerPastOuter, true},
      {"entry pointing at the level itself", levelWithEntry(0), true},
      {"entry pointing into the table", levelWithEntry(24), true},
      {"entry 2^63", levelWithEntry(std::uint64_t(1) << 63), true},
      {"valid level", uncheckedLevel, true},
      {"old form with an item inside its head", oldBadItem, true},
      {"raw length 2^40", compressedForm(std::uint64_t(1) << 40, hex("01 02 61 00 00 00 01")), false},
      {"raw length 2^63", compressedForm(std::uint64_t(1) << 63, hex("01 02 61 00 00 00 01")), false},
      {"raw length shorter than the stream", compressedForm(3, hex("01 02 61 00 00 00 01")), false},
      {"raw length longer than the stream", compressedForm(8, hex("01 02 61 00 00 00 01")), false},
      {"stream cut off", cutStream, false},
      {"deeper than the tree-depth limit", nestedLevels(kMaxTreeDepth + 5), true},
  };
}

}  // namespace

TEST(LiteDamagedInput, EveryDamagedBufferIsNoRecordAndWalksClean) {
  for (const Row& row : damagedBuffers()) {
    SCOPED_TRACE(row.what);
    CVxLiteVariantR r;
    load(r, row.bytes);
    EXPECT_EQ(r.IsNextValue(), row.firstIsRecord);
    // With no record at the cursor, typed reads hand back the caller's default, the byte-array
    // read gives null, and the writer refuses to append.
    if (!row.firstIsRecord) {
      EXPECT_EQ(r.GetCurrentType(), vxLV_END);
      EXPECT_EQ(r.NextValue(), VX_E_NOTFOUND);
      EXPECT_EQ(r.CurrentLevelBegin(nullptr), VX_E_NOTFOUND);
      EXPECT_EQ(r.GetCurrentValue(-1), -1);
      CVxStringW text;
      EXPECT_EQ(r.GetCurrentValueCVxStringW(text, u"d").GetStdString(), u"d");
      std::size_t count = 0;
      EXPECT_EQ(r.GetCurrentValue(&count), nullptr);
      CVxLiteVariantW w;
      EXPECT_EQ(w.Append(r), VX_E_NOTFOUND);
    }
    // Loads the bytes again so that the exerciser starts from a new buffer, whatever the calls
    // above did to the reader.
    load(r, row.bytes);
    exerciseReader(r, [](const char* broken) { ADD_FAILURE() << broken; });
  }
}

TEST(LiteDamagedInput, DamageInsideLevelsIsContained) {
  CVxLiteVariantR r;
  // A table entry that points at the level itself finds nothing.
  load(r, levelWithEntry(0));
  ASSERT_EQ(r.CurrentLevelBegin(nullptr), VX_OK);
  r.NextValue();  // off the fast path: the binary search follows the entry
  EXPECT_EQ(r.Get(u"v", -1), -1);
  load(r, levelWithEntry(14));
  ASSERT_EQ(r.CurrentLevelBegin(nullptr), VX_OK);
  r.NextValue();
  // The same steps as before with a correct entry find 5, so it was the entry that made the first
  // search fail.
  EXPECT_EQ(r.Get(u"v", -1), 5);

  // An old-form buffer that fails a check stays unconverted and cannot be opened.
  Bytes old = hex("0A 00");
  appendU32(old, 1);
  appendU64(old, 14);
  appendU64(old, 3);
  load(r, old);
  EXPECT_EQ(r.CurrentLevelBegin(nullptr), VX_E_NOTFOUND);
  // VX_OK does not mean that anything was converted: the bytes must be the same as before.
  EXPECT_EQ(r.ConvertLV31toLV32(), VX_OK);
  EXPECT_EQ(bytesOf(r), old);

  // Levels open at most kMaxTreeDepth deep, the writer refuses deeper ones.
  load(r, nestedLevels(kMaxTreeDepth + 5));
  int opened = 0;
  while (r.CurrentLevelBegin(nullptr) == VX_OK) ++opened;
  // The buffer holds five levels more than the limit, so it is the limit and not the data that
  // ends the loop.
  EXPECT_EQ(opened, kMaxTreeDepth);
  CVxLiteVariantW w;
  // The bound in the loop lets one level too many be counted. A writer without a limit would then
  // give kMaxTreeDepth + 1 and fail the check, not loop forever.
  int begun = 0;
  while (begun <= kMaxTreeDepth && w.LevelBegin(nullptr) == VX_OK) ++begun;
  EXPECT_EQ(begun, kMaxTreeDepth);

  // A stream that fails leaves the reader without records and no huge block.
  for (std::uint64_t raw : {std::uint64_t(1) << 40, std::uint64_t(1) << 63, std::uint64_t(3)}) {
    load(r, compressedForm(raw, hex("01 02 61 00 00 00 01")));
    EXPECT_EQ(r.GetCurrentType(), vxLV_END);
    // The stated length must not be reserved up front. Even for 2^40 the reader may hold only a
    // small block.
    EXPECT_LT(r.GetAllocated(), 4096u);
  }
}

TEST(LiteDamagedInput, DamagedFilesAreRefusedAndLeaveTheReader) {
  qdr_test::TempDir dir;
  const Bytes good = hex("02 02 61 00 00 00 01 00 00 00");
  const Bytes raw = hex("01 02 61 00 00 00 01");
  struct FileRow {
    const char* what;
    Bytes bytes;
  };
  Bytes cut = compressedForm(7, raw);
  // Removes four bytes, the size of the checksum that ends a zlib stream, so the data may inflate
  // but the stream is never complete.
  cut.resize(cut.size() - 4);
  // Four marker bytes and the 8-byte length make 12 bytes, with no stream behind them.
  Bytes lengthOnly = hex("4C 56 30 5A");
  appendU64(lengthOnly, 7);
  const FileRow rows[] = {
      {"raw length 2^40", compressedForm(std::uint64_t(1) << 40, raw)},
      {"raw length 2^63", compressedForm(std::uint64_t(1) << 63, raw)},
      {"fewer bytes than stated", compressedForm(8, raw)},
      {"more bytes than stated", compressedForm(6, raw)},
      {"stream cut off", cut},
      {"12 bytes", lengthOnly},
      {"not zlib", withTail(lengthOnly, hex("00 11 22 33 44 55"))},
  };
  for (const FileRow& row : rows) {
    SCOPED_TRACE(row.what);
    qdr_test::writeBytes(dir.file("bad.lv"), row.bytes);
    CVxLiteVariantR r;
    // The reader holds a good record before each load, so the last check can tell an untouched
    // reader from an emptied one.
    load(r, good);
    EXPECT_EQ(r.LoadFromFile(dir.fileW(u"bad.lv").c_str(), false, false), VX_E_NOTFOUND);
    EXPECT_EQ(bytesOf(r), good);
  }
}
