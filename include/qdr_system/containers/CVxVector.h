// CVxVector.h - the eight typed vectors: growable arrays with one interface,
// for modules that exchange arrays through the library's exported interface.
//
// What a caller must know:
// - One process-wide recursive lock serialises every operation on every typed
//   vector (all members but empty, size and capacity take it), so operations
//   on different vectors also wait for one another.
// - The block comes from CVxAlloc (alignment 16); slots beyond the size are
//   zero-filled. Growth moves the elements into a new block.
// - An index out of range gives the class's shared m_undefined element (0,
//   null, an empty string or byte array) from at/at_safe/operator[], and
//   VX_E_BADARG from insert and erase; nothing is reported. Never write
//   through the reference that at() returns for an index out of range: it is
//   shared by every vector of the class.
// - A reference returned by at() or operator[] is used after the lock is
//   released: it stays valid only while the vector is not changed.
// - Copies are deep; assigning a vector to itself keeps its contents.
// - A failed growth reports "Error: reallocation failed!" and leaves the
//   vector as it was (the new element is not stored).
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstdint>
#include <type_traits>

using vx_uint8 = std::uint8_t;
using vx_int32 = std::int32_t;
using vx_uint32 = std::uint32_t;
using vx_int64 = std::int64_t;
using vx_uint64 = std::uint64_t;

namespace qdr_internal {
// The plain-value classes keep their undefined element as a static value; the
// string and byte-array classes as a pointer to a heap object made on first use.
template <class T>
inline constexpr bool kVectorOfObjects = std::is_same_v<T, CVxStringW> || std::is_same_v<T, CVxByteArray>;
template <class T>
using VectorUndefined = std::conditional_t<kVectorOfObjects<T>, T*, T>;
}  // namespace qdr_internal

template <class T>
class QDR_API CVxVector {
 public:
  // Empty, with room for `capacity` elements (0 allocates nothing).
  explicit CVxVector(unsigned int capacity = 128);
  // The other's capacity and elements.
  CVxVector(const CVxVector& other);
  ~CVxVector();
  const CVxVector& operator=(const CVxVector& other);

  T& at(unsigned int index);
  const T& at(unsigned int index) const;
  // A copy of the element (or of m_undefined).
  T at_safe(unsigned int index) const;
  void push_back(const T& value);
  // VX_E_BADARG for an index above the size; else 0.
  int insert(unsigned int index, const T& value);
  // VX_E_BADARG for an index not below the size; else 0.
  int erase(unsigned int index);
  // Grows the block to n elements when n exceeds the capacity.
  void reserve(unsigned int n);
  // Destroys every element and frees the block.
  void clear();
  bool empty() const { return m_size == 0; }
  unsigned int size() const { return m_size; }
  unsigned int capacity() const { return m_capacity; }

  // CVxVector_VoidPtr only: element access as at(), and the first slot
  // holding a pointer (its index through the optional pointer).
  T& operator[](unsigned int index) requires std::is_same_v<T, void*> { return at(index); }
  const T& operator[](unsigned int index) const requires std::is_same_v<T, void*> { return at(index); }
  bool find(void* const& item, unsigned int* index) const requires std::is_same_v<T, void*>;

  static qdr_internal::VectorUndefined<T> m_undefined;

 private:
  static T& undefinedElement();
  // Grows by the rule's power (1.3 for push_back, 1.5 for insert) when full;
  // false when the vector could not grow.
  bool growForOneMore(double power);
  // Moves the elements into a block of n (> capacity) elements; false on failure.
  bool reallocate(unsigned int n);
  void destroyAll();

  T* m_elementBase = nullptr;
  unsigned int m_size = 0;
  unsigned int m_capacity = 0;
};

extern template class CVxVector<vx_uint8>;
extern template class CVxVector<vx_int32>;
extern template class CVxVector<vx_uint32>;
extern template class CVxVector<vx_int64>;
extern template class CVxVector<double>;
extern template class CVxVector<void*>;
extern template class CVxVector<CVxStringW>;
extern template class CVxVector<CVxByteArray>;

using CVxVector_vx_uint8 = CVxVector<vx_uint8>;
using CVxVector_vx_int32 = CVxVector<vx_int32>;
using CVxVector_vx_uint32 = CVxVector<vx_uint32>;
using CVxVector_vx_int64 = CVxVector<vx_int64>;
using CVxVector_double = CVxVector<double>;
using CVxVector_VoidPtr = CVxVector<void*>;
using CVxVector_CVxStringW = CVxVector<CVxStringW>;
using CVxVector_CVxByteArray = CVxVector<CVxByteArray>;
