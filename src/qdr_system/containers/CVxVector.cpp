// CVxVector.cpp - the typed vectors, one template with the eight explicit
// instantiations.
#include "qdr_system/containers/CVxVector.h"

#include "qdr_system/memory/CVxAlloc.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Growable arrays on storage from CVxAlloc: the first m_size slots hold constructed elements, the
// rest is zero-filled raw memory. When the block is full, push_back and insert let growForOneMore
// choose a larger capacity and reallocate moves the elements; reserve calls reallocate directly.
// One recursive lock serves the vectors of every element type, so methods can call each other
// while holding it, and copying also locks the source. Reading past the end gives a shared
// undefined element instead of failing.
constexpr std::size_t kAlignment = 16;

// The one lock of all typed vectors; made on first use, never destroyed.
std::recursive_mutex& vectorLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// One per element type. For plain types it is the zero value itself, for object types a pointer
// that undefinedElement fills on first use.
template <class T>
qdr_internal::VectorUndefined<T> CVxVector<T>::m_undefined{};

template <class T>
T& CVxVector<T>::undefinedElement() {
  if constexpr (qdr_internal::kVectorOfObjects<T>) {
    // The static's initialiser runs once even when several threads arrive together. The object is
    // never deleted, so references to it stay valid until exit.
    static T* const made = [] {
      m_undefined = new T();
      return m_undefined;
    }();
    return *made;
  } else {
    return m_undefined;
  }
}

template <class T>
CVxVector<T>::CVxVector(unsigned int capacity) {
  reserve(capacity);
}

template <class T>
CVxVector<T>::CVxVector(const CVxVector& other) {
  Guard guard(vectorLock());
  // Takes over the capacity, not just the size, so the pushes below need no growth once this
  // succeeds.
  reserve(other.m_capacity);
  for (unsigned int i = 0; i < other.m_size; ++i) push_back(other.m_elementBase[i]);
}

template <class T>
CVxVector<T>::~CVxVector() {
  clear();
}

template <class T>
const CVxVector<T>& CVxVector<T>::operator=(const CVxVector& other) {
  Guard guard(vectorLock());
  if (this == &other) return *this;  // clearing first would lose the elements to copy
  clear();
  reserve(other.m_capacity);
  for (unsigned int i = 0; i < other.m_size; ++i) push_back(other.m_elementBase[i]);
  return *this;
}

// The reference outlives the lock: growth or clear leaves it dangling, and insert or erase can put
// another element under it.
template <class T>
T& CVxVector<T>::at(unsigned int index) {
  Guard guard(vectorLock());
  return index < m_size ? m_elementBase[index] : undefinedElement();
}

template <class T>
const T& CVxVector<T>::at(unsigned int index) const {
  Guard guard(vectorLock());
  return index < m_size ? m_elementBase[index] : undefinedElement();
}

// The result is copied while the lock is still held, so later changes to the vector cannot affect
// it.
template <class T>
T CVxVector<T>::at_safe(unsigned int index) const {
  Guard guard(vectorLock());
  return index < m_size ? m_elementBase[index] : undefinedElement();
}

template <class T>
void CVxVector<T>::push_back(const T& value) {
  Guard guard(vectorLock());
  // With a free slot nothing moves, so the value can be read in place even if it is an element of
  // this vector.
  if (m_size < m_capacity) {
    new (&m_elementBase[m_size]) T(value);
    ++m_size;
    return;
  }
  T copy(value);  // the value may be an element of this vector, which growth moves
  if (!growForOneMore(1.3)) return;
  new (&m_elementBase[m_size]) T(std::move(copy));
  ++m_size;
}

template <class T>
int CVxVector<T>::insert(unsigned int index, const T& value) {
  Guard guard(vectorLock());
  if (index > m_size) return VX_E_BADARG;
  T copy(value);  // the value may be an element of this vector, which shifting changes
  if (m_size == m_capacity && !growForOneMore(1.5)) return VX_E_OUTOFMEMORY;
  const unsigned int s = m_size;
  if (index == s) {
    new (&m_elementBase[s]) T(std::move(copy));
  } else {
    // Slot s is raw memory and must be constructed, while lower slots are assigned. Inserting x at
    // 1 into a, b, c constructs slot 3 from c, moves b to slot 2 and puts x in slot 1.
    new (&m_elementBase[s]) T(std::move(m_elementBase[s - 1]));
    for (unsigned int j = s - 1; j > index; --j) m_elementBase[j] = std::move(m_elementBase[j - 1]);
    m_elementBase[index] = std::move(copy);
  }
  m_size = s + 1;
  return VX_OK;
}

