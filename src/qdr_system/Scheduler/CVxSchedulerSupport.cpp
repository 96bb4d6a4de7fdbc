// CVxSchedulerSupport.cpp - the static scheduler API: socket name, client,
// mode and one sender per message type.
#include "qdr_system/Scheduler/CVxSchedulerSupport.h"

#include "qdr_system/Scheduler/CVxQLocalSocketClient.h"
#include "qdr_system/Scheduler/CVxQLocalSocketClient_testing.h"

#include "Scheduler/SchedulerFields.h"

#include "w32_system/VxRegistry.h"

#include <condition_variable>
#include <mutex>

namespace {

constexpr const char16_t* kRegistryKey = u"Software\\Quillon Works\\Misc\\Taskmarshal";
constexpr const char16_t* kSocketNameValue = u"SocketName";
// Counted in char16_t units, not bytes; both the read and the later FieldText call are given this
// same limit.
constexpr unsigned int kRegistryBufferUnits = 256;

// The last text read from the store (made on first use).
struct RegistryText {
  // Guards the replacement of text; the function-local static only makes its construction
  // thread-safe, not later writes.
  std::mutex lock;
  CVxStringW text;
};
RegistryText& registryText() {
  static RegistryText value;
  return value;
}

// The callers that hold the client at this moment: Deinitialize frees it only
// when none does. Made at load and never destroyed.
struct ClientUsers {
  std::mutex lock;
  std::condition_variable idle;
  // One count for the whole process, raised once per ClientUse that found a client, so nested uses
  // on one thread count separately.
  int count = 0;
};
ClientUsers& clientUsers() {
  // Left allocated on purpose: a call made while static objects are being destroyed at exit still
  // finds a living mutex and condition variable.
  static auto* users = new ClientUsers;
  return *users;
}

// The process's client, held for one call: a concurrent Deinitialize stops it
// (so the call ends soon) but frees it only after the call has returned.
class ClientUse {
 public:
  // Reading the pointer and raising the count happen under one lock. Deinitialize takes the
  // pointer away under the same lock, so a caller is either counted before that or sees null; it
  // can't hold a client that nobody waits for.
  ClientUse() {
    ClientUsers& users = clientUsers();
    std::lock_guard lock(users.lock);
    client_ = CVxSchedulerSupport::sm_pSocketClient.load();
    if (client_) ++users.count;
  }
  ~ClientUse() {
    // A holder that found no client never raised the count, so it must not lower it either.
    if (!client_) return;
    ClientUsers& users = clientUsers();
    std::lock_guard lock(users.lock);
    if (--users.count == 0) users.idle.notify_all();
  }
  // A copy would lower the count twice for one increment and let Deinitialize free a client still
  // in use.
  ClientUse(const ClientUse&) = delete;
  ClientUse& operator=(const ClientUse&) = delete;
  // Null when no client existed at construction, so test the holder as a bool before using the
  // arrow.
  CVxQLocalSocketClient* operator->() const { return client_; }
  explicit operator bool() const { return client_ != nullptr; }

 private:
  CVxQLocalSocketClient* client_ = nullptr;
};

}  // namespace

// Replaced in this code only under the ClientUsers lock. The senders also read it without the
// lock, merely to skip building a message; the pointer they then work with comes from ClientUse.
std::atomic<CVxQLocalSocketClient*> CVxSchedulerSupport::sm_pSocketClient{nullptr};
std::atomic<ESchedulerMode> CVxSchedulerSupport::m_bSchedulerModeType{eSchedulerMode_None};
std::atomic<bool> CVxSchedulerSupport::m_bSchedulerAPI_IsScheduledRun{false};
const char16_t* const CVxSchedulerSupport::sm_psName = u"";

// On success the result points into the shared RegistryText, which the next successful read
// replaces, so copy it at once as Initialize does. Otherwise the result is the caller's own
// defaultValue pointer, which may be null.
const char16_t* CVxSchedulerSupport::GetRegistryValueString(const char16_t* valueName, const char16_t* defaultValue,
                                                            bool write) {
  char16_t buffer[kRegistryBufferUnits] = {};
  const int result = VX_RegGetString(kRegistryKey, valueName, buffer, kRegistryBufferUnits);
  if (result == VX_OK) {
    RegistryText& stored = registryText();
    std::lock_guard lock(stored.lock);
    stored.text = CVxStringW(qdr_internal::sched::FieldText(buffer, kRegistryBufferUnits));
    VX_TRACE_DETAIL(u"CVxSchedulerSupport::GetRegistryValueString read %s: %s", valueName, stored.text.GetString());
    return stored.text.GetString();
  }
  // Absent: stored from the default when asked. A value too long for the
  // buffer is a failed read: the default is taken and nothing is written.
  if (result == VX_E_NOTFOUND && write) VX_RegSetString(kRegistryKey, valueName, defaultValue ? defaultValue : u"");
  VX_TRACE_DETAIL(u"CVxSchedulerSupport::GetRegistryValueString read %s: %s", valueName,
                  defaultValue ? defaultValue : u"");
  return defaultValue;
}

