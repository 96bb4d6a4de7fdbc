// VxMessageBox.cpp - the message-box hook.
#include "w32_system/VxMessageBox.h"

#include "w32_system/VxDiag.h"

#include <mutex>

namespace {

struct Hook {
  PFN_VxMessageBoxHook function = nullptr;
  void* context = nullptr;
};

std::mutex& hookLock() {
  static std::mutex lock;
  return lock;
}

// Callers hold hookLock(), so function and context are read and replaced as a pair.
Hook& currentHook() {
  static Hook hook;
  return hook;
}

}  // namespace

// Reading the old pair and storing the new one under one lock lets a caller restore exactly what
// it replaced. A null hook brings back the trace fallback.
void VX_SetMessageBoxHook(PFN_VxMessageBoxHook hook, void* context, PFN_VxMessageBoxHook* previous,
                          void** previousContext) {
  std::lock_guard<std::mutex> guard(hookLock());
  if (previous) *previous = currentHook().function;
  if (previousContext) *previousContext = currentHook().context;
  currentHook() = Hook{hook, context};
}

// Works on a copy of the hook, so a replaced hook may still be running, and using its context,
// after VX_SetMessageBoxHook returns.
int VX_MessageBox(void* owner, const vxwchar* text, const vxwchar* caption, unsigned int flags) {
  Hook hook;
  {
    std::lock_guard<std::mutex> guard(hookLock());
    hook = currentHook();
  }
  // The hook runs without the lock, so it may set another hook or notify again.
  if (hook.function) return hook.function(hook.context, owner, text, caption, flags);
  VX_TRACE(u"%s: %s", caption ? caption : u"", text ? text : u"");
  return VX_IDOK;
}
