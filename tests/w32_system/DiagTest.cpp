// The diagnostics sink, both assertion forms, trace locations and the detail switch.
#include "w32_system/VxDiag.h"

#include "DiagCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qdr_test::DiagCapture;

TEST(Diag, BothAssertionFormsReportAndReturn) {
  DiagCapture capture;
  // The form that starts with the condition text; the next call uses the one with a number in
  // front. Both must fill the same fields, and a null message arrives as an empty one.
  DiagAssertW(u"a != b", u"values differ", "file.cpp", 12);
  DiagAssertW(0, u"p != nullptr", nullptr, "other.cpp", 34);
  auto records = capture.assertions();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].condition, u"a != b");
  EXPECT_EQ(records[0].message, u"values differ");
  EXPECT_EQ(records[0].sourceFile, "file.cpp");
  EXPECT_EQ(records[0].line, 12);
  EXPECT_EQ(records[1].condition, u"p != nullptr");
  EXPECT_TRUE(records[1].message.empty());
  EXPECT_EQ(records[1].line, 34);
  EXPECT_EQ(capture.traceCount(), 0u);
}

// VX_ASSERT yields the truth of its condition, so it can be used inside an if. It reports only
// when that is false, hence one record for two uses.
TEST(Diag, AssertMacroCarriesTheConditionText) {
  DiagCapture capture;
  int x = 2;
  EXPECT_TRUE(VX_ASSERT(x == 2, u"never"));
  EXPECT_FALSE(VX_ASSERT(x == 1, u"x must be one"));
  auto records = capture.assertions();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].condition, u"x == 1");
  EXPECT_EQ(records[0].message, u"x must be one");
  // Only part of the path is compared, because __FILE__ depends on how the compiler was called.
  EXPECT_NE(records[0].sourceFile.find("DiagTest.cpp"), std::string::npos);
}

TEST(Diag, TraceLineIsFormattedAndItsLocationHoldsForOneLine) {
  DiagCapture capture;
  // The trace must stay on the very next line: anything put between the two makes this number
  // wrong.
  const int line = __LINE__ + 1;
  VX_TRACE(u"%s=%d (%hs)", u"count", 7, "ok");
  DiagOutputExW(u"no location");
  auto records = capture.traces();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, u"count=7 (ok)");
  EXPECT_EQ(records[0].line, line);
  EXPECT_NE(records[0].sourceFile.find("DiagTest.cpp"), std::string::npos);
  EXPECT_EQ(records[1].message, u"no location");
  EXPECT_TRUE(records[1].sourceFile.empty());
  EXPECT_EQ(records[1].line, 0);
}

TEST(Diag, TraceLineWhoseArgumentDoesNotConvertShowsItsFormat) {
  // Copied, because the setlocale calls below may overwrite the returned string.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "C.UTF-8 not available";
  DiagCapture capture;
  // The byte 0xFF never occurs in valid UTF-8, so %hs cannot convert the argument. The line must
  // still be delivered, with its bare format as the text.
  DiagOutputExW(u"cannot load %hs", "lib\xFF.so");
  // Put back before the checks, since a failing ASSERT leaves the test at once.
  std::setlocale(LC_CTYPE, saved.c_str());
  auto records = capture.traces();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, u"cannot load %hs");
}

TEST(Diag, DetailSwitchGatesDetailLines) {
  DiagCapture capture;
  // The switch is shared by the whole process, so its state is saved here and restored before the
  // checks.
  const bool saved = CVxLogFile::Detail();
  CVxLogFile::SetDetail(false);
  VX_TRACE_DETAIL(u"hidden %d", 1);
  CVxLogFile::SetDetail(true);
  EXPECT_TRUE(CVxLogFile::Detail());
  VX_TRACE_DETAIL(u"shown %d", 2);
  CVxLogFile::SetDetail(saved);
  EXPECT_FALSE(capture.containsMessage(u"hidden"));
  EXPECT_TRUE(capture.containsMessage(u"shown 2"));
}

