// CVxRefLiteVariantR.cpp - the reference-counted lite reader and its holder.
#include "qdr_system/variantinfo/CVxRefLiteVariantR.h"

// Adds a reference count to the lite reader and a holder through which several owners share one
// reader. Holders call AddRef when they take a reader and Release when they drop it; the last
// Release deletes the object, so a counted reader must come from new.
CVxRefLiteVariantR::CVxRefLiteVariantR() : CVxByteArray(), CVxLiteVariantR() {}

// The virtual byte buffer is initialised here, by the most derived class.
CVxRefLiteVariantR::CVxRefLiteVariantR(const CVxRefLiteVariantR& other) : CVxByteArray(other), CVxLiteVariantR(other) {}

CVxRefLiteVariantR::CVxRefLiteVariantR(const CVxLiteVariantR& other) : CVxByteArray(other), CVxLiteVariantR(other) {}

// The count is left alone, since it belongs to this object's holders and not to its contents.
CVxRefLiteVariantR& CVxRefLiteVariantR::operator=(const CVxRefLiteVariantR& other) {
  CVxLiteVariantR::operator=(other);
  return *this;
}

CVxRefLiteVariantR::~CVxRefLiteVariantR() = default;

unsigned CVxRefLiteVariantR::AddRef() { return ++m_uiRefCount; }

void CVxRefLiteVariantR::Release() {
  if (m_uiRefCount == 0 || --m_uiRefCount == 0) delete this;
}

bool CVxRefLiteVariantR::IsReferencedNonUniquely() { return m_uiRefCount > 1; }

CVxLiteVariantRHolder::CVxLiteVariantRHolder() = default;

CVxLiteVariantRHolder::CVxLiteVariantRHolder(const CVxLiteVariantRHolder& other)
    : m_bFlag(other.m_bFlag), m_pReader(other.m_pReader) {
  if (m_pReader) m_pReader->AddRef();
}

CVxLiteVariantRHolder& CVxLiteVariantRHolder::operator=(const CVxLiteVariantRHolder& other) {
  // Taken before the old reader is released, so assigning a holder to itself cannot delete the
  // reader in between.
  if (other.m_pReader) other.m_pReader->AddRef();
  if (m_pReader) m_pReader->Release();
  m_pReader = other.m_pReader;
  m_bFlag = other.m_bFlag;
  return *this;
}

CVxLiteVariantRHolder::~CVxLiteVariantRHolder() {
  if (m_pReader) m_pReader->Release();
  m_pReader = nullptr;
}

void CVxLiteVariantRHolder::MakeNotNull() {
  if (m_pReader) return;
  m_pReader = new CVxRefLiteVariantR();
  m_pReader->AddRef();
}

// A shared reader is replaced by a new empty one, not copied; one held only here keeps its
// contents.
void CVxLiteVariantRHolder::MakeNotNullAndUnique() {
  m_bFlag = 1;
  if (m_pReader && m_pReader->IsReferencedNonUniquely()) {
    m_pReader->Release();
    m_pReader = nullptr;
  }
  MakeNotNull();
}
