// CVxAlloc: aligned blocks, sizes, reallocation and the registry of shared owners.
#include "qdr_system/memory/CVxAlloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool isAligned(const void* p, std::size_t alignment) { return reinterpret_cast<std::uintptr_t>(p) % alignment == 0; }

bool allBytesAre(const void* p, std::size_t n, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != value) return false;
  return true;
}

// Alignments below 16 are raised to 16, so 1, 2 and 8 are checked against 16. Size is given the
// alignment the block was allocated with, while Free manages without it.
TEST(Alloc, ZeroFilledAlignedBlocksForEveryPowerOfTwo) {
  for (std::size_t alignment : {1u, 2u, 8u, 16u, 32u, 64u, 4096u}) {
    void* p = CVxAlloc::Alloc(CVxAlloc::kZeroFill, 100, alignment);
    ASSERT_NE(p, nullptr) << alignment;
    EXPECT_TRUE(isAligned(p, alignment < 16 ? 16 : alignment)) << alignment;
    EXPECT_TRUE(allBytesAre(p, 100, 0)) << alignment;
    EXPECT_EQ(CVxAlloc::Size(p, alignment), 100u);
    CVxAlloc::Free(p);
  }
}

// At SIZE_MAX - 4 the bytes added for alignment and the kept size would wrap around to a small
// request, so it has to be refused. 24 fails because it is not a power of two. Null is valid input
// for Free and Size.
TEST(Alloc, SizeZeroBadAlignmentAndOverflowGiveNull) {
  EXPECT_EQ(CVxAlloc::Alloc(0, 0, 16), nullptr);
  EXPECT_EQ(CVxAlloc::Alloc(0, 16, 0), nullptr);
  EXPECT_EQ(CVxAlloc::Alloc(0, 16, 24), nullptr);
  EXPECT_EQ(CVxAlloc::Alloc(0, SIZE_MAX - 4, 16), nullptr);
  CVxAlloc::Free(nullptr);
  EXPECT_EQ(CVxAlloc::Size(nullptr, 16), 0u);
}

TEST(Alloc, FreeAndSetNullForms) {
  void* p = CVxAlloc::Alloc(0, 10, 16);
  CVxAlloc::FreeAndSetNull(p);
  EXPECT_EQ(p, nullptr);
  CVxAlloc::FreeAndSetNull(p);  // null: nothing
  void* q = CVxAlloc::Alloc(0, 10, 16);
  CVxAlloc::FreeAndSetNull(&q);
  EXPECT_EQ(q, nullptr);
  CVxAlloc::FreeAndSetNull(static_cast<void**>(nullptr));
  // An unsigned char* cannot bind to a void*&, so typed pointers need a form of their own.
  auto* typed = static_cast<unsigned char*>(CVxAlloc::Alloc(0, 10, 16));
  CVxAlloc::FreeAndSetNull(typed);
  EXPECT_EQ(typed, nullptr);
}

// A null block makes ReAlloc allocate, and size 0 makes it free the block and return null. In that
// case null is no failure, and the old pointer must not be used again.
TEST(Alloc, ReAllocNullAndZeroSize) {
  EXPECT_EQ(CVxAlloc::ReAlloc(nullptr, 0, 0, 16), nullptr);
  void* p = CVxAlloc::ReAlloc(nullptr, 64, 0, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(isAligned(p, 64));                       // the asked alignment, which includes 16
  EXPECT_EQ(CVxAlloc::ReAlloc(p, 0, 0, 64), nullptr);  // frees
}

struct ReAllocCase {
  std::size_t alignment;
  std::size_t from;
  std::size_t to;
};

TEST(Alloc, ReAllocKeepsContentsAndZeroFillsGrowth) {
  // The pairs cover growing and shrinking at the minimum alignment and at larger ones, and 8 is
  // below the minimum of 16. In the case 7 to 9, bytes 0 to 6 keep 0xAB and bytes 7 and 8 must be
  // zero.
  const ReAllocCase cases[] = {{16, 100, 1000}, {16, 1000, 10}, {64, 100, 5000}, {4096, 300, 200}, {8, 7, 9}};
  for (const ReAllocCase& c : cases) {
    auto* p = static_cast<unsigned char*>(CVxAlloc::Alloc(0, c.from, c.alignment));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, c.from);
    auto* q = static_cast<unsigned char*>(CVxAlloc::ReAlloc(p, c.to, CVxAlloc::kZeroFill, c.alignment));
    ASSERT_NE(q, nullptr);
    const std::size_t kept = c.from < c.to ? c.from : c.to;
    EXPECT_TRUE(isAligned(q, c.alignment < 16 ? 16 : c.alignment));
    EXPECT_TRUE(allBytesAre(q, kept, 0xAB)) << c.from << "->" << c.to;
    if (c.to > kept) {
      EXPECT_TRUE(allBytesAre(q + kept, c.to - kept, 0)) << c.from << "->" << c.to;
    }
    EXPECT_EQ(CVxAlloc::Size(q, c.alignment), c.to);
    CVxAlloc::Free(q);
  }
}

