// CVxAlloc.h - the library's aligned allocator and its registry of blocks held
// by shared owners.
//
// Every block comes from CVxAlloc::Alloc or ReAlloc and goes back through
// CVxAlloc::Free (never through free or delete): each block carries a small
// header with its requested size, which Size reports. Alignments must be powers
// of two; any other alignment gives null. All members are static and
// thread-safe. Alloc never locks; Free and ReAlloc lock the registry only while
// some block is registered. Each thread keeps up to 8 freed blocks of 1017 to
// 1032 bytes (about 8 KiB) for its next requests of that range.
//
// The registry: another module may hand the library a raw block whose memory a
// std::shared_ptr<void> of its own controls, by registering a copy of that
// owner (addTakenSmartPointerDataRef). A Free or ReAlloc of a registered block
// then drops one registration instead of freeing the memory. ReAlloc keeps the
// contents of a registered block when its owner frees it through CVxAlloc (its
// deleter is CVxAlloc::Deleter or &CVxAlloc::Free), because only then is its
// size known.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>
#include <memory>

class QDR_API CVxAlloc {
 public:
  // Flag of Alloc and ReAlloc: the new bytes are zero-filled. Other bits are ignored.
  static constexpr unsigned int kZeroFill = 8;

  // The deleter for shared owners of CVxAlloc blocks.
  struct Deleter {
    void operator()(void* block) const { CVxAlloc::Free(block); }
  };

  // No data: copies and assignments do nothing.
  CVxAlloc& operator=(const CVxAlloc&) { return *this; }
  CVxAlloc& operator=(CVxAlloc&&) noexcept { return *this; }

  // A new block of `size` bytes aligned to `alignment` (a power of two); null
  // for size 0, a bad alignment or when the heap fails. Free it with Free.
  static void* Alloc(unsigned int flags, size_t size, size_t alignment);

  // Null does nothing; a registered block loses its first registration and
  // stays with its shared owners; any other block is freed.
  static void Free(void* block);
  static void FreeAndSetNull(void*& pointer);
  static void FreeAndSetNull(void** pointer);
  template <class T>
  static void FreeAndSetNull(T*& pointer) {
    if (pointer) {
      Free(pointer);
      pointer = nullptr;
    }
  }

  // Resizes a block, keeping its contents up to the smaller size; with
  // kZeroFill the added bytes are zero. Null block: a new block. Size 0: frees
  // and gives null. A registered block loses its registration and the result
  // is a new block. On failure the result is null and the old block (and its
  // registration) stays as it was.
  static void* ReAlloc(void* block, size_t size, unsigned int flags, size_t alignment);

  // The requested size of a block of this allocator (0 for null); the
  // alignment argument is not needed and ignored.
  static size_t Size(void* block, size_t alignment);

  static bool IsBadPtr(void*, size_t) { return false; }
  static unsigned int CheckAllMemory() { return 1; }
  static unsigned int CheckAllMemoryInAllHeaps() { return 1; }

  // The machine's total and available physical memory in bytes; 0 when the
  // query fails.
  static unsigned __int64 TotalPhysMemory();
  static unsigned __int64 TotalFreeMemory();

  // Registers one reference of `owner` for its stored pointer, after any
  // earlier registrations of the same address. False for an empty owner.
  // Throws std::bad_alloc when the entry cannot be stored.
  static bool addTakenSmartPointerDataRef(std::shared_ptr<void> owner);
  // Removes the first registration of `block` and returns its owner; an empty
  // owner when `block` is null or not registered.
  static std::shared_ptr<void> releaseTakenSmartPointerDataRef(void* block);
};
