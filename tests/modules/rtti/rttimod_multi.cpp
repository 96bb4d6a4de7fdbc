// rttimod_multi.dll - the catalog rules in one module: interface filters,
// priorities, a descriptive record, a declared class without creator, a
// creator that returns null.
#include "RttiTestClass.h"

RTTI_TEST_CLASS(CRttiFirst)
VX_IMPLEMENT_CLASS(CRttiFirst, IVxRttiProbe)

// Offers IVxRttiProbe only as its second interface.
RTTI_TEST_CLASS(CRttiSecond)
VX_IMPLEMENT_CLASS(CRttiSecond, IVxRttiOther, IVxRttiProbe)

RTTI_TEST_CLASS(CRttiPrio2)
VX_IMPLEMENT_CLASS(CRttiPrio2, IVxRttiProbe)
VX_CLASS_PRIORITY(CRttiPrio2, "2")

RTTI_TEST_CLASS(CRttiPrio10)
VX_IMPLEMENT_CLASS(CRttiPrio10, IVxRttiProbe)
VX_CLASS_PRIORITY(CRttiPrio10, "10")

RTTI_TEST_CLASS(CRttiDesc)
VX_IMPLEMENT_CLASS(CRttiDesc, IVxRttiProbe)
VX_CLASS_DESCRIPTION(CRttiDesc, 4, "Desc", "A described class")

// Declared, but the module exports no creator for it.
VX_SECTION_CLASSES char16_t g_noCreatorDeclaration[] = VX_CLASS_DECLARATION_TEXT(CRttiNoCreator, IVxRttiProbe);

// Declared with a creator that fails.
VX_SECTION_CLASSES char16_t g_nullCreatorDeclaration[] = VX_CLASS_DECLARATION_TEXT(CRttiNullCreator, IVxRttiProbe);
extern "C" __attribute__((visibility("default"))) IVxInterface* VX_ConstructorForCRttiNullCreator(const char*,
                                                                                                  unsigned) {
  return nullptr;
}

VX_MODULE_VERSION_RECORD("1, 2, 3, 4", "0, 0, 0, 0", "Test maker", "none", "multi test module", "multi",
                         "rttimod_multi.dll", "registry tests")
