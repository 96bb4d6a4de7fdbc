// Scheduler client against a plain blocking request/reply client written
// here, both served by one in-process AF_UNIX server thread: the
// GetCurrentUser round trip and NotifyJobResult jobs per second, each with the
// process's CPU time per operation (the server thread's share included, the
// same for both). Before timing, both must read the same user records and
// write byte-identical job frames for a set of notices. Also prints the idle
// worker's wake-ups per second and Deinitialize's time; removes its folder.
#include "qdr_system/Scheduler/CVxQLocalSocketClient.h"
#include "qdr_system/Scheduler/CVxQLocalSocketClient_testing.h"
#include "qdr_system/Scheduler/CVxSchedulerSupport.h"

#include "w32_system/VxRegistry.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A stream socket may return fewer bytes than asked for, so the loop advances until count reaches
// zero. End of stream (0) and an error (-1) both give false, and a count of 0 gives true without a
// read, which lets a message with an empty body through.
bool readExact(int fd, void* out, size_t count) {
  auto* p = static_cast<char*>(out);
  while (count) {
    const ssize_t n = ::read(fd, p, count);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// The counterpart of readExact: a short write is continued from where it stopped, so a frame is
// either fully handed to the socket or reported as failed.
bool writeAll(int fd, const void* data, size_t count) {
  auto* p = static_cast<const char*>(data);
  while (count) {
    const ssize_t n = ::write(fd, p, count);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

QByteArray userReplyFrame() {
  SVxSchedulerUserRecord record{};
  // The sizes are in bytes and include the terminating zero: 8 characters plus 1 are 9 units of 2
  // bytes, 18 in all; "bench" gives 6 units, 12 bytes.
  std::memcpy(record.wsUserName, u"operator", 18);
  std::memcpy(record.wsText2, u"bench", 12);
  SVxSchedulerMessage reply;
  reply.SetType(eSchedulerMsg_CurrentUser);
  reply.SetRecord(record);
  QByteArray frame;
  reply.ToByteArray(frame);
  return frame;
}

// Answers type 2 with the user record; remembers the last job-result frame
// of each connection.
class Server {
 public:
  // The socket is bound and listening before the acceptor thread starts, so a client may connect
  // as soon as the constructor returns; the backlog holds it until accept4 takes it.
  explicit Server(std::string path) : path_(std::move(path)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied; since address is zeroed, the path stays
    // terminated.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ::unlink(path_.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0)
      std::abort();
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The destructor's shutdown of the listener makes accept4 fail, which is how this thread
        // ends.
        if (fd < 0) return;
        std::lock_guard lock(lock_);
        connections_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
      }
    });
  }
  ~Server() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The acceptor goes first: once it has ended, no connection or worker can be added while the
    // lists below are walked.
    acceptor_.join();
    std::lock_guard lock(lock_);
    // Shutdown wakes workers blocked in read, which then see end of stream and return. The
    // descriptors are closed only after the joins, so no worker can be left using a number that
    // has been reused.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    for (auto& w : workers_) w.join();
    for (int fd : connections_) ::close(fd);
    ::unlink(path_.c_str());
  }
  // The job frames each connection wrote while recording was on, in order.
  std::vector<std::vector<QByteArray>> jobFrames() {
    // The result has one entry per accepted connection, in accept order. A connection without
    // recorded frames gets an empty list, because operator[] creates the missing entry.
    std::lock_guard lock(lock_);
    std::vector<std::vector<QByteArray>> out;
    for (int fd : connections_) out.push_back(jobFrames_[fd]);
    return out;
  }
  void record(bool on) { recording_ = on; }
  uint64_t jobs() const { return jobs_.load(); }

 private:
  // One pass handles one frame: header, then iLength bytes of body, then the action for its type.
  // Returning leaves the descriptor open, as the destructor closes it.
  void serve(int fd) {
    const QByteArray reply = userReplyFrame();
    std::vector<char> body;
    for (;;) {
      SVxSchedulerMessageHeader header;
      // A negative length is refused before the cast to size_t, which would turn it into a huge
      // size.
      if (!readExact(fd, &header, sizeof header) || header.iLength < 0) return;
      body.resize(static_cast<size_t>(header.iLength));
      // The body is read whatever the type is; skipping it would make the next pass take body
      // bytes for a header.
      if (!readExact(fd, body.data(), body.size())) return;
      if (header.iType == eSchedulerMsg_CurrentUser) {
        if (!writeAll(fd, reply.constData(), static_cast<size_t>(reply.size()))) return;
      } else if (header.iType == eSchedulerMsg_JobResult) {
        jobs_.fetch_add(1, std::memory_order_relaxed);
        // Recording is off while the benchmarks run, so timed jobs neither take the lock nor pile
        // up frames in memory.
        if (recording_) {
          std::lock_guard lock(lock_);
          jobFrames_[fd].push_back(QByteArray(reinterpret_cast<const char*>(&header), sizeof header) +
                                   QByteArray(body.data(), static_cast<qsizetype>(body.size())));
        }
      }
    }
  }

  std::string path_;
  int listener_ = -1;
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
  // Keyed by descriptor, which is unique here because no connection is closed before the
  // destructor. Guarded by lock_, like connections_ and workers_.
  std::map<int, std::vector<QByteArray>> jobFrames_;
  std::atomic<bool> recording_{false};
  std::atomic<uint64_t> jobs_{0};
};

