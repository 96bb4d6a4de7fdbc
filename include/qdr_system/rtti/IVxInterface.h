// IVxInterface.h - the root of every interface of objects that the class
// registry creates by name.
//
// A registry object is held only through interface pointers. Every interface
// derives virtually from IVxInterface, so one object holds exactly one
// IVxInterface part; GetClass reaches the object's reference-counted CVxClass
// part (see CVxClass.h), through which it is queried and released
// (CVxRTTI::QueryInterface, CVxRTTI::Release). Never delete such an object
// directly: release it.
//
// Interfaces keep default visibility (their type information is shared across
// modules), so a dynamic_cast from the IVxInterface view that QueryInterface
// returns to the asked interface works in every module of the process.
#pragma once

#include "qdr_system/core/VxDefs.h"

class CVxClass;

class QDR_API IVxInterface {
 public:
  IVxInterface() = default;
  // An interface has no data: copying sets up the interface and copies nothing.
  IVxInterface(const IVxInterface&) {}
  IVxInterface& operator=(const IVxInterface&) { return *this; }
  // Frees nothing itself; the deleting destructor destroys the whole object.
  virtual ~IVxInterface();

  // The object's CVxClass part (its reference count and class record).
  virtual CVxClass* GetClass() = 0;
};
