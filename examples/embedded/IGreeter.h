// IGreeter.h - the interface the host asks its module's class for.
#pragma once

#include "qdr_system/rtti/IVxInterface.h"

class IGreeter : public virtual IVxInterface {
 public:
  virtual const char* Greeting() = 0;
};
