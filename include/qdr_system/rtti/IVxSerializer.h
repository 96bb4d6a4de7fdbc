// IVxSerializer.h - the serializer interface of registry objects: a value tree
// to text and back.
//
// The text to read and the string to write are named inside an option node
// tree, so one interface serves several string kinds (see
// CVxSerializerXMLString.h for the keys). Results: VX_OK, VX_E_BADARG
// when the options name no usable text or string, VX_E_NOTFOUND for text
// that is not a document of the serializer's form or a refused option.
#pragma once

#include "qdr_system/rtti/IVxInterface.h"

class CVxVariant;

class QDR_API IVxSerializer : public virtual IVxInterface {
 public:
  ~IVxSerializer() override;

  // Fills `data` from the text that `sourceOptions` names.
  virtual int Load(CVxVariant& data, const CVxVariant& sourceOptions) = 0;
  // Writes `data` into the string that `targetOptions` names.
  virtual int Save(const CVxVariant& targetOptions, const CVxVariant& data) = 0;
};
