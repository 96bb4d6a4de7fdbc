// CVxQLocalSocketClient.cpp - the scheduler worker, its job slot and its frame
// reader.
//
// The worker runs no event loop. It sleeps in poll() on three descriptors: the
// socket, an eventfd that callers write when they place a job, and an eventfd
// that the destructor writes to stop it. Every other wait of the worker (the
// bytes of a frame, a write leaving the socket, a connect) also watches the
// stop descriptor, so a stop ends any wait at once.
#include "qdr_system/Scheduler/CVxQLocalSocketClient.h"
#include "qdr_system/Scheduler/CVxQLocalSocketClient_testing.h"

#include "Scheduler/SchedulerFields.h"
#include "Scheduler/internal/SchedulerSetup.h"

#include <QLocalSocket>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

qdr_internal::SVxSchedulerTimeouts gTimeouts;
std::atomic<uint64_t> gWakeups{0};

// The worker whose thread this is (null on any other thread).
thread_local const CVxQLocalSocketClient* tlWorker = nullptr;

// One process-wide lock around every write and reply read. Made at load and
// never destroyed, so a worker still alive at exit never meets a dead mutex.
std::mutex& sendLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Whole milliseconds to the deadline, rounded up: a poll that would end a
// fraction of a millisecond early would come back at once, again and again.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

Clock::time_point after(int milliseconds) { return Clock::now() + std::chrono::milliseconds(milliseconds); }

constexpr std::chrono::microseconds kCallerSpin{100};
constexpr std::chrono::microseconds kWorkerSpin{50};

// Spins while `done` is false, for at most `limit`; true when it became true.
template <typename Done>
bool spinUntil(Done done, Clock::duration limit) {
  if (limit <= Clock::duration::zero()) return false;
  const Clock::time_point end = Clock::now() + limit;
  do {
    if (done()) return true;
    for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
  } while (Clock::now() < end);
  return done();
}

void wake(int fd) {
  const uint64_t one = 1;
  // The counter of an eventfd cannot overflow from these few writes.
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void drain(int fd) {
  uint64_t value;
  [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
}

// Polls the socket for `events` and the stop descriptor until the deadline.
// True when the socket is ready.
bool pollSocket(QLocalSocket& socket, short events, Clock::time_point deadline, int stopFd) {
  const int fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0) return false;
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, msLeft(deadline));
    if (n < 0 && errno == EINTR) {
      if (Clock::now() >= deadline) return false;
      continue;
    }
    if (n <= 0) return false;
    if (stopFd >= 0 && (fds[1].revents & POLLIN)) return false;
    return fds[0].revents != 0;
  }
}

// After poll found the descriptor readable: lets the socket take what
// arrived. False when nothing came: readable with nothing to take is the end
// of the stream.
bool takeArrived(QLocalSocket& socket) { return socket.waitForReadyRead(0) || socket.bytesAvailable() > 0; }

// Waits until the socket has unread bytes. False when the deadline passed, a
// stop was asked for, or the socket closed.
bool waitForBytes(QLocalSocket& socket, Clock::time_point deadline, int stopFd) {
  for (;;) {
    if (socket.bytesAvailable() > 0) return true;
    if (socket.state() != QLocalSocket::ConnectedState) return false;
    if (!pollSocket(socket, POLLIN, deadline, stopFd)) return false;
    if (!takeArrived(socket)) return false;
  }
}

// Appends to `out` what has arrived, up to `total` bytes in all.
bool readUpTo(QLocalSocket& socket, QByteArray& out, qsizetype total, Clock::time_point deadline, int stopFd) {
  while (out.size() < total) {
    if (!waitForBytes(socket, deadline, stopFd)) return false;
    const qsizetype have = out.size();
    const qsizetype take = std::min<qsizetype>(total - have, socket.bytesAvailable());
    out.resize(have + take);
    const qint64 got = socket.read(out.data() + have, take);
    if (got <= 0) return false;
    out.resize(have + got);
  }
  return true;
}

}  // namespace

