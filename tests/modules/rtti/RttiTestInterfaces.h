// RttiTestInterfaces.h - the interfaces that the class registry's test modules
// offer, and the counters every test module exports.
#pragma once

#include "qdr_system/rtti/IVxInterface.h"

// What a test object answers: which class made it.
class IVxRttiProbe : public virtual IVxInterface {
 public:
  virtual const char* Who() = 0;
};

// A second interface, offered by some classes only.
class IVxRttiOther : public virtual IVxInterface {
 public:
  virtual int Answer() = 0;
};

// Every test module exports `int rtti_live_objects()`: its objects alive now.
using PFN_RttiLiveObjects = int (*)();
