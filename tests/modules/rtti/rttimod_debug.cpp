// rttimod_debug.dll - CRttiDebug in a module that says it is a debug build,
// whatever it was compiled as: taken beside a debug library, and beside a
// release library only as the first confocal plug-in
// "h7x_plugin_confocal_new.dll".
#include "RttiTestClass.h"

RTTI_TEST_CLASS(CRttiDebug)
VX_IMPLEMENT_CLASS(CRttiDebug, IVxRttiProbe)
VX_MODULE_VERSION_RECORD_EX("DEBUG", "9, 0, 0, 0", "0, 0, 0, 0", "Test maker", "none", "debug module", "debug",
                            "rttimod_debug.dll", "registry tests")