// The reference: a blocking client that writes a frame and reads its reply.
class PlainClient {
 public:
  explicit PlainClient(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  }
  ~PlainClient() { ::close(fd_); }

  // The user name of a type-2 round trip.
  std::u16string currentUser() {
    // The request is a header alone, with no body after it.
    SVxSchedulerMessageHeader header;
    header.iType = eSchedulerMsg_CurrentUser;
    if (!writeAll(fd_, &header, sizeof header)) std::abort();
    SVxSchedulerMessageHeader replyHeader;
    SVxSchedulerUserRecord record;
    // The reply must be exactly one user record long; any other length aborts, since the
    // fixed-size read would lose the frame boundary.
    if (!readExact(fd_, &replyHeader, sizeof replyHeader) || replyHeader.iLength != sizeof record ||
        !readExact(fd_, &record, sizeof record))
      std::abort();
    return std::u16string(record.wsUserName);
  }

  // Texts longer than their field are cut, the field ends with a zero unit.
  void jobResult(const char16_t* text, int code, const char16_t* text2) {
    // Zeroing the record gives the texts their terminator and makes the unused tails predictable,
    // which the byte comparison of frames in run depends on.
    SVxSchedulerJobResultRecord record{};
    record.eJobResult = static_cast<ESchedulerMsgJobResult>(code);
    const auto copy = [](char16_t* field, std::size_t capacity, const char16_t* from) {
      // Lengths are counted in units and copied as bytes: "job 17" is 6 units, so 12 bytes. A null
      // text leaves the field all zero, the same as an empty one.
      if (from) std::memcpy(field, from, std::min(std::char_traits<char16_t>::length(from), capacity - 1) * 2);
    };
    copy(record.wsText, std::size(record.wsText), text);
    copy(record.wsText2, std::size(record.wsText2), text2);
    SVxSchedulerMessageHeader header;
    header.iType = eSchedulerMsg_JobResult;
    header.iLength = sizeof record;
    // Header and record are joined so that a job normally costs one write call instead of two.
    char frame[sizeof header + sizeof record];
    std::memcpy(frame, &header, sizeof header);
    std::memcpy(frame + sizeof header, &record, sizeof record);
    if (!writeAll(fd_, frame, sizeof frame)) std::abort();
  }

 private:
  int fd_ = -1;
};

void quietSink(void*, const SVxDiagRecord&) {}

std::string gFolder;
Server* gServer = nullptr;
// The benchmark functions take only a State, so they reach the client through this pointer. It
// points at a local of run and is valid only while run is timing.
PlainClient* gPlain = nullptr;

// The process's CPU time (every thread: the caller, the worker, the server).
double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times `op` and adds "cpu_us": the process's CPU microseconds per operation.
template <typename Op>
void timeWithCpu(benchmark::State& state, Op op) {
  // CPU time is read outside the loop, so the clock calls are not repeated for each operation. For
  // example, 0.5 s of CPU over 100000 iterations gives 5 us; the max keeps the divisor from being
  // zero.
  const double before = processCpuSeconds();
  for (auto _ : state) op();
  const double cpu = processCpuSeconds() - before;
  state.counters["cpu_us"] =
      benchmark::Counter(cpu * 1e6 / double(std::max<benchmark::IterationCount>(1, state.iterations())));
}

void BM_Library_GetCurrentUser(benchmark::State& state) {
  CVxStringW user;
  timeWithCpu(state, [&] {
    if (!CVxSchedulerSupport::GetCurrentUser(&user, nullptr)) state.SkipWithError("GetCurrentUser failed");
    benchmark::DoNotOptimize(user);
  });
}
// Wall time is used because the caller mostly waits for the server thread, and its own CPU time
// would leave that wait out.
BENCHMARK(BM_Library_GetCurrentUser)->UseRealTime();

void BM_Reference_CurrentUser(benchmark::State& state) {
  timeWithCpu(state, [] { benchmark::DoNotOptimize(gPlain->currentUser()); });
}
BENCHMARK(BM_Reference_CurrentUser)->UseRealTime();

void BM_Library_NotifyJobResult(benchmark::State& state) {
  timeWithCpu(state,
              [] { CVxSchedulerSupport::NotifyJobResult(u"job 17", static_cast<ESchedulerMsgJobResult>(3), u"done"); });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Library_NotifyJobResult)->UseRealTime();

