// AttributesDocument.cpp - the image attributes and text info documents.

#include "jsonmetadata/JsonReading.h"
#include "jsonmetadata/MappingHelpers.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <array>
#include <stdexcept>

using nlohmann::json;

namespace JsonMetadata {

using namespace qdr_internal::metadata;

// Builds the attributes object from "Attributes_dic" and throws when raw is no object or lacks
// that section. The order matters: raw is const, and nlohmann's const operator[] needs an existing
// key, so contains has to succeed before the section is taken.
json attributes(const json& raw) {
  if (!raw.is_object() || !raw.contains("Attributes_dic")) throw std::runtime_error("Cannot parse image attributes");
  checkDepth(raw);
  const json& section = raw["Attributes_dic"];
  json result;
  copyItemIf(result, "widthPx", section, "uiWidth_u32", isNonZeroUnsigned, copyValue);
  copyItemIf(result, "widthBytes", section, "uiWidthBytes_u32", isNonZeroUnsigned, copyValue);
  copyItemIf(result, "heightPx", section, "uiHeight_u32", isNonZeroUnsigned, copyValue);
  copyItemIf(result, "componentCount", section, "uiComp_u32", isNonZeroUnsigned, copyValue);
  copyItemIf(result, "bitsPerComponentInMemory", section, "uiBpcInMemory_i32", isPositiveInt, copyValue);
  // The signed and the unsigned spelling of the stored member feed the same output key; the signed
  // one is tried first.
  copyItemIf(result, "bitsPerComponentInMemory", section, "uiBpcInMemory_u32", isNonZeroUnsigned, copyValue);
  copyItemIf(result, "bitsPerComponentSignificant", section, "uiBpcSignificant_i32", isPositiveInt, copyValue);
  copyItemIf(result, "bitsPerComponentSignificant", section, "uiBpcSignificant_u32", isNonZeroUnsigned, copyValue);
  copyItemIf(result, "sequenceCount", section, "uiSequenceCount_u32", isNonZeroUnsigned, copyValue);

  // A result that received nothing is null: reading it raises 306.
  const auto significant = readMember<std::uint32_t>(result, "bitsPerComponentSignificant", 0);
  // Decided from the copied value, so either stored spelling counts: 32 gives "float", while 16 or
  // a missing value (read as 0) gives "unsigned".
  result["pixelDataType"] = significant == 32 ? "float" : "unsigned";

  const auto tileWidth = readMember<std::uint32_t>(section, "uiTileWidth_u32", 0);
  const auto tileHeight = readMember<std::uint32_t>(section, "uiTileHeight_u32", 0);
  // A tile size of 0 means none is stored. A missing widthPx reads as 0 and so differs from each
  // stored tile width.
  const bool widthDiffers = tileWidth != 0 && tileWidth != readMember<std::uint32_t>(result, "widthPx", 0);
  const bool heightDiffers = tileHeight != 0 && (!result.contains("heightPx") ||
                                                 tileHeight != readMember<std::uint32_t>(result, "heightPx", 0));
  if (widthDiffers || heightDiffers) {
    // One differing side writes both members: a 512 x 2048 tile in a 2048 x 2048 image gives
    // tileWidthPx 512 and tileHeightPx 2048.
    result["tileWidthPx"] = tileWidth;
    result["tileHeightPx"] = tileHeight;
  }

  // A missing code reads as 0 and so gives "lossless". Codes other than 0 and 1 write neither
  // compression member, and isCompressionLossLess then answers false.
  const auto compression = readMember<std::int32_t>(section, "eCompression_i32", 0);
  if (compression == 0 || compression == 1) {
    result["compressionType"] = compression == 0 ? "lossless" : "lossy";
    // Written only when stored: a section without compression members is no
    // error.
    copyItemIf(result, "compressionLevel", section, "dCompressionParam_dbl", acceptAlways, copyValue);
  }
  return result;
}

bool isCompressionLossLess(const json& document) {
  if (!document.is_object()) return false;
  const auto found = document.find("compressionType");
  return found != document.end() && readString(*found) == "lossless";
}

// Unlike attributes, a missing section is no error here: the result is then null, not an empty
// object.
json textInfo(const json& raw) {
  json result;
  if (!raw.is_object()) return result;
  const auto section = raw.find("TextInfo_dic");
  if (section == raw.end()) return result;
  checkDepth(*section);
  static const std::array<const char*, 15> kNames{"imageId",     "type",      "group",    "sampleId", "author",
                                                  "description", "capturing", "sampling", "location", "date",
                                                  "conclusion",  "info1",     "info2",    "optics",   "appVersion"};
  // The position in kNames is the number in the stored name: "TextInfoItem_4_str" becomes
  // "author". Reordering the table would therefore relabel the texts.
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    copyItemIf(result, kNames[i], *section, "TextInfoItem_" + std::to_string(i) + "_str", isNonEmptyString, copyValue);
  }
  return result;
}

}  // namespace JsonMetadata
