// request_road - one request's road through the library: a host asks the
// class registry for the XML serializer by class and interface name, saves a
// small value tree through it, prints the XML text and releases the object.
//
// The registry finds the class in the modules of the library's folder (the
// library itself declares it) through its cached catalog "rttiCache.bin" in
// the storage folder; the first lookup of the process updates that catalog.
// The example keeps that catalog under a private storage root, removed at the
// end, so a run leaves the user's cache folder as it was. It sets no
// diagnostics sink: a normal run writes nothing to standard error.
#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/IVxSerializer.h"
#include "qdr_system/variant/CVxVariant.h"

#include "PrivateStorageRoot.h"

#include <cstdio>

namespace {

// The road itself; 0 when the serializer saved the tree and went back.
int walkTheRoad() {
  IVxInterface* view = CVxRTTI::CreateAndQuery("CVxSerializerXMLString", "IVxSerializer");
  auto* serializer = dynamic_cast<IVxSerializer*>(view);
  if (!serializer) {
    std::fprintf(stderr, "request_road: no IVxSerializer from class CVxSerializerXMLString in %s\n",
                 CVxRTTI::getInstance()->GetFolder().ToStdStringUtf8().c_str());
    return 1;
  }

  // A small tree: a plain list with a number, a text and a nested list.
  CVxVariant tree(CVxListVariant(), u"sample");
  tree.Append(CVxVariant(42, u"answer"));
  tree.Append(CVxVariant(u"confocal <stack> & more", u"title"));
  CVxVariant& stage = tree.Append(CVxVariant(CVxListVariant(), u"stage"));
  stage.Append(CVxVariant(12.5, u"x"));
  stage.Append(CVxVariant(true, u"locked"));

  // The option tree names the output string.
  CVxStringW text;
  void* output = &text;
  const CVxVariant options(output, u"string");
  const int status = serializer->Save(options, tree);
  if (status != VX_OK) {
    std::fprintf(stderr, "request_road: IVxSerializer::Save failed (%d)\n", status);
    CVxRTTI::Release(view);
    return 1;
  }

  // The document starts with the byte-order mark U+FEFF; print the text after it.
  const CVxStringW shown = text.GetLength() > 0 && text[0] == u'\uFEFF' ? text.Mid(1) : text;
  std::printf("%s\n", shown.ToStdStringUtf8().c_str());

  const int remaining = CVxRTTI::Release(view);
  std::printf("released the serializer (%d references left)\n", remaining);
  return remaining == 0 ? 0 : 1;
}

}  // namespace

int main() {
  const PrivateStorageRoot storage("qdr_request_road_");
  return storage.ok() ? walkTheRoad() : 1;
}
