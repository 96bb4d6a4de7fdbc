// CVxVariantRunType.h - the type name of a variant node's value.
//
// A run type is one of the eleven built-in names ("unknown" for a node
// without a value, "bool", "vx_int32", "vx_uint32", "vx_int64", "vx_uint64",
// "double", "voidPtr", "CVxStringW", "CVxByteArray", "CVxListVariant") or the
// name of a registered struct run type (see CVxVariant::RegisterRunType).
// Run types compare by their names: unsigned bytes up to the first NUL.
//
// What a caller must know:
// - A plain value class: copies are deep, there is no lock; one object is used
//   by one thread at a time (or read by several).
// - The built-in constants below are process-wide objects made on first use
//   (thread-safe) and destroyed when the library unloads.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringA.h"

class QDR_API CVxVariantRunType {
 public:
  // "unknown".
  CVxVariantRunType();
  explicit CVxVariantRunType(const CVxStringA& name);
  explicit CVxVariantRunType(const char* name);
  CVxVariantRunType(const CVxVariantRunType& other);
  CVxVariantRunType& operator=(const CVxVariantRunType& other);
  ~CVxVariantRunType();

  bool operator==(const CVxVariantRunType& other) const;
  bool operator!=(const CVxVariantRunType& other) const;
  // Ordinal order of the names' bytes; the order of the run-type registry.
  bool operator<(const CVxVariantRunType& other) const;

  const CVxStringA& GetName() const { return m_name; }

  // The process-wide constants of the built-in run types.
  static const CVxVariantRunType& GetUnknown();
  static const CVxVariantRunType& GetBool();
  static const CVxVariantRunType& GetVx_int32();
  static const CVxVariantRunType& GetVx_uint32();
  static const CVxVariantRunType& GetVx_int64();
  static const CVxVariantRunType& GetVx_uint64();
  static const CVxVariantRunType& GetDouble();
  static const CVxVariantRunType& GetVoidPtr();
  static const CVxVariantRunType& GetCVxByteArray();
  static const CVxVariantRunType& GetCVxStringW();
  static const CVxVariantRunType& GetCVxListVariant();

 private:
  CVxStringA m_name;
};
