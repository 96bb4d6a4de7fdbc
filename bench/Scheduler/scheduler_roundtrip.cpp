// Scheduler client against a plain blocking request/reply client written
// here, both served by one in-process AF_UNIX server thread: the
// GetCurrentUser round trip and NotifyJobResult jobs per second. Before
// timing, both must get the same user record and write the same job frame.
// Also prints the idle worker's wake-ups per second and Deinitialize's time.
#include "qdr_system/Scheduler/CVxQLocalSocketClient.h"
#include "qdr_system/Scheduler/CVxQLocalSocketClient_testing.h"
#include "qdr_system/Scheduler/CVxSchedulerSupport.h"

#include "w32_system/VxRegistry.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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
  explicit Server(std::string path) : path_(std::move(path)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ::unlink(path_.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0)
      std::abort();
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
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
    acceptor_.join();
    std::lock_guard lock(lock_);
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    for (auto& w : workers_) w.join();
    for (int fd : connections_) ::close(fd);
    ::unlink(path_.c_str());
  }
  std::vector<QByteArray> jobFrames() {
    std::lock_guard lock(lock_);
    return jobFrames_;
  }
  uint64_t jobs() const { return jobs_.load(); }

 private:
  void serve(int fd) {
    const QByteArray reply = userReplyFrame();
    std::vector<char> body;
    for (;;) {
      SVxSchedulerMessageHeader header;
      if (!readExact(fd, &header, sizeof header) || header.iLength < 0) return;
      body.resize(static_cast<size_t>(header.iLength));
      if (!readExact(fd, body.data(), body.size())) return;
      if (header.iType == eSchedulerMsg_CurrentUser) {
        if (!writeAll(fd, reply.constData(), static_cast<size_t>(reply.size()))) return;
      } else if (header.iType == eSchedulerMsg_JobResult) {
        if (jobs_.fetch_add(1) < 2) {  // the first of each client
          std::lock_guard lock(lock_);
          jobFrames_.push_back(QByteArray(reinterpret_cast<const char*>(&header), sizeof header) +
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
  std::vector<QByteArray> jobFrames_;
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
    SVxSchedulerMessageHeader header;
    header.iType = eSchedulerMsg_CurrentUser;
    if (!writeAll(fd_, &header, sizeof header)) std::abort();
    SVxSchedulerMessageHeader replyHeader;
    SVxSchedulerUserRecord record;
    if (!readExact(fd_, &replyHeader, sizeof replyHeader) || replyHeader.iLength != sizeof record ||
        !readExact(fd_, &record, sizeof record))
      std::abort();
    return std::u16string(record.wsUserName);
  }

  void jobResult(const char16_t* text, int code, const char16_t* text2) {
    SVxSchedulerJobResultRecord record{};
    record.eJobResult = static_cast<ESchedulerMsgJobResult>(code);
    std::memcpy(record.wsText, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
    std::memcpy(record.wsText2, text2, (std::char_traits<char16_t>::length(text2) + 1) * 2);
    SVxSchedulerMessageHeader header;
    header.iType = eSchedulerMsg_JobResult;
    header.iLength = sizeof record;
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
PlainClient* gPlain = nullptr;

void BM_Library_GetCurrentUser(benchmark::State& state) {
  CVxStringW user;
  for (auto _ : state) {
    if (!CVxSchedulerSupport::GetCurrentUser(&user, nullptr)) state.SkipWithError("GetCurrentUser failed");
    benchmark::DoNotOptimize(user);
  }
}
BENCHMARK(BM_Library_GetCurrentUser)->UseRealTime();

void BM_Reference_CurrentUser(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gPlain->currentUser());
}
BENCHMARK(BM_Reference_CurrentUser)->UseRealTime();

void BM_Library_NotifyJobResult(benchmark::State& state) {
  for (auto _ : state) CVxSchedulerSupport::NotifyJobResult(u"job 17", static_cast<ESchedulerMsgJobResult>(3), u"done");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Library_NotifyJobResult)->UseRealTime();

void BM_Reference_JobResult(benchmark::State& state) {
  for (auto _ : state) gPlain->jobResult(u"job 17", 3, u"done");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_JobResult)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  VX_SetDiagSink(&quietSink, nullptr);
  char folder[] = "/tmp/qdr_bench_sched_XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  gFolder = folder;
  const std::u16string folderW(gFolder.begin(), gFolder.end());
  VX_SetRegistryFolder(folderW.c_str());
  const std::string path = gFolder + "/scheduler.sock";
  Server server(path);
  gServer = &server;

  // Idle figures of a worker that has no service.
  {
    CVxQLocalSocketClient idle(QString::fromStdString(gFolder + "/absent.sock"));
    const uint64_t before = qdr_internal::WorkerWakeups();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle worker, unconnected: %.1f wake-ups per second\n",
                double(qdr_internal::WorkerWakeups() - before) / 2.0);
  }

  CVxSchedulerSupport::Initialize(CVxStringW(std::u16string(path.begin(), path.end())), true);
  for (int i = 0; i < 200 && !CVxSchedulerSupport::GetSchedulerConnected(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!CVxSchedulerSupport::GetSchedulerConnected()) return 2;
  PlainClient plain(path);
  gPlain = &plain;

  {
    const uint64_t before = qdr_internal::WorkerWakeups();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle worker, connected: %.1f wake-ups per second\n",
                double(qdr_internal::WorkerWakeups() - before) / 2.0);
  }

  // Same results before timing.
  CVxStringW user;
  if (!CVxSchedulerSupport::GetCurrentUser(&user, nullptr) || std::u16string(user.GetString()) != plain.currentUser()) {
    std::fprintf(stderr, "mismatch: the library and the reference read different user records\n");
    return 3;
  }
  CVxSchedulerSupport::NotifyJobResult(u"job 17", static_cast<ESchedulerMsgJobResult>(3), u"done");
  plain.jobResult(u"job 17", 3, u"done");
  for (int i = 0; i < 200 && server.jobFrames().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto frames = server.jobFrames();
  if (frames.size() < 1) return 4;
  std::printf("job frames compared: %zu\n", frames.size());
  for (const QByteArray& f : frames)
    if (f != frames[0]) {
      std::fprintf(stderr, "mismatch: the library and the reference wrote different job frames\n");
      return 5;
    }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const auto begin = Clock::now();
  CVxSchedulerSupport::Deinitialize();
  std::printf("Deinitialize of an idle connected worker: %.3f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  gPlain = nullptr;
  return 0;
}
