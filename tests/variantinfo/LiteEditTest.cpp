// The lite reader's edits: Remove, Replace, ExtractCurrent, Extract, Merge,
// their exact layouts and that a failure leaves the buffer as it was.
#include "LiteEditSupport.h"

using namespace lite_test;

namespace {

CVxLiteVariantR example() {
  CVxLiteVariantR r;
  load(r, hex(kWorkedExample));
  return r;
}

// Items are written in the order given, and nothing removes repeated names.
CVxLiteVariantR level(const vxwchar* name, std::initializer_list<std::pair<const vxwchar*, int>> items) {
  return build([&](CVxLiteVariantW& w) {
    w.LevelBegin(name);
    // The pairs hold the name first, while Set takes the value first.
    for (const auto& [n, v] : items) w.Set(v, n);
    w.LevelEnd();
  });
}

// A value by path, or -1.
int valueAt(CVxLiteVariantR& r, const vxwchar* path) { return r.Get(path, -1); }

}  // namespace

// A plain name and a null path are errors. A path such as \L\y, which matches nothing inside an
// existing level, succeeds and rebuilds the same bytes.
TEST(LiteEdit, RemoveRebuildsOnlyWhatThePathNames) {
  CVxLiteVariantR r = example();
  EXPECT_EQ(r.Remove(u"cfg"), VX_E_NOTFOUND);
  EXPECT_EQ(r.Remove(nullptr), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), hex(kWorkedExample));

  ASSERT_EQ(r.Remove(u"\\L\\y"), VX_OK);
  EXPECT_EQ(bytesOf(r), hex(kWorkedExample));

  ASSERT_EQ(r.Remove(u"\\L\\x"), VX_OK);
  // Losing the 10-byte item and its 8-byte entry takes the level from 36 to 18 bytes. The count
  // drops to 0 and the table offset moves back to hex 12, the end of the head.
  EXPECT_EQ(bytesOf(r), hex("0B 02 4C 00 00 00 00 00 00 00 12 00 00 00 00 00 00 00"));

  CVxLiteVariantR whole = example();
  // Removing the one top-level record leaves an empty buffer and still counts as success.
  ASSERT_EQ(whole.Remove(u"\\L"), VX_OK);
  EXPECT_EQ(whole.GetSize(), 0u);
}

TEST(LiteEdit, RemoveTakesEveryDuplicateAndKeepsTheRest) {
  CVxLiteVariantR r = build([](CVxLiteVariantW& w) {
    w.LevelBegin(u"L");
    w.Set(1, u"x");
    w.Set(2, u"keep");
    w.Set(3, u"x");
    w.LevelBegin(u"sub");
    w.Set(4, u"x");
    w.LevelEnd();
    w.LevelEnd();
  });
  ASSERT_EQ(r.Remove(u"\\L\\x"), VX_OK);
  unsigned count = 0;
  ASSERT_EQ(r.CurrentLevelBegin(&count), VX_OK);
  // Both records named "x" are gone, so "keep" and "sub" remain. The "x" inside "sub" has a
  // different path and is kept.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(valueAt(r, u"\\L\\keep"), 2);
  EXPECT_EQ(valueAt(r, u"\\L\\x"), -1);
  EXPECT_EQ(valueAt(r, u"\\L\\sub\\x"), 4);  // not on the path
}

TEST(LiteEdit, ShortRecordAtTheEndOfTheTopIsNotCarriedOver) {
  Bytes bytes = hex(kWorkedExample);
  const Bytes tail = hex("01 00 01");  // a bool without a name: 3 bytes
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  CVxLiteVariantR r;
  load(r, bytes);
  // The path matches nothing, yet the edit rebuilds the buffer and its size goes from 39 to 36
  // bytes. A successful edit without a match can therefore still change the bytes.
  ASSERT_EQ(r.Remove(u"\\L\\y"), VX_OK);
  EXPECT_EQ(bytesOf(r), hex(kWorkedExample));
}

