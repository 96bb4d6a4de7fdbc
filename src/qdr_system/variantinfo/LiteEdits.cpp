// LiteEdits.cpp - the lite reader's edits. A lite buffer cannot change in
// place (sorted tables, fixed offsets), so each edit walks the records into a
// scratch writer, copying untouched records whole, and takes the new buffer
// only when the whole walk succeeded.
#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "variantinfo/LiteFormat.h"

#include <string>

using qdr_internal::lite::LiteRecord;

namespace {

constexpr std::size_t kAlignment = 16;
// A compressed buffer may hold another compressed form; more layers than this
// are no lite buffer anyone wrote.
constexpr int kMaxInflateLayers = 8;

// The stored name up to its first NUL, as units the writer and lookups take.
std::u16string nameOf(const LiteRecord& record) {
  std::u16string name(record.nameLength(), u'\0');
  if (!name.empty()) std::memcpy(name.data(), record.name, 2 * name.size());
  return name;
}

// Hands the scratch writer's buffer to the reader (cursor 0, levels closed).
int takeWriterBuffer(CVxLiteVariantW& writer, CVxLiteVariantR& reader) {
  // The walks leave no level open, so handing over cannot fail.
  writer.Finalize(reader, 0);
  return VX_OK;
}

}  // namespace

int CVxLiteVariantR::PrepareForEdit(CVxLiteVariantR& original) {
  unsigned char* raw = nullptr;
  std::size_t rawSize = 0;
  for (int layer = 0; qdr_internal::lite::isCompressedForm(raw ? raw : m_pData, raw ? rawSize : m_uiSize); ++layer) {
    const unsigned char* form = raw ? raw : m_pData;
    const std::size_t formSize = raw ? rawSize : m_uiSize;
    unsigned char* inner = nullptr;
    const std::uint64_t length = qdr_internal::lite::loadU64(form + 4);
    const int rc = layer >= kMaxInflateLayers ? VX_E_NOTFOUND
                                              : qdr_internal::lite::inflateToBlock(
                                                    form + qdr_internal::lite::kCompressedHeadSize,
                                                    formSize - qdr_internal::lite::kCompressedHeadSize, length, inner);
    CVxAlloc::Free(raw);
    if (rc != VX_OK) return rc;
    raw = inner;
    rawSize = std::size_t(length);
  }
  if (raw) {
    if (!original.m_pData) KeepOriginal(original);
    TakeBlock(raw, rawSize, rawSize);
    CloseAllLevels();
  }
  if (m_pData && m_uiSize && m_pData[0] == qdr_internal::lite::kTypeLevelAbs) {
    // Converted in a copy, taken only when the whole conversion succeeded.
    auto* converted = static_cast<unsigned char*>(CVxAlloc::Alloc(0, m_uiSize, kAlignment));
    if (!converted) return VX_E_OUTOFMEMORY;
    std::memcpy(converted, m_pData, m_uiSize);
    if (qdr_internal::lite::convertOldLevels(converted, m_uiSize)) {
      const std::size_t cursor = m_uiCurrentOffset;
      if (!original.m_pData) KeepOriginal(original);
      TakeBlock(converted, m_uiSize, m_uiSize);
      m_uiCurrentOffset = cursor;  // positions are the same in both forms
    } else {
      CVxAlloc::Free(converted);
    }
  }
  return VX_OK;
}

void CVxLiteVariantR::KeepOriginal(CVxLiteVariantR& original) {
  original.TakeBlock(m_pData, m_uiSize, m_uiAllocated);
  m_pData = nullptr;  // handed over, not freed
  m_uiSize = m_uiAllocated = 0;
}

void CVxLiteVariantR::RestoreAfterFailedEdit(CVxLiteVariantR& original) {
  if (!original.m_pData) return;
  TakeBlock(original.m_pData, original.m_uiSize, original.m_uiAllocated);
  original.ClearPointer();
  CloseAllLevels();
}

// --- Remove and Replace -------------------------------------------------------------

int CVxLiteVariantR::RemoveLevelEx(CVxLiteVariantW& writer, CVxLiteVariantR& reader, const vxwchar* path) {
  return RebuildLevel(writer, reader, nullptr, path);
}

int CVxLiteVariantR::MergeLevelEx(CVxLiteVariantW& writer, CVxLiteVariantR& reader, CVxLiteVariantR& source,
                                  const vxwchar* path) {
  return RebuildLevel(writer, reader, &source, path);
}

