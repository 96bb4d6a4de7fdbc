// Fuzzes the JSON readers, getters and reformat on arbitrary UTF-16 text: no
// crash, hang or read past the text; nested arrays and objects are opened to
// a bounded depth through every getter; a document that reads is written
// again with toString and reads back to the same item texts; an item read
// into its own container gives what reading it into a copy gives.
#include "qdr_system/json/CVxJson.h"
#include "qdr_system/json/CVxJson_testing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kOpenDepth = 12;

void exercise(const CVxJson& container, int depth);

// Every getter on one item; nested containers opened while depth allows.
template <class Name>
void exerciseItem(const CVxJson& c, int index, const Name* name, int depth) {
  bool b;
  int i;
  double d;
  CVxStringW s;
  CVxJsonArray a;
  CVxJsonObject o;
  if (name) {
    c.isItemWithNameNull(*name);
    c.isItemWithNameBool(*name, &b);
    c.isItemWithNameInteger(*name, &i);
    c.isItemWithNameDouble(*name, &d);
    c.isItemWithNameString(*name, &s);
    c.isItemWithNameArray(*name, nullptr);
    c.isItemWithNameObject(*name, nullptr);
    if (depth < kOpenDepth && c.isItemWithNameArray(*name, &a)) exercise(a, depth + 1);
    if (depth < kOpenDepth && c.isItemWithNameObject(*name, &o)) exercise(o, depth + 1);
    return;
  }
  c.isItemAtIndexNull(index);
  c.isItemAtIndexBool(index, &b);
  c.isItemAtIndexInteger(index, &i);
  c.isItemAtIndexDouble(index, &d);
  c.isItemAtIndexString(index, &s);
  c.isItemAtIndexArray(index, nullptr);
  c.isItemAtIndexObject(index, nullptr);
  if (depth < kOpenDepth && c.isItemAtIndexArray(index, &a)) exercise(a, depth + 1);
  if (depth < kOpenDepth && c.isItemAtIndexObject(index, &o)) exercise(o, depth + 1);
}

void exercise(const CVxJson& container, int depth) {
  int count = 0;
  std::vector<CVxStringW> names;
  if (container.isArray(&count)) {
    for (int i = 0; i < count; ++i) exerciseItem<CVxStringW>(container, i, nullptr, depth);
  } else if (container.isObject(&names)) {
    for (const CVxStringW& name : names) exerciseItem(container, 0, &name, depth);
  }
}

// Names with control units or surrogates are written escaped, so only plain
// names come back as they were read.
bool plainName(const CVxStringW& name) {
  for (const char16_t unit : name.GetView())
    if (unit < 0x20 || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
  return true;
}

void roundTrip(const CVxJsonArray& array) {
  CVxJsonArray back;
  if (!CVxJson::readArrayFromString(array.toString(), &back, nullptr)) std::abort();
  if (qdr_internal::JsonTesting::items(back) != qdr_internal::JsonTesting::items(array)) std::abort();
}

void roundTrip(const CVxJsonObject& object) {
  CVxJsonObject back;
  if (!CVxJson::readObjectFromString(object.toString(), &back, nullptr)) std::abort();
  const auto& members = qdr_internal::JsonTesting::members(object);
  bool plain = true;
  for (const auto& member : members) plain = plain && plainName(member.first);
  if (plain && qdr_internal::JsonTesting::members(back) != members) std::abort();
}

// Reading an item into its own container gives what reading it into a copy
// of the container gives.
void selfReads(const CVxJsonArray& array) {
  for (int i = 0; i < array.itemCount() && i < 4; ++i) {
    CVxJsonArray self(array);
    CVxJsonArray copy(array);
    if (self.isItemAtIndexArray(i, &self) != array.isItemAtIndexArray(i, &copy)) std::abort();
    if (qdr_internal::JsonTesting::items(self) != qdr_internal::JsonTesting::items(copy)) std::abort();
  }
}

void selfReads(const CVxJsonObject& object) {
  int count = 0;
  for (const auto& member : qdr_internal::JsonTesting::members(object)) {
    if (++count > 4) break;
    CVxJsonObject self(object);
    CVxJsonObject copy(object);
    const bool intoSelf = self.isItemWithNameObject(member.first, &self);
    if (intoSelf != object.isItemWithNameObject(member.first, &copy)) std::abort();
    if (qdr_internal::JsonTesting::members(self) != qdr_internal::JsonTesting::members(copy)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const CVxStringW text(std::move(units));

  CVxStringW error;
  CVxJsonArray array;
  CVxJsonObject object;
  const bool isArray = CVxJson::readArrayFromString(text, &array, &error);
  const bool isObject = CVxJson::readObjectFromString(text, &object, &error);
  if (isArray && isObject) std::abort();           // the first unit decides
  if (!isArray && !array.isEmpty()) std::abort();  // a failed read adds nothing
  if (!isObject && !object.isEmpty()) std::abort();
  CVxJson::readArrayFromString(text, nullptr, &error);
  CVxJson::readObjectFromString(text, nullptr, nullptr);
  if (isArray) {
    exercise(array, 0);
    roundTrip(array);
    selfReads(array);
  }
  if (isObject) {
    exercise(object, 0);
    roundTrip(object);
    selfReads(object);
  }
  for (const int width : {0, 3, -1}) {
    CVxJson::reformat(text, &error, width);
    if (isArray) CVxJson::reformat(array.toString(), &error, width);
    if (isObject) CVxJson::reformat(object.toString(), &error, width);
  }
  return 0;
}
