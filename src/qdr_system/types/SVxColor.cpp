// SVxColor.cpp - the QColor conversions and the float and blend rules.
#include "qdr_system/types/SVxColor.h"

#include "w32_system/internal/VxText.h"

#include <cmath>

namespace {

// The low 8 bits of trunc(v) through a 64-bit integer; values beyond its range
// saturate first, and a NaN gives 0, so the conversion is always defined.
std::uint8_t lowByteOf(double v) { return static_cast<std::uint8_t>(w32_internal::saturatingCast<std::int64_t>(v)); }

}  // namespace

SVxColor::SVxColor(const QColor& colour)
    : m_uiValue(MakeARGB(static_cast<std::uint8_t>(colour.alpha()), static_cast<std::uint8_t>(colour.red()),
                         static_cast<std::uint8_t>(colour.green()), static_cast<std::uint8_t>(colour.blue()))) {}

SVxColor::operator QColor() const { return QColor(GetR(), GetG(), GetB(), GetA()); }

std::uint8_t SVxColor::FloatToUInt(double v) {
  if (!(v > 0)) return 0;  // also a NaN
  if (v > 1) v = 1;
  return static_cast<std::uint8_t>(v * 255 + 0.5);
}

void SVxColor::Blend(SVxColor& out, const SVxColor& first, const SVxColor& second, double t) {
  std::uint32_t word = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = first.channel(shift), b = second.channel(shift);
    word |= std::uint32_t(lowByteOf(b * (1 - t) + a * t + 0.5)) << shift;
  }
  out.m_uiValue = word;
}
