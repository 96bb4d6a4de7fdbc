// CVxVariantRunType.cpp - run types and the process-wide run-type registry.
#include "qdr_system/variant/CVxVariantRunType.h"

#include "variant/VariantData.h"
#include "w32_system/VxFormat.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

// --- CVxVariantRunType --------------------------------------------------------

CVxVariantRunType::CVxVariantRunType() : m_name("unknown") {}
CVxVariantRunType::CVxVariantRunType(const CVxStringA& name) : m_name(name) {}
CVxVariantRunType::CVxVariantRunType(const char* name) : m_name(name) {}
CVxVariantRunType::CVxVariantRunType(const CVxVariantRunType& other) = default;
CVxVariantRunType& CVxVariantRunType::operator=(const CVxVariantRunType& other) = default;
CVxVariantRunType::~CVxVariantRunType() = default;

// strcmp compares the bytes as unsigned char and stops at the first NUL.
bool CVxVariantRunType::operator==(const CVxVariantRunType& other) const {
  return std::strcmp(m_name.GetString(), other.m_name.GetString()) == 0;
}
bool CVxVariantRunType::operator!=(const CVxVariantRunType& other) const { return !(*this == other); }
bool CVxVariantRunType::operator<(const CVxVariantRunType& other) const {
  return std::strcmp(m_name.GetString(), other.m_name.GetString()) < 0;
}

#define QDR_BUILTIN_RUNTYPE(Getter, Text)                \
  const CVxVariantRunType& CVxVariantRunType::Getter() { \
    static const CVxVariantRunType runType(Text);        \
    return runType;                                      \
  }
QDR_BUILTIN_RUNTYPE(GetUnknown, "unknown")
QDR_BUILTIN_RUNTYPE(GetBool, "bool")
QDR_BUILTIN_RUNTYPE(GetVx_int32, "vx_int32")
QDR_BUILTIN_RUNTYPE(GetVx_uint32, "vx_uint32")
QDR_BUILTIN_RUNTYPE(GetVx_int64, "vx_int64")
QDR_BUILTIN_RUNTYPE(GetVx_uint64, "vx_uint64")
QDR_BUILTIN_RUNTYPE(GetDouble, "double")
QDR_BUILTIN_RUNTYPE(GetVoidPtr, "voidPtr")
QDR_BUILTIN_RUNTYPE(GetCVxByteArray, "CVxByteArray")
QDR_BUILTIN_RUNTYPE(GetCVxStringW, "CVxStringW")
QDR_BUILTIN_RUNTYPE(GetCVxListVariant, "CVxListVariant")
#undef QDR_BUILTIN_RUNTYPE

// --- the registry ---------------------------------------------------------------

