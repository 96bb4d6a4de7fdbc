// RawMetadata.h - an image's four stored metadata records (attributes,
// experiment, picture metadata, text info) as one composed raw metadata JSON
// document, and back into lite buffers; the chunk names of stored metadata.
//
// The composed document is an object with "Attributes_dic" (always) and
// "Experiment_dic", "Metadata_dic", "TextInfo_dic" (when their record was
// present), each holding one record in the raw form of JsonMetadataCodec.h.
//
// What a caller must know:
// - The blob readers (jsonFromLiteVariant, jsonFromSerializedVariant) never
//   raise: any failure, damaged input included, gives a null document.
// - composeRawMetadata, and so both readRawMetadataFrom... functions, raise
//   std::runtime_error("Cannot parse image attributes") when the attributes
//   record is absent.
// - Values that nest deeper than kMaxTreeDepth are refused with
//   std::runtime_error before they are copied.
// - No state: calls on different blobs, documents and readers may run on
//   different threads at once.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/jsonmetadata/JsonMetadataCodec.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"

#include <cstdint>
#include <string>

namespace JsonMetadata {

// The longest raw lite buffer a blob reader takes: a compressed blob whose
// stated length is longer is refused before it is inflated, a plain one before
// it is copied. The library's bound for small lite records from outside, the
// one the class registry's cache file has.
inline constexpr std::uint64_t kMaxLiteBlobRawLength = kMaxLiteRecordRawLength;

// The composed document: "Attributes_dic" holds the first member's value of
// `attributes` (an object's first member in key order, an array's first
// element, a scalar itself); the other three likewise when they are present
// (size not 0).
QDR_API nlohmann::json composeRawMetadata(const nlohmann::json& attributes, const nlohmann::json& experiment,
                                          const nlohmann::json& metadata, const nlohmann::json& textInfo);

// Each blob converted with jsonFromLiteVariant / jsonFromSerializedVariant,
// then composed.
QDR_API nlohmann::json readRawMetadataFromLiteVariants(const ByteVector& attributes, const ByteVector& experiment,
                                                       const ByteVector& metadata, const ByteVector& textInfo,
                                                       std::uint64_t maxRawLength = kMaxLiteBlobRawLength);
QDR_API nlohmann::json readRawMetadataFromVariants(const ByteVector& attributes, const ByteVector& experiment,
                                                   const ByteVector& metadata, const ByteVector& textInfo);

// The raw JSON of the first record of a lite buffer (plain or "LV0Z"), or null;
// null too for a buffer whose raw length (its size, or the length a
// compressed blob states) is above `maxRawLength`.
QDR_API nlohmann::json jsonFromLiteVariant(const ByteVector& blob, std::uint64_t maxRawLength = kMaxLiteBlobRawLength);
// The raw JSON of UTF-8 variant XML (no terminating NUL needed), or null; a
// blob of 4 GiB or more gives null.
QDR_API nlohmann::json jsonFromSerializedVariant(const ByteVector& blob);

// Writes each section of the composed document into its reader as one level
// ("SVxImageAttributes", "SVxExperiment", "SVxPictureMetadata",
// "SVxImageTextInfo"); a reader whose section is missing is not touched. All
// four buffers are built first: when a conversion raises, no reader changed.
QDR_API void writeRawMetadataToLiteVariants(const nlohmann::json& document, CVxLiteVariantR& attributes,
                                            CVxLiteVariantR& experiment, CVxLiteVariantR& metadata,
                                            CVxLiteVariantR& textInfo);

// a + b + "!"; a + b + n + "!"; a + n + "!" (n in decimal).
QDR_API std::string chunkName(const std::string& a, const std::string& b);
QDR_API std::string chunkName(const std::string& a, const std::string& b, std::uint32_t n);
QDR_API std::string chunkName(const std::string& a, std::uint32_t n);

}  // namespace JsonMetadata
