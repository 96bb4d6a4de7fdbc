// CVxJson_testing.h - the held texts of arrays and objects, for tests and
// fuzz targets only (callers read items through the typed getters).
#pragma once

#include "qdr_system/json/CVxJson.h"

#include <map>
#include <vector>

namespace qdr_internal {

struct JsonTesting {
  static const std::vector<CVxStringW>& items(const CVxJsonArray& array) { return array.m_items; }
  static const CVxJsonObject::Members& members(const CVxJsonObject& object) { return object.m_members; }
};

}  // namespace qdr_internal
