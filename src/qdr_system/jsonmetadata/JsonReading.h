// JsonReading.h - the metadata layer's readers of JSON values: numbers,
// strings and the depth check. Internal to the layer.
//
// Every read of a number goes through readNumber: nlohmann's own conversion
// (same accepted kinds, same type error 302), except that a floating value
// beyond an integer target's range is clamped to it and NaN gives 0, where
// nlohmann's cast would be undefined. 64-bit and double targets refuse a
// boolean (nlohmann's rule for its own number types); 32-bit targets take it
// as 0 or 1.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/jsonmetadata/JsonMetadataCodec.h"
#include "w32_system/internal/VxText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

// A floating value as an integer of type T: truncated toward zero, clamped to
// T's range, NaN as 0 (the platform toolkit's saturating cast).
using qdr_internal::w32::saturatingCast;

template <class T>
T readNumber(const nlohmann::json& value) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  static_assert(!std::is_same_v<T, long long> && !std::is_same_v<T, unsigned long long>,
                "64-bit values go through int64_t and uint64_t, which refuse a boolean");
  if constexpr (std::is_integral_v<T>) {
    if (value.is_number_float()) return saturatingCast<T>(value.get_ref<const double&>());
  }
  return value.get<T>();
}

// The string held by the value; any other kind raises type error 302, as
// nlohmann's conversion to std::string does.
inline const std::string& readString(const nlohmann::json& value) {
  if (!value.is_string())
    throw nlohmann::json::type_error::create(302, std::string("type must be string, but is ") + value.type_name(),
                                             &value);
  return value.get_ref<const std::string&>();
}

// The nesting depth of the value (a scalar 0, {} 1), measured without
// recursion; stops counting once `limit` is passed.
inline int nestingDepth(const nlohmann::json& value, int limit = kMaxTreeDepth) {
  if (!value.is_structured()) return 0;
  struct Frame {
    const nlohmann::json* node;
    nlohmann::json::const_iterator next;
  };
  std::vector<Frame> stack;
  stack.push_back({&value, value.cbegin()});
  int deepest = 1;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->cend()) {
      stack.pop_back();
      continue;
    }
    const nlohmann::json& child = *top.next;
    ++top.next;
    if (child.is_structured()) {
      stack.push_back({&child, child.cbegin()});
      deepest = std::max(deepest, static_cast<int>(stack.size()));
      if (deepest > limit) return deepest;
    }
  }
  return deepest;
}

// An estimate of the memory a copy of the value takes: every value its 16
// bytes, a string its heap object and its characters, an object its tree and
// a node for each member with its key, an array its vector. Measured without
// recursion; a value nesting deeper than `depthLimit` raises
// std::runtime_error as checkDepth does, so that one walk does both.
inline std::uint64_t documentBytes(const nlohmann::json& value, int depthLimit = kMaxTreeDepth) {
  constexpr std::uint64_t kValue = sizeof(nlohmann::json);
  constexpr std::uint64_t kMemberNode = 48 + sizeof(std::string);
  constexpr std::uint64_t kObject = 48;
  constexpr std::uint64_t kArray = 24;
  // What a value takes besides its 16 bytes and its members.
  const auto own = [](const nlohmann::json& item) -> std::uint64_t {
    switch (item.type()) {
      case nlohmann::json::value_t::string: return sizeof(std::string) + item.get_ref<const std::string&>().size();
      case nlohmann::json::value_t::binary: return 48 + item.get_binary().size();
      case nlohmann::json::value_t::object: return kObject;
      case nlohmann::json::value_t::array: return kArray;
      default: return 0;
    }
  };
  struct Frame {
    const nlohmann::json* node;
    nlohmann::json::const_iterator next;
    bool object;
  };
  std::uint64_t total = kValue + own(value);
  if (!value.is_structured()) return total;
  std::vector<Frame> stack;
  stack.push_back({&value, value.cbegin(), value.is_object()});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->cend()) {
      stack.pop_back();
      continue;
    }
    if (top.object) total += kMemberNode + top.next.key().size();
    const nlohmann::json& child = *top.next;
    ++top.next;
    total += kValue + own(child);
    if (child.is_structured()) {
      stack.push_back({&child, child.cbegin(), child.is_object()});
      if (static_cast<int>(stack.size()) > depthLimit) throw std::runtime_error("JSON nests too deep");
    }
  }
  return total;
}

// documentBytes of the object's member `key`, 0 when there is none (or the
// value is no object).
inline std::uint64_t memberBytes(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  return found == object.end() ? 0 : documentBytes(*found);
}

// Raises std::runtime_error when a document of `fixed` bytes and `copies`
// copies of `each` bytes (as documentBytes measures them) would take more
// than `limit`; the product never overflows.
inline void checkDocumentBudget(std::uint64_t fixed, std::uint64_t copies, std::uint64_t each, std::uint64_t limit) {
  if (fixed > limit || (each != 0 && copies > (limit - fixed) / each))
    throw std::runtime_error("The metadata document would take more memory than the limit");
}

// Raises std::runtime_error when the value nests deeper than kMaxTreeDepth:
// copying or walking it recursively could overflow the stack.
inline void checkDepth(const nlohmann::json& value) {
  if (nestingDepth(value) > kMaxTreeDepth) throw std::runtime_error("JSON nests too deep");
}

}  // namespace qdr_internal::metadata

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

// nlohmann's value(key, default) with the layer's number reader: 306 for a
// value that is not an object, the default only when the key is missing, 302
// for a member of the wrong kind.
[[noreturn]] inline void raiseNotAnObject(const nlohmann::json& value) {
  throw nlohmann::json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
}

template <class T>
T readMember(const nlohmann::json& object, const char* key, T fallback) {
  if (!object.is_object()) raiseNotAnObject(object);
  const auto found = object.find(key);
  return found == object.end() ? fallback : readNumber<T>(*found);
}

// The same through a JSON pointer: the default when the path leads to no value.
template <class T>
T readPointer(const nlohmann::json& object, const nlohmann::json::json_pointer& pointer, T fallback) {
  if (!object.is_object()) raiseNotAnObject(object);
  return object.contains(pointer) ? readNumber<T>(object.at(pointer)) : fallback;
}

// The member's value, or null when the value is an object without it; 306 for
// a value that is not an object.
inline const nlohmann::json* findMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) raiseNotAnObject(object);
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// decodeBase64 for the documents, whose only error of their own is
// std::runtime_error: a text too long to decode raises that instead of
// std::length_error.
inline ByteVector decodeBase64Member(const nlohmann::json& value) {
  try {
    return decodeBase64(value);
  } catch (const std::length_error&) {
    throw std::runtime_error("A Base64 member of the metadata is too long to decode");
  }
}

}  // namespace qdr_internal::metadata
