// RawMetadata.cpp - composition of the four metadata records and their blobs.

#include "qdr_system/jsonmetadata/RawMetadata.h"

#include "jsonmetadata/CodecInternal.h"
#include "jsonmetadata/JsonReading.h"
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "w32_system/VxFormat.h"
#include "w32_system/internal/VxBytes.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

using nlohmann::json;

namespace JsonMetadata {
namespace {

struct Section {
  const char* member;
  const char* levelName;
};

// The order of the four records everywhere.
constexpr std::array<Section, 4> kSections{{
    {"Attributes_dic", "SVxImageAttributes"},
    {"Experiment_dic", "SVxExperiment"},
    {"Metadata_dic", "SVxPictureMetadata"},
    {"TextInfo_dic", "SVxImageTextInfo"},
}};

// The raw length of a lite blob: the length a compressed ("LV0Z", then the
// raw length as 64-bit little-endian, then the stream) blob states, the size
// of any other. Read from the head, so a claim costs nothing to refuse.
std::uint64_t liteRawLength(const ByteVector& blob) {
  constexpr std::size_t kCompressedHead = 12;
  if (blob.size() <= kCompressedHead || std::memcmp(blob.data(), "LV0Z", 4) != 0) return blob.size();
  const std::uint64_t length =
      qdr_internal::w32::loadLE<std::uint64_t>(reinterpret_cast<const unsigned char*>(blob.data()) + 4);
  return length != 0 ? length : blob.size();  // a stated 0 is read as a plain buffer
}

bool isPresent(const json& value) { return value.size() != 0; }

// An object's first member value in key order, an array's first element, a
// scalar itself.
const json& firstMemberValue(const json& value) { return *value.cbegin(); }

void putSection(json& document, const char* member, const json& value) {
  qdr_internal::metadata::checkDepth(value);
  document[member] = firstMemberValue(value);
}

}  // namespace

json composeRawMetadata(const json& attributes, const json& experiment, const json& metadata, const json& textInfo) {
  if (!isPresent(attributes)) throw std::runtime_error("Cannot parse image attributes");
  json document = json::object();
  const std::array<const json*, 4> values{&attributes, &experiment, &metadata, &textInfo};
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    if (isPresent(*values[i])) putSection(document, kSections[i].member, *values[i]);
  }
  return document;
}

json readRawMetadataFromLiteVariants(const ByteVector& attributes, const ByteVector& experiment,
                                     const ByteVector& metadata, const ByteVector& textInfo,
                                     std::uint64_t maxRawLength) {
  return composeRawMetadata(jsonFromLiteVariant(attributes, maxRawLength),
                            jsonFromLiteVariant(experiment, maxRawLength), jsonFromLiteVariant(metadata, maxRawLength),
                            jsonFromLiteVariant(textInfo, maxRawLength));
}

json readRawMetadataFromVariants(const ByteVector& attributes, const ByteVector& experiment, const ByteVector& metadata,
                                 const ByteVector& textInfo) {
  return composeRawMetadata(jsonFromSerializedVariant(attributes), jsonFromSerializedVariant(experiment),
                            jsonFromSerializedVariant(metadata), jsonFromSerializedVariant(textInfo));
}

json jsonFromLiteVariant(const ByteVector& blob, std::uint64_t maxRawLength) {
  try {
    if (blob.empty() || liteRawLength(blob) > maxRawLength) return nullptr;
    CVxLiteVariantR reader;
    if (reader.SetData(blob.data(), blob.size(), CVxByteArray::vxBA_OpWrite, CVxByteArray::vxBA_AllocExact) != VX_OK)
      return nullptr;
    // A blob without a record at its start (damaged, or a compressed form the
    // reader refuses to inflate) has no raw JSON. The reader inflates once
    // here; a compressed form inside a compressed form has no record at its
    // start and is not inflated again.
    if (!reader.IsNextValue()) return nullptr;
    json document;
    makeJsonFromCVxLiteVariantR(document, reader);
    return document;
  } catch (...) {
    return nullptr;
  }
}

json jsonFromSerializedVariant(const ByteVector& blob) {
  try {
    if (blob.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    CVxVariant data;
    data.EnableTypeChange(true);
    CVxSerializerXMLString serializer;
    CVxVariant parameters;
    parameters.Append(
        CVxVariant(static_cast<void*>(const_cast<char*>(blob.data())), CVxSerializerXMLString::kOptionRawStringUTF8));
    parameters.Append(CVxVariant(static_cast<unsigned>(blob.size()), CVxSerializerXMLString::kOptionRawStringLen));
    if (serializer.Load(data, parameters) != VX_OK) return nullptr;
    json document;
    makeJsonFromCVxVariant(document, data);
    return document;
  } catch (...) {
    return nullptr;
  }
}

void writeRawMetadataToLiteVariants(const json& document, CVxLiteVariantR& attributes, CVxLiteVariantR& experiment,
                                    CVxLiteVariantR& metadata, CVxLiteVariantR& textInfo) {
  const std::array<CVxLiteVariantR*, 4> readers{&attributes, &experiment, &metadata, &textInfo};
  // Built into readers of our own first, so that an error leaves every
  // caller's reader as it was.
  std::array<CVxLiteVariantR, 4> built;
  std::array<bool, 4> present{};
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    if (!document.is_object()) break;
    const auto found = document.find(kSections[i].member);
    if (found == document.end()) continue;
    qdr_internal::metadata::checkDepth(*found);
    // The section under its level name, as makeCVxLiteVariantWFromJson writes
    // a one-member object, without copying the section.
    CVxLiteVariantW writer;
    qdr_internal::metadata::writeLiteMember(writer, kSections[i].levelName, *found);
    // An empty writer hands over an empty buffer (null); a level written but
    // not handed over (a buffer of 4 GiB) must not pass for an empty section.
    if (!writer.Finalize(built[i], 0) && found->is_structured())
      throw std::runtime_error("The metadata section is too large for a lite buffer");
    present[i] = true;
  }
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    if (!present[i]) continue;
    const std::size_t size = built[i].GetSize();
    const std::size_t allocated = built[i].GetAllocated();
    void* block = built[i].GetData(0);
    built[i].ClearPointer();
    readers[i]->SetPointer(block, size, allocated);
  }
}

std::string chunkName(const std::string& a, const std::string& b) {
  std::string name;
  name.reserve(a.size() + b.size() + 1);
  return name.append(a).append(b).append(1, '!');
}

std::string chunkName(const std::string& a, const std::string& b, std::uint32_t n) {
  std::string name(a);
  name.append(b);
  VX_FormatAppend(name, "%u!", static_cast<unsigned>(n));
  return name;
}

std::string chunkName(const std::string& a, std::uint32_t n) { return chunkName(a, std::string(), n); }

}  // namespace JsonMetadata
