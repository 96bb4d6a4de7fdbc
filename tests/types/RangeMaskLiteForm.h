// RangeMaskLiteForm.h - the lite form of a range mask, for the range mask tests.
#pragma once

#include "qdr_system/types/CVxRangeMask.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <gtest/gtest.h>

// The mask saved and handed to the reader, which reads it from the first item.
inline void liteFormOf(const CVxRangeMask& m, CVxLiteVariantR& reader) {
  CVxLiteVariantW writer;
  EXPECT_EQ(m.SaveToLiteVariant(writer), 0);
  writer.Finalize(reader, 0);
}
