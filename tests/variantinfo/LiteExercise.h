// LiteExercise.h - drives a lite reader over whatever buffer it holds: walks
// every record, reads it with every getter, opens every level, looks names
// and paths up and copies records into a writer, checking the invariants that
// must hold for any input. Shared by the damaged-input tests and the fuzz
// target; reports a broken invariant through the callback.
#pragma once

#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <QString>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace lite_test {

using Failure = std::function<void(const char*)>;

struct ExerciseStats {
  std::size_t records = 0;
  std::size_t levels = 0;
  std::size_t found = 0;
};

namespace detail {

inline bool insideBuffer(CVxLiteVariantR& reader, const void* p, std::size_t bytes) {
  const auto* begin = static_cast<const unsigned char*>(reader.GetData(0));
  const auto* q = static_cast<const unsigned char*>(p);
  return begin && q >= begin && bytes <= reader.GetSize() && q - begin <= std::ptrdiff_t(reader.GetSize() - bytes);
}

inline void readEveryGetter(CVxLiteVariantR& reader, const Failure& fail) {
  const std::size_t cursor = reader.GetCurrentOffset();
  (void)reader.GetCurrentType();
  (void)reader.GetCurrentName();
  vxwchar name[8];
  reader.GetCurrentName(name, 7);
  (void)reader.GetCurrentValue(false);
  (void)reader.GetCurrentValue(0);
  (void)reader.GetCurrentValue(0u);
  (void)reader.GetCurrentValue(__int64(0));
  (void)reader.GetCurrentValue((unsigned __int64)0);
  (void)reader.GetCurrentValue(0.0);
  (void)reader.GetCurrentValue(static_cast<void*>(nullptr));
  const vxwchar* text = reader.GetCurrentValue(static_cast<const vxwchar*>(nullptr));
  if (text && !insideBuffer(reader, text, 2)) fail("text pointer outside the buffer");
  CVxStringW out;
  reader.GetCurrentValueCVxStringW(out, u"d");
  vxwchar small[4];
  reader.GetCurrentValueIntoBuffer(small, 4, u"d");
  CVxByteArray bytes;
  reader.GetCurrentValue(bytes);
  QString qtext;
  reader.GetCurrentValue(qtext);
  unsigned char raw[16];
  reader.GetCurrentValue(raw, sizeof raw);
  std::size_t count = 0;
  const void* block = reader.GetCurrentValue(&count);
  if (block && !insideBuffer(reader, block, count)) fail("block outside the buffer");
  if (reader.GetCurrentOffset() != cursor && reader.GetCurrentOffset() != 0) fail("a getter moved the cursor");
}

inline void walkLevel(CVxLiteVariantR& reader, CVxLiteVariantW& copy, ExerciseStats& stats, const Failure& fail) {
  std::vector<CVxStringW> names;
  for (std::size_t guard = 0; reader.IsNextValue(); ++guard) {
    if (guard > reader.GetSize()) {
      fail("walk does not end");
      return;
    }
    ++stats.records;
    const std::size_t at = reader.GetCurrentOffset();
    readEveryGetter(reader, fail);
    if (reader.GetCurrentOffset() != at) return;  // inflated: the caller starts again
    // Names that start with "\\" are paths, which close the levels of this walk.
    if (names.size() < 16 && reader.GetCurrentName()[0] != u'\\') names.push_back(reader.GetCurrentName());
    copy.Append(reader);
    unsigned count = 0;
    if (reader.CurrentLevelBegin(&count) == VX_OK) {
      ++stats.levels;
      walkLevel(reader, copy, stats, fail);
      reader.LevelEnd();
      if (reader.GetCurrentOffset() != at) fail("LevelEnd did not return to the level record");
    }
    if (reader.NextValue() != VX_OK) {
      fail("NextValue refused where IsNextValue was true");
      return;
    }
    if (reader.GetCurrentOffset() <= at) {
      fail("NextValue did not move forward");
      return;
    }
  }
  if (reader.NextValue() == VX_OK) fail("NextValue moved where IsNextValue was false");
  // Lookups by name in this level: at the cursor, else by the binary search.
  for (const CVxStringW& name : names) {
    reader.FirstValue();
    if (reader.IsValueSet(name)) ++stats.found;
    (void)reader.Get(name, 0);
    (void)reader.Get(name, 0.0);
    CVxByteArray bytes;
    reader.Get(name, bytes);
    CVxStringW text;
    reader.GetCVxStringW(text, name, u"");
  }
}

}  // namespace detail

// Exercises `reader` from its start; the reader's buffer may change (inflation,
// old-form conversion). Returns what it saw.
inline ExerciseStats exerciseReader(CVxLiteVariantR& reader, const Failure& fail) {
  ExerciseStats stats;
  CVxLiteVariantW copy;
  reader.Reset();
  reader.GetCurrentType();  // inflates a compressed buffer
  reader.Reset();
  detail::walkLevel(reader, copy, stats, fail);
  // Paths from the top, down the chain of first records that are levels.
  reader.Reset();
  std::u16string path;
  for (int depth = 0; depth < 64; ++depth) {
    const std::u16string name = reader.GetCurrentName().GetStdString();
    if (reader.GetCurrentType() != vxLV_LEVEL) {
      if (reader.IsNextValue()) reader.Get((path + u"\\" + name).c_str(), 0);
      break;
    }
    path += u"\\" + name;
    if (reader.LevelBegin(path.c_str(), nullptr) != VX_OK) break;
  }
  reader.Reset();
  // What the copy holds is readable too, and copies of readers agree.
  CVxLiteVariantR copied;
  copy.Finalize(copied, 0);
  CVxLiteVariantR twin(copied);
  if (!(twin.GetSize() == copied.GetSize())) fail("copy differs");
  return stats;
}

}  // namespace lite_test
