// CVxRTTIObjectModel.cpp - the static helpers of CVxRTTI that act on one
// registry object through its interface pointer.
#include "qdr_system/rtti/CVxRTTI.h"

#include "qdr_system/profiler/CVxProfiler.h"

namespace {
// Each helper gets the object's class part from GetClass and forwards the call to it. A null
// object, or one whose GetClass gives null, yields 0 or a null pointer, so a 0 from AddRef or
// Release can also mean that there was nothing to count.
CVxClass* classPart(IVxInterface* object) { return object ? object->GetClass() : nullptr; }
}  // namespace

int CVxRTTI::AddRef(IVxInterface* object) {
  CVxProfiler1 scope;
  CVxClass* part = classPart(object);
  return part ? part->AddRef() : 0;
}

int CVxRTTI::Release(IVxInterface* object) {
  CVxProfiler1 scope;
  CVxClass* part = classPart(object);
  return part ? part->Release() : 0;
}

IVxInterface* CVxRTTI::QueryInterface(IVxInterface* object, const char* interfaceName) {
  CVxProfiler1 scope;
  CVxClass* part = classPart(object);
  return part ? part->QueryInterface(interfaceName) : nullptr;
}

CVxClassInfo* CVxRTTI::GetCVxClassInfo(IVxInterface* object) {
  CVxProfiler1 scope;
  CVxClass* part = classPart(object);
  return part ? part->GetCVxClassInfo() : nullptr;
}
