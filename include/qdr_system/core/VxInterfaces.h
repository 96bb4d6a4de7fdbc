// VxInterfaces.h - the abstract base interfaces that the family's modules
// implement: reference counting, interface lookup and message contents.
//
// The library neither implements nor calls these interfaces; it supplies the
// virtual table of IVxMessageContent (its destructor) so that every module
// shares one. Objects are released through IVxRefCount::Release, never
// deleted through an IVxRefCount pointer (its destructor is protected).
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>

struct QDR_API IVxRefCount {
  // Adds one reference; returns the new count.
  virtual int AddRef() = 0;
  // Drops one reference (the last one frees the object); returns the new count.
  virtual int Release() = 0;
  // The references now.
  virtual int GetRefCount() const = 0;
  // True while more than one reference is held.
  virtual bool IsShared() const = 0;

 protected:
  ~IVxRefCount() = default;
};

struct QDR_API IVxGetInterface {
  // The object's view of the named interface, or null when it has none; the
  // view carries no extra reference.
  virtual void* GetInterface(const char* interfaceName) = 0;

 protected:
  ~IVxGetInterface() = default;
};

struct QDR_API IVxMessageContent : public IVxRefCount, public IVxGetInterface {
  IVxMessageContent();
  IVxMessageContent(const IVxMessageContent& other);
  // Assigning interfaces does nothing.
  IVxMessageContent& operator=(const IVxMessageContent&) { return *this; }
  virtual ~IVxMessageContent();

  // The kind of message this content belongs to.
  virtual unsigned int GetMessageType() const = 0;
  // The content's bytes, owned by the object and valid until it changes; a
  // result code.
  virtual int GetContent(const void** data, std::size_t* size) const = 0;
  // Replaces the content with a copy of the bytes; a result code.
  virtual int SetContent(const void* data, std::size_t size) = 0;
};
