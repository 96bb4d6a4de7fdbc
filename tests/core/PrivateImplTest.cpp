/*
 * Checks two contracts of the core module: a public object owns and deletes its private
 * implementation, and the message content interface can be used through its reference-counting and
 * lookup bases. Small local subclasses stand in for real users of both.
 */
#include "qdr_system/core/CVxPrivateImpl.h"
#include "qdr_system/core/VxInterfaces.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

int gDestroyed = 0;

class WidgetPrivate : public CVxPrivateImplPrivate {
 public:
  using CVxPrivateImplPrivate::CVxPrivateImplPrivate;
  ~WidgetPrivate() override { ++gDestroyed; }
  int value = 42;
};

class Widget : public CVxPrivateImpl {
 public:
  // Hands the new object to the base, which takes over its deletion; passing this gives the
  // implementation its way back to the public object.
  Widget() : CVxPrivateImpl(*new WidgetPrivate(this)) {}
  int value() const { return static_cast<WidgetPrivate*>(m_pPrivate)->value; }
};

TEST(PrivateImpl, OwnsAndDeletesItsImplementation) {
  gDestroyed = 0;
  {
    Widget w;
    EXPECT_EQ(w.value(), 42);
    EXPECT_EQ(w.GetPrivate()->GetPublic(), &w);
  }
  // Reaching 1 needs the base to delete through a virtual destructor, exactly once.
  EXPECT_EQ(gDestroyed, 1);
  static_assert(!std::is_copy_constructible_v<CVxPrivateImpl>);
  static_assert(!std::is_copy_assignable_v<Widget>);
}

class Content : public IVxMessageContent {
 public:
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int GetRefCount() const override { return refs; }
  bool IsShared() const override { return refs > 1; }
  void* GetInterface(const char*) override { return this; }
  unsigned int GetMessageType() const override { return 7; }
  int GetContent(const void** data, std::size_t* size) const override {
    *data = nullptr;
    *size = 0;
    return VX_OK;
  }
  int SetContent(const void*, std::size_t) override { return VX_OK; }
  // Starts at 1 for the creator. Release only counts and deletes nothing, so the object can live
  // on the stack.
  int refs = 1;
};

TEST(PrivateImpl, MessageContentInterfaces) {
  Content c;
  IVxRefCount& counted = c;
  IVxGetInterface& lookup = c;
  EXPECT_EQ(counted.AddRef(), 2);
  EXPECT_TRUE(counted.IsShared());
  EXPECT_EQ(lookup.GetInterface("IVxMessageContent"), &c);
  Content copy(c);
  copy = c;  // interface parts assign nothing of their own
  EXPECT_EQ(copy.GetMessageType(), 7u);
}

}  // namespace
