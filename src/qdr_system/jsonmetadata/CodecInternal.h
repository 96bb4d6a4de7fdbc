// CodecInternal.h - the raw codec's member writer, shared with the writer of
// composed documents. Internal to the metadata layer.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

class CVxLiteVariantW;

namespace JsonMetadata {}

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

// Writes one member (key split into name and suffix) as makeCVxLiteVariantWFromJson
// writes the members of a document; `depth` levels are already open.
void writeLiteMember(CVxLiteVariantW& writer, const std::string& key, const nlohmann::json& value, int depth = 0);

}  // namespace qdr_internal::metadata
