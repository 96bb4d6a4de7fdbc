// qdr_test_intl.dll - a test module carrying message catalogs in its numbered
// resources (see tests/modules/intl.cmake). Its attach hands them to the
// translation manager as every module of the family does; the test calls the
// entry points below after loading it.
#include "qdr_system/intl/CVxLocale.h"
#include "w32_system/VxResources.h"

#define QDR_TEST_EXPORT extern "C" __attribute__((visibility("default")))

// The module's attach step: its own resources to the translation manager.
QDR_TEST_EXPORT int qdr_test_intl_attach() {
  CVxRscData resources;
  const int result = VX_RCDATAToCVxRscData(resources, VX_GetCurrentModule());
  if (result != VX_OK) return result;
  return VX_CVxRscDataToCVxLocale(resources);
}

QDR_TEST_EXPORT void qdr_test_intl_detach() { CVxLocale::RemoveCatalog(VX_GetCurrentModule(), -1); }

QDR_TEST_EXPORT VX_HMODULE qdr_test_intl_module() { return VX_GetCurrentModule(); }

QDR_TEST_EXPORT const char16_t* qdr_test_intl_translate(const char16_t* id) { return VX_GetTranslation(id, __FILE__); }

QDR_TEST_EXPORT const char16_t* qdr_test_intl_translate_plural(const char16_t* id, const char16_t* plural, int n) {
  return VX_GetTranslation(id, plural, n, __FILE__);
}

QDR_TEST_EXPORT const char* qdr_test_intl_translate_a(const char* id) { return VX_GetTranslation(id, __FILE__); }
