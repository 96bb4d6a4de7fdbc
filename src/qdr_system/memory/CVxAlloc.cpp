// CVxAlloc.cpp - aligned blocks that know their size, and the registry of
// blocks held by shared owners.
#include "qdr_system/memory/CVxAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <sys/sysinfo.h>

namespace {

// The requested size (for Size and for the copy and zero fill of ReAlloc) is
// kept at the end of the room the heap gave the block (malloc_usable_size):
// its last byte holds the slack, usable room minus size, when that is below
// kLongSlack; otherwise kLongSlack, with the size in the 8 bytes before it.
// Every block asks the heap for one byte more than the caller, so a request
// stays in the heap's size class (a header before the block pushed requests
// of 1017 to 1032 bytes out of glibc's thread cache), the block is the heap's
// own pointer (Free is a plain free, for any alignment) and nothing past the
// caller's size is read but the heap's own room.
constexpr unsigned char kLongSlack = 255;

// The alignment malloc already guarantees; smaller requests are served with it.
constexpr std::size_t kMallocAlignment = alignof(std::max_align_t) >= 16 ? alignof(std::max_align_t) : 16;

// No heap can give more; refused before the heap is asked.
constexpr std::size_t kMaxBlockSize = static_cast<std::size_t>(PTRDIFF_MAX) / 2;

bool isPowerOfTwo(std::size_t v) { return v != 0 && (v & (v - 1)) == 0; }

void writeSize(void* block, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(block);
  const std::size_t usable = ::malloc_usable_size(block);
  const std::size_t slack = usable - size;
  if (slack < kLongSlack) {
    bytes[usable - 1] = static_cast<unsigned char>(slack);
  } else {  // then usable - 1 - 8 >= size: the size fits in the slack
    std::memcpy(bytes + usable - 1 - sizeof size, &size, sizeof size);
    bytes[usable - 1] = kLongSlack;
  }
}

std::size_t readSize(void* block) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  const std::size_t usable = ::malloc_usable_size(block);
  const unsigned char slack = bytes[usable - 1];
  if (slack != kLongSlack) return usable - slack;
  std::size_t size;
  std::memcpy(&size, bytes + usable - 1 - sizeof size, sizeof size);
  return size;
}

void* allocBlock(unsigned int flags, std::size_t size, std::size_t alignment) {
  if (size == 0 || size > kMaxBlockSize || !isPowerOfTwo(alignment) || alignment > kMaxBlockSize) return nullptr;
  const std::size_t total = size + 1;  // the slack byte
  const bool zero = (flags & CVxAlloc::kZeroFill) != 0;
  void* block;
  if (alignment <= kMallocAlignment) {
    block = zero ? std::calloc(1, total) : std::malloc(total);
  } else {
    block = nullptr;
    if (::posix_memalign(&block, alignment, total) != 0) block = nullptr;
    if (block && zero) std::memset(block, 0, total);
  }
  if (!block) return nullptr;
  writeSize(block, size);
  return block;
}

void freeBlock(void* block) { std::free(block); }

// Resizes a block of this allocator; null on failure with the old block intact.
void* reallocBlock(void* block, std::size_t size, unsigned int flags, std::size_t alignment) {
  if (size > kMaxBlockSize || !isPowerOfTwo(alignment)) return nullptr;
  const std::size_t oldSize = readSize(block);
  const bool zero = (flags & CVxAlloc::kZeroFill) != 0;
  if (alignment <= kMallocAlignment) {
    // realloc keeps the contents (and takes blocks of any alignment).
    void* resized = std::realloc(block, size + 1);
    if (!resized) return nullptr;
    if (zero && size > oldSize) std::memset(static_cast<char*>(resized) + oldSize, 0, size - oldSize);
    writeSize(resized, size);
    return resized;
  }
  // glibc has no aligned realloc: a new aligned block and a copy.
  void* fresh = allocBlock(0, size, alignment);
  if (!fresh) return nullptr;
  const std::size_t kept = oldSize < size ? oldSize : size;
  std::memcpy(fresh, block, kept);
  if (zero && size > kept) std::memset(static_cast<char*>(fresh) + kept, 0, size - kept);
  freeBlock(block);
  return fresh;
}

struct Registration {
  std::shared_ptr<void> owner;
  bool ownBlock;  // the owner frees through CVxAlloc, so the block's size is known
};

