// rttimod_confocal.dll - CRttiConfocal of the library's own build, copied as
// either confocal plug-in name.
#include "RttiTestClass.h"

RTTI_TEST_CLASS(CRttiConfocal)
VX_IMPLEMENT_CLASS(CRttiConfocal, IVxRttiProbe)
VX_MODULE_VERSION_RECORD("5, 0, 0, 0", "0, 0, 0, 0", "Test maker", "none", "confocal module", "confocal",
                         "rttimod_confocal.dll", "registry tests")