int CVxLiteVariantR::RebuildLevel(CVxLiteVariantW& writer, CVxLiteVariantR& reader, const CVxLiteVariantR* source,
                                  const vxwchar* path) {
  const std::size_t pathLength = std::char_traits<char16_t>::length(path);
  const vxwchar* separator = std::char_traits<char16_t>::find(path, pathLength, u'\\');
  const std::size_t headLength = separator ? std::size_t(separator - path) : pathLength;
  while (!reader.IsWalkEnd()) {
    LiteRecord record;
    // A damaged record cannot be copied: the edit fails as a failed copy does.
    if (!reader.PeekRecordAtCursor(record)) return VX_E_NOTFOUND;
    if (qdr_internal::lite::compareRecordName(record, path, pathLength) == 0) {
      if (source) {
        const int rc = writer.Append(*source);
        if (rc != VX_OK) return rc;
      }
    } else if (separator && record.isLevel() && qdr_internal::lite::compareRecordName(record, path, headLength) == 0) {
      if (reader.CurrentLevelBegin(nullptr) != VX_OK) return VX_E_NOTFOUND;
      const std::u16string name = nameOf(record);
      int rc = writer.LevelBegin(name.c_str()) == VX_OK ? VX_OK : VX_E_NOTFOUND;
      if (rc == VX_OK) {
        rc = RebuildLevel(writer, reader, source, separator + 1);
        const int end = writer.LevelEnd();
        if (rc == VX_OK) rc = end;
      }
      reader.LevelEnd();
      if (rc != VX_OK) return rc;
      // An old-form level was converted when it was opened: measure it anew.
      if (!reader.PeekRecordAtCursor(record)) return VX_E_NOTFOUND;
    } else {
      const int rc = writer.Append(reader);
      if (rc != VX_OK) return rc;
    }
    reader.MovePast(record);
  }
  return VX_OK;
}

int CVxLiteVariantR::RebuildFromTop(const vxwchar* path, const CVxLiteVariantR* source) {
  if (!path || path[0] != u'\\' || source == this) return VX_E_NOTFOUND;
  CVxLiteVariantR original;
  const int prepared = PrepareForEdit(original);
  if (prepared != VX_OK) return prepared;
  Reset();
  CVxLiteVariantW writer;
  const int rc = RebuildLevel(writer, *this, source, path + 1);
  if (rc != VX_OK) {
    Reset();
    RestoreAfterFailedEdit(original);
    return rc;
  }
  return takeWriterBuffer(writer, *this);
}

int CVxLiteVariantR::Remove(const vxwchar* path) { return RebuildFromTop(path, nullptr); }

int CVxLiteVariantR::Replace(const vxwchar* path, CVxLiteVariantR& source) { return RebuildFromTop(path, &source); }

// --- Extract ------------------------------------------------------------------------

int CVxLiteVariantR::ExtractCurrent(CVxLiteVariantR& target) {
  CVxLiteVariantR original;
  const int rc = ExtractPrepared(target, original);
  if (rc != VX_OK) RestoreAfterFailedEdit(original);
  return rc;
}

int CVxLiteVariantR::ExtractPrepared(CVxLiteVariantR& target, CVxLiteVariantR& original) {
  if (&target == this || !m_pData || m_uiCurrentOffset >= m_uiSize) return VX_E_NOTFOUND;
  const int prepared = PrepareForEdit(original);
  if (prepared != VX_OK) return prepared;
  // Any whole record before the walk's limit, also a short one at the very
  // end of the top level.
  LiteRecord record;
  if (!qdr_internal::lite::readRecordAt(m_pData, WalkLimit(), m_uiCurrentOffset, record) ||
      record.type == qdr_internal::lite::kTypeLevelAbs)
    return VX_E_NOTFOUND;
  // The copy is made before the target lets go of anything.
  auto* copy = static_cast<unsigned char*>(CVxAlloc::Alloc(0, record.length, kAlignment));
  if (!copy) return VX_E_OUTOFMEMORY;
  std::memcpy(copy, m_pData + record.position, record.length);
  target.SetPointer(copy, record.length, record.length);
  return VX_OK;
}

int CVxLiteVariantR::Extract(const vxwchar* name, CVxLiteVariantR& target) {
  if (&target == this) return VX_E_NOTFOUND;
  // Prepared before the lookup, which would otherwise inflate (and drop a bad
  // stream) by itself.
  CVxLiteVariantR original;
  int rc = PrepareForEdit(original);
  if (rc != VX_OK) return rc;
  LiteRecord record;
  if (!FindRecord(name, record)) {
    rc = VX_E_NOTFOUND;
  } else {
    m_uiCurrentOffset = record.position;
    rc = ExtractPrepared(target, original);
  }
  if (rc != VX_OK) {
    RestoreAfterFailedEdit(original);
    return rc;
  }
  NextValue();
  return VX_OK;
}

