// SVxImageRecords.cpp - copies and comparisons of the image description records.
#include "qdr_system/types/SVxImageRecords.h"

SVxImageAttributes& SVxImageAttributes::operator=(const SVxImageAttributes& other) = default;

// Compression parameters must match exactly, with no tolerance, so two nearly equal values make
// the records differ.
bool SVxImageAttributes::operator==(const SVxImageAttributes& o) const {
  return uiWidth == o.uiWidth && uiWidthBytes == o.uiWidthBytes && uiHeight == o.uiHeight && uiComp == o.uiComp &&
         uiBpcInMemory == o.uiBpcInMemory && uiBpcSignificant == o.uiBpcSignificant &&
         uiSequenceCount == o.uiSequenceCount && uiTileWidth == o.uiTileWidth && uiTileHeight == o.uiTileHeight &&
         uiVirtualComponents == o.uiVirtualComponents && eCompression == o.eCompression &&
         dCompressionParam == o.dCompressionParam;
}

// A null name gives an empty wsName. bEmpty follows from the size alone: size 0 sets it, size 16
// leaves it false with ullSize 16, whatever the type.
SVxImageTagBase::SVxImageTagBase(const vxwchar* name, unsigned int type, std::size_t size)
    : wsName(name ? CVxStringW(name) : CVxStringW()), uiType(type), bEmpty(size == 0), ullSize(size) {}

bool SVxImageTextInfo::operator==(const SVxImageTextInfo& other) const {
  // Items are compared index by index, so the same texts in different positions are unequal; the
  // first mismatch ends the loop.
  for (int i = 0; i < eItemCount; ++i) {
    if (!(TextInfoItem[i] == other.TextInfoItem[i])) return false;
  }
  return true;
}
