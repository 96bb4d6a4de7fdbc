// JsonMetadataCodec.cpp - raw metadata JSON in both directions.

#include "qdr_system/jsonmetadata/JsonMetadataCodec.h"

#include "jsonmetadata/CodecInternal.h"
#include "jsonmetadata/JsonReading.h"
#include "qdr_system/memory/Base64Coder.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "w32_system/VxFormat.h"

#include <cstring>
#include <limits>
#include <stdexcept>

using nlohmann::json;

namespace JsonMetadata {
namespace {

using internal::readNumber;
using internal::readString;

// One converted item: its value and suffix (empty when not converted).
struct Converted {
  json value;
  const char* suffix = "";
};

const char kSuffixBool[] = "bol";
const char kSuffixInt32[] = "i32";
const char kSuffixUInt32[] = "u32";
const char kSuffixInt64[] = "i64";
const char kSuffixUInt64[] = "u64";
const char kSuffixDouble[] = "dbl";
const char kSuffixString[] = "str";
const char kSuffixBytes[] = "bar";
const char kSuffixLevel[] = "dic";

[[noreturn]] void raiseTooDeep() { throw std::runtime_error("Metadata nests deeper than the depth limit"); }

// --- lite buffer to JSON --------------------------------------------------------

// Closes the levels a walk opened when it leaves by an exception, so that the
// caller's cursor is back on the record it asked for.
class LevelGuard {
 public:
  explicit LevelGuard(CVxLiteVariantR& reader) : m_reader(reader) {}
  ~LevelGuard() {
    while (m_open > 0) {
      m_reader.LevelEnd();
      --m_open;
    }
  }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;
  void opened() { ++m_open; }
  void closed() {
    m_reader.LevelEnd();
    --m_open;
  }