// The size kept after the block: every size around glibc's size classes and
// its thread cache limit, and blocks whose heap room far exceeds their size
// (a 1 MiB block shrunk in place, a small block at a page alignment).
TEST(Alloc, SizeIsExactWhateverRoomTheHeapGives) {
  for (std::size_t alignment : {16u, 64u, 4096u}) {
    // Steps of 37 lead from 1 to 1000 (963 + 37); from there the step is 1, so 1000 to 1100 are
    // tried without a gap.
    for (std::size_t size = 1; size <= 1100; size += size < 990 ? 37 : 1) {
      auto* p = static_cast<unsigned char*>(CVxAlloc::Alloc(0, size, alignment));
      ASSERT_NE(p, nullptr);
      std::memset(p, 0x5A, size);  // the caller's bytes never touch the kept size
      ASSERT_EQ(CVxAlloc::Size(p, alignment), size) << alignment;
      CVxAlloc::Free(p);
    }
  }
  auto* big = static_cast<unsigned char*>(CVxAlloc::Alloc(0, 1u << 20, 16));
  ASSERT_NE(big, nullptr);
  std::memset(big, 0x3C, 1u << 20);
  auto* shrunk = static_cast<unsigned char*>(CVxAlloc::ReAlloc(big, 10, CVxAlloc::kZeroFill, 16));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(CVxAlloc::Size(shrunk, 16), 10u);
  EXPECT_TRUE(allBytesAre(shrunk, 10, 0x3C));
  // The heap may grow this block in place, over bytes that still hold 0x3C from its time as 1 MiB.
  // Zero fill must therefore start at the kept size, 10, and not at the end of the heap's room.
  auto* grown = static_cast<unsigned char*>(CVxAlloc::ReAlloc(shrunk, 600, CVxAlloc::kZeroFill, 16));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(CVxAlloc::Size(grown, 16), 600u);
  EXPECT_TRUE(allBytesAre(grown, 10, 0x3C));
  EXPECT_TRUE(allBytesAre(grown + 10, 590, 0));
  CVxAlloc::Free(grown);
}

// Blocks of 1017 to 1032 bytes come from a per-thread cache: resized into,
// within and out of that range they keep their bytes, zero fill stays exact,
// and a block freed by another thread (into that thread's cache) is sound.
TEST(Alloc, BlocksJustOverTheHeapCacheLimit) {
  auto* p = static_cast<unsigned char*>(CVxAlloc::Alloc(0, 1000, 16));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x11, 1000);
  // The sizes enter the cached range (1030), shrink and grow inside it (1017, 1032), leave it
  // (2000) and come back (1024).
  for (std::size_t size : {1030u, 1017u, 1032u, 2000u, 1024u}) {
    const std::size_t before = CVxAlloc::Size(p, 16);
    p = static_cast<unsigned char*>(CVxAlloc::ReAlloc(p, size, CVxAlloc::kZeroFill, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(CVxAlloc::Size(p, 16), size);
    const std::size_t kept = before < size ? before : size;
    // Bytes from 1000 on were zero-filled and not set to 0x11, so this check stops at 1000 even
    // when more was kept.
    EXPECT_TRUE(allBytesAre(p, kept < 1000 ? kept : 1000, 0x11)) << size;
    if (size > before) {
      EXPECT_TRUE(allBytesAre(p + before, size - before, 0)) << size;
    }
  }
  CVxAlloc::Free(p);
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) {
    void* q = CVxAlloc::Alloc(CVxAlloc::kZeroFill, 1017 + i % 16, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(allBytesAre(q, 1017 + i % 16, 0));
    blocks.push_back(q);
  }
  std::thread other([&blocks] {
    for (void* q : blocks) CVxAlloc::Free(q);
  });
  other.join();
}

TEST(Alloc, ZeroFilledGrowthAfterAShrinkGivesZeros) {
  for (std::size_t alignment : {16u, 64u}) {
    auto* p = static_cast<unsigned char*>(CVxAlloc::Alloc(0, 200, alignment));
    std::memset(p, 0xCD, 200);
    p = static_cast<unsigned char*>(CVxAlloc::ReAlloc(p, 3, 0, alignment));
    ASSERT_NE(p, nullptr);
    // After the shrink, bytes 3 to 199 may still hold 0xCD in the same block. Growing to 300 has
    // to clear the 297 bytes from 3 on, not just those past the first size of 200.
    p = static_cast<unsigned char*>(CVxAlloc::ReAlloc(p, 300, CVxAlloc::kZeroFill, alignment));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allBytesAre(p, 3, 0xCD));
    EXPECT_TRUE(allBytesAre(p + 3, 297, 0)) << alignment;
    CVxAlloc::Free(p);
  }
}

