// Trees built, copied, compared and searched on several threads at once, and
// the run-type registry's one-time set-up under concurrent first lookups.
// Meant to run under ThreadSanitizer as well.
#include "VariantTestSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace variant_test;

namespace {

// Child order matters to the caller: "n" is at index 0, "s" at 1 and "p" at 2. "n" holds seed + i,
// so trees built with different seeds differ in each branch. The run type "TestThreadPoint" must
// be registered before this is called.
CVxVariant buildTree(int seed, int width) {
  CVxVariant root(CVxListVariant(), u"root");
  for (int i = 0; i < width; ++i) {
    CVxVariant branch(CVxListVariant(), CVxStringW(u"b") + CVxStringW(std::to_string(i).c_str()));
    branch.Append(CVxVariant(seed + i, u"n"));
    branch.Append(CVxVariant(u"text", u"s"));
    branch.Append(CVxVariant(CVxVariantRunType("TestThreadPoint"), u"p"));
    root.SetOrAppend(branch.GetName(), branch);
  }
  return root;
}

}  // namespace

// Worker threads count mismatches in an atomic instead of using gtest macros, and the main thread
// checks the total once, after the joins.
TEST(VariantThreads, BuildCopyCompareAndSearchOnEightThreads) {
  CVxVariant::RegisterRunType(CVxVariant::CreateStruct(u"TestThreadPoint", {CVxVariant(0, u"x"), CVxVariant(0, u"y")}));
  const CVxVariant shared = buildTree(0, 40);  // read by every thread
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop variable changes while the threads run. The
    // captures by reference stay valid because the joins below come before the locals go out of
    // scope.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        CVxVariant own = buildTree(t, 40);
        CVxVariant copy(own);
        if (!(copy == own)) ++failures;
        // Thread 0 builds with the seed of `shared`, so its tree must be equal. Thread 3, for
        // example, has 3 in b0/n where `shared` has 0, so equality there is a failure.
        if (t == 0 ? !(own == shared) : own == shared) ++failures;
        const CVxVariant* found = own.Search(u"b39", u"n", nullptr);
        if (!found || found->GetVx_int32() != t + 39) ++failures;
        if (!shared.SearchFixed(u"b7", u"p", u"y", nullptr)) ++failures;
        if (shared[u"b3"].IndexOf(u"s") != 1) ++failures;
        CVxVariant point(CVxVariantRunType("TestThreadPoint"), u"q");
        // The two points carry different names, "q" and "p", and must still count as the same
        // structure.
        if (CVxVariant::CompareStructure(point, shared[u"b1"][u"p"], true) != 0) ++failures;
        // Index 0 is "n". If the copy shared its children with `own`, the deletion would show in
        // both and they would still compare equal.
        copy[u"b5"].Delete(0);
        if (copy == own) ++failures;
        CVxStringW trace;
        CVxVariant::Trace(trace, copy[u"b5"]);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// The threads spin on `go` until all sixteen exist, so that their first lookups overlap as closely
// as possible.
TEST(VariantThreads, SixteenFirstSampleLookupsRegisterTheBuiltInsOnce) {
  std::atomic<bool> go{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      const CVxVariant& sample = CVxVariant::GetRunTypeSample(CVxVariantRunType::GetCVxStringW());
      if (sample.GetRunType() != CVxVariantRunType::GetCVxStringW()) ++bad;
      if (CVxVariant::GetRunTypeIndex(CVxVariantRunType::GetCVxStringW()) != 8u) ++bad;
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
  // Fixed indexes after the race show that the built-in types were entered in their usual order.
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(CVxVariantRunType::GetUnknown()), 0u);
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(CVxVariantRunType::GetCVxListVariant()), 10u);
}

// Threads appending to one shared node: the node's kind and run type change
// under the list lock (ThreadSanitizer checks the rest).
TEST(VariantThreads, AppendsToOneSharedNodeFromManyThreads) {
  // A struct node: every append writes its run type (a struct becomes a list).
  CVxVariant shared = CVxVariant::CreateStruct(u"ThreadPair", {CVxVariant(0, u"a"), CVxVariant(0, u"b")});
  // Appending to a struct turns it into a list, so changes of type are enabled before the threads
  // start.
  shared.EnableTypeChange(true);
  const int before = shared.GetCount();
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Even rounds insert at the front and odd rounds append, 100 of each per thread, so both
      // ends of the list are contended.
      for (int i = 0; i < kEach; ++i) {
        if (i % 2)
          shared.Append(CVxVariant(t * kEach + i, u"n"));
        else
          shared.Insert(CVxVariant(t * kEach + i, u"n"), 0);
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  // The struct starts with two members, so the expected total is 2 + 8 * 200 = 1602. A lost update
  // would make it smaller.
  EXPECT_EQ(shared.GetCount(), before + kThreads * kEach);
  EXPECT_EQ(shared.GetRunType(), CVxVariantRunType::GetCVxListVariant());
}
