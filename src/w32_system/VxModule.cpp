// VxModule.cpp - modules through the dynamic loader.
#include "w32_system/VxModule.h"

#include "w32_system/VxDiag.h"
#include "VxInternal.h"

#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

// The loader's link map names a library; the main program's entry has an empty name, so its handle
// takes the same /proc/self/exe route as null.
std::string qdr_internal::w32::modulePath(VX_HMODULE module) {
  std::string name;
  if (module) {
    struct link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    name = map->l_name ? map->l_name : "";
  }
  if (name.empty()) {  // the main program
    std::vector<char> buffer(4096);
    for (;;) {
      ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return {};
      // readlink cuts a long path silently and adds no NUL. A full buffer may hold a cut path, so
      // it is doubled and read again, up to 2 MiB.
      if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
      if (buffer.size() > (1u << 20)) return {};
      buffer.resize(buffer.size() * 2);
    }
  }
  return absolutePath(name);
}

VX_HMODULE VX_LoadLibrary(const vxwchar* path) {
  if (!path || !*path) return nullptr;
  std::string name = qdr_internal::w32::pathToUtf8(path);
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps the
  // module's symbols from resolving those of later loads.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    VX_TRACE(u"VX_LoadLibrary: %hs", reason ? reason : "unknown error");
  }
  return handle;
}

// Drops one reference; the module can stay loaded while others remain.
int VX_FreeLibrary(VX_HMODULE module) {
  if (!module) return VX_E_FAIL;
  return ::dlclose(module) == 0 ? VX_OK : VX_E_FAIL;
}

void* VX_GetSymbol(VX_HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return ::dlsym(module, name);
}

// Returns the length without the NUL. An unknown path or a short buffer gives 0 and an empty
// string, not a cut path.
unsigned int VX_GetModuleFileName(VX_HMODULE module, vxwchar* buffer, unsigned int size) {
  if (!buffer || size == 0) return 0;
  std::u16string path = qdr_internal::w32::utf8ToUtf16(qdr_internal::w32::modulePath(module));
  if (path.empty() || !qdr_internal::w32::copyOut(path, buffer, size)) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<unsigned int>(path.size());
}

// The handle is borrowed: passing it to VX_FreeLibrary would drop a reference that belongs to
// another load.
VX_HMODULE VX_GetModuleHandleFromAddress(const void* address) {
  Dl_info info{};
  struct link_map* map = nullptr;
  if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) {
    return nullptr;
  }
  bool mainProgram = !map->l_name || !*map->l_name;
  // RTLD_NOLOAD only finds a module that is already loaded, and a null name gives the main
  // program's handle.
  void* handle = ::dlopen(mainProgram ? nullptr : map->l_name, RTLD_LAZY | RTLD_NOLOAD);
  // The lookup must not keep a load of its own: the module is loaded anyway.
  if (handle) ::dlclose(handle);
  return handle;
}