template <class T>
int CVxVector<T>::erase(unsigned int index) {
  Guard guard(vectorLock());
  if (index >= m_size) return VX_E_BADARG;
  // Erasing index 1 of a, b, c, d moves c and d down one slot; slot 3 is then destroyed and
  // zeroed. For the last element the loop does not run.
  for (unsigned int j = index; j + 1 < m_size; ++j) m_elementBase[j] = std::move(m_elementBase[j + 1]);
  --m_size;
  m_elementBase[m_size].~T();
  std::memset(static_cast<void*>(&m_elementBase[m_size]), 0, sizeof(T));
  return VX_OK;
}

template <class T>
void CVxVector<T>::reserve(unsigned int n) {
  Guard guard(vectorLock());
  // Never shrinks. A failed allocation is reported by reallocate but not returned, and the old
  // capacity stays.
  if (n > m_capacity) reallocate(n);
}

template <class T>
void CVxVector<T>::clear() {
  Guard guard(vectorLock());
  destroyAll();
  // The storage goes too, so the next push_back starts again with 128 slots.
  CVxAlloc::Free(m_elementBase);
  m_elementBase = nullptr;
  m_size = 0;
  m_capacity = 0;
}

// Compares pointers and gives the lowest matching index; without a match *index is left untouched.
template <class T>
bool CVxVector<T>::find(void* const& item, unsigned int* index) const requires std::is_same_v<T, void*> {
  // Explicit instantiation may still instantiate this body for every T.
  if constexpr (std::is_same_v<T, void*>) {
    Guard guard(vectorLock());
    for (unsigned int i = 0; i < m_size; ++i) {
      if (m_elementBase[i] == item) {
        if (index != nullptr) *index = i;
        return true;
      }
    }
  }
  return false;
}

// The power is an exponent, not a factor: a full vector of 128 slots grows to 548 with 1.3 and to
// 1448 with 1.5.
template <class T>
bool CVxVector<T>::growForOneMore(double power) {
  // Computed in 64 bits; always at least one more slot (the power of 2 is 2),
  // never past the 32-bit count.
  std::uint64_t target = m_capacity <= 1 ? 128 : static_cast<std::uint64_t>(std::pow(double(m_capacity), power));
  if (target < std::uint64_t{m_size} + 1) target = std::uint64_t{m_size} + 1;
  if (target > UINT_MAX) target = UINT_MAX;
  // For a full vector this happens only when the capacity is already UINT_MAX.
  if (target <= m_capacity) {
    VX_REPORT(u"m_elementBase == NULL", u"Error: reallocation failed!");
    return false;
  }
  return reallocate(static_cast<unsigned int>(target));
}

template <class T>
bool CVxVector<T>::reallocate(unsigned int n) {
  const std::size_t bytes = std::size_t{n} * sizeof(T);
  T* block = nullptr;
  if constexpr (std::is_trivially_copyable_v<T>) {
    // Plain values move bitwise: the allocator keeps them and zero-fills the rest.
    block = static_cast<T*>(CVxAlloc::ReAlloc(m_elementBase, bytes, CVxAlloc::kZeroFill, kAlignment));
  } else {
    block = static_cast<T*>(CVxAlloc::Alloc(CVxAlloc::kZeroFill, bytes, kAlignment));
    if (block != nullptr) {
      // Objects may not be moved bitwise, so each is move-constructed in the new block and its
      // source destroyed before the old block is freed.
      for (unsigned int i = 0; i < m_size; ++i) {
        new (&block[i]) T(std::move(m_elementBase[i]));
        m_elementBase[i].~T();
      }
      CVxAlloc::Free(m_elementBase);
    }
  }
  if (block == nullptr) {
    // The old block and its elements stay as they were.
    VX_REPORT(u"m_elementBase == NULL", u"Error: reallocation failed!");
    return false;
  }
  m_elementBase = block;
  m_capacity = n;
  return true;
}

// Ends the elements' lifetimes but keeps the block, which clear then frees.
template <class T>
void CVxVector<T>::destroyAll() {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    for (unsigned int i = 0; i < m_size; ++i) m_elementBase[i].~T();
  }
  m_size = 0;
}

// The member definitions are in this .cpp, so a vector of a further element type needs its own
// line here to link.
template class CVxVector<vx_uint8>;
template class CVxVector<vx_int32>;
template class CVxVector<vx_uint32>;
template class CVxVector<vx_int64>;
template class CVxVector<double>;
template class CVxVector<void*>;
template class CVxVector<CVxStringW>;
template class CVxVector<CVxByteArray>;
