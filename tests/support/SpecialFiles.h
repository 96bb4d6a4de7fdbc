// SpecialFiles.h - FIFOs in place of the files a reader expects, and a bounded
// wait for the reader, so that a reader that blocks fails its test instead of
// hanging the suite.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qdr_test {

// A FIFO at `path` for the life of the object.
class Fifo {
 public:
  explicit Fifo(std::string path) : path_(std::move(path)) { made_ = ::mkfifo(path_.c_str(), 0600) == 0; }
  ~Fifo() {
    release();
    ::unlink(path_.c_str());
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }
  // Opens and closes the write end once without blocking: a reader stuck in
  // its open goes on (and reads the end of the file).
  void release() const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }

 private:
  std::string path_;
  bool made_ = false;
};

// Runs `work` on a thread of its own; when it has not returned within `limit`,
// releases the FIFO and waits for it. True when it returned in time; `result`
// gets its value either way.
template <class Result, class Work>
bool returnsWithin(const Fifo& fifo, Work work, Result& result,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto pending = std::async(std::launch::async, std::move(work));
  bool inTime = pending.wait_for(limit) == std::future_status::ready;
  while (!inTime && pending.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) fifo.release();
  result = pending.get();
  return inTime;
}

}  // namespace qdr_test
