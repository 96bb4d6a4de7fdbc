// SVxColor.cpp - the QColor conversions and the float and blend rules.
#include "qdr_system/types/SVxColor.h"

#include <cmath>

namespace {

// The low 8 bits of trunc(v) as a two's-complement integer, exactly for every
// finite v (fmod is exact, and a double past 2^63 is still an integer whose
// low bits are known); a NaN or an infinity, which has no such bits, gives 0.
std::uint8_t lowByteOf(double v) {
  if (!std::isfinite(v)) return 0;
  double r = std::fmod(std::trunc(v), 256.0);
  if (r < 0) r += 256.0;
  return static_cast<std::uint8_t>(r);
}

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