void CVxSchedulerSupport::SetRegistryValueString(const char16_t* valueName, const char16_t* value) {
  // Failures are not reported: the name given is used all the same.
  VX_RegSetString(kRegistryKey, valueName, value ? value : u"");
}

// A non-empty name wins over the stored one and an empty name falls back to it. With "B" stored
// and "A" passed, "A" is written and used; with "B" stored and an empty name, "B" is used. If
// neither gives a name, the mode becomes None and no client is made.
void CVxSchedulerSupport::Initialize(CVxStringW name, bool active) {
  CVxStringW registryName(GetRegistryValueString(kSocketNameValue, name.GetString(), true));
  // When the value was absent, the read has already stored the name and returned it, so the two
  // are equal and no second write follows.
  if (name.GetLength() != 0 && registryName != name) {
    SetRegistryValueString(kSocketNameValue, name.GetString());
    registryName = name;
  }
  if (registryName.GetLength() == 0) {
    m_bSchedulerModeType = eSchedulerMode_None;
    return;
  }
  // Keeps an existing client with its earlier name, while the mode below is still updated.
  SetSocketServerName(registryName.GetString());
  m_bSchedulerModeType = active ? eSchedulerMode_Active : eSchedulerMode_Client;
  // A timeout is only traced: client and mode stay set, so later calls still try to send.
  ClientUse client;
  if (!client || !client->WaitForSocketReadyMs(qdr_internal::Timeouts().initializeMs))
    VX_TRACE(u"CVxSchedulerSupport::Initialize() ERROR: failed to initialize, QLocalsocket client not ready");
}

void CVxSchedulerSupport::Deinitialize() {
  CVxQLocalSocketClient* client = sm_pSocketClient;
  // Checked before anything changes, so a refused call leaves the client published and running.
  if (client && client->IsWorkerThread()) {
    VX_REPORT(u"!IsWorkerThread()", u"CVxSchedulerSupport::Deinitialize called from the macro callback");
    return;
  }
  ClientUsers& users = clientUsers();
  {
    std::lock_guard lock(users.lock);
    // The exchange hands the pointer to one caller alone; a second Deinitialize gets null and
    // returns, so the client is deleted once.
    client = sm_pSocketClient.exchange(nullptr);
  }
  if (!client) return;
  // Senders that still hold the client are released by the stop; the client
  // goes when the last of them has returned.
  client->requestStop();
  {
    std::unique_lock lock(users.lock);
    // Waiting releases the lock, which the ClientUse destructors need to bring the count down to
    // zero.
    users.idle.wait(lock, [&] { return users.count == 0; });
  }
  delete client;
}

void CVxSchedulerSupport::SetSocketServerName(const char16_t* name) {
  if (!name) return;
  ClientUsers& users = clientUsers();
  std::lock_guard lock(users.lock);
  if (sm_pSocketClient) {
    VX_TRACE(u"CVxSchedulerSupport::SetSocketServerName(%s) - redefinition", name);
    return;
  }
  // Constructed while the non-recursive users lock is held, so the constructor must not call back
  // into anything here that creates a ClientUse.
  sm_pSocketClient = new CVxQLocalSocketClient(QString::fromUtf16(name));
}

bool CVxSchedulerSupport::GetSchedulerConnected() {
  const ClientUse client;
  return client && client->IsConnected();
}

// Tells which mode Initialize was asked for, not whether the socket is connected;
// GetSchedulerConnected answers that.
bool CVxSchedulerSupport::GetSchedulerModeActive() { return m_bSchedulerModeType == eSchedulerMode_Active; }
ESchedulerMode CVxSchedulerSupport::GetSchedulerModeType() { return m_bSchedulerModeType; }
bool CVxSchedulerSupport::GetSchedulerAPI_IsScheduledRun() { return m_bSchedulerAPI_IsScheduledRun; }
void CVxSchedulerSupport::SetSchedulerAPI_IsScheduledRun(bool scheduled) { m_bSchedulerAPI_IsScheduledRun = scheduled; }

void CVxSchedulerSupport::SetMacroCallback(std::function<uint64_t(char16_t*)> callback) {
  // Without a client the callback is dropped, not kept for later, so call this after Initialize
  // has created one.
  if (const ClientUse client; client) client->SetMacroCallback(std::move(callback));
}

// The client is held for the whole exchange. If it vanished after a sender's own early check, the
// result is VX_E_FAIL. Senders that expect no answer pass a null reply.
int CVxSchedulerSupport::send(SVxSchedulerMessage& request, SVxSchedulerMessage* reply) {
  const ClientUse client;
  return client ? client->SendMsg_FUTURE(&request, reply) : VX_E_FAIL;
}

