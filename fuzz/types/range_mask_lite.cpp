// Fuzz target: a range mask stored in a lite buffer from outside. A load
// either succeeds with a valid set, which saves and reloads equal, or fails
// and leaves the set as it was; a broken invariant traps.
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/types/CVxRangeMask.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <cstdio>

namespace {

void check(bool condition, const char* broken) {
  if (condition) return;
  std::fprintf(stderr, "broken invariant: %s\n", broken);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  CVxLiteVariantR reader;
  if (size) reader.SetData(data, size);
  CVxRangeMask mask(40, 3, 30, 9);
  const CVxRangeMask before(mask);
  if (mask.LoadFromLiteVariant(reader) != VX_OK) {
    check(mask == before, "a failed load changed the set");
    return 0;
  }
  unsigned first = 0, last = 0, step = 0;
  if (mask.GetRange(&first, &last, &step) == VX_OK) {
    check(first <= last && last < mask.GetSize(), "range outside the size");
    check(mask.Get(first) && mask.Get(last), "first or last is no member");
    check(!mask.IsReset(), "a set with a range is empty");
  } else {
    check(mask.IsReset() && mask.GetCount() == 0, "an empty set counts members");
  }
  // Big universes load without words when stored as progressions; keep the
  // round trip quick.
  if (mask.GetSize() > (1u << 22)) return 0;
  CVxLiteVariantW writer;
  check(mask.SaveToLiteVariant(writer) == VX_OK, "save failed");
  CVxLiteVariantR saved;
  writer.Finalize(saved, 0);
  CVxRangeMask again;
  check(again.LoadFromLiteVariant(saved) == VX_OK, "a saved set does not load");
  check(again == mask, "a saved set reloads different");
  check(again.GetCount() == mask.GetCount(), "counts differ after the round trip");
  return 0;
}
