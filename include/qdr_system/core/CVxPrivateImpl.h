// CVxPrivateImpl.h - the private-implementation pair that the family's
// classes derive from: a public object and its hidden implementation object,
// pointing at each other.
//
// What a caller must know:
// - The derived public class makes its implementation object on the heap and
//   hands it to the CVxPrivateImpl constructor, which takes ownership: the
//   destructor deletes it through its virtual destructor.
// - CVxPrivateImpl is not copyable (two owners would delete one
//   implementation). CVxPrivateImplPrivate copies its back pointer, which it
//   does not own.
#pragma once

#include "qdr_system/core/VxDefs.h"

class CVxPrivateImpl;

class QDR_API CVxPrivateImplPrivate {
 public:
  // Stores the back pointer (not owned).
  explicit CVxPrivateImplPrivate(CVxPrivateImpl* publicObject);
  CVxPrivateImplPrivate(const CVxPrivateImplPrivate&) = default;
  CVxPrivateImplPrivate& operator=(const CVxPrivateImplPrivate&) = default;
  virtual ~CVxPrivateImplPrivate();

  CVxPrivateImpl* GetPublic() const { return m_pPublic; }

 protected:
  CVxPrivateImpl* m_pPublic;
};

class QDR_API CVxPrivateImpl {
 public:
  // Deletes the implementation object when there is one.
  virtual ~CVxPrivateImpl();
  CVxPrivateImpl(const CVxPrivateImpl&) = delete;
  CVxPrivateImpl& operator=(const CVxPrivateImpl&) = delete;

  CVxPrivateImplPrivate* GetPrivate() const { return m_pPrivate; }

 protected:
  // Takes ownership of the implementation object, made on the heap.
  explicit CVxPrivateImpl(CVxPrivateImplPrivate& implementation);

  CVxPrivateImplPrivate* m_pPrivate;
};
