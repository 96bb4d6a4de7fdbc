// SVxFont.h - a font description that the family's modules pass between them:
// six 32-bit values and a text, whose meaning the modules agree on.
//
// What a caller must know:
// - The library gives the values no meaning: it only constructs, copies and
//   assigns them. They start at 0 and the text empty.
// - Moves copy (the source keeps its values). A plain value without locks.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstdint>

struct QDR_API SVxFont {
  std::int32_t aiValues[6] = {0, 0, 0, 0, 0, 0};
  CVxStringW wsName;

  SVxFont() = default;
  SVxFont(const SVxFont& other) = default;
  SVxFont(SVxFont&& other) : SVxFont(static_cast<const SVxFont&>(other)) {}
  SVxFont& operator=(const SVxFont& other) = default;
  SVxFont& operator=(SVxFont&& other) { return *this = static_cast<const SVxFont&>(other); }
  ~SVxFont() = default;
};
