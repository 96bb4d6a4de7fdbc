// VariantData.h - the value objects behind CVxVariant (internal to the library).
//
// A node keeps its value in one object of a class derived from CVxVariantData,
// one class per value kind. The value object knows its run type, writes its
// value as text and reads it back, compares itself with another value object,
// copies its value into another of the same run type and makes a default of
// its own kind. Value objects come from new/delete and belong to exactly one
// node (or one registered sample). They are not locked; only the list kind's
// work on its items holds the list lock.
#pragma once

#include "qdr_system/variant/CVxVariant.h"
#include "variant/internal/VariantAccess.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace qdr_internal {

// The run-type registry's recursive lock: a leaf lock (nothing is locked
// while it is held).
std::recursive_mutex& runTypeMutex();

// The double equality of the library: |a - b| < 3 * max(DBL_MIN, max(|a|, |b|) * DBL_EPSILON);
// a NaN equals nothing.
bool doublesEqual(double a, double b);

// Same size and bytes; a difference is reported ("otherData.m_value != m_value").
bool bytesEqual(const CVxByteArray& a, const CVxByteArray& b);

// The shared empty list (never destroyed; it refuses every change).
CVxListVariant& sharedEmptyList();

// The one-level shape test of a second registration of a run-type name:
// counts equal, and for lists the members pairwise by the non-recursive
// CompareStructure. 0 or -1.
int compareStructureSpecial(const CVxVariant& registered, const CVxVariant& sample);

}  // namespace qdr_internal

class CVxVariantData {
 public:
  virtual ~CVxVariantData() = default;
  // The value's text form into `text`; false when the kind has none for this value.
  virtual bool Write(CVxStringW& text) const = 0;
  virtual bool Read(const char16_t* text) = 0;
  bool Read(const CVxStringW& text) { return Read(text.GetString()); }
  // Same run type and equal value.
  virtual bool Equals(const CVxVariantData& other) const = 0;
  virtual void* GetValueVoidPtr() = 0;
  // Copies the value into a value object of the same run type (else reported).
  virtual void GetValueCopy(CVxVariantData& target) const = 0;
  // A new object of the same kind holding the kind's default (a struct: its
  // registered sample's members; null when the sample has no list value).
  virtual CVxVariantData* Clone() const = 0;
  virtual const CVxVariantRunType& GetRunType() const = 0;
  // Only the list kind takes another run type (VX_OK); the others refuse (VX_E_NOTFOUND).
  virtual int SetRunType(const CVxVariantRunType& runType);
  virtual bool IsArray() const { return false; }

  virtual qdr_internal::ValueKind Kind() const = 0;
  // A deep copy: the same as Clone followed by GetValueCopy into the clone
  // (every struct run type a list value carries comes from the registry, so
  // the clone's sample always exists), without building the default first.
  virtual CVxVariantData* Duplicate() const = 0;
};

// Every kind but the list: one stored value of a fixed type, its text form,
// reader and equality given by the kind's traits.
template <class Traits>
class CVxVariantDataValue final : public CVxVariantData {
 public:
  using Stored = typename Traits::Stored;
  static constexpr qdr_internal::ValueKind kKind = Traits::kind;

  CVxVariantDataValue() = default;
  // Assigned, not copy-constructed: a byte array keeps the default increment.
  explicit CVxVariantDataValue(const Stored& value) { m_value = value; }

  static const CVxVariantRunType& GetOrigRunType() { return Traits::runType(); }
  Stored& GetValue() { return m_value; }
  const Stored& GetValue() const { return m_value; }
  void SetValue(const Stored& value) { m_value = value; }

  bool Write(CVxStringW& text) const override { return Traits::write(m_value, text); }
  bool Read(const char16_t* text) override { return Traits::read(text, m_value); }
  bool Equals(const CVxVariantData& other) const override {
    return other.GetRunType() == GetRunType() &&
           Traits::equal(m_value, static_cast<const CVxVariantDataValue&>(other).m_value);
  }
  void* GetValueVoidPtr() override { return &m_value; }
  void GetValueCopy(CVxVariantData& target) const override;
  CVxVariantData* Clone() const override { return new CVxVariantDataValue(); }
  const CVxVariantRunType& GetRunType() const override { return Traits::runType(); }
  qdr_internal::ValueKind Kind() const override { return Traits::kind; }
  CVxVariantData* Duplicate() const override { return new CVxVariantDataValue(m_value); }

 private:
  Stored m_value{};
};