namespace qdr_internal {

SVxSchedulerTimeouts& Timeouts() { return gTimeouts; }

void ResetTimeouts() {
  const SVxSchedulerTimeouts defaults;
  gTimeouts.connectMs = defaults.connectMs.load();
  gTimeouts.writeMs = defaults.writeMs.load();
  gTimeouts.replyMs = defaults.replyMs.load();
  gTimeouts.bodyMs = defaults.bodyMs.load();
  gTimeouts.initializeMs = defaults.initializeMs.load();
  gTimeouts.callerMs = defaults.callerMs.load();
  gTimeouts.reconnectMs = defaults.reconnectMs.load();
}

uint64_t WorkerWakeups() { return gWakeups.load(std::memory_order_relaxed); }

int ReadFrame(QLocalSocket& socket, SVxSchedulerMessage& message, Clock::time_point firstByteDeadline, int stopFd) {
  QByteArray head;
  head.reserve(SVxSchedulerMessageHeader::kSize);
  if (!readUpTo(socket, head, 1, firstByteDeadline, stopFd)) return VX_E_NOTFOUND;
  if (!readUpTo(socket, head, SVxSchedulerMessageHeader::kSize, after(gTimeouts.bodyMs), stopFd)) return VX_E_NOTFOUND;
  SVxSchedulerMessageHeader header;
  if (!header.SetFromBytes(head)) return VX_E_NOTFOUND;
  if (header.iLength < 0 || header.iLength > kMaxBodyBytes) return VX_E_NOTFOUND;
  // The body grows with what arrives: a stated length costs nothing by itself.
  QByteArray body;
  if (!readUpTo(socket, body, header.iLength, after(gTimeouts.bodyMs), stopFd)) return VX_E_NOTFOUND;
  return message.SetFromBytes(body, header) ? VX_OK : VX_E_NOTFOUND;
}

}  // namespace qdr_internal

void qdr_internal::setup::SchedulerSendLock() { (void)sendLock(); }

struct CVxQLocalSocketClient::State {
  State() : stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), jobFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~State() {
    if (stopFd >= 0) ::close(stopFd);
    if (jobFd >= 0) ::close(jobFd);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::atomic<bool> stopRequested{false};
  const int stopFd;  // written once, when the stop is asked for
  const int jobFd;   // written by a caller that placed a job while the worker sleeps

  std::mutex slotLock;
  std::condition_variable slotFree;                   // the worker took the placed job, or the slot closed
  std::shared_ptr<SThreadJob_Promise_CallBack> slot;  // the placed job, not yet taken
  bool closed = false;                                // stopping: no job is placed any more
  // The caller sets jobPlaced and then reads workerSleeping; the worker sets
  // workerSleeping and then reads jobPlaced: one of them sees the other, so
  // a job is never left unnoticed and a busy worker is not woken in vain.
  std::atomic<bool> jobPlaced{false};
  std::atomic<bool> workerSleeping{false};

  // Held while the callback runs: a replacement from another thread waits for
  // the call to end; the worker itself (from inside the callback) may replace it.
  std::recursive_mutex callbackLock;
  std::shared_ptr<const MacroCallback> callback;

  std::mutex readyLock;
  std::condition_variable readyChanged;

  Clock::time_point nextConnect{};  // worker only

  // The next frame within `deadline`; false past it, at a stop or for a broken
  // frame. Asked before every frame, so that a stream of frames holds nobody
  // past the bound nor the worker past a stop.
  bool readFrameBefore(QLocalSocket& socket, SVxSchedulerMessage& out, Clock::time_point deadline) const {
    return Clock::now() < deadline && !stopRequested && qdr_internal::ReadFrame(socket, out, deadline, stopFd) == VX_OK;
  }

  // Stored last by the worker, read by the destructor after the thread ended:
  // the edge that orders the worker's last steps before the destruction (the
  // thread's own join happens inside Qt, out of the sanitizers' sight).
  std::atomic<bool> workerDone{false};
};

CVxQLocalSocketClient::CVxQLocalSocketClient(const QString& serverName)
    : QThread(nullptr), m_sServerName(serverName), m_pState(std::make_shared<State>()) {
  if (m_pState->stopFd < 0 || m_pState->jobFd < 0)
    VX_REPORT(u"eventfd", u"CVxQLocalSocketClient: no wake-up descriptor, the worker polls");
  start(QThread::InheritPriority);
}

CVxQLocalSocketClient::~CVxQLocalSocketClient() {
  requestStop();
  wait();
  (void)m_pState->workerDone.load(std::memory_order_acquire);
}

