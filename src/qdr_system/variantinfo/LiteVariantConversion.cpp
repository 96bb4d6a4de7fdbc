// LiteVariantConversion.cpp - variant trees written as lite records and read
// back: lists are levels, a struct's run type travels as the text record
// "__m_runType" heading its level.
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "variantinfo/LiteFormat.h"
#include "variantinfo/LiteRunType.h"
#include "variant/internal/VariantAccess.h"

#include <cstring>
#include <new>
#include <string>

using qdr_internal::lite::LiteRecord;

namespace {

// Memory exhaustion while writing a tree is the standard's exception.
void throwOnNoMemory(int rc) {
  if (rc == VX_E_OUTOFMEMORY) throw std::bad_alloc();
}

// Run-type names are narrow; a unit holds one byte of the name each way, so
// the two conversions are inverse for every narrow name.
std::u16string widenRunType(const char* name) {
  std::u16string out;
  for (const char* p = name; *p; ++p) out += char16_t(static_cast<unsigned char>(*p));
  return out;
}

// Stored units (unaligned) into a reused text, through an aligned stack
// chunk, so that the text keeps its capacity from call to call.
void assignUnits(CVxStringW& out, const unsigned char* units, std::size_t count) {
  constexpr std::size_t kChunk = 256;
  char16_t chunk[kChunk];
  out.Empty();
  while (count) {
    const std::size_t n = count < kChunk ? count : kChunk;
    std::memcpy(chunk, units, 2 * n);
    out.AddChars(chunk, int(n));
    units += 2 * n;
    count -= n;
  }
}

}  // namespace

// --- writing --------------------------------------------------------------------

int CVxLiteVariantW::Set(const CVxVariant& node, const vxwchar* name) {
  WriteNode(node, name ? name : node.GetName().GetString(), 0);
  return VX_OK;
}

void CVxLiteVariantW::WriteNode(const CVxVariant& node, const vxwchar* name, int depth) {
  bool isList = false;
  const CVxListVariant& list = node.GetCVxListVariant(&isList);
  if (isList) {
    // At the top of a non-empty buffer the writer refuses a level; the items
    // then land at the top level itself. Any other refusal (depth) drops the
    // subtree rather than spilling its items into the enclosing level.
    const bool flatten = m_iOpenLevel < 0 && m_uiUsed != 0;
    bool opened = false;
    if (!flatten) {
      if (depth >= kMaxTreeDepth) return;
      const int rc = LevelBegin(name);
      throwOnNoMemory(rc);
      if (rc != VX_OK) return;
      opened = true;
    }
    const CVxVariantRunType& runType = node.GetRunType();
    if (runType != CVxVariantRunType::GetCVxListVariant()) {
      const std::u16string typeName = widenRunType(runType.GetName().GetString());
      throwOnNoMemory(Set(typeName.c_str(), qdr_internal::lite::kRunTypeName));
    }
    const int count = list.Number();
    for (int i = 0; i < count; ++i) {
      const CVxVariant* child = list.GetItem(static_cast<unsigned __int64>(i));
      const CVxVariant& item = child ? *child : CVxVariant::GetNullVariant();
      WriteNode(item, item.GetName().GetString(), depth + 1);
    }
    if (opened) throwOnNoMemory(LevelEnd());
    return;
  }
  const CVxVariantRunType& type = node.GetRunType();
  int rc = VX_OK;
  if (node.IsNull()) {
    if (qdr_internal::lite::storedNameUnits(name) == 0) return;
    rc = LevelBegin(name);
    if (rc == VX_OK) rc = LevelEnd();
  } else if (type == CVxVariantRunType::GetBool()) {
    // The stored byte, unchanged (it may be other than 0 and 1).
    const unsigned char byte = *static_cast<const unsigned char*>(node.GetValueVoidPtr());
    rc = Write(qdr_internal::lite::kTypeBool, name, &byte, 1);
  } else if (type == CVxVariantRunType::GetVx_int32()) {
    rc = Set(node.GetVx_int32(), name);
  } else if (type == CVxVariantRunType::GetVx_uint32()) {
    rc = Set(node.GetVx_uint32(), name);
  } else if (type == CVxVariantRunType::GetVx_int64()) {
    rc = Set(static_cast<__int64>(node.GetVx_int64()), name);
  } else if (type == CVxVariantRunType::GetVx_uint64()) {
    rc = Set(static_cast<unsigned __int64>(node.GetVx_uint64()), name);
  } else if (type == CVxVariantRunType::GetDouble()) {
    rc = Set(node.GetDouble(), name);
  } else if (type == CVxVariantRunType::GetVoidPtr()) {
    rc = Set(node.GetVoidPtr(), name);
  } else if (type == CVxVariantRunType::GetCVxByteArray()) {
    rc = Set(*static_cast<const CVxByteArray*>(node.GetValueVoidPtr()), name);
  } else if (type == CVxVariantRunType::GetCVxStringW()) {
    // Up to an embedded NUL: readers end the text there.
    rc = Set(static_cast<const CVxStringW*>(node.GetValueVoidPtr())->GetString(), name);
  }
  throwOnNoMemory(rc);
}

