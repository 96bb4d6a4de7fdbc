// SVxImageRecords.h - plain records that describe an image to the family's
// modules: its pixel attributes, named tags and descriptive texts.
//
// What a caller must know:
// - The library defines their layout, construction, copy, assignment and
//   comparison only; it never reads their members one by one. The variant
//   forms in image metadata carry the record names "SVxImageAttributes" and
//   "SVxImageTextInfo".
// - Moves copy (the source keeps its values). Plain values without locks.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstddef>
#include <cstdint>

// The numeric attributes of an image's pixel data; every member is 0 by
// default except eCompression (2) and dCompressionParam (1.0).
struct QDR_API SVxImageAttributes {
  std::uint32_t uiWidth = 0;
  std::uint32_t uiWidthBytes = 0;
  std::uint32_t uiHeight = 0;
  std::uint32_t uiComp = 0;
  std::uint8_t uiBpcInMemory = 0;
  std::uint8_t uiBpcSignificant = 0;
  std::uint32_t uiSequenceCount = 0;
  std::uint32_t uiTileWidth = 0;
  std::uint32_t uiTileHeight = 0;
  std::uint32_t uiVirtualComponents = 0;
  std::int32_t eCompression = 2;
  double dCompressionParam = 1.0;

  SVxImageAttributes() = default;
  SVxImageAttributes(const SVxImageAttributes&) = default;
  SVxImageAttributes& operator=(const SVxImageAttributes& other);
  // All twelve members equal; the double compares as a number, so a NaN makes
  // two records unequal.
  bool operator==(const SVxImageAttributes& other) const;
  bool operator!=(const SVxImageAttributes& other) const { return !(*this == other); }
};

// A named, typed, sized tag attached to an image.
struct QDR_API SVxImageTagBase {
  CVxStringW wsName;
  unsigned int uiType = 0;
  bool bEmpty = false;  // true when the tag has no data (size 0)
  std::size_t ullSize = 0;

  SVxImageTagBase() = default;
  // A null name leaves the name empty; bEmpty is size == 0.
  SVxImageTagBase(const vxwchar* name, unsigned int type, std::size_t size);
  SVxImageTagBase(const SVxImageTagBase& other) = default;
  SVxImageTagBase(SVxImageTagBase&& other) : SVxImageTagBase(static_cast<const SVxImageTagBase&>(other)) {}
  SVxImageTagBase& operator=(const SVxImageTagBase& other) = default;
  SVxImageTagBase& operator=(SVxImageTagBase&& other) { return *this = static_cast<const SVxImageTagBase&>(other); }
};

struct QDR_API SVxImageTag : SVxImageTagBase {
  CVxStringW wsExtra;
  std::uint64_t ullExtra = 0;
  std::uint32_t uiExtra = 0;
  bool bExtra = false;

  SVxImageTag() = default;
  SVxImageTag(const SVxImageTag& other) = default;
  SVxImageTag(SVxImageTag&& other) : SVxImageTag(static_cast<const SVxImageTag&>(other)) {}
  SVxImageTag& operator=(const SVxImageTag& other) = default;
  SVxImageTag& operator=(SVxImageTag&& other) { return *this = static_cast<const SVxImageTag&>(other); }
};

// The descriptive texts of an image, indexed by EVxTextInfoItem.
struct QDR_API SVxImageTextInfo {
  enum EVxTextInfoItem {
    eImageId = 0,
    eType,
    eGroup,
    eSampleId,
    eAuthor,
    eDescription,
    eCapturing,
    eSampling,
    eLocation,
    eDate,
    eConclusion,
    eInfo1,
    eInfo2,
    eOptics,
    eAppVersion,
    eItemCount
  };

  CVxStringW TextInfoItem[eItemCount];

  SVxImageTextInfo() = default;
  SVxImageTextInfo(const SVxImageTextInfo& other) = default;
  SVxImageTextInfo& operator=(const SVxImageTextInfo& other) = default;
  // All fifteen items equal as texts.
  bool operator==(const SVxImageTextInfo& other) const;
  bool operator!=(const SVxImageTextInfo& other) const { return !(*this == other); }
};