TEST(Alloc, ReAllocToAnotherAlignmentMovesTheBlock) {
  auto* p = static_cast<unsigned char*>(CVxAlloc::Alloc(0, 32, 16));
  std::memset(p, 7, 32);
  auto* q = static_cast<unsigned char*>(CVxAlloc::ReAlloc(p, 64, 0, 256));
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(isAligned(q, 256));
  EXPECT_TRUE(allBytesAre(q, 32, 7));
  // A bad alignment fails and leaves the block as it was.
  EXPECT_EQ(CVxAlloc::ReAlloc(q, 128, 0, 3), nullptr);
  EXPECT_TRUE(allBytesAre(q, 32, 7));
  CVxAlloc::Free(q);
}

TEST(Alloc, ReAllocFailureKeepsTheOldBlock) {
  auto* p = static_cast<unsigned char*>(CVxAlloc::Alloc(0, 16, 16));
  std::memset(p, 1, 16);
  // Adding the bookkeeping to SIZE_MAX - 8 wraps around; SIZE_MAX / 2 + 1 does not wrap but is
  // more than a heap can serve. After both failures p still belongs to the caller, who has to free
  // it.
  EXPECT_EQ(CVxAlloc::ReAlloc(p, SIZE_MAX - 8, 0, 16), nullptr);
  EXPECT_EQ(CVxAlloc::ReAlloc(p, SIZE_MAX / 2 + 1, CVxAlloc::kZeroFill, 64), nullptr);
  EXPECT_TRUE(allBytesAre(p, 16, 1));
  CVxAlloc::Free(p);
}

// A foreign block whose deleter records that it ran.
struct CountingDeleter {
  // Points at the test's counter because shared_ptr keeps its own copy of the deleter; the counter
  // has to outlive the last owner.
  std::atomic<int>* deletions;
  void operator()(void* p) const {
    ++*deletions;
    ::operator delete(p);
  }
};

TEST(AllocRegistry, RegisteredTwiceNeedsTwoFreesAndIsNeverFreedByThem) {
  std::atomic<int> deletions{0};
  void* raw = ::operator new(64);
  std::shared_ptr<void> owner(raw, CountingDeleter{&deletions});
  EXPECT_TRUE(CVxAlloc::addTakenSmartPointerDataRef(owner));
  EXPECT_TRUE(CVxAlloc::addTakenSmartPointerDataRef(owner));
  // The owner and two registrations make 3. Free on a registered address gives back one
  // registration and leaves the memory alone, so the deleter runs at owner.reset(), and just once.
  EXPECT_EQ(owner.use_count(), 3);
  CVxAlloc::Free(raw);
  EXPECT_EQ(owner.use_count(), 2);
  CVxAlloc::Free(raw);
  EXPECT_EQ(owner.use_count(), 1);
  EXPECT_EQ(deletions, 0);
  owner.reset();
  EXPECT_EQ(deletions, 1);
}

TEST(AllocRegistry, EmptyOwnersAndUnknownAddresses) {
  EXPECT_FALSE(CVxAlloc::addTakenSmartPointerDataRef(std::shared_ptr<void>()));
  EXPECT_EQ(CVxAlloc::releaseTakenSmartPointerDataRef(nullptr), nullptr);
  int local = 0;
  EXPECT_EQ(CVxAlloc::releaseTakenSmartPointerDataRef(&local), nullptr);
}