void CVxSchedulerSupport::VX_Message(CVxStringW first, CVxStringW second, uint32_t third, int32_t fourth) {
  if (!sm_pSocketClient) return;
  VX_TRACE_DETAIL(u"CVxSchedulerSupport::VX_Message(%s, %s, %d, %d)", first.GetString(), second.GetString(),
                  static_cast<int32_t>(third), fourth);
  CVxStringW text;
  // The numbers go first and the strings in reverse order: ("disk full", "Reader", 2, 5) becomes
  // "2:5:Reader:disk full".
  text.Format(u"%d:%d:%s:%s", static_cast<int32_t>(third), fourth, second.GetString(), first.GetString());
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_Message);
  request.SetText(text.GetString());
  send(request, nullptr);
}

void CVxSchedulerSupport::NotifyJobResult(const char16_t* text, ESchedulerMsgJobResult code, const char16_t* text2) {
  if (!sm_pSocketClient) return;
  SVxSchedulerJobResultRecord record;
  record.eJobResult = code;
  // std::size gives the capacity in array elements, so the limit follows the record if its field
  // lengths change.
  qdr_internal::sched::CopyField(record.wsText, std::size(record.wsText), text);
  qdr_internal::sched::CopyField(record.wsText2, std::size(record.wsText2), text2);
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_JobResult);
  request.SetRecord(record);
  send(request, nullptr);
}

// The outputs are written only after the send, the reply type and the record have all been
// accepted; on false they keep their old values. Either pointer may be null if that text isn't
// wanted.
bool CVxSchedulerSupport::GetCurrentUser(CVxStringW* userName, CVxStringW* text2) {
  if (!sm_pSocketClient) return false;
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_CurrentUser);
  SVxSchedulerMessage reply;
  if (send(request, &reply) != VX_OK) return false;
  if (reply.GetType() != eSchedulerMsg_CurrentUser) {
    VX_TRACE(u"CVxSchedulerSupport::GetCurrentUser ERROR: Invalit response type: %d", reply.GetType());
    return false;
  }
  SVxSchedulerUserRecord record;
  if (!reply.GetRecord(&record)) {
    VX_TRACE(u"CVxSchedulerSupport::GetCurrentUser ERROR: response of %d bytes is not a user record",
             static_cast<int32_t>(reply.GetBody().size()));
    return false;
  }
  const CVxStringW user(qdr_internal::sched::FieldText(record.wsUserName, std::size(record.wsUserName)));
  VX_TRACE_DETAIL(u"CVxSchedulerSupport::GetCurrentUser() Logging as %s", user.GetString());
  if (userName) *userName = user;
  if (text2) *text2 = CVxStringW(qdr_internal::sched::FieldText(record.wsText2, std::size(record.wsText2)));
  return true;
}

void CVxSchedulerSupport::SendFatalError(CVxStringW text) {
  if (!sm_pSocketClient) return;
  CVxStringW body;
  // Passing the text as an argument, not as the format, keeps percent signs in it literal.
  body.Format(u"%s", text.GetString());
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_FatalError);
  request.SetText(body.GetString());
  send(request, nullptr);
}

// Sends the text and expects a reply of the same type as the request. A different type is only
// traced, and a failed send is passed over silently, so callers learn nothing of the outcome.
void CVxSchedulerSupport::sendTextAwaitingType(const char16_t* operation, int type, const CVxStringW& text) {
  if (!sm_pSocketClient) {
    VX_TRACE(u"CVxSchedulerSupport::%s(%s) - ERROR Socket is not connected", operation, text.GetString());
    return;
  }
  SVxSchedulerMessage request;
  request.SetType(type);
  request.SetText(text.GetString());
  SVxSchedulerMessage reply;
  if (send(request, &reply) == VX_OK && reply.GetType() != type)
    VX_TRACE(u"CVxSchedulerSupport::%s ERROR: Invalit response type: %d", operation, reply.GetType());
}

void CVxSchedulerSupport::NotifyConcatIDUpdated(CVxStringW text) {
  sendTextAwaitingType(u"NotifyConcatIDUpdated", eSchedulerMsg_ConcatIDUpdated, text);
}

void CVxSchedulerSupport::NotifyCurrentWellplateBarcode(CVxStringW text) {
  sendTextAwaitingType(u"NotifyCurrentWellplateBarcode", eSchedulerMsg_CurrentWellplateBarcode, text);
}

void CVxSchedulerSupport::SendCustomMessage(int64_t id, CVxStringW text) {
  if (!sm_pSocketClient) return;
  CVxStringW body;
  // Id 7 with "lot" is sent as "7;lot", split by a semicolon where VX_Message uses colons. The id
  // must fit 32 bits to arrive unchanged.
  body.Format(u"%d;%s", static_cast<int32_t>(id), text.GetString());
  SVxSchedulerMessage request;
  request.SetType(eSchedulerMsg_CustomMessage);
  request.SetText(body.GetString());
  send(request, nullptr);
}
