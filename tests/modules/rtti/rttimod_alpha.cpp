// rttimod_alpha.dll - one class, CRttiAlpha (IVxRttiProbe), of the library's
// own build. The tests copy it under several module names (duplicates, the
// simulator pair).
#include "RttiTestClass.h"

RTTI_TEST_CLASS(CRttiAlpha)
VX_IMPLEMENT_CLASS(CRttiAlpha, IVxRttiProbe)
VX_MODULE_VERSION_RECORD("3, 1, 0, 7", "0, 0, 0, 0", "Test maker", "none", "alpha test module", "alpha",
                         "rttimod_alpha.dll", "registry tests")
