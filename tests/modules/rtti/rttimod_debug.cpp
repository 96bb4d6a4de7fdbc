// rttimod_debug.dll - CRttiDebug in a module that says it is of the other
// build than the library's (DEBUG beside a release library, NDEBUG beside a
// debug one): taken only as the first confocal plug-in
// "h7x_plugin_confocal_new.dll".
#include "RttiTestClass.h"

#ifdef NDEBUG
#define RTTI_OTHER_BUILD "DEBUG"
#else
#define RTTI_OTHER_BUILD "NDEBUG"
#endif

RTTI_TEST_CLASS(CRttiDebug)
VX_IMPLEMENT_CLASS(CRttiDebug, IVxRttiProbe)
VX_MODULE_VERSION_RECORD_EX(RTTI_OTHER_BUILD, "9, 0, 0, 0", "0, 0, 0, 0", "Test maker", "none", "debug module",
                            "debug", "rttimod_debug.dll", "registry tests")