void CVxQLocalSocketClient::requestStop() {
  State& state = *m_pState;
  m_bRunning = false;
  if (!state.stopRequested.exchange(true) && state.stopFd >= 0) wake(state.stopFd);
  // Close the slot: a job that waits in it, and every caller that waits for
  // it, is released now rather than at the end of its bound.
  std::shared_ptr<SThreadJob_Promise_CallBack> pending;
  {
    std::lock_guard lock(state.slotLock);
    state.closed = true;
    pending = std::move(state.slot);
    state.jobPlaced = false;
  }
  state.slotFree.notify_all();
  {
    // Taken once, so that a waiter between its test and its sleep cannot miss the stop.
    std::lock_guard lock(state.readyLock);
  }
  state.readyChanged.notify_all();
  if (pending) pending->result.set_value(VX_E_FAIL);
}

bool CVxQLocalSocketClient::IsConnected() const { return m_bConnected.load(); }

bool CVxQLocalSocketClient::IsWorkerThread() const { return tlWorker == this; }

bool CVxQLocalSocketClient::WaitForSocketReady(int seconds) {
  if (seconds <= 0) return false;
  return WaitForSocketReadyMs(seconds >= (1 << 20) ? (1 << 30) : seconds * 1000);
}

bool CVxQLocalSocketClient::WaitForSocketReadyMs(int milliseconds) {
  if (milliseconds <= 0) return false;
  std::unique_lock lock(m_pState->readyLock);
  // A stop ends the wait too: a worker stopped before its loop makes no socket.
  m_pState->readyChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return m_bSocketCreated.load() || m_pState->stopRequested.load(); });
  return m_bSocketCreated.load();
}

void CVxQLocalSocketClient::SetMacroCallback(MacroCallback callback) {
  auto replacement = std::make_shared<const MacroCallback>(std::move(callback));
  std::lock_guard lock(m_pState->callbackLock);
  m_pState->callback.swap(replacement);
}

