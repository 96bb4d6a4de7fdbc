// CVxClass.h - the reference-counted implementation base of every registry
// class.
//
// A registry class derives from the interfaces it offers and virtually from
// CVxClass. Objects are made by their class's creator with
// `new (file, line) Class`, which takes the memory from CVxAlloc (zero-filled,
// 16-byte aligned; null when allocation fails, and the constructor then does
// not run), and start with one reference. AddRef and Release are atomic and may
// be called from any thread; the release that brings the count to 0 destroys
// the object (when constructed with deleteAtZero) and returns its memory to
// CVxAlloc::Free. An object made with CVxClass(false) survives a count of 0
// and its owner destroys it.
//
// Copying a reference-counted object makes no sense: copies are deleted.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/rtti/CVxClassInfo.h"
#include "qdr_system/rtti/IVxInterface.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

class QDR_API CVxClass : public virtual IVxInterface {
 public:
  // Count 1; the flag says whether the last Release destroys the object.
  explicit CVxClass(bool deleteAtZero = true);
  ~CVxClass() override;
  CVxClass(const CVxClass&) = delete;
  CVxClass& operator=(const CVxClass&) = delete;

  // One atomic step each; they return the count after the step.
  virtual int AddRef();
  // The step that reaches 0 destroys the object when its flag is set.
  virtual int Release();
  // The class's static record.
  virtual CVxClassInfo* GetCVxClassInfo() const = 0;
  // The object's view for an interface name (exact, case-sensitive bytes)
  // with one reference added, or null (no reference added).
  virtual IVxInterface* QueryInterface(const char* interfaceName) = 0;

  // Allocation of registry objects through CVxAlloc, zero-filled. The source
  // location and the pointer argument are not used. Null on failure.
  static void* operator new(std::size_t size, const char* sourceFile, unsigned line) noexcept;
  static void* operator new(std::size_t size, std::align_val_t alignment, void* unused) noexcept;
  static void* operator new[](std::size_t size, const char* sourceFile, unsigned line) noexcept;
  static void* operator new[](std::size_t size, std::align_val_t alignment, void* unused) noexcept;
  // CVxAlloc::Free of the block.
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const char* sourceFile, unsigned line) noexcept;
  static void operator delete(void* block, std::align_val_t alignment, void* unused) noexcept;
  static void operator delete[](void* block) noexcept;
  static void operator delete[](void* block, const char* sourceFile, unsigned line) noexcept;
  static void operator delete[](void* block, std::align_val_t alignment, void* unused) noexcept;

 private:
  std::atomic<std::uint32_t> m_uiRefCount;
  const bool m_bDeleteAtZero;
};
