// Lite files: the raw "LV00" and compressed "LV0Z" forms, the storage folder,
// and the outside check of the compressed form against Python's zlib.
#include "LiteTestSupport.h"
#include "OutsideTool.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "w32_system/VxStorage.h"

#include <cstdio>
#include <filesystem>

using namespace lite_test;

namespace {

// A single bool record: type 1, a name count of 2 units, "a" with its NUL, then the value byte 1,
// so 1 + 1 + 4 + 1 = 7 bytes.
const Bytes kSeven = hex("01 02 61 00 00 00 01");

// Wraps `raw` in one block record named "r" and finalizes with the compress flag, so the result
// holds the "LV0Z" form of 2 + 4 + 8 + raw.size() bytes rather than of `raw` itself.
Bytes compressedOf(const Bytes& raw) {
  CVxLiteVariantW w;
  w.Set(raw.data(), raw.size(), u"r");
  CVxLiteVariantR r;
  w.Finalize(r, 1);
  return bytesOf(r);
}

}  // namespace

TEST(LiteFile, RawAndCompressedRoundTrips) {
  qdr_test::TempDir dir;
  CVxLiteVariantR r;
  load(r, kSeven);
  ASSERT_EQ(r.SaveToFile(dir.fileW(u"raw.lv").c_str(), false, false, false), VX_OK);
  Bytes expected = hex("4C 56 30 30");
  expected.insert(expected.end(), kSeven.begin(), kSeven.end());
  EXPECT_EQ(qdr_test::readBytes(dir.file("raw.lv")), expected);

  ASSERT_EQ(r.SaveToFile(dir.fileW(u"z.lv").c_str(), true, false, false), VX_OK);
  const Bytes z = qdr_test::readBytes(dir.file("z.lv"));
  // 12 bytes are the fixed head, 4 of magic and 8 of raw length; anything beyond them is the
  // stream.
  ASSERT_GT(z.size(), 12u);
  EXPECT_EQ(std::string(z.begin(), z.begin() + 4), "LV0Z");
  // The stated length counts the buffer alone, 7 bytes, and includes neither the magic nor the
  // length field.
  EXPECT_EQ(u64At(z, 4), 7u);

  for (const char16_t* name : {u"raw.lv", u"z.lv"}) {
    CVxLiteVariantR loaded;
    // The target starts with another record and its cursor past it, so the checks below show that
    // loading replaces the buffer and also puts the cursor back to 0.
    load(loaded, hex("02 00 01 00 00 00"));
    loaded.NextValue();
    ASSERT_EQ(loaded.LoadFromFile(dir.fileW(name).c_str(), false, false), VX_OK);
    EXPECT_EQ(bytesOf(loaded), kSeven);
    EXPECT_EQ(loaded.GetCurrentOffset(), 0u);
    EXPECT_TRUE(loaded.Get(u"a", false));
  }

  // A longer old file is cut to the new length.
  qdr_test::writeBytes(dir.file("raw.lv"), Bytes(100, 0x33));
  ASSERT_EQ(r.SaveToFile(dir.fileW(u"raw.lv").c_str(), false, false, false), VX_OK);
  // 4 bytes of magic and the 7 of the buffer; a file that was only overwritten from its start
  // would still have 100.
  EXPECT_EQ(qdr_test::readBytes(dir.file("raw.lv")).size(), 11u);
}

TEST(LiteFile, CompressedReadersAreSavedAsTheyAreOrInflated) {
  qdr_test::TempDir dir;
  const Bytes compressed = compressedOf(Bytes(50, 0xAB));
  CVxLiteVariantR r;
  load(r, compressed);
  // The buffer already begins with "LV0Z", so it goes to disk unchanged; compressing again or
  // putting another magic in front would make the file differ from the buffer.
  ASSERT_EQ(r.SaveToFile(dir.fileW(u"z.lv").c_str(), true, false, false), VX_OK);
  EXPECT_EQ(qdr_test::readBytes(dir.file("z.lv")), compressed);  // no second magic
  EXPECT_EQ(bytesOf(r), compressed);

  ASSERT_EQ(r.SaveToFile(dir.fileW(u"raw.lv").c_str(), false, false, false), VX_OK);
  const Bytes raw = qdr_test::readBytes(dir.file("raw.lv"));
  // Magic 4, type and name count 2, name "r" with its NUL 4, block count 8 and 50 data bytes: 68
  // in all.
  ASSERT_EQ(raw.size(), 4 + 2 + 4 + 8 + 50u);
  EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "LV00");
  EXPECT_EQ(bytesOf(r), Bytes(raw.begin() + 4, raw.end()));  // the reader is inflated too
}