int CVxQLocalSocketClient::SendMsg_FUTURE(SVxSchedulerMessage* request, SVxSchedulerMessage* reply) {
  if (!request) {
    VX_REPORT(u"request", u"CVxQLocalSocketClient::SendMsg_FUTURE - no request");
    return VX_E_FAIL;
  }
  if (IsWorkerThread()) {
    // The worker is busy calling the host: waiting for it would stall it.
    VX_TRACE(u"CVxQLocalSocketClient::SendMsg_FUTURE ERROR - called from the macro callback, not sent");
    return VX_E_FAIL;
  }
  // From here on only `state` is used: it lives as long as this call, even
  // when another thread destroys the client meanwhile.
  const std::shared_ptr<State> state = m_pState;
  const Clock::time_point deadline = after(gTimeouts.callerMs);
  auto job = std::make_shared<SThreadJob_Promise_CallBack>();
  job->request = *request;
  job->bWantReply = reply != nullptr;
  std::future<int> status = job->result.get_future();
  {
    // A job that waits in the slot is taken within microseconds unless the
    // worker is busy: wait for the slot within this call's bound rather than
    // drop the notice.
    std::unique_lock lock(state->slotLock);
    state->slotFree.wait_until(lock, deadline, [&] { return !state->slot || state->closed; });
    if (state->closed) {
      VX_TRACE(u"CVxQLocalSocketClient::SendMsg_FUTURE ERROR - the client is stopping, message of type %d not sent",
               request->GetType());
      return VX_E_FAIL;
    }
    if (state->slot) {
      VX_TRACE(u"CVxQLocalSocketClient::SendMsg_FUTURE - Assign failed, probably unfinished job (type %d not sent)",
               request->GetType());
      return VX_E_FAIL;
    }
    state->slot = job;
    state->jobPlaced = true;
  }
  if (state->workerSleeping && state->jobFd >= 0) wake(state->jobFd);

  // A notice is written within microseconds of being taken: a short spin
  // spares the caller a sleep and a wake-up. A reply takes the service's
  // time, which a spin would only burn: that caller sleeps at once.
  if (!reply)
    spinUntil([&] { return status.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kCallerSpin);
  if (status.wait_until(deadline) == std::future_status::ready) {
    const int result = status.get();
    VX_TRACE_DETAIL(u"CVxQLocalSocketClient::SendMsg_FUTURE OK - job ready");
    if (result == VX_OK && reply) *reply = job->reply;
    return result;
  }
  // Withdraw the job: the worker skips it unless it has begun it, and serves
  // its own copies if it has.
  int placed = SThreadJob_Promise_CallBack::ePlaced;
  job->iState.compare_exchange_strong(placed, SThreadJob_Promise_CallBack::eWithdrawn);
  bool freed = false;
  {
    std::lock_guard lock(state->slotLock);
    if (state->slot == job) {
      state->slot.reset();
      state->jobPlaced = false;
      freed = true;
    }
  }
  if (freed) state->slotFree.notify_one();
  VX_TRACE(u"CVxQLocalSocketClient::SendMsg_FUTURE ERROR - job process timeout");
  return VX_E_FAIL;
}

void CVxQLocalSocketClient::run() {
  tlWorker = this;
  State& state = *m_pState;
  if (!state.stopRequested) {
    m_bRunning = true;
    m_pSocket = new QLocalSocket();
    {
      std::lock_guard lock(state.readyLock);
      m_bSocketCreated = true;
    }
    state.readyChanged.notify_all();
  }
  state.nextConnect = Clock::now();
  Clock::time_point lastJob{};
  while (m_pSocket && !state.stopRequested) {
    if (m_pSocket->state() != QLocalSocket::ConnectedState) {
      m_bConnected = false;
      if (Clock::now() >= state.nextConnect) {
        connectOnce();
        continue;
      }
    }

    std::shared_ptr<SThreadJob_Promise_CallBack> job;
    {
      std::lock_guard lock(state.slotLock);
      job = std::move(state.slot);
      state.jobPlaced = false;
    }
    if (job) {
      state.slotFree.notify_one();
      // A job does not wait for the next attempt: one attempt now, so that
      // the job meets a service that came back.
      if (!m_bConnected) connectOnce();
      serveJob(job);
      lastJob = Clock::now();
      continue;
    }
    if (m_bConnected && m_pSocket->bytesAvailable() > 0) {
      ReceiveMessage();
      continue;
    }

    // A caller that just had its job served often places the next one at once.
    if (spinUntil([&] { return state.jobPlaced.load(); }, kWorkerSpin - (Clock::now() - lastJob))) continue;

    // Sleep until a job, a stop, bytes from the service, or the next connect attempt.
    state.workerSleeping = true;
    if (state.jobPlaced) {
      state.workerSleeping = false;
      continue;
    }
    pollfd fds[3] = {{state.stopFd, POLLIN, 0}, {state.jobFd, POLLIN, 0}, {-1, POLLIN, 0}};
    int count = 2;
    if (m_bConnected) fds[count++].fd = static_cast<int>(m_pSocket->socketDescriptor());
    int timeout = m_bConnected ? -1 : msLeft(state.nextConnect);
    if (state.stopFd < 0 || state.jobFd < 0) timeout = std::min(timeout < 0 ? 100 : timeout, 100);
    const int n = ::poll(fds, count, timeout);
    state.workerSleeping = false;
    gWakeups.fetch_add(1, std::memory_order_relaxed);
    if (n <= 0) continue;
    if (fds[1].revents & POLLIN) drain(state.jobFd);
    // Readable with nothing to read: the service closed the connection.
    if (count == 3 && fds[2].revents != 0 && !takeArrived(*m_pSocket)) dropConnection();
  }

  // Release a caller whose job was never taken; no job is placed from now on.
  requestStop();
  if (m_pSocket) {
    m_pSocket->abort();
    delete m_pSocket;
    m_pSocket = nullptr;
  }
  m_bConnected = false;
  m_bRunning = false;
  tlWorker = nullptr;
  state.workerDone.store(true, std::memory_order_release);
}

bool CVxQLocalSocketClient::connectOnce() {
  QLocalSocket& socket = *m_pSocket;
  State& state = *m_pState;
  const Clock::time_point deadline = after(gTimeouts.connectMs);
  for (;;) {
    state.nextConnect = after(gTimeouts.reconnectMs);
    socket.abort();
    socket.connectToServer(m_sServerName, QIODevice::ReadWrite);
    // A local connect ends at once. One still under way met a full listen
    // queue, and Qt's own wait for it would retry without pause: try again
    // after the reconnect interval, within the connect bound.
    if (socket.state() != QLocalSocket::ConnectingState) break;
    socket.abort();
    const Clock::time_point next = std::min(state.nextConnect, deadline);
    pollfd stop = {state.stopFd, POLLIN, 0};
    while (!state.stopRequested && Clock::now() < next) {
      if (state.stopFd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, std::max(1, msLeft(next)))));
      } else if (::poll(&stop, 1, msLeft(next)) > 0) {
        break;
      }
    }
    if (state.stopRequested || Clock::now() >= deadline) break;
  }
  if (socket.state() != QLocalSocket::ConnectedState) {
    socket.abort();
    return false;
  }
  // The service's macros reach the host and its user name reaches the caller:
  // only a peer of this user or of root is believed.
  ucred peer{};
  socklen_t size = sizeof peer;
  const int fd = static_cast<int>(socket.socketDescriptor());
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
    VX_TRACE(u"CVxQLocalSocketClient ERROR - the peer of the socket is unknown, connection dropped");
    socket.abort();
    return false;
  }
  if (peer.uid != ::geteuid() && peer.uid != 0) {
    VX_TRACE(u"CVxQLocalSocketClient ERROR - the peer runs as uid %d, connection dropped",
             static_cast<int32_t>(peer.uid));
    socket.abort();
    return false;
  }
  m_bConnected = true;
  return true;
}

