// IntlSetup.h - the translation manager's parts of the library's load,
// attach and detach (run by ModuleLifecycle.cpp). Internal to the library.
#pragma once

#include "w32_system/VxModule.h"

namespace qdr_internal::setup {

// Load: muparser's error texts through VX_GetTranslation; the first call makes
// the translation manager, the first singleton of the process.
void MuParserErrorTexts();
// Load: the module-language map of the translation manager.
void ModuleLanguageMap();
// Attach: the module's own RCDATA resources (VX_RCDATAToCVxRscData) to
// VX_CVxRscDataToCVxLocale.
void HandOverCatalogs(VX_HMODULE module);
// Detach: CVxLocale::Free on the translation manager.
void FreeCatalogs();

}  // namespace qdr_internal::setup
