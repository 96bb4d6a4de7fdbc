// SchedulerService.h - runs scheduler_service.py (a scripted stand-in for the
// scheduler service) on a socket in a private temporary folder, and reads the
// frames it logged. Also the shortened bounds every scheduler test runs with.
#pragma once

#include "qdr_system/Scheduler/CVxQLocalSocketClient.h"
#include "qdr_system/Scheduler/CVxQLocalSocketClient_testing.h"

#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sched_test {

using json = nlohmann::json;
using namespace std::chrono_literals;

using qdr_test::kPython;

// Polls `done` every few milliseconds for at most `limit`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Every scheduler test runs with short bounds; the built-in ones come back after.
struct ShortTimeouts {
  ShortTimeouts() {
    auto& t = qdr_internal::Timeouts();
    t.connectMs = 1000;
    t.writeMs = 1000;
    t.replyMs = 1000;
    t.bodyMs = 300;
    t.initializeMs = 2000;
    t.callerMs = 3000;
    t.reconnectMs = 30;
  }
  ~ShortTimeouts() { qdr_internal::ResetTimeouts(); }
};

class TestService {
 public:
  // The socket lives in `folder`; a second service on the same folder and
  // name takes the same path (a restart).
  explicit TestService(const std::string& folder, std::string name = "scheduler.sock")
      : folder_(folder), path_(folder + "/" + name), log_(folder + "/" + name + ".log") {}
  ~TestService() { stop(); }
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  const std::string& path() const { return path_; }
  QString name() const { return QString::fromStdString(path_); }

  // Starts the service with `script` and waits until it listens.
  bool start(const json& script = json::object()) {
    stop();
    const std::string scriptPath = path_ + ".json";
    qdr_test::writeText(scriptPath, script.dump());
    // A copy beside the socket: a service of another user may not reach the source tree.
    const std::string program = folder_ + "/scheduler_service.py";
    std::error_code copyError;
    std::filesystem::copy_file(std::string(QDR_TEST_SOURCE_DIR) + "/tests/Scheduler/scheduler_service.py", program,
                               std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) return false;
    std::vector<std::string> args = {kPython, program, path_, scriptPath, log_};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::unlink(path_.c_str());
    if (::posix_spawn(&pid_, kPython, nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return false;
    }
    return waitUntil(
        [&] {
          struct stat st {};
          return ::stat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        },
        5000ms);
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::unlink(path_.c_str());
  }

  // The frames logged so far.
  std::vector<json> frames() const {
    std::vector<json> out;
    for (const std::string& line : qdr_test::splitLines(qdr_test::readText(log_)))
      if (!line.empty() && line.back() == '}') out.push_back(json::parse(line));
    return out;
  }

  // Waits (bounded) until at least `count` frames were logged.
  std::vector<json> waitFrames(std::size_t count, std::chrono::milliseconds limit = 3000ms) const {
    std::vector<json> out;
    waitUntil([&] { return (out = frames()).size() >= count; }, limit);
    return out;
  }

 private:
  std::string folder_;
  std::string path_;
  std::string log_;
  pid_t pid_ = -1;
};

// The bytes of a text as UTF-16LE with the zero unit, in hex.
inline std::string textHex(std::u16string_view text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char16_t unit : text) {
    for (unsigned byte : {unit & 0xFFu, unsigned(unit) >> 8}) {
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out + "0000";
}

}  // namespace sched_test
