// CVxDateTimeVariant.cpp - the date-time in variant trees: the struct run type
// "RVxDateTime" (one "vx_int64" member "time"), registered at load, and the
// members that write and read it.
#include "qdr_system/time/CVxDateTime.h"

#include "time/internal/TimeSetup.h"
#include "qdr_system/variant/CVxVariant.h"
#include "variant/internal/VariantAccess.h"

namespace {

constexpr const char* kRunTypeDateTime = "RVxDateTime";
constexpr const char16_t* kTimeMember = u"time";

const CVxVariantRunType& dateTimeRunType() {
  static const CVxVariantRunType runType(kRunTypeDateTime);
  return runType;
}

}  // namespace

namespace qdr_internal::setup {

void DateTimeRunType() {
  const CVxVariant time(int64_t{0}, kTimeMember);
  // A refusal (a host registered the name with another shape first) is
  // reported by the registry; nothing here depends on it.
  CVxVariant::RegisterRunType(CVxVariant::CreateStruct(kRunTypeDateTime, {time}));
}

}  // namespace qdr_internal::setup

int CVxDateTime::SaveToVariant(CVxVariant& node) const {
  int result;
  {
    qdr_internal::TypeChangeScope typeChange(node);
    result = node.SetRunType(dateTimeRunType());
  }
  if (result != VX_OK) return result;
  node[kTimeMember] = m_time;
  return VX_OK;
}

int CVxDateTime::LoadFromVariant(const CVxVariant& node) {
  if (!(node.GetRunType() == dateTimeRunType())) return VX_E_BADARG;
  // A missing member reads as the shared null variant; a member of another
  // kind is no count either: neither is taken as a date.
  const CVxVariant& time = node[kTimeMember];
  if (!(time.GetRunType() == CVxVariantRunType::GetVx_int64())) return VX_E_NOTFOUND;
  m_time = time.GetVx_int64();
  return VX_OK;
}
