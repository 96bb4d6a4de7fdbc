// The module frame: what the load order guarantees, the guard of its steps, attach state, the library's handle and path,
// the processor count, and the detach at unload.
#include "qdr_system/VxLoadSequence_testing.h"
#include "qdr_system/core/VxModule.h"
#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/variant/CVxVariant.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(Module, LoadRanEveryStepWithoutFaultThenAttached) {
  EXPECT_EQ(qdr_internal::LoadStepsFailed(), 0);
  EXPECT_TRUE(qdr_internal::IsAttached());
}

TEST(Module, TheNullVariantIsMadeAtLoadWithItsFixedShape) {
  const CVxVariant& null = CVxVariant::GetNullVariant();
  // Both calls must yield the same object, not equal copies.
  EXPECT_EQ(&null, &CVxVariant::GetNullVariant());
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.GetName(), CVxStringW(u"no_name"));
  EXPECT_FALSE(null.IsEnabledTypeChange());
}

// Each completed step appends its digit, so the number records both which steps ran and their
// order: 1 and then 3 gives 13.
int gRan = 0;
void firstStep() { gRan = gRan * 10 + 1; }
void raisingStep() { throw std::runtime_error("step fault"); }
// Throws an int, which has no what() text, so the guard has to report it as unknown.
void unknownRaisingStep() { throw 42; }
void lastStep() { gRan = gRan * 10 + 3; }

TEST(Module, AStepThatRaisesIsReportedAndTheLaterStepsStillRun) {
  const qdr_internal::GuardedStep steps[] = {
      {u"First", &firstStep}, {u"Raising", &raisingStep}, {u"Unknown", &unknownRaisingStep}, {u"Last", &lastStep}};
  gRan = 0;
  qdr_test::DiagCapture capture;
  EXPECT_EQ(qdr_internal::RunGuardedSteps(steps, std::size(steps)), 2);
  EXPECT_EQ(gRan, 13);
  EXPECT_EQ(capture.assertionCount(), 2u);
  EXPECT_TRUE(capture.containsMessage(u"'Raising' raised an exception (step fault)"));
  EXPECT_TRUE(capture.containsMessage(u"'Unknown' raised an exception (unknown)"));
  // The library's own count is for its own sequence only.
  EXPECT_EQ(qdr_internal::LoadStepsFailed(), 0);
}

TEST(Module, ThreadsStartedAfterAttachRunNoStep) {
  // Joining first makes sure that whatever the new thread triggered has happened before the
  // checks.
  std::thread([] { (void)VX_GetQdrModule(); }).join();
  EXPECT_EQ(qdr_internal::LoadStepsFailed(), 0);
  EXPECT_TRUE(qdr_internal::IsAttached());
}

TEST(Module, HandleAndFileNameAreTheLibrarysOwn) {
  VX_HMODULE module = VX_GetQdrModule();
  ASSERT_NE(module, nullptr);
  // This is the mangled name of VX_GetProcessorCount with no parameters: 20 is the length of the
  // name and the final v stands for void. Finding the function's own address through the handle
  // ties the handle to the library that defines it.
  EXPECT_EQ(VX_GetSymbol(module, "_Z20VX_GetProcessorCountv"), reinterpret_cast<void*>(&VX_GetProcessorCount));
  const std::u16string path = VX_GetQdrModuleFileName();
  const std::u16string name = u"/K9_qdr_system.dll";
  // Must stop the test here: with a shorter path the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(path.size(), name.size()) << qdr_test::toUtf8(path);
  EXPECT_EQ(path.substr(path.size() - name.size()), name) << qdr_test::toUtf8(path);
  EXPECT_EQ(path.front(), u'/');
}

TEST(Module, ProcessorCountIsStableAndAtLeastOne) {
  const unsigned int first = VX_GetProcessorCount();
  EXPECT_GE(first, 1u);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when it can't tell, and the library is expected to answer 1 in that case.
  EXPECT_EQ(first, online < 1 ? 1u : static_cast<unsigned int>(online));
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // reallocates.
  std::vector<unsigned int> seen(8);
  for (int t = 0; t < 8; ++t) threads.emplace_back([&seen, t] { seen[t] = VX_GetProcessorCount(); });
  for (auto& th : threads) th.join();
  for (unsigned int v : seen) EXPECT_EQ(v, first);
}

// At file scope because the observer is a plain function pointer and can't capture the descriptor.
int gDetachPipe = -1;
// Runs after the detach steps, before any object of the load is destroyed:
// the null variant, the run-type registry and the translation manager still work.
void reportDetach() {
  // IsAttached being false shows that the detach steps are done; the other three conditions each
  // use an object made during the load.
  const bool alive = qdr_internal::IsAttached() == false &&
                     CVxVariant::GetNullVariant().GetName() == CVxStringW(u"no_name") &&
                     CVxVariant::GetRunTypeIndex(CVxVariantRunType("RVxRttiClass")) == 11u &&
                     std::strcmp(VX_GetTranslation("detach", nullptr), "detach") == 0;
  // The verdict travels as a byte, 1 for good and 2 for bad, since expectations failing in the
  // child would not reach the parent's results.
  const unsigned char byte = alive ? 1 : 2;
  (void)!::write(gDetachPipe, &byte, 1);
}

TEST(Module, ExitRunsTheDetachWhileTheObjectsOfTheLoadStillExist) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    gDetachPipe = fds[1];
    qdr_internal::SetDetachObserver(&reportDetach);
    // exit rather than _exit, which would skip the handlers and destructors that run at a normal
    // end of the process.
    std::exit(0);
  }
  ::close(fds[1]);
  // The read loop ends when no write end is open. That is why the parent closes its own copy
  // first; the child's goes away when it exits. One single 1 means that the observer ran exactly
  // once and found everything working.
  std::vector<int> seen;
  unsigned char byte;
  while (::read(fds[0], &byte, 1) == 1) seen.push_back(byte);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen, std::vector<int>{1});
}

}  // namespace
