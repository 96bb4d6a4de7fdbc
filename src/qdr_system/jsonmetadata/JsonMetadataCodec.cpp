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
#include <tuple>
#include <type_traits>

using nlohmann::json;

namespace JsonMetadata {
namespace {

using qdr_internal::metadata::readNumber;
using qdr_internal::metadata::readString;

// One converted item: its value and suffix (empty when not converted).
struct Converted {
  json value;
  const char* suffix = "";
};

// The kinds of items the codec converts, one row each: the key suffix, the
// lite record type and the variant run type (none for a level, which stands
// for every list node). Every direction finds its row here and converts
// through dispatch(), so the four directions cannot disagree.
enum class Kind { Bool, Int32, UInt32, Int64, UInt64, Double, String, Bytes, Level };

struct KindRow {
  Kind kind;
  const char* suffix;
  EVxLiteVariantType liteType;
  const CVxVariantRunType& (*runType)();
};

constexpr KindRow kKinds[] = {
    {Kind::Bool, "bol", vxLV_BOOL, &CVxVariantRunType::GetBool},
    {Kind::Int32, "i32", vxLV_INT32, &CVxVariantRunType::GetVx_int32},
    {Kind::UInt32, "u32", vxLV_UINT32, &CVxVariantRunType::GetVx_uint32},
    {Kind::Int64, "i64", vxLV_INT64, &CVxVariantRunType::GetVx_int64},
    {Kind::UInt64, "u64", vxLV_UINT64, &CVxVariantRunType::GetVx_uint64},
    {Kind::Double, "dbl", vxLV_DOUBLE, &CVxVariantRunType::GetDouble},
    {Kind::String, "str", vxLV_STRING, &CVxVariantRunType::GetCVxStringW},
    {Kind::Bytes, "bar", vxLV_BYTEARRAY, &CVxVariantRunType::GetCVxByteArray},
    {Kind::Level, "dic", vxLV_LEVEL, nullptr},
};

constexpr bool rowsInKindOrder() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(rowsInKindOrder(), "a kind's row is found by its number");

const KindRow& rowOf(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

const KindRow* kindOfLiteType(EVxLiteVariantType type) {
  for (const KindRow& row : kKinds) {
    if (row.liteType == type) return &row;
  }
  return nullptr;
}

const KindRow* kindOfRunType(const CVxVariantRunType& runType) {
  for (const KindRow& row : kKinds) {
    if (row.runType && row.runType() == runType) return &row;
  }
  return nullptr;
}

const KindRow* kindOfSuffix(const std::string& suffix) {
  for (const KindRow& row : kKinds) {
    if (suffix == row.suffix) return &row;
  }
  return nullptr;
}

// The C++ type of a number kind's value, in the order of the kinds.
using NumberTypes = std::tuple<bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double>;
template <Kind K>
using NumberOf = std::tuple_element_t<static_cast<std::size_t>(K), NumberTypes>;

template <Kind K>
using KindTag = std::integral_constant<Kind, K>;

template <Kind K>
constexpr bool isNumberKind = static_cast<std::size_t>(K) < std::tuple_size_v<NumberTypes>;

// Calls visit(KindTag<kind>{}): the one place that turns a row into code.
template <std::size_t I = 0, class Visit>
decltype(auto) dispatch(Kind kind, Visit&& visit) {
  if constexpr (I + 1 < std::size(kKinds)) {
    if (static_cast<std::size_t>(kind) != I) return dispatch<I + 1>(kind, std::forward<Visit>(visit));
  }
  return visit(KindTag<static_cast<Kind>(I)>{});
}

// A number kind's value of a JSON member: a boolean only for "bol" (and, as
// nlohmann reads them, for the 32-bit kinds).
template <Kind K>
NumberOf<K> numberFromJson(const json& value) {
  if constexpr (K == Kind::Bool) {
    return value.get<bool>();
  } else {
    return readNumber<NumberOf<K>>(value);
  }
}

// A number kind's value of a variant node of its run type.
template <Kind K>
NumberOf<K> numberFromVariant(const CVxVariant& node) {
  if constexpr (K == Kind::Bool) return node.GetBool();
  if constexpr (K == Kind::Int32) return node.GetVx_int32();
  if constexpr (K == Kind::UInt32) return node.GetVx_uint32();
  if constexpr (K == Kind::Int64) return node.GetVx_int64();
  if constexpr (K == Kind::UInt64) return node.GetVx_uint64();
  if constexpr (K == Kind::Double) return node.GetDouble();
}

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
    result.suffix = rowOf(Kind::Level).suffix;
  }
  return result;
}

Converted convertLiteRecord(CVxLiteVariantR& reader, LevelGuard& guard, int depth) {
  // Pointers (an address means nothing elsewhere), old-form levels and no
  // record at all are not converted.
  const KindRow* row = kindOfLiteType(reader.GetCurrentType());
  if (!row) return {};
  return dispatch(row->kind, [&](auto tag) -> Converted {
    constexpr Kind kind = decltype(tag)::value;
    if constexpr (isNumberKind<kind>) {
      return {reader.GetCurrentValue(NumberOf<kind>{}), row->suffix};
    } else if constexpr (kind == Kind::String) {
      CVxStringW text;
      reader.GetCurrentValueCVxStringW(text, nullptr);
      return {text.ToStdStringUtf8(), row->suffix};
    } else if constexpr (kind == Kind::Bytes) {
      // The reader checks the block against the buffer; its bytes are encoded
      // where they lie. A block of 0 bytes is not converted.
      std::size_t count = 0;
      const void* bytes = reader.GetCurrentValue(&count);
      if (!bytes || count == 0 || count > std::numeric_limits<std::uint32_t>::max()) return {};
      return {encodeBase64(bytes, count), row->suffix};
    } else {
      return convertLiteLevel(reader, guard, depth);
    }
  });
}

// --- variant to JSON -------------------------------------------------------------

bool isNoName(const CVxStringW& name) { return name.GetView() == u"no_name"; }

Converted convertVariant(const CVxVariant& node, int depth) {
  if (depth > kMaxTreeDepth) raiseTooDeep();
  if (const KindRow* row = kindOfRunType(node.GetRunType())) {
    return dispatch(row->kind, [&](auto tag) -> Converted {
      constexpr Kind kind = decltype(tag)::value;
      if constexpr (isNumberKind<kind>) {
        return {numberFromVariant<kind>(node), row->suffix};
      } else if constexpr (kind == Kind::String) {
        return {static_cast<const CVxStringW*>(node.GetValueVoidPtr())->ToStdStringUtf8(), row->suffix};
      } else if constexpr (kind == Kind::Bytes) {
        // An empty byte array keeps its suffix, with null.
        const auto* bytes = static_cast<const CVxByteArray*>(node.GetValueVoidPtr());
        return {encodeBase64(bytes->GetData(), bytes->GetSize()), row->suffix};
      } else {
        return {};  // no run type stands for a level
      }
    });
  }
  // Any list node (a plain list or a struct run type) is a level.
  Converted result;
  const int count = node.GetCount();
  if (count < 0) return result;
  json members = json::object();
  for (int position = 0; position < count; ++position) {
    const CVxVariant& child = node[position];
    Converted item = convertVariant(child, depth + 1);
    if (*item.suffix == '\0') continue;
    const CVxStringW& childName = child.GetName();
    std::string name =
        childName.IsEmpty() || isNoName(childName) ? makeJsonArrayNameFromIndex(position) : childName.ToStdStringUtf8();
    members[makeJsonItemName(name, item.suffix)] = std::move(item.value);
  }
  if (!members.empty()) {
    result.value = std::move(members);
    result.suffix = rowOf(Kind::Level).suffix;
  }
  return result;
}

// --- JSON to lite buffer and to variant --------------------------------------------

// The bytes of a "bar" member; null stands for 0 bytes (what an empty byte
// array of a variant gives).
ByteVector readBytesMember(const json& value) {
  if (value.is_null()) return {};
  return decodeBase64(value);
}

void writeLiteMembers(CVxLiteVariantW& writer, const json& document, int depth);

}  // namespace

}  // namespace JsonMetadata