TEST(LiteEdit, FailedEditsLeaveTheBufferAsItWas) {
  // A damaged second item inside "L": the rebuild cannot copy it.
  Bytes bytes =
      hex("0B 02 4C 00 00 00 02 00 00 00 22 00 00 00 00 00 00 00"
          "02 02 61 00 00 00 01 00 00 00  63 02 62 00 00 00");
  // The two entries give the items at 18 and 28. The second item ends at 34, hex 22, which is the
  // table offset in the head.
  appendU64(bytes, 18);
  appendU64(bytes, 28);
  CVxLiteVariantR r;
  load(r, bytes);
  // Item "a" is itself intact. The edit fails on its neighbour, which must be copied into the new
  // buffer, so nothing may be stored until the whole rebuild has worked.
  EXPECT_EQ(r.Remove(u"\\L\\a"), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), bytes);
  CVxLiteVariantR source = level(u"S", {{u"y", 7}});
  EXPECT_EQ(r.Replace(u"\\L\\a", source), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), bytes);

  // A bad compressed stream is not dropped by an edit.
  const Bytes badStream = hex("4C 56 30 5A 24 00 00 00 00 00 00 00 78 9C FF FF FF FF");
  CVxLiteVariantR compressed;
  load(compressed, badStream);
  // The test asks only for a failure and does not fix the code. What matters is that the stream is
  // still there afterwards.
  EXPECT_NE(compressed.Remove(u"\\L\\x"), VX_OK);
  EXPECT_EQ(bytesOf(compressed), badStream);
  EXPECT_NE(compressed.Extract(u"L", source), VX_OK);
  EXPECT_EQ(bytesOf(compressed), badStream);

  // A good stream holding a damaged level: the edit fails after inflating,
  // and the compressed bytes come back.
  CVxLiteVariantW w;
  // Copies the record with its damage included, so that the compression below wraps a level that
  // inflates well but cannot be rebuilt.
  w.Append(r);
  CVxLiteVariantR packed;
  ASSERT_NE(w.Finalize(packed, 1), nullptr);
  const Bytes packedBytes = bytesOf(packed);
  EXPECT_EQ(packed.Remove(u"\\L\\a"), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(packed), packedBytes);
  // The other reader uses the same level name "L", so the merge is not refused for a mismatch of
  // names and gets as far as the damaged level.
  CVxLiteVariantR other = level(u"L", {{u"z", 1}});
  EXPECT_EQ(packed.Merge(other), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(packed), packedBytes);
}

// Each of these edits works with two readers, one of which may be written while the other is read.
// Passing the same object for both must be refused before any byte changes.
TEST(LiteEdit, TheReaderItselfIsNeverSourceTargetOrOther) {
  CVxLiteVariantR r = example();
  EXPECT_EQ(r.Replace(u"\\L\\x", r), VX_E_NOTFOUND);
  EXPECT_EQ(r.ExtractCurrent(r), VX_E_NOTFOUND);
  EXPECT_EQ(r.Extract(u"L", r), VX_E_NOTFOUND);
  EXPECT_EQ(r.Merge(r), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), hex(kWorkedExample));
}

TEST(LiteEdit, ReplacePutsTheSourceRecordInPlace) {
  CVxLiteVariantR r = example();
  CVxLiteVariantR source = level(u"S", {{u"y", 7}});
  // Moves the source cursor onto "y" inside "S". Replace takes the record at the cursor, so "y" =
  // 7 is inserted and not the level "S".
  source.CurrentLevelBegin();
  const std::size_t sourceCursor = source.GetCurrentOffset();
  ASSERT_EQ(r.Replace(u"\\L\\x", source), VX_OK);
  EXPECT_EQ(source.GetCurrentOffset(), sourceCursor);
  // The inserted record keeps its own name: \L\y exists afterwards and \L\x does not.
  EXPECT_EQ(valueAt(r, u"\\L\\y"), 7);
  EXPECT_FALSE(r.IsValueSet(u"\\L\\x"));

  // A path that names nothing adds nothing.
  const Bytes before = bytesOf(r);
  EXPECT_EQ(r.Replace(u"\\L\\nothing", source), VX_OK);
  EXPECT_EQ(bytesOf(r), before);

  // A source without a record at its cursor is needed only for a match.
  CVxLiteVariantR empty;
  // Here \L\y does match, so the missing source record becomes an error. The buffer must stay as
  // it was.
  EXPECT_EQ(r.Replace(u"\\L\\y", empty), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), before);
}

TEST(LiteEdit, ExtractCopiesOneRecord) {
  CVxLiteVariantR r = example();
  CVxLiteVariantR target = level(u"old", {{u"o", 1}});
  // Moves the target's cursor off the start, so the offset of 0 checked below shows that Extract
  // has reset it.
  target.CurrentLevelBegin();
  ASSERT_EQ(r.Extract(u"\\L\\x", target), VX_OK);
  EXPECT_EQ(bytesOf(target), hex("02 02 78 00 00 00 05 00 00 00"));
  EXPECT_EQ(target.GetCurrentOffset(), 0u);
  EXPECT_EQ(target.GetCurrentValue(0), 5);
  // This reader stays inside "L", past "x".
  EXPECT_FALSE(r.IsNextValue());
  // Leaves the level again, which puts the cursor back on the record of "L" itself.
  r.LevelEnd();
  EXPECT_EQ(r.GetCurrentName(), CVxStringW(u"L"));

  CVxLiteVariantR whole;
  r.Reset();
  ASSERT_EQ(r.ExtractCurrent(whole), VX_OK);
  // Extracting at the cursor does not move this reader, unlike the extraction by path above.
  EXPECT_EQ(r.GetCurrentOffset(), 0u);
  EXPECT_EQ(bytesOf(whole), hex(kWorkedExample));
  ASSERT_EQ(whole.CurrentLevelBegin(), VX_OK);
  EXPECT_EQ(whole.GetCurrentValue(0), 5);

  CVxLiteVariantR untouched = level(u"T", {{u"t", 1}});
  const Bytes kept = bytesOf(untouched);
  // A path without a match must not clear the target, even though a successful Extract replaces
  // its whole content.
  EXPECT_EQ(r.Extract(u"\\L\\missing", untouched), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(untouched), kept);
}

