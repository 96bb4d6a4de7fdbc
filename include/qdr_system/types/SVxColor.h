// SVxColor.h - the family's plain colour value: one ARGB word (alpha in bits
// 24-31, red 16-23, green 8-15, blue 0-7), convertible to and from QColor, the
// Windows COLORREF order (0x00BBGGRR, no alpha) and floating-point channels.
//
// What a caller must know:
// - The default colour is opaque black (FF000000h); the word 0 (transparent
//   black) counts as not set.
// - Floating-point channels run from 0.0 to 1.0; setting one clamps it to
//   [0, 1] (a NaN gives 0) and rounds to the nearest byte.
// - Blend weights the first colour by t and does not clamp t: each channel
//   keeps the low 8 bits of its truncated value (exactly, however large; a
//   NaN or infinite channel value gives 0).
// - A plain value without locks; QColor conversions need no GUI application.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <QColor>

#include <cstdint>

struct QDR_API SVxColor {
  // Named colours as ARGB words.
  enum ColorConstants : std::uint32_t {
    Transparent = 0x00000000u,
    Black = 0xFF000000u,
    White = 0xFFFFFFFFu,
    Red = 0xFFFF0000u,
    Green = 0xFF00FF00u,
    Blue = 0xFF0000FFu,
    Yellow = 0xFFFFFF00u,
    Cyan = 0xFF00FFFFu,
    Magenta = 0xFFFF00FFu,
    Gray = 0xFF808080u,
    DarkGray = 0xFF404040u,
    LightGray = 0xFFC0C0C0u,
  };

  SVxColor() = default;
  SVxColor(ColorConstants constant) : m_uiValue(constant) {}
  explicit SVxColor(const QColor& colour);
  SVxColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) : m_uiValue(MakeARGB(0xFF, red, green, blue)) {}
  SVxColor(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
      : m_uiValue(MakeARGB(alpha, red, green, blue)) {}
  // isColorRef false: the word is ARGB; true: it is 0x00BBGGRR, alpha 0xFF.
  SVxColor(std::uint32_t word, bool isColorRef) : m_uiValue(isColorRef ? fromColorRef(word) : word) {}
  SVxColor(const SVxColor&) = default;
  SVxColor& operator=(const SVxColor&) = default;
  SVxColor& operator=(SVxColor&&) noexcept = default;

  static constexpr std::uint32_t MakeARGB(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return std::uint32_t(alpha) << 24 | std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
  }

  operator QColor() const;

  std::uint32_t Get() const { return m_uiValue; }
  std::uint8_t GetA() const { return channel(24); }
  std::uint8_t GetR() const { return channel(16); }
  std::uint8_t GetG() const { return channel(8); }
  std::uint8_t GetB() const { return channel(0); }
  double AF() const { return UIntToFloat(GetA()); }
  double RF() const { return UIntToFloat(GetR()); }
  double GF() const { return UIntToFloat(GetG()); }
  double BF() const { return UIntToFloat(GetB()); }
  // The colour made opaque.
  std::uint32_t GetRGB() const { return 0xFF000000u | (m_uiValue & 0xFFFFFFu); }
  std::uint32_t GetColorRef() const {
    return std::uint32_t(GetR()) | std::uint32_t(GetG()) << 8 | std::uint32_t(GetB()) << 16;
  }
  bool IsSet() const { return m_uiValue != 0; }

  void Set(ColorConstants constant) { m_uiValue = constant; }
  void Set(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { m_uiValue = MakeARGB(0xFF, red, green, blue); }
  void Set(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    m_uiValue = MakeARGB(alpha, red, green, blue);
  }
  // alpha << 24 + the word's low 24 bits.
  void Set(std::uint8_t alpha, std::uint32_t word) { m_uiValue = std::uint32_t(alpha) << 24 | (word & 0xFFFFFFu); }
  void Set(std::uint32_t word) { m_uiValue = word; }
  void SetA(std::uint8_t v) { setChannel(24, v); }
  void SetR(std::uint8_t v) { setChannel(16, v); }
  void SetG(std::uint8_t v) { setChannel(8, v); }
  void SetB(std::uint8_t v) { setChannel(0, v); }
  void SetAF(double v) { SetA(FloatToUInt(v)); }
  void SetRF(double v) { SetR(FloatToUInt(v)); }
  void SetGF(double v) { SetG(FloatToUInt(v)); }
  void SetBF(double v) { SetB(FloatToUInt(v)); }
  // Keeps alpha; red, green and blue from the word's low 24 bits.
  void SetRGB(std::uint32_t word) { m_uiValue = (m_uiValue & 0xFF000000u) | (word & 0xFFFFFFu); }
  void SetRGBF(double red, double green, double blue) { SetRF(red), SetGF(green), SetBF(blue); }
  // The word as 0x00BBGGRR, alpha 0xFF.
  void SetColorRef(std::uint32_t word) { m_uiValue = fromColorRef(word); }
  SVxColor SwapRB() const { return SVxColor(GetA(), GetB(), GetG(), GetR()); }

  // Clamped to [0, 1] (NaN gives 0), times 255, plus 0.5, truncated.
  static std::uint8_t FloatToUInt(double v);
  static double UIntToFloat(std::uint8_t v) { return v / 255.0; }
  // Each channel: trunc(second (1 - t) + first t + 0.5), low 8 bits.
  static void Blend(SVxColor& out, const SVxColor& first, const SVxColor& second, double t);

 private:
  static constexpr std::uint32_t fromColorRef(std::uint32_t word) {
    return MakeARGB(0xFF, word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
  }
  std::uint8_t channel(int shift) const { return static_cast<std::uint8_t>(m_uiValue >> shift); }
  void setChannel(int shift, std::uint8_t v) {
    m_uiValue = (m_uiValue & ~(0xFFu << shift)) | std::uint32_t(v) << shift;
  }

  std::uint32_t m_uiValue = 0xFF000000u;
};
