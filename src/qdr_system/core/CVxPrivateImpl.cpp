// CVxPrivateImpl.cpp - constructors, destructors and virtual tables of the
// private-implementation pair and the base interfaces.
#include "qdr_system/core/CVxPrivateImpl.h"

#include "qdr_system/core/VxInterfaces.h"

CVxPrivateImplPrivate::CVxPrivateImplPrivate(CVxPrivateImpl* publicObject) : m_pPublic(publicObject) {}

CVxPrivateImplPrivate::~CVxPrivateImplPrivate() = default;

CVxPrivateImpl::CVxPrivateImpl(CVxPrivateImplPrivate& implementation) : m_pPrivate(&implementation) {}

CVxPrivateImpl::~CVxPrivateImpl() {
  delete m_pPrivate;
  m_pPrivate = nullptr;
}

IVxMessageContent::IVxMessageContent() = default;
IVxMessageContent::IVxMessageContent(const IVxMessageContent&) = default;
IVxMessageContent::~IVxMessageContent() = default;
