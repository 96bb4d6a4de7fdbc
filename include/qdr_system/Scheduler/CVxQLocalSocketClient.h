// CVxQLocalSocketClient.h - the scheduler worker: one thread that owns the
// local socket to the scheduler service.
//
// The worker connects (and reconnects, about once a second, while the service
// is away), hands each macro frame of the service to the host's callback, and
// serves one job slot through which callers send a frame and, where asked,
// receive the reply. Normally made and deleted by CVxSchedulerSupport.
//
// What a caller must know:
// - SendMsg_FUTURE blocks its caller until the job is served (at most 30 s in
//   all, a wait for the slot included) and returns 0, -9 (socket not usable,
//   write or reply read failed) or -1 (slot still taken or the wait ran out,
//   the client is stopping, or called from the macro callback).
// - A reply is the first frame that arrives after its request was written:
//   frames already waiting are taken before a request that awaits a reply is
//   written (macros go to the callback, anything else is dropped with a trace
//   line).
// - Destroying the client while callers are inside SendMsg_FUTURE releases
//   them with -1 (or -9 for a job in service); what they still touch stays
//   alive until they return.
// - The job holds copies of request and reply: a caller that gives up leaves
//   nothing behind that the worker could touch.
// - The macro callback runs on the worker; while it runs no frame is read or
//   sent. It must not delete the client. Replacing it waits for a running call.
// - Only peers of this process's user or of root are served; the peer of
//   another user is dropped before a frame is read.
// - Every write and reply read of the process happen under one send lock.
#pragma once

#include "qdr_system/Scheduler/SVxSchedulerMessage.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>

class QLocalSocket;

class QDR_API CVxQLocalSocketClient : public QThread {
  Q_OBJECT

 public:
  // Receives the macro text (zero-terminated, writable, valid during the call).
  using MacroCallback = std::function<uint64_t(char16_t*)>;

  // One job, shared by the caller that placed it and the worker.
  struct SThreadJob_Promise_CallBack {
    enum EState : int { ePlaced, eTaken, eWithdrawn };
    SVxSchedulerMessage request;
    SVxSchedulerMessage reply;  // filled when bWantReply
    bool bWantReply = false;
    std::promise<int> result;  // the status, set once by the worker
    std::atomic<int> iState{ePlaced};
  };

  // Starts the worker at once for the service of that name (a path, or a name
  // that QLocalSocket resolves).
  explicit CVxQLocalSocketClient(const QString& serverName);
  // Stops the worker (any wait of it ends) and waits for the thread to end.
  // A job still in the slot, and any job placed from now on, ends with -1.
  ~CVxQLocalSocketClient() override;

  CVxQLocalSocketClient(const CVxQLocalSocketClient&) = delete;
  CVxQLocalSocketClient& operator=(const CVxQLocalSocketClient&) = delete;

  // True while the socket is connected to an accepted peer.
  bool IsConnected() const;
  // Waits until the worker has made its socket; false at once for 0 seconds.
  bool WaitForSocketReady(int seconds);
  bool WaitForSocketReadyMs(int milliseconds);
  // Replaces the callback; waits while another thread's call of it runs.
  void SetMacroCallback(MacroCallback callback);
  // Places a job (a copy of *request; with a reply holder the reply is awaited
  // and copied into it on success) and waits for its status.
  int SendMsg_FUTURE(SVxSchedulerMessage* request, SVxSchedulerMessage* reply);

  // True on the worker thread of this client.
  bool IsWorkerThread() const;

 protected:
  void run() override;

  // Worker thread only: write one frame and, with a holder, read the reply.
  void sendMSG(QLocalSocket* socket, SVxSchedulerMessage* request, SVxSchedulerMessage* reply, int* status);
  // Worker thread only: read one frame (first byte within the reply bound).
  void readMSG(QLocalSocket* socket, SVxSchedulerMessage* message, int* status);
  // Worker thread only: read one waiting frame and dispatch a macro.
  void ReceiveMessage();

 private:
  struct State;
  friend class CVxSchedulerSupport;

  // Asks the worker to stop and closes the slot; returns at once.
  void requestStop();
  bool connectOnce();
  // Before a write: takes the frames that have already arrived.
  bool takeWaitingFrames(QLocalSocket& socket, std::chrono::steady_clock::time_point deadline);
  void dropConnection();
  void serveJob(const std::shared_ptr<SThreadJob_Promise_CallBack>& job);
  void dispatchMacro(const SVxSchedulerMessage& message);
  // The bytes of `frame` that left within the bound.
  qint64 writeWithin(QLocalSocket* socket, const QByteArray& frame, int milliseconds);

  QLocalSocket* m_pSocket = nullptr;  // made, used and deleted by the worker only
  QString m_sServerName;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bSocketCreated{false};
  // Stop request, wake-up descriptors, slot, callback; shared with the callers
  // inside SendMsg_FUTURE, so a concurrent destruction cannot free it under them.
  std::shared_ptr<State> m_pState;
};