TEST(LiteEdit, MergeKeepsThisReadersRecordsAndAddsTheOthers) {
  CVxLiteVariantR r = level(u"cfg", {{u"a", 1}, {u"b", 2}});
  CVxLiteVariantR other = level(u"cfg", {{u"b", 3}, {u"c", 4}});
  ASSERT_EQ(r.Merge(other), VX_OK);
  unsigned count = 0;
  ASSERT_EQ(r.CurrentLevelBegin(&count), VX_OK);
  // "b" is in both readers and is counted once, with this reader's 2 kept over the other's 3. "a"
  // and "c" each come from one side.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(valueAt(r, u"\\cfg\\a"), 1);
  EXPECT_EQ(valueAt(r, u"\\cfg\\b"), 2);
  EXPECT_EQ(valueAt(r, u"\\cfg\\c"), 4);
  EXPECT_EQ(other.GetCurrentOffset(), 0u);  // back on its level record
}

TEST(LiteEdit, MergeGoesDownIntoLevelsOfBoth) {
  CVxLiteVariantR r = build([](CVxLiteVariantW& w) {
    w.LevelBegin(u"cfg");
    w.LevelBegin(u"sub");
    w.Set(1, u"x");
    w.LevelEnd();
    w.LevelEnd();
  });
  CVxLiteVariantR other = build([](CVxLiteVariantW& w) {
    w.LevelBegin(u"cfg");
    w.Set(9, u"early");  // before the sub-level: must survive the first pass
    w.LevelBegin(u"sub");
    w.Set(2, u"x");
    w.Set(3, u"y");
    w.LevelEnd();
    w.Set(8, nullptr);  // without a name: not taken over
    w.LevelEnd();
  });
  // Levels of the same name are merged and not replaced: "sub" keeps its own "x" = 1 and gains "y"
  // = 3 from the other side.
  ASSERT_EQ(r.Merge(other), VX_OK);
  EXPECT_EQ(valueAt(r, u"\\cfg\\sub\\x"), 1);
  EXPECT_EQ(valueAt(r, u"\\cfg\\sub\\y"), 3);
  EXPECT_EQ(valueAt(r, u"\\cfg\\early"), 9);
  unsigned count = 0;
  // The lookups above moved the cursor, so it goes back to the top before "cfg" is opened. The
  // count of 2 covers "sub" and "early", without the nameless record.
  r.Reset();
  r.CurrentLevelBegin(&count);
  EXPECT_EQ(count, 2u);
}

TEST(LiteEdit, MergeFailuresAndWhatASuccessDrops) {
  CVxLiteVariantR r = level(u"cfg", {{u"a", 1}});
  const Bytes before = bytesOf(r);
  CVxLiteVariantR named = level(u"other", {{u"a", 2}});
  // Both readers must stand on levels of the same name. A different level name is refused, and so
  // is a plain value that happens to be called "cfg".
  EXPECT_EQ(r.Merge(named), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), before);
  CVxLiteVariantR value = build([](CVxLiteVariantW& w) { w.Set(1, u"cfg"); });
  EXPECT_EQ(r.Merge(value), VX_E_NOTFOUND);
  EXPECT_EQ(bytesOf(r), before);

  // A top-level record after the merged level is gone afterwards.
  CVxLiteVariantW w;
  w.LevelBegin(u"cfg");
  w.Set(1, u"a");
  w.LevelEnd();
  CVxLiteVariantR tail = build([](CVxLiteVariantW& t) { t.Set(5, u"v"); });
  // Appended after LevelEnd, so "v" becomes a second top-level record beside "cfg".
  w.Append(tail);
  CVxLiteVariantR withTail;
  w.Finalize(withTail, 0);
  CVxLiteVariantR other = level(u"cfg", {{u"c", 3}});
  ASSERT_EQ(withTail.Merge(other), VX_OK);
  withTail.NextValue();
  EXPECT_FALSE(withTail.IsNextValue());
}