// --- Merge --------------------------------------------------------------------------

int CVxLiteVariantR::MergeLevel(CVxLiteVariantW& writer, CVxLiteVariantR& a, CVxLiteVariantR& b) {
  // First pass: a's records in their order; levels held by both merge further.
  while (!a.IsWalkEnd()) {
    LiteRecord record;
    if (!a.PeekRecordAtCursor(record) || record.type == qdr_internal::lite::kTypeLevelAbs) return VX_E_NOTFOUND;
    bool merged = false;
    if (record.type == qdr_internal::lite::kTypeLevel) {
      const std::u16string name = nameOf(record);
      LiteRecord inB;
      if (b.FindInLevel(name.c_str(), name.size(), inB)) {
        b.m_uiCurrentOffset = inB.position;
        if (b.CurrentLevelBegin(nullptr) == VX_OK) {
          int rc = a.CurrentLevelBegin(nullptr) == VX_OK ? VX_OK : VX_E_NOTFOUND;
          if (rc == VX_OK) {
            rc = writer.LevelBegin(name.c_str()) == VX_OK ? VX_OK : VX_E_NOTFOUND;
            if (rc == VX_OK) {
              rc = MergeLevel(writer, a, b);
              const int end = writer.LevelEnd();
              if (rc == VX_OK) rc = end;
            }
            a.LevelEnd();
          }
          b.LevelEnd();
          if (rc != VX_OK) return rc;
          merged = true;
        }
      }
    }
    if (!merged) {
      const int rc = writer.Append(a);
      if (rc != VX_OK) return rc;
    }
    a.MovePast(record);
  }
  // Second pass: b's named records that a lacks, from b's first item (the
  // first pass moved b's cursor).
  a.FirstValue();
  b.FirstValue();
  while (!b.IsWalkEnd()) {
    LiteRecord record;
    if (!b.PeekRecordAtCursor(record) || record.type == qdr_internal::lite::kTypeLevelAbs) return VX_E_NOTFOUND;
    const std::u16string name = nameOf(record);
    LiteRecord inA;
    if (!name.empty() && !a.FindInLevel(name.c_str(), name.size(), inA)) {
      const int rc = writer.Append(b);
      if (rc != VX_OK) return rc;
    }
    b.MovePast(record);
  }
  return VX_OK;
}

int CVxLiteVariantR::Merge(CVxLiteVariantR& other) {
  if (&other == this) return VX_E_NOTFOUND;
  CVxLiteVariantR original;
  CVxLiteVariantR otherOriginal;
  int rc = PrepareForEdit(original);
  if (rc == VX_OK) rc = other.PrepareForEdit(otherOriginal);
  if (rc == VX_OK) rc = MergePrepared(other);
  if (rc != VX_OK) {
    RestoreAfterFailedEdit(original);
    other.RestoreAfterFailedEdit(otherOriginal);
  }
  return rc;
}

int CVxLiteVariantR::MergePrepared(CVxLiteVariantR& other) {
  FirstValue();
  LiteRecord record;
  if (!PeekRecordAtCursor(record) || record.type != qdr_internal::lite::kTypeLevel) return VX_E_NOTFOUND;
  const std::u16string name = nameOf(record);
  if (CurrentLevelBegin(nullptr) != VX_OK) return VX_E_NOTFOUND;
  // The name itself, never read as a path.
  LiteRecord found;
  if (!other.FindInLevel(name.c_str(), name.size(), found)) {
    LevelEnd();
    return VX_E_NOTFOUND;
  }
  other.m_uiCurrentOffset = found.position;
  if (other.CurrentLevelBegin(nullptr) != VX_OK) {
    LevelEnd();
    return VX_E_NOTFOUND;
  }
  CVxLiteVariantW writer;
  int rc = writer.LevelBegin(name.c_str());
  if (rc == VX_OK) {
    rc = MergeLevel(writer, *this, other);
    const int end = writer.LevelEnd();
    if (rc == VX_OK) rc = end;
  }
  other.LevelEnd();
  LevelEnd();
  if (rc != VX_OK) return rc;
  return takeWriterBuffer(writer, *this);
}