void CVxQLocalSocketClient::dropConnection() {
  // Late bytes of a broken frame must never be read as a new frame: the
  // connection goes and the worker makes a new one. Not before the reconnect
  // interval since the last attempt has passed: a service that closes (or
  // breaks) every connection at once would otherwise be called as fast as it
  // answers. A job still makes its own attempt at once.
  m_pSocket->abort();
  m_bConnected = false;
}

void CVxQLocalSocketClient::serveJob(const std::shared_ptr<SThreadJob_Promise_CallBack>& job) {
  int placed = SThreadJob_Promise_CallBack::ePlaced;
  if (!job->iState.compare_exchange_strong(placed, SThreadJob_Promise_CallBack::eTaken)) return;  // withdrawn
  int status = VX_E_FAIL;
  sendMSG(m_pSocket, &job->request, job->bWantReply ? &job->reply : nullptr, &status);
  job->result.set_value(status);
}

qint64 CVxQLocalSocketClient::writeWithin(QLocalSocket* socket, const QByteArray& frame, int milliseconds) {
  // Straight to the descriptor: Qt's write buffer would arm and disarm a
  // notifier of an event loop that never runs here, at every frame.
  const int fd = static_cast<int>(socket->socketDescriptor());
  const Clock::time_point deadline = after(milliseconds);
  qint64 done = 0;
  while (fd >= 0 && done < frame.size()) {
    const ssize_t n =
        ::send(fd, frame.constData() + done, static_cast<size_t>(frame.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!pollSocket(*socket, POLLOUT, deadline, m_pState->stopFd)) break;
    } else {
      break;
    }
  }
  return done;
}

void CVxQLocalSocketClient::sendMSG(QLocalSocket* socket, SVxSchedulerMessage* request, SVxSchedulerMessage* reply,
                                    int* status) {
  std::lock_guard lock(sendLock());
  if (!socket) return;
  *status = VX_OK;
  if (!socket->isValid() || !m_bConnected) {
    VX_TRACE(u"CVxQLocalSocketClient::sendMSG() ERROR: invalid socket ");
    *status = VX_E_NOTFOUND;
    return;
  }
  // Only a frame that arrives after the write can be its reply. (A notice
  // awaits none: what waits is taken after it, in the worker's next pass.)
  if (reply && !takeWaitingFrames(*socket, after(gTimeouts.writeMs))) {
    *status = VX_E_NOTFOUND;
    return;
  }
  QByteArray frame;
  if (!request->ToByteArray(frame)) {
    VX_TRACE(u"CVxQLocalSocketClient::sendMSG Failed to send message. Actually written: %d", 0);
    *status = VX_E_NOTFOUND;
    return;
  }
  const qint64 written = writeWithin(socket, frame, gTimeouts.writeMs);
  if (written != frame.size()) {
    VX_TRACE(u"CVxQLocalSocketClient::sendMSG Failed to send message. Actually written: %d",
             static_cast<int32_t>(written));
    *status = VX_E_NOTFOUND;
    dropConnection();
    return;
  }
  if (!reply) return;
  // A macro that comes before the reply goes to the host; the wait for the
  // reply goes on within the same bound.
  const Clock::time_point deadline = after(gTimeouts.replyMs);
  for (;;) {
    SVxSchedulerMessage fresh;
    if (!m_pState->readFrameBefore(*socket, fresh, deadline)) {
      VX_TRACE(u"CVxQLocalSocketClient::sendMSG Failed to read response.");
      *status = VX_E_NOTFOUND;
      dropConnection();
      return;
    }
    if (fresh.GetType() == eSchedulerMsg_Macro) {
      dispatchMacro(fresh);
      continue;
    }
    *reply = std::move(fresh);
    return;
  }
}

