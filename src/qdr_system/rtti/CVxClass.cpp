// CVxClass.cpp - the object model of registry objects: the interface roots,
// the reference-counted base and its allocation through CVxAlloc.
#include "qdr_system/rtti/CVxClass.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/profiler/CVxProfiler.h"
#include "qdr_system/rtti/IVxSerializer.h"

// Out of line, so that the type information of the interfaces has one home
// (this library) that every module shares.
IVxInterface::~IVxInterface() = default;
IVxSerializer::~IVxSerializer() = default;

CVxClass::CVxClass(bool deleteAtZero) : m_uiRefCount(1), m_bDeleteAtZero(deleteAtZero) {}

CVxClass::~CVxClass() = default;

int CVxClass::AddRef() { return static_cast<int>(m_uiRefCount.fetch_add(1, std::memory_order_relaxed) + 1); }

int CVxClass::Release() {
  // acq_rel: the thread that reaches 0 sees every other thread's last use.
  const std::uint32_t count = m_uiRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0 && m_bDeleteAtZero) {
    // The deleting destructor of the most derived class, through the one
    // IVxInterface part; the memory goes back through operator delete below.
    IVxInterface* whole = this;
    delete whole;
  }
  return static_cast<int>(count);
}

namespace {
constexpr std::size_t kDefaultAlignment = 16;

void* allocateObject(std::size_t size, std::size_t alignment) {
  CVxProfiler1 scope;
  return CVxAlloc::Alloc(CVxAlloc::kZeroFill, size, alignment);
}

void freeObject(void* block) {
  CVxProfiler1 scope;
  CVxAlloc::Free(block);
}
}  // namespace

void* CVxClass::operator new(std::size_t size, const char*, unsigned) noexcept {
  return allocateObject(size, kDefaultAlignment);
}
void* CVxClass::operator new(std::size_t size, std::align_val_t alignment, void*) noexcept {
  return allocateObject(size, static_cast<std::size_t>(alignment));
}
void* CVxClass::operator new[](std::size_t size, const char*, unsigned) noexcept {
  return allocateObject(size, kDefaultAlignment);
}
void* CVxClass::operator new[](std::size_t size, std::align_val_t alignment, void*) noexcept {
  return allocateObject(size, static_cast<std::size_t>(alignment));
}
void CVxClass::operator delete(void* block) noexcept { freeObject(block); }
void CVxClass::operator delete(void* block, const char*, unsigned) noexcept { freeObject(block); }
void CVxClass::operator delete(void* block, std::align_val_t, void*) noexcept { freeObject(block); }
void CVxClass::operator delete[](void* block) noexcept { freeObject(block); }
void CVxClass::operator delete[](void* block, const char*, unsigned) noexcept { freeObject(block); }
void CVxClass::operator delete[](void* block, std::align_val_t, void*) noexcept { freeObject(block); }