TEST(Diag, TraceLastOsErrNamesTheErrorAndKeepsErrno) {
  DiagCapture capture;
  errno = ENOENT;
  TraceLastOsErr("f.cpp", 9);
  // Checked straight after the call, before other library calls have a chance to change errno.
  EXPECT_EQ(errno, ENOENT);
  auto records = capture.traces();
  ASSERT_EQ(records.size(), 1u);
  std::string text = qdr_test::toUtf8(records[0].message);
  EXPECT_NE(text.find(std::to_string(ENOENT)), std::string::npos) << text;
  EXPECT_NE(text.find(std::strerror(ENOENT)), std::string::npos) << text;
  EXPECT_EQ(records[0].line, 9);
}

TEST(Diag, CapturesNestAndRestoreThePreviousSink) {
  DiagCapture outer;
  {
    DiagCapture inner;
    DiagAssertW(u"inner", nullptr, nullptr, 0);
    EXPECT_EQ(inner.size(), 1u);
  }
  DiagAssertW(u"outer", nullptr, nullptr, 0);
  // The inner record must not reach the outer capture, which counts only the one raised after the
  // inner capture has gone.
  EXPECT_EQ(outer.size(), 1u);
  EXPECT_TRUE(outer.containsCondition(u"outer"));
}

TEST(Diag, ConcurrentRecordsAreAllDelivered) {
  DiagCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) VX_TRACE(u"thread %d line %d", t, i);
    });
  // All threads have to finish before the count is taken; 8 threads with 100 lines each make 800.
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.traceCount(), 800u);
  EXPECT_TRUE(capture.containsMessage(u"thread 7 line 99"));
}

// A sink that raises a diagnostic itself must not deadlock; the nested one
// goes to standard error.
void reenteringSink(void* context, const SVxDiagRecord&) {
  // The context is the test's call counter. Counting before raising the nested assertion would
  // show a second entry if it came back to this sink.
  ++*static_cast<int*>(context);
  DiagAssertW(u"from inside the sink", nullptr, nullptr, 0);
}

TEST(Diag, SinkMayRaiseDiagnosticsItself) {
  int calls = 0;
  PFN_VxDiagSink previous = nullptr;
  void* previousContext = nullptr;
  VX_SetDiagSink(&reenteringSink, &calls, &previous, &previousContext);
  ::testing::internal::CaptureStderr();
  DiagAssertW(u"outer", nullptr, nullptr, 0);
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Restored before the checks: the sink holds a pointer to the local counter and must not outlive
  // it.
  VX_SetDiagSink(previous, previousContext);
  // One call for two assertions: the nested one went past the sink to standard error.
  EXPECT_EQ(calls, 1);
  EXPECT_NE(written.find("from inside the sink"), std::string::npos) << written;
}

// The default sink writes one UTF-8 line per record to standard error.
TEST(Diag, DefaultSinkWritesUtf8LinesToStandardError) {
  qdr_test::TempDir dir;
  const std::string path = dir.file("stderr.txt");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Keeps the real standard error so that it can be put back before the comparison; otherwise a
  // failure report sent there would end up in the file.
  int savedErr = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  DiagAssertW(u"n > 0", u"gr\u00f6\u00dfer", "a.cpp", 5);
  // Stores the location that the next output line takes, which is how "b.cpp(6)" gets in front of
  // "value 3".
  DiagOutputExW_hlp("b.cpp", 6);
  DiagOutputExW(u"value %d\n", 3);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedErr);
  ::close(fd);
  // The literal is split after \x9F because the following "e" would otherwise be read as another
  // hex digit. The second message brings its own line break, and no further one is added.
  EXPECT_EQ(qdr_test::readText(path),
            "a.cpp(5): assertion failed: n > 0: gr\xC3\xB6\xC3\x9F"
            "er\nb.cpp(6): value 3\n");
}

}  // namespace
