// LiteRunType.h - internal: the record that carries a struct's run type in a
// lite level, shared by the variant conversion and the XML text.
//
// Only the first item of a level can carry the run type; a "__m_runType"
// record anywhere else is an ordinary text child in every form.
#pragma once

#include "variantinfo/LiteFormat.h"

#include <string>

namespace qdr_internal::lite {

inline constexpr char16_t kRunTypeName[] = u"__m_runType";
inline constexpr std::size_t kRunTypeNameLength = sizeof(kRunTypeName) / sizeof(char16_t) - 1;

// Whether `record`, the first item of its level, names the level's run type:
// a non-empty text record named exactly "__m_runType".
inline bool isRunTypeRecord(const LiteRecord& record) {
  return record.type == kTypeString && record.valueSize > 2 &&
         compareRecordName(record, kRunTypeName, kRunTypeNameLength) == 0;
}

// Run-type names are narrow: one unit per byte (a unit above 0xFF cannot
// come from a narrow name and becomes '?', which names no run type).
inline std::string narrowRunType(const unsigned char* units, std::size_t count) {
  std::string out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = loadUnit(units + 2 * i);
    out[i] = unit > 0xFF ? '?' : char(static_cast<unsigned char>(unit));
  }
  return out;
}

}  // namespace qdr_internal::lite
