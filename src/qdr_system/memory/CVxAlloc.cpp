// CVxAlloc.cpp - aligned blocks with a size header, and the registry of blocks
// held by shared owners.
#include "qdr_system/memory/CVxAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/sysinfo.h>

namespace {

// Sits right before each block: the requested size (for Size and for the
// copy and zero fill of ReAlloc) and the distance back to the start of the
// heap allocation, so that Free needs no alignment argument.
struct BlockHeader {
  std::size_t size;
  std::size_t offset;
};
static_assert(sizeof(BlockHeader) == 16);

// The alignment malloc already guarantees; smaller requests are served with it.
constexpr std::size_t kMallocAlignment = alignof(std::max_align_t) >= 16 ? alignof(std::max_align_t) : 16;
static_assert(kMallocAlignment >= sizeof(BlockHeader));

// No heap can give more; refused before the heap is asked.
constexpr std::size_t kMaxBlockSize = static_cast<std::size_t>(PTRDIFF_MAX) / 2;

bool isPowerOfTwo(std::size_t v) { return v != 0 && (v & (v - 1)) == 0; }

BlockHeader* headerOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// glibc serves requests of up to 1032 bytes from a per-thread cache and larger
// ones from a locked arena, at two to three times the cost. The header pushes
// requests of 1017 to 1032 bytes over that limit, while the caller's own
// malloc of the same size stays under it; this window gets a small per-thread
// cache of its own, of heap allocations of kWindowTotal bytes.
constexpr std::size_t kHeapCacheLimit = 1032;
constexpr std::size_t kWindowTotal = kHeapCacheLimit + kMallocAlignment;
constexpr unsigned kWindowSlots = 8;

bool inWindow(std::size_t total) { return total > kHeapCacheLimit && total <= kWindowTotal; }

struct WindowCache {
  void* blocks[kWindowSlots];
  unsigned count = 0;
  bool closed = false;  // the thread is ending: blocks go back to the heap
  ~WindowCache() {
    closed = true;
    while (count != 0) std::free(blocks[--count]);
  }
};
__attribute__((tls_model("initial-exec"))) thread_local WindowCache tlsWindow;

void* windowTake(bool zero) {
  WindowCache& cache = tlsWindow;
  void* base = cache.count != 0 ? cache.blocks[--cache.count] : std::malloc(kWindowTotal);
  if (base && zero) std::memset(base, 0, kWindowTotal);
  return base;
}

void windowGive(void* base) {
  WindowCache& cache = tlsWindow;
  if (cache.closed || cache.count == kWindowSlots)
    std::free(base);
  else
    cache.blocks[cache.count++] = base;
}

void* allocBlock(unsigned int flags, std::size_t size, std::size_t alignment) {
  if (size == 0 || size > kMaxBlockSize || !isPowerOfTwo(alignment) || alignment > kMaxBlockSize) return nullptr;
  const std::size_t effective = alignment < kMallocAlignment ? kMallocAlignment : alignment;
  // The header takes one alignment unit, so the block after it stays aligned.
  const std::size_t total = size + effective;
  const bool zero = (flags & CVxAlloc::kZeroFill) != 0;
  void* base;
  if (effective == kMallocAlignment) {
    base = inWindow(total) ? windowTake(zero) : zero ? std::calloc(1, total) : std::malloc(total);
  } else {
    base = nullptr;
    if (::posix_memalign(&base, effective, total) != 0) base = nullptr;
    if (base && zero) std::memset(base, 0, total);
  }
  if (!base) return nullptr;
  void* block = static_cast<char*>(base) + effective;
  *headerOf(block) = BlockHeader{size, effective};
  return block;
}

void freeBlock(void* block) {
  const BlockHeader header = *headerOf(block);
  void* base = static_cast<char*>(block) - header.offset;
  if (header.offset == kMallocAlignment && inWindow(header.size + kMallocAlignment))
    windowGive(base);
  else
    std::free(base);
}

// Resizes a block of this allocator; null on failure with the old block intact.
void* reallocBlock(void* block, std::size_t size, unsigned int flags, std::size_t alignment) {
  if (size > kMaxBlockSize || !isPowerOfTwo(alignment)) return nullptr;
  const BlockHeader old = *headerOf(block);
  const bool zero = (flags & CVxAlloc::kZeroFill) != 0;
  if (old.offset == kMallocAlignment && alignment <= kMallocAlignment) {
    // Both at malloc's alignment: realloc keeps the header and the contents. A
    // block of the window has the window's whole room, as every cached one.
    const std::size_t total = size + kMallocAlignment;
    void* base = std::realloc(static_cast<char*>(block) - old.offset, inWindow(total) ? kWindowTotal : total);
    if (!base) return nullptr;
    void* resized = static_cast<char*>(base) + kMallocAlignment;
    headerOf(resized)->size = size;
    if (zero && size > old.size) std::memset(static_cast<char*>(resized) + old.size, 0, size - old.size);
    return resized;
  }
  // glibc has no aligned realloc: a new aligned block and a copy.
  void* fresh = allocBlock(0, size, alignment);
  if (!fresh) return nullptr;
  const std::size_t kept = old.size < size ? old.size : size;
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
      const size_t old = headerOf(block)->size;
      std::memcpy(fresh, block, old < size ? old : size);
    }
    Registration taken;
    takeRegistration(block, &taken);
    return fresh;
  }
  return reallocBlock(block, size, flags, alignment);
}

size_t CVxAlloc::Size(void* block, size_t) { return block ? headerOf(block)->size : 0; }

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