bool CVxQLocalSocketClient::takeWaitingFrames(QLocalSocket& socket, Clock::time_point deadline) {
  for (;;) {
    if (socket.bytesAvailable() == 0) {
      if (!pollSocket(socket, POLLIN, Clock::now(), m_pState->stopFd)) break;  // nothing waiting
      if (!takeArrived(socket)) {
        VX_TRACE(u"CVxQLocalSocketClient::sendMSG() ERROR: the service closed the connection");
        dropConnection();
        return false;
      }
    }
    SVxSchedulerMessage waiting;
    if (!m_pState->readFrameBefore(socket, waiting, deadline)) {
      VX_TRACE(u"CVxQLocalSocketClient::sendMSG() ERROR: the frames before the request could not be read");
      dropConnection();
      return false;
    }
    if (waiting.GetType() == eSchedulerMsg_Macro) {
      dispatchMacro(waiting);
    } else {
      VX_TRACE(u"CVxQLocalSocketClient::sendMSG - a frame of type %d that no request asked for, dropped",
               waiting.GetType());
    }
  }
  // A stop asked for while the socket was looked at.
  return !m_pState->stopRequested;
}

void CVxQLocalSocketClient::readMSG(QLocalSocket* socket, SVxSchedulerMessage* message, int* status) {
  *status = socket && message ? qdr_internal::ReadFrame(*socket, *message, after(gTimeouts.replyMs), m_pState->stopFd)
                              : VX_E_NOTFOUND;
}

void CVxQLocalSocketClient::ReceiveMessage() {
  if (!m_pSocket || !IsWorkerThread()) return;
  VX_TRACE_DETAIL(u"CVxQLocalSocketClient::ReceiveMessage - begin - some data are waiting %d bytes",
                  static_cast<int32_t>(m_pSocket->bytesAvailable()));
  SVxSchedulerMessage message;
  int status = VX_E_FAIL;
  readMSG(m_pSocket, &message, &status);
  if (status != VX_OK) {
    VX_TRACE(u"CVxQLocalSocketClient::ReceiveMessage() ERROR - broken frame, connection dropped");
    dropConnection();
  } else if (message.GetType() == eSchedulerMsg_Macro) {
    dispatchMacro(message);
  }
  VX_TRACE_DETAIL(u"CVxQLocalSocketClient::ReceiveMessage - end");
}

void CVxQLocalSocketClient::dispatchMacro(const SVxSchedulerMessage& message) {
  QString text;
  message.GetText(&text);
  std::vector<char16_t> buffer(static_cast<std::size_t>(text.size()) + 5, u'\0');
  std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), buffer.begin());

  std::lock_guard lock(m_pState->callbackLock);
  const std::shared_ptr<const MacroCallback> callback = m_pState->callback;  // lives through the call
  if (!callback || !*callback) {
    VX_TRACE(u"CVxQLocalSocketClient::ReceiveMessage() ERROR - no macro callback defined");
    return;
  }
  try {
    (*callback)(buffer.data());
  } catch (...) {
    // An exception must not end the worker thread (and with it the process).
    VX_TRACE(u"CVxQLocalSocketClient::ReceiveMessage() ERROR - the macro callback raised an exception");
  }
}
