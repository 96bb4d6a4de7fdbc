// rtti_probe - a small host program for the registry's folder tests: copied
// with the library into a folder of its own, it walks the request road there
// and prints what it saw, one "key: value" line each.
//   rtti_probe <storage root>
#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/CVxRTTI_testing.h"
#include "qdr_system/rtti/IVxSerializer.h"
#include "qdr_system/variant/CVxVariant.h"
#include "w32_system/VxStorage.h"

#include "RttiTestInterfaces.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string root = argv[1];
  VX_SetStorageRoot(std::u16string(root.begin(), root.end()).c_str());

  IVxInterface* view = CVxRTTI::CreateAndQuery("CVxSerializerXMLString", "IVxSerializer");
  auto* serializer = dynamic_cast<IVxSerializer*>(view);
  if (serializer) {
    CVxVariant tree;
    tree.Append(CVxVariant(7, u"seven"));
    CVxStringW text;
    void* target = &text;
    const int status = serializer->Save(CVxVariant(target, u"string"), tree);
    std::printf("save: %d\nxml: %s\n", status, text.ToStdStringUtf8().c_str());
  }
  std::printf("release: %d\n", CVxRTTI::Release(view));

  IVxInterface* alpha = CVxRTTI::CreateAndQuery("CRttiAlpha", "IVxRttiProbe");
  if (auto* probe = dynamic_cast<IVxRttiProbe*>(alpha)) std::printf("alpha: %s\n", probe->Who());
  CVxRTTI::Release(alpha);

  CVxVariant catalog;
  qdr_internal::RttiCatalogForTest(catalog);
  std::printf("entries: %d\nreads: %u\nfolder: %s\n", catalog.GetCount(), qdr_internal::RttiSectionReadsForTest(),
              CVxRTTI::getInstance()->GetFolder().ToStdStringUtf8().c_str());
  return 0;
}
