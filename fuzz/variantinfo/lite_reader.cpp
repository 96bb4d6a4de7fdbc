// Fuzz target: a lite buffer from outside. Walks every record, reads every
// value by every getter, opens every level, follows names and paths and copies
// records (tests/variantinfo/LiteExercise.h); a broken invariant traps.
#include "../../tests/variantinfo/LiteExercise.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  CVxLiteVariantR reader;
  if (size) reader.SetData(data, size);
  lite_test::exerciseReader(reader, [](const char* broken) {
    std::fprintf(stderr, "broken invariant: %s\n", broken);
    __builtin_trap();
  });
  // The same bytes read as an old-form buffer and as a copy of a reader.
  if (size && data[0] != 10) {
    CVxLiteVariantR old(reader);
    old.SetData(data, size);
    static_cast<unsigned char*>(old.GetData(0))[0] = 10;
    old.Reset();
    lite_test::exerciseReader(old, [](const char* broken) {
      std::fprintf(stderr, "broken invariant (old form): %s\n", broken);
      __builtin_trap();
    });
  }
  return 0;
}