TEST(LiteFile, EmptyBuffersAndRefusedFiles) {
  qdr_test::TempDir dir;
  CVxLiteVariantR empty;
  ASSERT_EQ(empty.SaveToFile(dir.fileW(u"ez.lv").c_str(), true, false, false), VX_OK);
  // An empty buffer gives the bare magic in both forms, without even a length field in the
  // compressed one.
  EXPECT_EQ(qdr_test::readBytes(dir.file("ez.lv")), hex("4C 56 30 5A"));
  ASSERT_EQ(empty.SaveToFile(dir.fileW(u"er.lv").c_str(), false, false, false), VX_OK);
  EXPECT_EQ(qdr_test::readBytes(dir.file("er.lv")), hex("4C 56 30 30"));

  CVxLiteVariantR r;
  load(r, kSeven);
  // The two empty files load differently: the compressed one lacks its 8-byte length and is
  // refused, while the raw one is a valid buffer of 0 bytes.
  EXPECT_EQ(r.LoadFromFile(dir.fileW(u"ez.lv").c_str(), false, false), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), kSeven);
  ASSERT_EQ(r.LoadFromFile(dir.fileW(u"er.lv").c_str(), false, false), VX_OK);
  EXPECT_EQ(r.GetSize(), 0u);

  load(r, kSeven);
  // The records behind this magic are those of kSeven, so "LV01" in place of "LV00" is the sole
  // reason for the refusal.
  qdr_test::writeBytes(dir.file("v1.lv"), hex("4C 56 30 31 01 02 61 00 00 00 01"));
  qdr_test::writeBytes(dir.file("short.lv"), hex("4C 56"));
  for (const char16_t* name : {u"v1.lv", u"missing.lv", u"short.lv"}) {
    EXPECT_EQ(r.LoadFromFile(dir.fileW(name).c_str(), false, false), VX_E_NOTFOUND);
    EXPECT_EQ(bytesOf(r), kSeven);
  }
  EXPECT_EQ(r.LoadFromFile(nullptr, false, false), VX_E_BADARG);
  const std::u16string tooLong = dir.pathW() + u"/" + std::u16string(300, u'x');
  // A path that is too long is a bad argument, a different result from the VX_E_NOTFOUND of a path
  // that cannot be opened.
  EXPECT_EQ(r.SaveToFile(tooLong.c_str(), false, false, false), VX_E_BADARG);
  // A folder of the path that is a file: the file cannot be opened.
  EXPECT_EQ(r.SaveToFile(dir.fileW(u"v1.lv/y.lv").c_str(), false, false, false), VX_E_NOTFOUND);
}

TEST(LiteFile, StorageFolderIsMadeAndUsed) {
  qdr_test::TempDir dir;
  VX_SetStorageRoot(dir.pathW().c_str());
  CVxLiteVariantR r;
  load(r, kSeven);
  // Results are kept in locals and checked after the storage root is reset. A failing ASSERT
  // leaves the test at once, and the root would then still point into this test's temporary folder
  // for later tests.
  const int saved = r.SaveToFile(u"sub\\deeper\\f.lv", true, true, true);
  CVxLiteVariantR back;
  const int loaded = back.LoadFromFile(u"sub\\deeper\\f.lv", true, true);
  vxwchar folder[260];
  VX_GetStoragePath(folder, 260, VX_STORAGE_CACHE);
  VX_SetStorageRoot(nullptr);
  ASSERT_EQ(saved, VX_OK);
  ASSERT_EQ(loaded, VX_OK);
  EXPECT_EQ(bytesOf(back), kSeven);
  const std::u16string f(folder);
  // The path is narrowed unit by unit, which holds for ASCII paths only. The backslashes of the
  // saved name have become real folders.
  EXPECT_TRUE(std::filesystem::exists(std::string(f.begin(), f.end()) + "/sub/deeper/f.lv"));
}