namespace qdr_internal {
// One trait per kind but the list: stored type, run type, text form, equality and
// the report of a copy between different run types.
#define QDR_SCALAR_TRAITS(Name, Type, KindValue, RunTypeGetter, EqualExpr)                   \
  struct Name {                                                                              \
    using Stored = Type;                                                                     \
    static constexpr ValueKind kind = ValueKind::KindValue;                                  \
    static const CVxVariantRunType& runType() { return CVxVariantRunType::RunTypeGetter(); } \
    static bool write(const Stored& value, CVxStringW& text);                                \
    static bool read(const char16_t* text, Stored& value);                                   \
    static bool equal(const Stored& a, const Stored& b) { return EqualExpr; }                \
    static const char16_t* const copyMessage;                                                \
  };
QDR_SCALAR_TRAITS(BoolTraits, unsigned char, Bool, GetBool, a == b)
QDR_SCALAR_TRAITS(Int32Traits, std::int32_t, Int32, GetVx_int32, a == b)
QDR_SCALAR_TRAITS(UInt32Traits, std::uint32_t, UInt32, GetVx_uint32, a == b)
QDR_SCALAR_TRAITS(Int64Traits, std::int64_t, Int64, GetVx_int64, a == b)
QDR_SCALAR_TRAITS(UInt64Traits, std::uint64_t, UInt64, GetVx_uint64, a == b)
QDR_SCALAR_TRAITS(DoubleTraits, double, Double, GetDouble, doublesEqual(a, b))
QDR_SCALAR_TRAITS(VoidPtrTraits, std::uint64_t, VoidPtr, GetVoidPtr, a == b)
QDR_SCALAR_TRAITS(StringTraits, CVxStringW, StringW, GetCVxStringW, a == b)
// Unequal arrays are reported as well (CVxVariantData.cpp).
QDR_SCALAR_TRAITS(ByteArrayTraits, CVxByteArray, ByteArray, GetCVxByteArray, bytesEqual(a, b))
#undef QDR_SCALAR_TRAITS
}  // namespace qdr_internal

// A bool is stored as one byte, normally 0 or 1 (a lite buffer may carry
// another byte, which is kept as it is).
using CVxVariantDataBool = CVxVariantDataValue<qdr_internal::BoolTraits>;
using CVxVariantDataVx_int32 = CVxVariantDataValue<qdr_internal::Int32Traits>;
using CVxVariantDataVx_uint32 = CVxVariantDataValue<qdr_internal::UInt32Traits>;
using CVxVariantDataVx_int64 = CVxVariantDataValue<qdr_internal::Int64Traits>;
using CVxVariantDataVx_uint64 = CVxVariantDataValue<qdr_internal::UInt64Traits>;
using CVxVariantDataDouble = CVxVariantDataValue<qdr_internal::DoubleTraits>;
// An untyped pointer, stored and compared as a 64-bit number, never followed.
using CVxVariantDataVoidPtr = CVxVariantDataValue<qdr_internal::VoidPtrTraits>;
using CVxVariantDataCVxStringW = CVxVariantDataValue<qdr_internal::StringTraits>;
using CVxVariantDataCVxByteArray = CVxVariantDataValue<qdr_internal::ByteArrayTraits>;
extern template class CVxVariantDataValue<qdr_internal::BoolTraits>;
extern template class CVxVariantDataValue<qdr_internal::Int32Traits>;
extern template class CVxVariantDataValue<qdr_internal::UInt32Traits>;
extern template class CVxVariantDataValue<qdr_internal::Int64Traits>;
extern template class CVxVariantDataValue<qdr_internal::UInt64Traits>;
extern template class CVxVariantDataValue<qdr_internal::DoubleTraits>;
extern template class CVxVariantDataValue<qdr_internal::VoidPtrTraits>;
extern template class CVxVariantDataValue<qdr_internal::StringTraits>;
extern template class CVxVariantDataValue<qdr_internal::ByteArrayTraits>;

// The list kind: the member list and its own run type ("CVxListVariant" for a
// plain list, else a struct run type).
class CVxVariantDataCVxListVariant final : public CVxVariantData {
 public:
  static constexpr qdr_internal::ValueKind kKind = qdr_internal::ValueKind::List;
  CVxVariantDataCVxListVariant();
  // Deep copies of the items; a plain list.
  explicit CVxVariantDataCVxListVariant(const CVxListVariant& value);

  static const CVxVariantRunType& GetOrigRunType() { return CVxVariantRunType::GetCVxListVariant(); }
  CVxListVariant& GetValue() { return m_value; }
  const CVxListVariant& GetValue() const { return m_value; }
  void SetValue(const CVxListVariant& value) { m_value.SetValue(value); }
  bool IsPlain() const { return m_runType == GetOrigRunType(); }

  bool Write(CVxStringW& text) const override;
  bool Read(const char16_t*) override { return false; }
  bool Equals(const CVxVariantData& other) const override;
  void* GetValueVoidPtr() override { return &m_value; }
  void GetValueCopy(CVxVariantData& target) const override;
  CVxVariantData* Clone() const override;
  const CVxVariantRunType& GetRunType() const override { return m_runType; }
  int SetRunType(const CVxVariantRunType& runType) override {
    m_runType = runType;
    return 0;
  }
  bool IsArray() const override { return true; }
  qdr_internal::ValueKind Kind() const override { return qdr_internal::ValueKind::List; }
  CVxVariantData* Duplicate() const override;

 private:
  CVxListVariant m_value;
  CVxVariantRunType m_runType;
};

// The list value object of a node, or null.
inline CVxVariantDataCVxListVariant* qdr_internal::VariantAccess::listData(const CVxVariant& node) {
  CVxVariantData* value = data(node);
  return value && value->IsArray() ? static_cast<CVxVariantDataCVxListVariant*>(value) : nullptr;
}
