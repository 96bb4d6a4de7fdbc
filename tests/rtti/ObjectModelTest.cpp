// ObjectModelTest.cpp - the registry object model: reference counts, the
// deleting release, allocation through CVxAlloc and the CVxRTTI helpers.
#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/rtti/CVxRTTI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Counts runs of the CVxTestSquare destructor; atomic because the last test releases from several
// threads. It is shared by the tests, so each one that reads it sets it to zero first.
std::atomic<int> g_destroyed{0};

class IVxTestShape : public virtual IVxInterface {
 public:
  virtual int Corners() = 0;
};

class CVxTestSquare : public IVxTestShape, public virtual CVxClass {
 public:
  explicit CVxTestSquare(bool deleteAtZero = true) : CVxClass(deleteAtZero) {}
  ~CVxTestSquare() override { ++g_destroyed; }
  CVxClass* GetClass() override { return this; }
  CVxClassInfo* GetCVxClassInfo() const override { return &sm_info; }
  // A match hands out a further reference that the caller must release. A null name or an unknown
  // one gives null and leaves the count alone; strcmp makes the name case-sensitive.
  IVxInterface* QueryInterface(const char* name) override {
    if (!name || std::strcmp(name, "IVxTestShape") != 0) return nullptr;
    AddRef();
    return static_cast<IVxInterface*>(this);
  }
  int Corners() override { return 4; }
  static CVxClassInfo sm_info;
};

// The new object starts with one reference, which belongs to the caller: the first AddRef on it
// gives 2.
IVxInterface* createSquare(const char* file, unsigned line) {
  auto* object = new (file, line) CVxTestSquare();
  return object ? static_cast<IVxInterface*>(object) : nullptr;
}

CVxClassInfo CVxTestSquare::sm_info("CVxTestSquare", "IVxTestShape", nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, 64, &createSquare);

}  // namespace

// The count runs 1 at creation, 2, 1, then 2 again through the successful query. The failed query
// must not add to it, or releasing the view would give 2 instead of 1. Only the last release, from
// 1 to 0, runs the destructor.
TEST(ObjectModel, CountsAndTheDeletingRelease) {
  g_destroyed = 0;
  IVxInterface* object = createSquare(__FILE__, __LINE__);
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(2, CVxRTTI::AddRef(object));
  EXPECT_EQ(1, CVxRTTI::Release(object));
  IVxInterface* view = CVxRTTI::QueryInterface(object, "IVxTestShape");
  ASSERT_NE(nullptr, view);
  // IVxInterface is a virtual base of IVxTestShape, so static_cast cannot go down from it and
  // dynamic_cast is required.
  EXPECT_EQ(4, dynamic_cast<IVxTestShape*>(view)->Corners());
  EXPECT_EQ(nullptr, CVxRTTI::QueryInterface(object, "ivxtestshape"));
  EXPECT_EQ(&CVxTestSquare::sm_info, CVxRTTI::GetCVxClassInfo(object));
  EXPECT_EQ(1, CVxRTTI::Release(view));
  EXPECT_EQ(0, g_destroyed.load());
  EXPECT_EQ(0, CVxRTTI::Release(object));
  EXPECT_EQ(1, g_destroyed.load());
}

// The object lives on the stack, so a release that deleted it would be fatal. Its count goes from
// 1 to 0 and back to 1, and the end of the block destroys it exactly once.
TEST(ObjectModel, WithoutDeleteAtZeroTheObjectSurvives) {
  g_destroyed = 0;
  {
    CVxTestSquare square(false);
    EXPECT_EQ(0, square.Release());
    EXPECT_EQ(0, g_destroyed.load());
    EXPECT_EQ(1, square.AddRef());
  }
  EXPECT_EQ(1, g_destroyed.load());
}

TEST(ObjectModel, NullArgumentsOfTheHelpers) {
  EXPECT_EQ(0, CVxRTTI::AddRef(nullptr));
  EXPECT_EQ(0, CVxRTTI::Release(nullptr));
  EXPECT_EQ(nullptr, CVxRTTI::QueryInterface(nullptr, "IVxTestShape"));
  EXPECT_EQ(nullptr, CVxRTTI::GetCVxClassInfo(nullptr));
}

// Round 0 takes the scalar operators and round 1 the array forms, both called directly so that no
// constructor writes to the block before its zero fill is compared.
TEST(ObjectModel, AllocationIsAlignedZeroFilledAndFromCVxAlloc) {
  for (int round = 0; round < 2; ++round) {
    void* block = round == 0 ? CVxClass::operator new(64, "file", 1) : CVxClass::operator new[](64, "file", 1);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % 16);
    EXPECT_EQ(64u, CVxAlloc::Size(block, 16));
    const std::vector<unsigned char> zeros(64, 0);
    EXPECT_EQ(0, std::memcmp(zeros.data(), block, 64));
    round == 0 ? CVxClass::operator delete(block) : CVxClass::operator delete[](block);

    void* aligned = round == 0 ? CVxClass::operator new (100, std::align_val_t{64}, nullptr)
                               : CVxClass::operator new[](100, std::align_val_t{64}, nullptr);
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(aligned) % 64);
    EXPECT_EQ(0, std::memcmp(std::vector<unsigned char>(100, 0).data(), aligned, 100));
    CVxClass::operator delete (aligned, std::align_val_t{64}, nullptr);
  }
  // A failed allocation gives null (no exception), so the creator gives null.
  EXPECT_EQ(nullptr, CVxClass::operator new (64, std::align_val_t{3}, nullptr));
}

TEST(ObjectModel, ConcurrentReferencesEndInExactlyOneDestruction) {
  g_destroyed = 0;
  IVxInterface* object = createSquare(__FILE__, __LINE__);
  constexpr int kThreads = 4, kSteps = 2000;
  // With the creator's own reference the count is now 1 + 4 = 5. Each thread ends by dropping one
  // of these, so 1 is left after the joins and no thread can reach zero.
  for (int i = 0; i < kThreads; ++i) CVxRTTI::AddRef(object);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([object] {
      for (int i = 0; i < kSteps; ++i) {
        CVxRTTI::AddRef(object);
        CVxRTTI::Release(object);
      }
      CVxRTTI::Release(object);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, g_destroyed.load());
  EXPECT_EQ(0, CVxRTTI::Release(object));
  EXPECT_EQ(1, g_destroyed.load());
}
