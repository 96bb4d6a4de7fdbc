// CVxRefLiteVariantR.h - shared lite readers: a lite reader with a reference
// count, and a small holder value that counts itself in and out.
//
// What a caller must know:
// - The count is neither atomic nor locked: holders that share one reader are
//   copied, assigned and destroyed by one thread at a time (or under a lock of
//   the caller's).
// - Shared readers are made with `new` and destroyed by Release (the count
//   starts at 0; Release of an object with count 0 deletes it at once).
// - Copying a CVxRefLiteVariantR copies the reader deeply (count 0); copying a
//   holder shares its reader (one more reference).
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"

class QDR_API CVxRefLiteVariantR : public virtual CVxLiteVariantR {
 public:
  // Empty reader, count 0.
  CVxRefLiteVariantR();
  // A deep copy of the other reader (bytes, open levels; cursor 0), count 0.
  CVxRefLiteVariantR(const CVxRefLiteVariantR& other);
  CVxRefLiteVariantR(const CVxLiteVariantR& other);
  // Assigns the reader part; the count keeps its value.
  CVxRefLiteVariantR& operator=(const CVxRefLiteVariantR& other);
  ~CVxRefLiteVariantR() override;

  // count + 1; the new count.
  virtual unsigned AddRef();
  // Deletes the object when the count is 0 or drops to 0.
  virtual void Release();
  // Count above 1.
  virtual bool IsReferencedNonUniquely();

 private:
  // Raw bytes are no reader (see CVxLiteVariantR).
  using CVxByteArray::operator=;

  unsigned m_uiRefCount = 0;
};

// Holds one reference of a shared reader (or none).
class QDR_API CVxLiteVariantRHolder {
 public:
  // Flag 1, no reader.
  CVxLiteVariantRHolder();
  // Shares the other's reader (AddRef) and takes its flag.
  CVxLiteVariantRHolder(const CVxLiteVariantRHolder& other);
  // AddRef of the other's reader before Release of the own one, so assigning a
  // holder to itself (or to a holder of the same reader) keeps the reader.
  CVxLiteVariantRHolder& operator=(const CVxLiteVariantRHolder& other);
  // Releases the reader.
  ~CVxLiteVariantRHolder();

  // The held reader (no reference added), null when none.
  CVxRefLiteVariantR* Get() const { return m_pReader; }
  bool IsNotNull() const { return m_pReader != nullptr; }
  // Makes a new empty reader (count 1) when none is held.
  void MakeNotNull();
  // Sets the flag; a shared reader is released and replaced by a new empty
  // one (count 1), so the content is gone; an unshared one stays.
  void MakeNotNullAndUnique();

 private:
  unsigned char m_bFlag = 1;
  CVxRefLiteVariantR* m_pReader = nullptr;
};
