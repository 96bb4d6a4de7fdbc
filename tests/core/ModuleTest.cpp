// The module frame: load order, attach state, the library's handle and path,
// the processor count, and the detach at unload.
#include "qdr_system/core/VxModule.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(Module, LoadRanEveryStepOnceInItsOrderThenAttached) {
  std::vector<int> expected;
  for (int n = 1; n <= 12; ++n) expected.push_back(200 + n);
  expected.push_back(vx_internal::kAttachStep);
  EXPECT_EQ(vx_internal::LoadStepsRun(), expected);
  EXPECT_TRUE(vx_internal::IsAttached());
}

TEST(Module, ThreadsStartedAfterAttachRunNoStep) {
  const auto before = vx_internal::LoadStepsRun();
  std::thread([] { (void)VX_GetQdrModule(); }).join();
  EXPECT_EQ(vx_internal::LoadStepsRun(), before);
}

TEST(Module, HandleAndFileNameAreTheLibrarysOwn) {
  VX_HMODULE module = VX_GetQdrModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(VX_GetSymbol(module, "_Z20VX_GetProcessorCountv"), reinterpret_cast<void*>(&VX_GetProcessorCount));
  const std::u16string path = VX_GetQdrModuleFileName();
  const std::u16string name = u"/K9_qdr_system.dll";
  ASSERT_GE(path.size(), name.size()) << qdr_test::toUtf8(path);
  EXPECT_EQ(path.substr(path.size() - name.size()), name) << qdr_test::toUtf8(path);
  EXPECT_EQ(path.front(), u'/');
}

TEST(Module, ProcessorCountIsStableAndAtLeastOne) {
  const unsigned int first = VX_GetProcessorCount();
  EXPECT_GE(first, 1u);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(first, online < 1 ? 1u : static_cast<unsigned int>(online));
  std::vector<std::thread> threads;
  std::vector<unsigned int> seen(8);
  for (int t = 0; t < 8; ++t) threads.emplace_back([&seen, t] { seen[t] = VX_GetProcessorCount(); });
  for (auto& th : threads) th.join();
  for (unsigned int v : seen) EXPECT_EQ(v, first);
}

int gDetachPipe = -1;
void reportDetachStep(int step) {
  const unsigned char byte = static_cast<unsigned char>(step - 300);
  (void)!::write(gDetachPipe, &byte, 1);
}

TEST(Module, ExitRunsTheDetachSteps) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    gDetachPipe = fds[1];
    vx_internal::SetDetachObserver(&reportDetachStep);
    std::exit(0);
  }
  ::close(fds[1]);
  std::vector<int> steps;
  unsigned char byte;
  while (::read(fds[0], &byte, 1) == 1) steps.push_back(300 + byte);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(steps, std::vector<int>{vx_internal::kDetachStep});
}

}  // namespace
