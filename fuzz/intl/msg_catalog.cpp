// Fuzz target: CVxMsgCatalog::Load over arbitrary bytes, then every lookup
// form with fixed keys and with keys cut from the input itself.
#include "qdr_system/intl/CVxMsgCatalog.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void ignoreDiagnostics(void*, const SVxDiagRecord&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = (VX_SetDiagSink(&ignoreDiagnostics, nullptr), true);
  (void)silenced;
  if (size > 0xFFFFFFFFu) return 0;

  CVxMsgCatalog catalog;
  if (!catalog.Load(nullptr, 1049, data, static_cast<unsigned int>(size))) return 0;

  // Keys: fixed ones, and runs of the input's printable bytes (ids are inside it).
  std::string keys[8] = {"", "Open",
                         "menu\x04"
                         "File",
                         "%d file"};
  for (std::size_t i = 0, k = 4; i < size && k < 8; ++i) {
    std::string run;
    while (i < size && data[i] >= 0x20 && data[i] < 0x7f && run.size() < 64) run += static_cast<char>(data[i++]);
    if (run.size() >= 2) keys[k++] = run;
  }
  for (const std::string& key : keys) {
    catalog.GetStrA(key.c_str());
    catalog.GetStrW(key.c_str());
    const std::u16string wide(key.begin(), key.end());
    for (int n : {0, 1, 2, 5, 21}) catalog.GetStrW(wide.c_str(), u"%d files", n, nullptr);
    catalog.GetStrW(wide.c_str(), nullptr, 0, u"menu");
  }
  return 0;
}
