// CVxRTTI.h - the class registry's face to the family's modules.
//
// The static helpers below act on a registry object held through any of its
// interface pointers: they reach its CVxClass part with GetClass and give a
// neutral result (0 or null, nothing changed) for a null object or a null
// class part. They are thread-safe as the reference count is atomic.
//
// The registry members (class lookup, creation by name, the catalog) are
// added to this class by the class registry.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/rtti/CVxClass.h"
#include "qdr_system/rtti/CVxClassInfo.h"
#include "qdr_system/rtti/IVxInterface.h"

class QDR_API CVxRTTI {
 public:
  // The count after the step; 0 for a null object or class part.
  static int AddRef(IVxInterface* object);
  // The count after the step (0 for the last release, which destroys the
  // object); 0 for a null object or class part.
  static int Release(IVxInterface* object);
  // The object's view for the interface with one reference added, or null.
  static IVxInterface* QueryInterface(IVxInterface* object, const char* interfaceName);
  // The object's class record, or null.
  static CVxClassInfo* GetCVxClassInfo(IVxInterface* object);
};