void qdr_internal::metadata::writeLiteMember(CVxLiteVariantW& writer, const std::string& key, const json& value,
                                             int depth) {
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
  // Other suffixes ("ptr", unknown ones, none, "dic" on a scalar) are dropped.
  const KindRow* row = kindOfSuffix(suffix);
  if (!row) return;
  dispatch(row->kind, [&](auto tag) {
    constexpr Kind kind = decltype(tag)::value;
    if constexpr (isNumberKind<kind>) {
      writer.Set(numberFromJson<kind>(value), stored);
    } else if constexpr (kind == Kind::String) {
      const CVxStringW text = CVxStringW::FromStdStringUtf8(readString(value));
      writer.Set(text.GetString(), stored);
    } else if constexpr (kind == Kind::Bytes) {
      const ByteVector bytes = readBytesMember(value);
      const std::size_t size = bytes.size();
      writer.Set(bytes.data(), size, stored);
    }
  });
}

namespace JsonMetadata {

namespace {

void writeLiteMembers(CVxLiteVariantW& writer, const json& document, int depth) {
  // key() raises 207 for the elements of a non-empty array or a scalar.
  for (auto it = document.begin(); it != document.end(); ++it)
    qdr_internal::metadata::writeLiteMember(writer, it.key(), it.value(), depth);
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
  const KindRow* row = kindOfSuffix(suffix);
  if (!row) return;
  dispatch(row->kind, [&](auto tag) {
    constexpr Kind kind = decltype(tag)::value;
    if constexpr (isNumberKind<kind>) {
      addVariantChild(target, name, CVxVariant(numberFromJson<kind>(value), name));
    } else if constexpr (kind == Kind::String) {
      addVariantChild(target, name, CVxVariant(CVxStringW::FromStdStringUtf8(readString(value)), name));
    } else if constexpr (kind == Kind::Bytes) {
      const ByteVector bytes = readBytesMember(value);
      const CVxByteArray array(bytes.data(), bytes.size(), CVxByteArray::kDefaultIncrement);
      addVariantChild(target, name, CVxVariant(array, name));
    }
  });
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