// --- reading --------------------------------------------------------------------

int CVxLiteVariantR::Get(const vxwchar* name, CVxVariant& node) {
  LiteRecord record;
  if (!FindRecord(name, record)) return VX_E_NOTFOUND;
  m_uiCurrentOffset = record.position;
  return GetCurrentValue(node);
}

int CVxLiteVariantR::GetCurrentValue(CVxVariant& node) {
  CVxStringW scratch;
  return ReadNode(node, scratch);
}

int CVxLiteVariantR::ReadNode(CVxVariant& node, CVxStringW& scratch) {
  LiteRecord record;
  if (!RecordAtCursor(record, true)) return VX_E_NOTFOUND;
  if (qdr_internal::isSharedNull(node)) return VX_E_BADARG;  // it can never take a value
  if (record.type == qdr_internal::lite::kTypeLevelAbs) {
    // An old-form level that cannot be converted is a record without a value.
    ConvertLV31toLV32();
    if (!RecordAtCursor(record, true)) return VX_E_NOTFOUND;
  }
  // Restored on every way out, also when an allocation fails inside a value.
  qdr_internal::TypeChangeScope typeChange(node);
  node.MakeNull();
  assignUnits(scratch, record.name, record.nameLength());
  node.SetName(scratch);
  const unsigned char* value = m_pData + record.valueOffset;
  switch (record.type) {
    case qdr_internal::lite::kTypeBool: {
      node = true;
      // The byte as stored.
      *static_cast<unsigned char*>(node.GetValueVoidPtr()) = value[0];
      break;
    }
    case qdr_internal::lite::kTypeInt32: node = int(qdr_internal::lite::loadU32(value)); break;
    case qdr_internal::lite::kTypeUInt32: node = unsigned(qdr_internal::lite::loadU32(value)); break;
    case qdr_internal::lite::kTypeInt64: node = static_cast<int64_t>(qdr_internal::lite::loadU64(value)); break;
    case qdr_internal::lite::kTypeUInt64: node = static_cast<uint64_t>(qdr_internal::lite::loadU64(value)); break;
    case qdr_internal::lite::kTypeDouble: {
      double d;
      std::memcpy(&d, value, sizeof d);
      node = d;
      break;
    }
    case qdr_internal::lite::kTypeVoidPtr: {
      void* p;
      std::memcpy(&p, value, sizeof p);
      node = p;
      break;
    }
    case qdr_internal::lite::kTypeString: {
      assignUnits(scratch, value, record.valueSize / 2 - 1);
      node = scratch;
      break;
    }
    case qdr_internal::lite::kTypeByteArray: {
      CVxByteArray bytes;
      if (record.valueSize &&
          bytes.SetData(value, record.valueSize, CVxByteArray::vxBA_OpWrite, CVxByteArray::vxBA_AllocExact) != VX_OK)
        throw std::bad_alloc();
      node = bytes;
      break;
    }
    case qdr_internal::lite::kTypeLevel: ReadLevelInto(node, scratch); break;
    default: break;
  }
  return VX_OK;
}

void CVxLiteVariantR::ReadLevelInto(CVxVariant& node, CVxStringW& scratch) {
  // Refused beyond the depth limit: the level then stays an empty list.
  if (CurrentLevelBegin(nullptr) == VX_OK) {
    std::string runType;
    LiteRecord item;
    if (PeekRecordAtCursor(item) && qdr_internal::lite::isRunTypeRecord(item)) {
      runType = qdr_internal::lite::narrowRunType(m_pData + item.valueOffset, item.valueSize / 2 - 1);
      MovePast(item);
    }
    // Inside a level the buffer is raw, so the record found here is the one
    // read; the walk ends at the first record that cannot be read.
    while (PeekRecordAtCursor(item)) {
      CVxVariant& child = node.Append(CVxVariant());  // the first makes the node a plain list
      if (ReadNode(child, scratch) == VX_E_NOTFOUND) node.Delete(unsigned(node.GetCVxListVariant().Number() - 1));
      MovePast(item);
    }
    if (!runType.empty()) node.SetRunTypeCompatible(CVxVariantRunType(runType.c_str()));
    LevelEnd();
  }
  if (node.IsNull()) node = CVxListVariant();  // an empty level is an empty plain list
}
