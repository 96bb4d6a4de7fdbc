// host.cpp - a host that sets no diagnostics sink, creates its own module's
// class by name through the registry and asks it for its interface. The
// registry's catalog cache goes to a private storage root (PrivateStorageRoot.h).
#include "IGreeter.h"

#include "qdr_system/rtti/CVxRTTI.h"

#include "../PrivateStorageRoot.h"

#include <cstdio>

int main() {
  const PrivateStorageRoot storage("qdr_embedded_");
  if (!storage.ok()) return 1;
  int status = 1;
  IVxInterface* view = CVxRTTI::CreateAndQuery("CEmbeddedGreeter", "IGreeter");
  if (auto* greeter = dynamic_cast<IGreeter*>(view)) {
    std::printf("CEmbeddedGreeter: %s\n", greeter->Greeting());
    status = CVxRTTI::Release(view) == 0 ? 0 : 1;
  } else {
    std::fprintf(stderr, "embedded_host: no IGreeter from class CEmbeddedGreeter in %s\n",
                 CVxRTTI::getInstance()->GetFolder().ToStdStringUtf8().c_str());
  }
  return status;
}
