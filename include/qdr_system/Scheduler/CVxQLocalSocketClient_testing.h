// CVxQLocalSocketClient_testing.h - hooks of the scheduler client for tests,
// fuzzers and benchmarks; not for callers.
//
// The bounds of the client's waits are settings that tests shorten; the
// worker's frame reader can be run on any connected socket.
#pragma once

#include "qdr_system/Scheduler/SVxSchedulerMessage.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class QLocalSocket;

namespace qdr_internal {

// The largest body the reader accepts; a stated length above it is refused.
inline constexpr int32_t kMaxBodyBytes = 16 * 1024 * 1024;

// Bounds in milliseconds. Read at the start of each wait, so a change applies
// to the next wait. Constant-initialised and never destroyed.
struct SVxSchedulerTimeouts {
  std::atomic<int> connectMs{30000};     // one connect attempt
  std::atomic<int> writeMs{30000};       // a frame leaving the socket
  std::atomic<int> replyMs{30000};       // the reply's first byte (and the macros before it)
  std::atomic<int> bodyMs{5000};         // the rest of a header, then the body
  std::atomic<int> initializeMs{15000};  // CVxSchedulerSupport::Initialize's wait for the socket
  std::atomic<int> callerMs{30000};      // a caller's wait for its job
  std::atomic<int> reconnectMs{1000};    // between connect attempts while unconnected
};

QDR_API SVxSchedulerTimeouts& Timeouts();
// Puts every bound back to its built-in value.
QDR_API void ResetTimeouts();

// How often a worker of the process came out of its wait (a statistic).
QDR_API uint64_t WorkerWakeups();

// The worker's frame reader: reads one whole frame from a connected socket,
// taking what has arrived up to what the frame still lacks. The first byte
// must come by `firstByteDeadline`; the rest of the header and then the body
// each within bodyMs. Returns VX_OK with the message filled, or VX_E_NOTFOUND
// (bad magic, a length below 0 or above kMaxBodyBytes, a bound passed, the
// socket closed, `stopFd` readable) with the message unchanged. `stopFd` < 0:
// none. Runs on the socket's thread.
QDR_API int ReadFrame(QLocalSocket& socket, SVxSchedulerMessage& message,
                      std::chrono::steady_clock::time_point firstByteDeadline, int stopFd = -1);

}  // namespace qdr_internal
