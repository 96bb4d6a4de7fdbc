// w32mod_sections.dll - a test module that carries named data sections and
// numbered resources (see tests/modules/CMakeLists.txt), and tells which
// module handle its own code sees.
#include "w32_system/VxModule.h"

// Two documents with NUL units between them, as the family's modules carry them.
extern "C" __attribute__((visibility("default"), section("kes9IDX"), used)) const char16_t qdr_test_sections_idx[] =
    u"<variant version=\"1.0\"><a runtype=\"vx_int32\" value=\"1\"/></variant>\0\0"
    u"<variant version=\"1.0\"><b runtype=\"CVxStringW\" value=\"x\"/></variant>";

extern "C" __attribute__((visibility("default"), section("kes9ID"), used))
const char qdr_test_sections_id[8] = {'K', '9', 'I', 'D', 1, 2, 3, 4};

extern "C" __attribute__((visibility("default"))) int qdr_test_sections_answer() { return 42; }

extern "C" __attribute__((visibility("default"))) VX_HMODULE qdr_test_sections_module() {
  return VX_GetCurrentModule();
}
