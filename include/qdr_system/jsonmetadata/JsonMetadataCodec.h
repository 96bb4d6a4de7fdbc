// JsonMetadataCodec.h - raw metadata JSON: variant trees and lite buffers as
// JSON objects whose keys keep each item's kind, and back.
//
// Each named item becomes one member keyed name + "_" + a three-letter suffix
// ("bol", "i32", "u32", "i64", "u64", "dbl", "str", "bar", "dic"); a level or
// list becomes a nested object under "dic"; an unnamed item takes the name
// "i" + its position in ten digits. Byte blocks are Base64 strings. An item
// that is not converted (an empty level, a pointer, an unknown record) may
// stand as "name_" with null.
//
// What a caller must know:
// - The conversions catch nothing: a value of the wrong kind raises
//   nlohmann's type error 302, a non-empty array where members are expected
//   its invalid-iterator error 207, a target document that is neither null
//   nor an object its type error 305; text that is not well formed raises
//   std::range_error("bad conversion"). What was written before stays.
// - Every walk stops at kMaxTreeDepth levels: a deeper lite level converts as
//   one that cannot be opened (empty suffix, null); a deeper variant or JSON
//   tree raises std::runtime_error.
// - makeJsonFromCVxLiteVariantR takes the reader as constant but moves its
//   cursor while it walks and may inflate an "LV0Z" buffer in place; the
//   cursor is back on the converted record afterwards, even after an error.
// - No state; a reader, writer, variant or document belongs to one thread at a
//   time.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CVxLiteVariantR;
class CVxLiteVariantW;
class CVxVariant;

namespace JsonMetadata {

namespace detail {
// An allocator that leaves new elements uninitialised (no zero fill when a
// byte buffer grows before being written).
template <class T, class Base = std::allocator<T>>
class default_init_allocator : public Base {
  using Traits = std::allocator_traits<Base>;

 public:
  template <class U>
  struct rebind {
    using other = default_init_allocator<U, typename Traits::template rebind_alloc<U>>;
  };
  using Base::Base;
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    Traits::construct(static_cast<Base&>(*this), at, std::forward<Args>(args)...);
  }
};
}  // namespace detail

// The byte buffer of the metadata layer: stored blobs in, decoded Base64 out.
using ByteVector = std::vector<char, detail::default_init_allocator<char>>;

// Adds one member for the record under the reader's cursor (a level with its
// whole subtree); an empty reader leaves the document unchanged.
QDR_API void makeJsonFromCVxLiteVariantR(nlohmann::json& document, const CVxLiteVariantR& reader);
// Adds one member for the node and its subtree; a node without a value adds
// nothing.
QDR_API void makeJsonFromCVxVariant(nlohmann::json& document, const CVxVariant& node);
// Writes every member of the document (in key order) as a record or level at
// the writer's position. A level the writer refuses (a second level at the
// top of a buffer, the depth limit) raises std::runtime_error.
QDR_API void makeCVxLiteVariantWFromJson(CVxLiteVariantW& writer, const nlohmann::json& document);
// Adds every member of the document to the target as a child; an object
// becomes a list child. A member whose name is taken by a child of another
// kind is appended beside it.
QDR_API void makeCVxVariantFromJson(CVxVariant& target, const nlohmann::json& document);

// name + "_" + suffix, also for an empty name or suffix.
QDR_API std::string makeJsonItemName(const std::string& name, const std::string& suffix);
// Splits the key at its last "_": returns the name and sets the suffix. A key
// without "_" gives itself as both name and suffix.
QDR_API std::string makeVariantItemName(const std::string& key, std::string& suffix);
// "i" + the index in a field of ten filled with "0" (3 gives "i0000000003",
// -5 gives "i-000000005").
QDR_API std::string makeJsonArrayNameFromIndex(std::int32_t index);

// The Base64 text of the bytes as a JSON string; null for null data or 0 bytes.
QDR_API nlohmann::json encodeBase64(const void* data, std::uint64_t count);
// The bytes of a Base64 string (blanks and the characters 7 to 13 skipped).
// A value that is not a string raises type error 302; a text of 2^32
// characters or more raises std::length_error.
QDR_API ByteVector decodeBase64(const nlohmann::json& value);

}  // namespace JsonMetadata

// The conversion hooks that let nlohmann build a document from a variant or a
// lite reader (json j = node;): a null document filled by the conversions
// above. They live beside the classes so that argument-dependent lookup finds
// them.
QDR_API void to_json(nlohmann::json& document, const CVxVariant& node);
QDR_API void to_json(nlohmann::json& document, const CVxLiteVariantR& reader);