void BM_Reference_JobResult(benchmark::State& state) {
  // No reply is awaited, so the wall time ends when the socket has taken the frame; the server's
  // reading of it shows up in cpu_us.
  timeWithCpu(state, [] { gPlain->jobResult(u"job 17", 3, u"done"); });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_JobResult)->UseRealTime();

// The whole program inside `folder` (made by main, removed after).
int run(int argc, char** argv, const char* folder) {
  gFolder = folder;
  // Widening char by char is correct for ASCII only, which holds for the fixed /tmp template that
  // main fills in.
  const std::u16string folderW(gFolder.begin(), gFolder.end());
  VX_SetRegistryFolder(folderW.c_str());
  const std::string path = gFolder + "/scheduler.sock";
  // Declared before the clients' set-up so that it listens when they connect, and destroyed after
  // Deinitialize and after plain, which is declared later.
  Server server(path);
  gServer = &server;

  // Idle figures of a worker that has no service.
  {
    // Nothing creates this socket path, so the client stays unconnected for the whole 2 s sample;
    // 8 wake-ups would print as 4.0 per second.
    CVxQLocalSocketClient idle(QString::fromStdString(gFolder + "/absent.sock"));
    const uint64_t before = qdr_internal::WorkerWakeups();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle worker, unconnected: %.1f wake-ups per second\n",
                double(qdr_internal::WorkerWakeups() - before) / 2.0);
  }

  CVxSchedulerSupport::Initialize(CVxStringW(std::u16string(path.begin(), path.end())), true);
  // Polls for at most 200 x 10 ms, about 2 s; the check below then decides.
  for (int i = 0; i < 200 && !CVxSchedulerSupport::GetSchedulerConnected(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  qdr_bench::check(CVxSchedulerSupport::GetSchedulerConnected(), "the library did not connect to the server");
  // Connected only after the library is, so the library's frames come first in jobFrames and the
  // reference's second.
  PlainClient plain(path);
  gPlain = &plain;

  {
    const uint64_t before = qdr_internal::WorkerWakeups();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle worker, connected: %.1f wake-ups per second\n",
                double(qdr_internal::WorkerWakeups() - before) / 2.0);
  }

  // Same results before timing: several round trips, and a set of notices
  // (long texts cut, null and empty texts, negative and large codes) whose
  // frames must be byte-identical.
  for (int i = 0; i < 3; ++i) {
    CVxStringW user;
    qdr_bench::check(CVxSchedulerSupport::GetCurrentUser(&user, nullptr), "the library's GetCurrentUser failed");
    qdr_bench::check(std::u16string(user.GetString()) == plain.currentUser(),
                     "the library and the reference read different user records");
  }
  const std::u16string long200(200, u'L'), long300(300, u'M');
  struct Notice {
    const char16_t* text;
    int code;
    const char16_t* text2;
  } notices[] = {
      {u"job 17", 3, u"done"}, {long200.c_str(), -5, nullptr}, {nullptr, 0x7FFFFFFF, long300.c_str()}, {u"", 0, u""}};
  server.record(true);
  for (const Notice& n : notices) {
    CVxSchedulerSupport::NotifyJobResult(n.text, static_cast<ESchedulerMsgJobResult>(n.code), n.text2);
    plain.jobResult(n.text, n.code, n.text2);
  }
  // Exactly two connections with exactly four frames each: a missing frame and a duplicate one
  // both fail.
  const auto complete = [&] {
    const auto frames = server.jobFrames();
    return frames.size() == 2 && frames[0].size() == std::size(notices) && frames[1].size() == std::size(notices);
  };
  // The server reads on its own threads, so the frames may arrive after the calls return; the wait
  // is limited to 400 x 5 ms, about 2 s.
  for (int i = 0; i < 400 && !complete(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server.record(false);
  qdr_bench::check(complete(), "the server did not receive every notice of both clients");
  const auto frames = server.jobFrames();
  qdr_bench::check(frames[0] == frames[1], "the library and the reference wrote different job frames");
  std::printf("job frames compared: %zu of each client\n", frames[0].size());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The server is still running and connected here, so the figure is that of a worker with a live
  // connection.
  const auto begin = Clock::now();
  CVxSchedulerSupport::Deinitialize();
  std::printf("Deinitialize of an idle connected worker: %.3f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  gPlain = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  VX_SetDiagSink(&quietSink, nullptr);
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/qdr_bench_sched_XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const int result = run(argc, argv, folder);
  // run has returned, so its server and clients are gone before the folder is removed. The
  // error_code overload does not throw on a file system error, and the exit code stays that of
  // run. A failed check aborts and never gets here.
  VX_SetRegistryFolder(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
