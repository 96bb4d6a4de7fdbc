// VxMessageBox.h - message boxes as a notification hook.
//
// The layer never shows a window: VX_MessageBox hands the text to a hook that
// the host sets (a GUI host may queue a dialog). Without a hook it writes one
// diagnostic line "<caption>: <text>". The hook is called on the caller's
// thread without any lock of the layer held; it must not block (callers may
// hold locks of their own). Thread-safe.
#pragma once

#include "w32_system/VxPlatformDefs.h"

// Flags and answers of the family's message-box call form.
inline constexpr unsigned int VX_MB_OK = 0x0;
inline constexpr unsigned int VX_MB_ICONERROR = 0x10;
inline constexpr unsigned int VX_MB_ICONWARNING = 0x30;
inline constexpr unsigned int VX_MB_ICONINFORMATION = 0x40;
inline constexpr int VX_IDOK = 1;

// The hook: context, owner window (opaque, may be null), text, caption (either
// may be null), flags; returns the answer (VX_IDOK for a notification).
using PFN_VxMessageBoxHook = int (*)(void* context, void* owner, const vxwchar* text, const vxwchar* caption,
                                     unsigned int flags);

// Sets the hook (null: the default diagnostic line); the previous hook and its
// context come back through the optional out pointers.
W32_API void VX_SetMessageBoxHook(PFN_VxMessageBoxHook hook, void* context, PFN_VxMessageBoxHook* previous = nullptr,
                                  void** previousContext = nullptr);

// Notifies the host; returns the hook's answer, VX_IDOK by default. Never blocks.
W32_API int VX_MessageBox(void* owner, const vxwchar* text, const vxwchar* caption, unsigned int flags);
