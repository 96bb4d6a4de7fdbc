// FailingAllocation.h - makes the program's global operator new fail on
// request, so a test can send std::bad_alloc through any allocation of the
// library (which calls the program's operator new). Include it in exactly one
// source file of a test program: it defines the replaceable global operators
// (all of them, so that every new meets the matching delete under the
// sanitizers).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace qdr_test {

// Allocations left before the next one fails; negative: none fails.
inline std::atomic<long> g_allocationsBeforeFailure{-1};

// Arms the failure for the scope: the allocation after `allowed` successful
// ones throws std::bad_alloc (once; later ones succeed again).
class FailingAllocationScope {
 public:
  explicit FailingAllocationScope(long allowed) { g_allocationsBeforeFailure.store(allowed); }
  ~FailingAllocationScope() { g_allocationsBeforeFailure.store(-1); }
  FailingAllocationScope(const FailingAllocationScope&) = delete;
  FailingAllocationScope& operator=(const FailingAllocationScope&) = delete;
};

inline bool allocationShouldFail() {
  long left = g_allocationsBeforeFailure.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (g_allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

inline void* allocateOrFail(std::size_t size) {
  if (allocationShouldFail()) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace qdr_test

void* operator new(std::size_t size) {
  if (void* p = qdr_test::allocateOrFail(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = qdr_test::allocateOrFail(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return qdr_test::allocateOrFail(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return qdr_test::allocateOrFail(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
