// VxModule.cpp - the library's own module handle and file, and the machine's
// processor count.
#include "qdr_system/core/VxModule.h"

#include "core/internal/QdrModule.h"

#include <atomic>
#include <unistd.h>

namespace {

// Plain, constant-initialised state: valid before any dynamic initialiser runs.
std::atomic<VX_HMODULE> gModule{nullptr};
std::atomic<unsigned int> gProcessorCount{0};

}  // namespace

void qdr_internal::SetQdrModule(VX_HMODULE module) { gModule.store(module, std::memory_order_release); }

unsigned int VX_GetProcessorCount() {
  unsigned int cached = gProcessorCount.load(std::memory_order_relaxed);
  if (cached != 0) return cached;
  // Two first calls at the same time compute and store the same value.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  cached = online < 1 ? 1u : static_cast<unsigned int>(online);
  gProcessorCount.store(cached, std::memory_order_relaxed);
  return cached;
}

VX_HMODULE VX_GetQdrModule() { return gModule.load(std::memory_order_acquire); }

std::u16string VX_GetQdrModuleFileName() {
  VX_HMODULE module = VX_GetQdrModule();
  if (!module) return {};
  for (unsigned int size = 512; size <= 65536; size *= 4) {
    std::u16string path(size, u'\0');
    const unsigned int n = VX_GetModuleFileName(module, path.data(), size);
    if (n > 0) {
      path.resize(n);
      return path;
    }
  }
  return {};
}
