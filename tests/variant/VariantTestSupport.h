// VariantTestSupport.h - small helpers shared by the variant tests.
#pragma once

#include "DiagCapture.h"
#include "qdr_system/variant/CVxVariant.h"

#include <gtest/gtest.h>

#include <string>

namespace variant_test {

inline std::string text(const CVxStringW& s) { return qdr_test::toUtf8(s.GetView()); }
inline std::string text(const CVxVariant& v) { return text(v.GetCVxStringW()); }
inline std::string runType(const CVxVariant& v) { return v.GetRunType().GetName().GetString(); }

// A plain list named `name` holding copies of the members.
inline CVxVariant list(const char16_t* name, std::initializer_list<CVxVariant> members) {
  CVxVariant node(CVxListVariant(), name);
  for (const CVxVariant& member : members) node.Append(member);
  return node;
}

// The messages of the captured assertions, joined for failure output.
inline std::string assertionTexts(const qdr_test::DiagCapture& capture) {
  std::string all;
  for (const auto& entry : capture.assertions()) all += qdr_test::toUtf8(entry.message) + " | ";
  return all;
}

}  // namespace variant_test