TEST(AllocRegistry, ReleaseReturnsOwnersInRegistrationOrder) {
  void* raw = ::operator new(8);
  std::shared_ptr<void> first(raw, [](void* p) { ::operator delete(p); });
  std::shared_ptr<void> second(first, raw);  // aliasing owner of the same address
  CVxAlloc::addTakenSmartPointerDataRef(first);
  CVxAlloc::addTakenSmartPointerDataRef(second);
  // A release hands one registration over to the caller, so the third finds none. The aliasing
  // owner shares the control block of first, so raw is deleted once, when the last of first,
  // second, a and b is gone.
  auto a = CVxAlloc::releaseTakenSmartPointerDataRef(raw);
  auto b = CVxAlloc::releaseTakenSmartPointerDataRef(raw);
  EXPECT_EQ(a.get(), raw);
  EXPECT_EQ(b.get(), raw);
  EXPECT_EQ(CVxAlloc::releaseTakenSmartPointerDataRef(raw), nullptr);
}

TEST(AllocRegistry, ReAllocOfOwnBlockKeepsContentsAndDropsTheRegistration) {
  auto* block = static_cast<unsigned char*>(CVxAlloc::Alloc(0, 8, 16));
  std::memcpy(block, "contents", 8);
  std::shared_ptr<void> owner(block, CVxAlloc::Deleter{});
  ASSERT_TRUE(CVxAlloc::addTakenSmartPointerDataRef(owner));
  // The owner still holds the old block, so it can be neither resized in place nor freed here: the
  // contents have to be copied into a new one.
  auto* grown = static_cast<unsigned char*>(CVxAlloc::ReAlloc(block, 16, CVxAlloc::kZeroFill, 16));
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, block);
  EXPECT_EQ(std::memcmp(grown, "contents", 8), 0);
  EXPECT_TRUE(allBytesAre(grown + 8, 8, 0));
  EXPECT_EQ(owner.use_count(), 1) << "the registration is gone";
  EXPECT_EQ(std::memcmp(block, "contents", 8), 0) << "the old block stays with its owner";
  CVxAlloc::Free(grown);
  owner.reset();  // frees the old block through CVxAlloc
}

TEST(AllocRegistry, ReAllocOfForeignBlockGivesAFreshBlock) {
  std::atomic<int> deletions{0};
  void* raw = ::operator new(32);
  std::shared_ptr<void> owner(raw, CountingDeleter{&deletions});
  CVxAlloc::addTakenSmartPointerDataRef(owner);
  owner.reset();  // the registry holds the last reference
  // From this call on raw is dangling, because the registry held the last reference. fresh is an
  // ordinary block and the caller's to free.
  void* fresh = CVxAlloc::ReAlloc(raw, 64, CVxAlloc::kZeroFill, 16);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(allBytesAre(fresh, 64, 0));  // its size is unknown: nothing copied
  EXPECT_EQ(deletions, 1) << "dropping the last registration freed it";
  CVxAlloc::Free(fresh);
}

TEST(AllocRegistry, FreeDuringConcurrentRegistrations) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        // own has no registration, so its Free must find none while other threads add and remove
        // theirs. The registration of owner is given back before owner goes out of scope;
        // otherwise the registry would keep that memory alive after the loop.
        void* own = CVxAlloc::Alloc(0, 48, 16);
        std::shared_ptr<void> owner(::operator new(16), [](void* p) { ::operator delete(p); });
        CVxAlloc::addTakenSmartPointerDataRef(owner);
        CVxAlloc::Free(own);
        CVxAlloc::Free(owner.get());
      }
    });
  for (auto& th : threads) th.join();
}

TEST(Alloc, MemoryStatusAndChecks) {
  const auto total = CVxAlloc::TotalPhysMemory();
  const auto available = CVxAlloc::TotalFreeMemory();
  EXPECT_GT(total, 0u);
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, total);
  EXPECT_EQ(CVxAlloc::CheckAllMemory(), 1u);
  EXPECT_EQ(CVxAlloc::CheckAllMemoryInAllHeaps(), 1u);
  // IsBadPtr does not report null as bad, so it cannot stand in for a null check.
  EXPECT_FALSE(CVxAlloc::IsBadPtr(nullptr, 1));
}

}  // namespace
