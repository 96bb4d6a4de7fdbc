// greeter.cpp - the host's own module: one class, CEmbeddedGreeter, offering
// IGreeter. The registry reads its declaration from the module file and loads
// the module only when the class is created.
#include "IGreeter.h"

#include "qdr_system/rtti/VxModuleDeclare.h"

class CEmbeddedGreeter : public IGreeter, public virtual CVxClass {
  VX_DECLARE_CLASS(CEmbeddedGreeter)

 public:
  const char* Greeting() override { return "hello from the host's own module"; }
};

VX_IMPLEMENT_CLASS(CEmbeddedGreeter, IGreeter)
VX_MODULE_VERSION_RECORD("1, 0, 0, 0", "1, 0, 0, 0", "Example maker", "none", "Embedded example module",
                         "embedded_greeter", "qdr_embedded_greeter.dll", "embedded example")
