// JsonTestSupport.h - access to the protected parts of the JSON classes and
// small helpers shared by the JSON tests.
#pragma once

#include "DiagCapture.h"

#include "qdr_system/json/CVxJson.h"
#include "qdr_system/json/CVxJson_testing.h"

#include <string>
#include <utility>
#include <vector>

namespace json_test {

// The parse functions and the tests of any text.
struct Parser : CVxJsonValue {
  using CVxJson::errorString;
  using CVxJson::isStringArray;
  using CVxJson::isStringBool;
  using CVxJson::isStringDouble;
  using CVxJson::isStringInteger;
  using CVxJson::isStringNull;
  using CVxJson::isStringObject;
  using CVxJson::isStringString;
  using CVxJson::makeIndentWithSpaces;
  using CVxJson::parseArray;
  using CVxJson::parseFinalBool;
  using CVxJson::parseFinalNull;
  using CVxJson::parseFinalNumber;
  using CVxJson::parseFinalString;
  using CVxJson::parseObject;
  using CVxJson::parseValue;
  using CVxJson::parseWhitespaces;
  using CVxJson::setErrorString;
};

// Containers whose error text a test can read.
struct Array : CVxJsonArray {
  using CVxJson::errorString;
  using CVxJson::setErrorString;
  using CVxJsonArray::CVxJsonArray;
};
struct Object : CVxJsonObject {
  using CVxJson::errorString;
  using CVxJson::setErrorString;
  using CVxJsonObject::CVxJsonObject;
};

inline std::string utf8(const CVxStringW& text) { return qdr_test::toUtf8(text.GetView()); }

inline std::vector<std::u16string> items(const CVxJsonArray& array) {
  std::vector<std::u16string> out;
  for (const CVxStringW& item : qdr_internal::JsonTesting::items(array)) out.push_back(item.GetStdString());
  return out;
}

inline std::vector<std::pair<std::u16string, std::u16string>> members(const CVxJsonObject& object) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (const auto& [name, text] : qdr_internal::JsonTesting::members(object))
    out.emplace_back(name.GetStdString(), text.GetStdString());
  return out;
}

}  // namespace json_test