 private:
  CVxLiteVariantR& m_reader;
  int m_open = 0;
};

Converted convertLiteRecord(CVxLiteVariantR& reader, LevelGuard& guard, int depth);

Converted convertLiteLevel(CVxLiteVariantR& reader, LevelGuard& guard, int depth) {
  Converted result;
  // Opened at the cursor, never by name: a stored name starting with "\" would
  // be taken as a path from the top.
  unsigned count = 0;
  if (depth >= kMaxTreeDepth || reader.CurrentLevelBegin(&count) != VX_OK) return result;
  guard.opened();
  json members = json::object();
  reader.FirstValue();
  for (unsigned position = 0; position < count; ++position) {
    if (!reader.IsNextValue()) break;
    std::string name = reader.GetCurrentName().ToStdStringUtf8();
    if (name.empty()) name = makeJsonArrayNameFromIndex(static_cast<std::int32_t>(position));
    Converted item = convertLiteRecord(reader, guard, depth + 1);
    members[makeJsonItemName(name, item.suffix)] = std::move(item.value);
    if (reader.NextValue() != VX_OK) break;
  }
  guard.closed();
  if (!members.empty()) {
    result.value = std::move(members);
    result.suffix = kSuffixLevel;
  }
  return result;
}

Converted convertLiteRecord(CVxLiteVariantR& reader, LevelGuard& guard, int depth) {
  Converted result;
  switch (reader.GetCurrentType()) {
    case vxLV_BOOL:
      result = {reader.GetCurrentValue(false), kSuffixBool};
      break;
    case vxLV_INT32:
      result = {reader.GetCurrentValue(0), kSuffixInt32};
      break;
    case vxLV_UINT32:
      result = {reader.GetCurrentValue(0u), kSuffixUInt32};
      break;
    case vxLV_INT64:
      result = {reader.GetCurrentValue(std::int64_t{0}), kSuffixInt64};
      break;
    case vxLV_UINT64:
      result = {reader.GetCurrentValue(std::uint64_t{0}), kSuffixUInt64};
      break;
    case vxLV_DOUBLE:
      result = {reader.GetCurrentValue(0.0), kSuffixDouble};
      break;
    case vxLV_STRING: {
      CVxStringW text;
      reader.GetCurrentValueCVxStringW(text, nullptr);
      result = {text.ToStdStringUtf8(), kSuffixString};
      break;
    }
    case vxLV_BYTEARRAY: {
      // The reader checks the block against the buffer; its bytes are encoded
      // where they lie.
      std::size_t count = 0;
      const void* bytes = reader.GetCurrentValue(&count);
      if (bytes && count > 0 && count <= std::numeric_limits<std::uint32_t>::max()) {
        result = {encodeBase64(bytes, count), kSuffixBytes};
      }
      break;
    }
    case vxLV_LEVEL:
      result = convertLiteLevel(reader, guard, depth);
      break;
    default:
      // Pointers (an address means nothing elsewhere), old-form levels, no record.
      break;
  }
  return result;
}

// --- variant to JSON -------------------------------------------------------------

bool isNoName(const CVxStringW& name) { return name.GetView() == u"no_name"; }

Converted convertVariant(const CVxVariant& node, int depth) {
  if (depth > kMaxTreeDepth) raiseTooDeep();
  const CVxVariantRunType& runType = node.GetRunType();
  if (runType == CVxVariantRunType::GetBool()) return {node.GetBool(), kSuffixBool};
  if (runType == CVxVariantRunType::GetVx_int32()) return {node.GetVx_int32(), kSuffixInt32};
  if (runType == CVxVariantRunType::GetVx_uint32()) return {node.GetVx_uint32(), kSuffixUInt32};
  if (runType == CVxVariantRunType::GetVx_int64()) return {node.GetVx_int64(), kSuffixInt64};
  if (runType == CVxVariantRunType::GetVx_uint64()) return {node.GetVx_uint64(), kSuffixUInt64};
  if (runType == CVxVariantRunType::GetDouble()) return {node.GetDouble(), kSuffixDouble};
  if (runType == CVxVariantRunType::GetCVxStringW()) {
    const auto* text = static_cast<const CVxStringW*>(node.GetValueVoidPtr());
    return {text->ToStdStringUtf8(), kSuffixString};
  }
  if (runType == CVxVariantRunType::GetCVxByteArray()) {
    const auto* bytes = static_cast<const CVxByteArray*>(node.GetValueVoidPtr());
    return {encodeBase64(bytes->GetData(), bytes->GetSize()), kSuffixBytes};
  }
  Converted result;
  const int count = node.GetCount();
  if (count < 0) return result;
  json members = json::object();
  for (int position = 0; position < count; ++position) {
    const CVxVariant& child = node[position];
    Converted item = convertVariant(child, depth + 1);
    if (*item.suffix == '\0') continue;
    const CVxStringW& childName = child.GetName();
    std::string name = childName.IsEmpty() || isNoName(childName) ? makeJsonArrayNameFromIndex(position)
                                                                    : childName.ToStdStringUtf8();
    members[makeJsonItemName(name, item.suffix)] = std::move(item.value);
  }
  if (!members.empty()) {
    result.value = std::move(members);
    result.suffix = kSuffixLevel;
  }
  return result;
}

// --- JSON to lite buffer and to variant --------------------------------------------

bool isSuffix(const std::string& suffix, const char* expected) { return suffix == expected; }

// The bytes of a "bar" member; null stands for 0 bytes (what an empty byte
// array of a variant gives).
ByteVector readBytesMember(const json& value) {
  if (value.is_null()) return {};
  return decodeBase64(value);
}

void writeLiteMembers(CVxLiteVariantW& writer, const json& document, int depth);

}  // namespace

void internal::writeLiteMember(CVxLiteVariantW& writer, const std::string& key, const json& value, int depth) {
  std::string suffix;
  const CVxStringW name = CVxStringW::FromStdStringUtf8(makeVariantItemName(key, suffix));
  const char16_t* stored = name.GetString();
  if (value.is_structured()) {
    // A refused level would send its members to the level above, where no
    // reader of raw JSON looks for them.
    if (depth >= kMaxTreeDepth || writer.LevelBegin(stored) != VX_OK)
      throw std::runtime_error("The lite writer refused a level");
    writeLiteMembers(writer, value, depth + 1);
    if (writer.LevelEnd() != VX_OK) throw std::runtime_error("The lite writer refused to close a level");
    return;
  }
  if (suffix.size() != 3) return;
  if (isSuffix(suffix, kSuffixBool)) {
    writer.Set(value.get<bool>(), stored);
  } else if (isSuffix(suffix, kSuffixInt32)) {
    writer.Set(readNumber<std::int32_t>(value), stored);
  } else if (isSuffix(suffix, kSuffixUInt32)) {
    writer.Set(readNumber<std::uint32_t>(value), stored);
  } else if (isSuffix(suffix, kSuffixInt64)) {
    writer.Set(readNumber<std::int64_t>(value), stored);
  } else if (isSuffix(suffix, kSuffixUInt64)) {
    writer.Set(readNumber<std::uint64_t>(value), stored);
  } else if (isSuffix(suffix, kSuffixDouble)) {
    writer.Set(readNumber<double>(value), stored);
  } else if (isSuffix(suffix, kSuffixString)) {
    const CVxStringW text = CVxStringW::FromStdStringUtf8(readString(value));
    writer.Set(text.GetString(), stored);
  } else if (isSuffix(suffix, kSuffixBytes)) {
    const ByteVector bytes = readBytesMember(value);
    const std::size_t size = bytes.size();
    writer.Set(bytes.data(), size, stored);
  }
}

namespace {

void writeLiteMembers(CVxLiteVariantW& writer, const json& document, int depth) {
  // key() raises 207 for the elements of a non-empty array or a scalar.
  for (auto it = document.begin(); it != document.end(); ++it) internal::writeLiteMember(writer, it.key(), it.value(), depth);
}

void addVariantMembers(CVxVariant& target, const json& document, int depth);

// Assigns to a child of that name when it can take the value; otherwise (no
// such child, or one of another kind, which would refuse the assignment)
// appends a copy beside it.
void addVariantChild(CVxVariant& target, const CVxStringW& name, const CVxVariant& child) {
  // Looked up under the name the child is stored with.
  CVxStringW stored(name);
  CVxVariant::ValidateName(stored);
  if (target.GetCount() >= 0) {
    const CVxVariant& existing = target[stored.GetString()];
    if (&existing != &CVxVariant::GetNullVariant() && !(existing.GetRunType() == child.GetRunType())) {
      CVxVariant renamed(child);
      renamed.SetName(stored);
      target.Append(renamed);
      return;
    }
  }
  target.SetOrAppend(stored, child);
}

void addVariantMember(CVxVariant& target, const std::string& key, const json& value, int depth) {
  std::string suffix;
  const CVxStringW name = CVxStringW::FromStdStringUtf8(makeVariantItemName(key, suffix));
  if (value.is_structured()) {
    if (depth >= kMaxTreeDepth) raiseTooDeep();
    CVxVariant child;
    addVariantMembers(child, value, depth + 1);
    addVariantChild(target, name, child);
    return;
  }
  if (suffix.size() != 3) return;
  if (isSuffix(suffix, kSuffixBool)) {
    addVariantChild(target, name, CVxVariant(value.get<bool>(), name));
  } else if (isSuffix(suffix, kSuffixInt32)) {
    addVariantChild(target, name, CVxVariant(readNumber<std::int32_t>(value), name));
  } else if (isSuffix(suffix, kSuffixUInt32)) {
    addVariantChild(target, name, CVxVariant(readNumber<std::uint32_t>(value), name));
  } else if (isSuffix(suffix, kSuffixInt64)) {
    addVariantChild(target, name, CVxVariant(readNumber<std::int64_t>(value), name));
  } else if (isSuffix(suffix, kSuffixUInt64)) {
    addVariantChild(target, name, CVxVariant(readNumber<std::uint64_t>(value), name));
  } else if (isSuffix(suffix, kSuffixDouble)) {
    addVariantChild(target, name, CVxVariant(readNumber<double>(value), name));
  } else if (isSuffix(suffix, kSuffixString)) {
    addVariantChild(target, name, CVxVariant(CVxStringW::FromStdStringUtf8(readString(value)), name));
  } else if (isSuffix(suffix, kSuffixBytes)) {
    const ByteVector bytes = readBytesMember(value);
    const CVxByteArray array(bytes.data(), bytes.size(), CVxByteArray::kDefaultIncrement);
    addVariantChild(target, name, CVxVariant(array, name));
  }
}

void addVariantMembers(CVxVariant& target, const json& document, int depth) {
  for (auto it = document.begin(); it != document.end(); ++it) addVariantMember(target, it.key(), it.value(), depth);
}

}  // namespace

// --- exported ------------------------------------------------------------------

void makeJsonFromCVxLiteVariantR(json& document, const CVxLiteVariantR& constReader) {
  // The walk moves the cursor (and may inflate the buffer) though the reader
  // is constant to its callers; the levels it opens are closed again.
  auto& reader = const_cast<CVxLiteVariantR&>(constReader);
  if (reader.GetSize() == 0) return;
  LevelGuard guard(reader);
  std::string name = reader.GetCurrentName().ToStdStringUtf8();
  Converted item = convertLiteRecord(reader, guard, 0);
  document[makeJsonItemName(name, item.suffix)] = std::move(item.value);
}

void makeJsonFromCVxVariant(json& document, const CVxVariant& node) {
  if (node.IsNull()) return;
  Converted item = convertVariant(node, 0);
  document[makeJsonItemName(node.GetName().ToStdStringUtf8(), item.suffix)] = std::move(item.value);
}

void makeCVxLiteVariantWFromJson(CVxLiteVariantW& writer, const json& document) {
  if (document.is_null()) return;
  writeLiteMembers(writer, document, 0);
}

void makeCVxVariantFromJson(CVxVariant& target, const json& document) {
  if (document.is_null()) return;
  addVariantMembers(target, document, 0);
}

std::string makeJsonItemName(const std::string& name, const std::string& suffix) {
  std::string key;
  key.reserve(name.size() + 1 + suffix.size());
  key.append(name).append(1, '_').append(suffix);
  return key;
}

std::string makeVariantItemName(const std::string& key, std::string& suffix) {
  const std::size_t split = key.rfind('_');
  if (split == std::string::npos) {
    suffix = key;
    return key;
  }
  suffix.assign(key, split + 1, std::string::npos);
  return key.substr(0, split);
}

std::string makeJsonArrayNameFromIndex(std::int32_t index) {
  std::string name;
  VX_FormatAppend(name, "i%010d", static_cast<int>(index));
  return name;
}

json encodeBase64(const void* data, std::uint64_t count) {
  if (!data || count == 0) return nullptr;
  Base64Coder coder;
  coder.Encode(static_cast<const unsigned char*>(data), static_cast<std::size_t>(count));
  unsigned length = 0;
  const unsigned char* text = coder.EncodedBuffer(&length);
  return json(std::string(reinterpret_cast<const char*>(text), length));
}

ByteVector decodeBase64(const json& value) {
  const std::string& text = readString(value);
  if (text.size() > std::numeric_limits<unsigned>::max())
    throw std::length_error("Base64 text of 2^32 characters or more");
  // One coder per thread, so that its two buffers are reused from block to
  // block instead of being allocated for each; after a large block they are
  // released, so that no thread keeps megabytes it may never need again.
  constexpr std::size_t kKeptBufferLimit = std::size_t{4} << 20;
  thread_local Base64Coder coder;
  coder.DecodeA(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
  std::size_t size = 0;
  const unsigned char* bytes = coder.DecodedBuffer(&size);
  ByteVector result(size);
  if (size > 0) std::memcpy(result.data(), bytes, size);
  if (text.size() > kKeptBufferLimit) coder = Base64Coder();
  return result;
}

}  // namespace JsonMetadata

void to_json(nlohmann::json& document, const CVxVariant& node) {
  document = nullptr;
  JsonMetadata::makeJsonFromCVxVariant(document, node);
}

void to_json(nlohmann::json& document, const CVxLiteVariantR& reader) {
  document = nullptr;
  JsonMetadata::makeJsonFromCVxLiteVariantR(document, reader);
}
