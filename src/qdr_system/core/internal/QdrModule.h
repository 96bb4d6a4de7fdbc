// QdrModule.h - where the library's attach stores its own module handle
// (read back by VX_GetQdrModule). Internal to the library.
#pragma once

#include "w32_system/VxModule.h"

namespace qdr_internal {

void SetQdrModule(VX_HMODULE module);

}  // namespace qdr_internal