// Never destroyed: a Free may run from another static's destructor at exit.
std::multimap<void*, Registration>& registry() {
  static auto* map = new std::multimap<void*, Registration>;
  return *map;
}

std::recursive_mutex& registryLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// The number of registrations: while it is 0, Free and ReAlloc skip the lock.
std::atomic<std::size_t> gRegistrations{0};

bool anyRegistration() { return gRegistrations.load(std::memory_order_acquire) != 0; }

bool ownerUsesCVxAlloc(const std::shared_ptr<void>& owner) {
  if (std::get_deleter<CVxAlloc::Deleter>(owner)) return true;
  using FreeFunction = void (*)(void*);
  const FreeFunction* fn = std::get_deleter<FreeFunction>(owner);
  return fn && *fn == static_cast<FreeFunction>(&CVxAlloc::Free);
}

// Removes the first registration of `block`; true when there was one.
bool takeRegistration(void* block, Registration* taken) {
  std::lock_guard guard(registryLock());
  auto& map = registry();
  auto it = map.find(block);
  if (it == map.end()) return false;
  *taken = std::move(it->second);
  map.erase(it);
  gRegistrations.fetch_sub(1, std::memory_order_release);
  return true;
}

bool peekRegistration(void* block, bool* ownBlock) {
  std::lock_guard guard(registryLock());
  auto& map = registry();
  auto it = map.find(block);
  if (it == map.end()) return false;
  *ownBlock = it->second.ownBlock;
  return true;
}

}  // namespace

void* CVxAlloc::Alloc(unsigned int flags, size_t size, size_t alignment) { return allocBlock(flags, size, alignment); }

void CVxAlloc::Free(void* block) {
  if (!block) return;
  if (anyRegistration()) {
    Registration taken;
    // The owner is let go after the lock is released (it may free the block).
    if (takeRegistration(block, &taken)) return;
  }
  freeBlock(block);
}

void CVxAlloc::FreeAndSetNull(void*& pointer) {
  if (pointer) {
    Free(pointer);
    pointer = nullptr;
  }
}

void CVxAlloc::FreeAndSetNull(void** pointer) {
  if (pointer) FreeAndSetNull(*pointer);
}

void* CVxAlloc::ReAlloc(void* block, size_t size, unsigned int flags, size_t alignment) {
  // A bad alignment falls back to the library's 16 for new blocks.
  const size_t freshAlignment = isPowerOfTwo(alignment) ? alignment : 16;
  if (!block) return size == 0 ? nullptr : allocBlock(flags, size, freshAlignment);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  bool ownBlock = false;
  if (anyRegistration() && peekRegistration(block, &ownBlock)) {
    // The registered block stays with its owners; the caller gets a copy.
    void* fresh = allocBlock(flags, size, freshAlignment);
    if (!fresh) return nullptr;
    if (ownBlock) {
      const size_t old = readSize(block);
      std::memcpy(fresh, block, old < size ? old : size);
    }
    Registration taken;
    takeRegistration(block, &taken);
    return fresh;
  }
  return reallocBlock(block, size, flags, alignment);
}

size_t CVxAlloc::Size(void* block, size_t) { return block ? readSize(block) : 0; }

unsigned __int64 CVxAlloc::TotalPhysMemory() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return 0;
  return static_cast<unsigned __int64>(info.totalram) * info.mem_unit;
}

unsigned __int64 CVxAlloc::TotalFreeMemory() {
  // MemAvailable counts reclaimable caches, as the available physical memory should.
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[128];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(f);
    if (found) return static_cast<unsigned __int64>(kib) * 1024;
  }
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return 0;
  return static_cast<unsigned __int64>(info.freeram + info.bufferram) * info.mem_unit;
}

bool CVxAlloc::addTakenSmartPointerDataRef(std::shared_ptr<void> owner) {
  if (!owner.get()) return false;
  void* block = owner.get();
  const bool own = ownerUsesCVxAlloc(owner);
  std::lock_guard guard(registryLock());
  // multimap inserts after the entries of an equal key: insertion order holds.
  registry().emplace(block, Registration{std::move(owner), own});
  gRegistrations.fetch_add(1, std::memory_order_release);
  return true;
}

std::shared_ptr<void> CVxAlloc::releaseTakenSmartPointerDataRef(void* block) {
  if (!block) return {};
  Registration taken;
  if (!takeRegistration(block, &taken)) return {};
  return std::move(taken.owner);
}
