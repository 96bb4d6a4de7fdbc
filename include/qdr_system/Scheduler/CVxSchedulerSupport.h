// CVxSchedulerSupport.h - the all-static face of the scheduler client.
//
// A host calls Initialize once (with a socket name, or an empty one to use the
// name kept in the settings store: key "Software\Quillon Works\Misc\Taskmarshal",
// value "SocketName"), sets its macro callback, sends its notices, and calls
// Deinitialize before it unloads.
//
// What a caller must know:
// - Initialize, Deinitialize and SetSocketServerName belong to one thread of
//   the host, before and after its use of the senders; Deinitialize must not
//   be called from the macro callback.
// - Each sender blocks its caller until the worker served the job (at most
//   30 s). Failures are not returned (but GetCurrentUser's false): they are
//   written as trace lines. Without a client the senders do nothing.
// - Only one job waits at a time: a concurrent sender waits for the slot
//   within its own bound; a notice still dropped then is written as a trace
//   line at the normal level.
// - Deinitialize while other threads send is safe: their calls end at once
//   (their notices are dropped with a trace line) and the client is freed
//   after the last of them has returned.
#pragma once

#include "qdr_system/Scheduler/SVxSchedulerMessage.h"
#include "qdr_system/strings/CVxStringW.h"

#include <atomic>
#include <cstdint>
#include <functional>

class CVxQLocalSocketClient;

enum ESchedulerMode : int32_t {
  eSchedulerMode_None = 0,    // no socket name known, no client
  eSchedulerMode_Client = 1,  // client made for a host that is not in active mode
  eSchedulerMode_Active = 2,  // client made for a host in active mode
};

class QDR_API CVxSchedulerSupport {
 public:
  // The process's client, or null.
  static std::atomic<CVxQLocalSocketClient*> sm_pSocketClient;
  static std::atomic<ESchedulerMode> m_bSchedulerModeType;
  // Kept for callers; the library does not read it.
  static std::atomic<bool> m_bSchedulerAPI_IsScheduledRun;
  static const char16_t* const sm_psName;  // an empty text

  // Settles the socket name with the store, makes the client and records the
  // mode; waits up to 15 s for the worker's socket.
  static void Initialize(CVxStringW name, bool active);
  // Deletes the client (its worker stops); mode and scheduled-run flag stay.
  static void Deinitialize();
  // Makes the client for `name`; with a client already there, nothing but a
  // trace line. Null does nothing.
  static void SetSocketServerName(const char16_t* name);

  static bool GetSchedulerConnected();
  static bool GetSchedulerModeActive();
  static ESchedulerMode GetSchedulerModeType();
  static bool GetSchedulerAPI_IsScheduledRun();
  static void SetSchedulerAPI_IsScheduledRun(bool scheduled);
  // Hands a copy to the client; without a client the callback is dropped.
  static void SetMacroCallback(std::function<uint64_t(char16_t*)> callback);

  // Type 0: the text "third:fourth:second:first".
  static void VX_Message(CVxStringW first, CVxStringW second, uint32_t third, int32_t fourth);
  // Type 1; null texts count as empty, long ones are cut to 127 and 255 units.
  static void NotifyJobResult(const char16_t* text, ESchedulerMsgJobResult code, const char16_t* text2);
  // Type 2 with reply: true and the outputs that are not null set, or false
  // with the outputs unchanged.
  static bool GetCurrentUser(CVxStringW* userName, CVxStringW* text2);
  static void SendFatalError(CVxStringW text);                 // type 4
  static void NotifyConcatIDUpdated(CVxStringW text);          // type 5 with reply
  static void NotifyCurrentWellplateBarcode(CVxStringW text);  // type 6 with reply
  // Type 7: "id;text", the id's low 32 bits as a signed number.
  static void SendCustomMessage(int64_t id, CVxStringW text);

  CVxSchedulerSupport() = default;
  // The class has no instance data: assignments do nothing.
  CVxSchedulerSupport(const CVxSchedulerSupport&) = default;
  CVxSchedulerSupport& operator=(const CVxSchedulerSupport&) { return *this; }
  CVxSchedulerSupport& operator=(CVxSchedulerSupport&&) noexcept { return *this; }

 private:
  // The store's text for `valueName`, or `defaultValue` itself when it has
  // none (with `write`, the default is then stored). The returned text lives
  // until the next successful read.
  static const char16_t* GetRegistryValueString(const char16_t* valueName, const char16_t* defaultValue, bool write);
  static void SetRegistryValueString(const char16_t* valueName, const char16_t* value);

  static void sendTextAwaitingType(const char16_t* operation, int type, const CVxStringW& text);
  static int send(SVxSchedulerMessage& request, SVxSchedulerMessage* reply);

  friend struct SchedulerSupportTestAccess;
};
