// Fuzz target: the scheduler worker's frame reader over arbitrary byte
// streams, written into one end of a socket pair and read from the other
// through QLocalSocket, frame after frame until the reader refuses.
#include "qdr_system/Scheduler/CVxQLocalSocketClient_testing.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  // A stream that stops short ends at its end of file; the bound only matters
  // for a writer that is slow to start.
  qdr_internal::Timeouts().bodyMs = 500;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  std::thread writer([&] {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fds[1], data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  {
    QLocalSocket socket;
    if (socket.setSocketDescriptor(fds[0], QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
      for (int frames = 0; frames < 4096; ++frames) {
        SVxSchedulerMessage message;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        if (qdr_internal::ReadFrame(socket, message, deadline) != VX_OK) break;
        QString text;
        message.GetText(&text);
        SVxSchedulerUserRecord record;
        message.GetRecord(&record);
      }
    } else {
      ::close(fds[0]);
    }
  }
  writer.join();
  return 0;
}