namespace {

using qdr_internal::VariantAccess;

struct RegistryEntry {
  std::unique_ptr<CVxVariant> sample;  // never changes once stored
  unsigned index;
};

// Made on first use and never destroyed: entries are never removed, so a
// sample reference stays valid for the life of the process.
struct Registry {
  std::map<CVxVariantRunType, RegistryEntry> entries;
  unsigned counter = 0;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

// Stands in for a run type that is not registered.
const CVxVariant& emptySample() {
  static const CVxVariant* sample = new CVxVariant();
  return *sample;
}

int registerSample(const CVxVariant& sample) {
  const CVxVariantRunType key{CVxStringA(sample.GetName().GetString())};
  // The copy is made and made a struct before the lock: the run-type lock is a
  // leaf, and a stored sample must never change after it is published.
  auto copy = std::make_unique<CVxVariant>(sample);
  CVxVariantData* copyData = VariantAccess::data(*copy);
  if (copyData && copyData->IsArray()) copyData->SetRunType(key);

  const CVxVariant* existing = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(qdr_internal::runTypeMutex());
    Registry& reg = registry();
    auto found = reg.entries.find(key);
    if (found != reg.entries.end()) {
      existing = found->second.sample.get();
    } else {
      reg.entries.emplace(key, RegistryEntry{std::move(copy), reg.counter++});
    }
  }
  if (existing) {
    if (qdr_internal::compareStructureSpecial(*existing, sample) == 0) return VX_OK;
    VX_REPORT(u"compareStructure_Special(((*lMapIter).second).first, sample)",
              u"Error: same Runtype already registered with different definition!");
    return VX_E_NOTFOUND;
  }
  // A scalar keeps its kind's run type; asking it to take another one reports
  // that (outside the lock) and changes nothing.
  if (copyData && !copyData->IsArray() && copyData->GetRunType() != key) copyData->SetRunType(key);
  return VX_OK;
}

void registerKnownTypesOnce() {
  CVxVariant unknown;
  unknown.SetName(u"unknown");
  registerSample(unknown);
  registerSample(CVxVariant(0, u"vx_int32"));
  registerSample(CVxVariant(0u, u"vx_uint32"));
  registerSample(CVxVariant(int64_t{0}, u"vx_int64"));
  registerSample(CVxVariant(uint64_t{0}, u"vx_uint64"));
  registerSample(CVxVariant(0.0, u"double"));
  registerSample(CVxVariant(false, u"bool"));
  registerSample(CVxVariant(static_cast<void*>(nullptr), u"voidPtr"));
  registerSample(CVxVariant(CVxStringW(), u"CVxStringW"));
  registerSample(CVxVariant(CVxByteArray(), u"CVxByteArray"));
  registerSample(CVxVariant(CVxListVariant(), u"CVxListVariant"));
  emptySample();
}

std::once_flag g_knownTypesOnce;

// Every registry entry point but the index lookup runs this first. Doing it
// before any registration (not only before the first sample lookup) keeps the
// built-ins at indexes 0 to 10 whatever a host registers first, and means no
// struct value can exist before it finished, so no thread ever waits for it
// while holding the list lock.
void ensureKnownTypes() { std::call_once(g_knownTypesOnce, registerKnownTypesOnce); }

void reportMissing(const char16_t* format, const CVxVariantRunType& runType) {
  char16_t message[512];
  VX_snwprintf(message, 512, format, runType.GetName().GetString());
  VX_REPORT(u"true", message);
}

}  // namespace

std::recursive_mutex& qdr_internal::runTypeMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  return *mutex;
}

int CVxVariant::RegisterRunType(const CVxVariant& sample) {
  ensureKnownTypes();
  return registerSample(sample);
}

int CVxVariant::RegisterKnownTypes() {
  ensureKnownTypes();
  return VX_OK;
}

const CVxVariant& CVxVariant::GetRunTypeSample(const CVxVariantRunType& runType) {
  ensureKnownTypes();
  const CVxVariant* sample = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(qdr_internal::runTypeMutex());
    Registry& reg = registry();
    auto found = reg.entries.find(runType);
    if (found != reg.entries.end()) sample = found->second.sample.get();
  }
  if (sample) return *sample;
  reportMissing(u"Error: CVxVariant::GetRunTypeSample(), can't find: '%hs' runtype!", runType);
  return emptySample();
}

unsigned CVxVariant::GetRunTypeIndex(const CVxVariantRunType& runType, bool assertMissing) {
  unsigned index = 0xFFFFFFFFu;
  {
    std::lock_guard<std::recursive_mutex> lock(qdr_internal::runTypeMutex());
    Registry& reg = registry();
    auto found = reg.entries.find(runType);
    if (found != reg.entries.end()) index = found->second.index;
  }
  if (index == 0xFFFFFFFFu && assertMissing)
    reportMissing(u"Error: CVxVariant::GetRunTypeIndex(), can't find: '%hs' runtype!", runType);
  return index;
}

const CVxVariantRunType& CVxVariant::GetRunType() const {
  return m_pData ? m_pData->GetRunType() : CVxVariantRunType::GetUnknown();
}

CVxVariant::CVxVariant(const CVxVariantRunType& runType, const CVxStringW& name) : m_name(name) {
  ValidateName(m_name);
  const CVxVariantData* sampleData = VariantAccess::data(GetRunTypeSample(runType));
  if (sampleData) m_pData = sampleData->Clone();
}