// The compressed form is "LV0Z", the raw length, then exactly what Python's
// zlib.compress(raw, 6) gives; Python's zlib.decompress gives the raw bytes back.
TEST(LiteFile, CompressedFormMatchesPythonZlib) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  qdr_test::TempDir dir;
  CVxLiteVariantW w;
  w.LevelBegin(u"cfg");
  // Names repeat every 26 rounds and "t" in each one, so the level has 1000 items with many
  // duplicates and plenty for the compressor to find.
  for (int i = 0; i < 500; ++i) {
    w.Set(i * 7, (u"k" + std::u16string(1, char16_t(u'A' + i % 26))).c_str());
    w.Set(u"some repeated text", u"t");
  }
  w.LevelEnd();
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  const Bytes raw = bytesOf(r);
  qdr_test::writeBytes(dir.file("raw.bin"), raw);
  ASSERT_EQ(r.SaveToFile(dir.fileW(u"file.lv").c_str(), true, false, false), VX_OK);
  CVxLiteVariantW again;
  // Append copies just the record at the cursor. The buffer is one top-level level, so this copy
  // equals `raw` and both compressed results can be checked against the same file.
  again.Append(r);
  CVxLiteVariantR compressed;
  again.Finalize(compressed, 1);
  qdr_test::writeBytes(dir.file("buffer.lv"), bytesOf(compressed));

  const std::string script =
      "import sys, zlib, struct\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "for name in sys.argv[2:]:\n"
      "    data = open(name, 'rb').read()\n"
      "    assert data[:4] == b'LV0Z', name\n"
      "    assert struct.unpack('<Q', data[4:12])[0] == len(raw), name\n"
      "    assert data[12:] == zlib.compress(raw, 6), name\n"
      "    assert zlib.decompress(data[12:]) == raw, name\n";
  qdr_test::writeText(dir.file("check.py"), script);
  // The first argument is the raw buffer, the others are the compressed files to compare with it.
  // Joining stderr to stdout puts the text of a failed Python assert, with the file name, into the
  // message below.
  const qdr_test::CommandResult check =
      qdr_test::runCommand(std::string(qdr_test::kPython) + " " + dir.file("check.py") + " " + dir.file("raw.bin") +
                           " " + dir.file("file.lv") + " " + dir.file("buffer.lv") + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
}

// A caller that knows how large its files can be bounds the raw length: the
// stated length of "LV0Z" is refused before the stream is read or inflated.
TEST(LiteFile, RawLengthBoundRefusesLargerClaims) {
  qdr_test::TempDir dir;
  // These bytes are filler and not built as records; saving and loading carry them through as they
  // are.
  const Bytes raw(2000, 0x41);
  CVxLiteVariantR source;
  load(source, raw);
  ASSERT_EQ(source.SaveToFile(dir.fileW(u"z.lv").c_str(), true, false, false), VX_OK);
  ASSERT_EQ(source.SaveToFile(dir.fileW(u"r.lv").c_str(), false, false, false), VX_OK);
  for (const char16_t* name : {u"z.lv", u"r.lv"}) {
    CVxLiteVariantR r;
    load(r, kSeven);
    // The bound is inclusive and applies to both forms: 2000 raw bytes are refused at 1999 and
    // accepted at 2000. It leaves out the head, since "r.lv" itself is 2004 bytes long.
    EXPECT_EQ(r.LoadFromFile(dir.fileW(name).c_str(), false, false, 1999), VX_E_NOTFOUND);
    EXPECT_EQ(bytesOf(r), kSeven);
    ASSERT_EQ(r.LoadFromFile(dir.fileW(name).c_str(), false, false, 2000), VX_OK);
    EXPECT_EQ(bytesOf(r), raw);
  }
  // A forged claim of 2^40 bytes behind a tiny stream costs nothing.
  Bytes forged = hex("4C 56 30 5A 00 00 00 00 00 01 00 00 78 9C 03 00 00 00 00 01");
  qdr_test::writeBytes(dir.file("forged.lv"), forged);
  CVxLiteVariantR r;
  EXPECT_EQ(r.LoadFromFile(dir.fileW(u"forged.lv").c_str(), false, false, 1 << 20), VX_E_NOTFOUND);
}

// Both file readers refuse a FIFO in place of their file instead of waiting
// for a writer, and keep what they held.
TEST(LiteFile, FifosAreRefusedWithoutBlocking) {
  qdr_test::TempDir dir;
  qdr_test::Fifo fifo(dir.file("pipe.lv"));
  ASSERT_TRUE(fifo.made());
  CVxLiteVariantR r;
  load(r, kSeven);
  // Starting from VX_OK means the first status check can pass only if the call has really returned
  // and stored its result.
  int status = VX_OK;
  EXPECT_TRUE(qdr_test::returnsWithin(
      fifo, [&] { return r.LoadFromFile(dir.fileW(u"pipe.lv").c_str(), false, false); }, status));
  EXPECT_EQ(status, VX_E_NOTFOUND);
  EXPECT_TRUE(qdr_test::returnsWithin(
      fifo, [&] { return r.LoadFromXMLFile(dir.fileW(u"pipe.lv").c_str(), false, false); }, status));
  EXPECT_NE(status, VX_OK);
  EXPECT_EQ(bytesOf(r), kSeven);
}
