// rttimod_release.dll - CRttiRelease in a module that says it is a release
// build, whatever it was compiled as: taken beside either build of the library.
#include "RttiTestClass.h"

RTTI_TEST_CLASS(CRttiRelease)
VX_IMPLEMENT_CLASS(CRttiRelease, IVxRttiProbe)
VX_MODULE_VERSION_RECORD_EX("NDEBUG", "9, 0, 0, 0", "0, 0, 0, 0", "Test maker", "none", "release module", "release",
                            "rttimod_release.dll", "registry tests")
