// VxWavelengthColor.cpp - wavelength colours and rainbow tables.
#include "qdr_system/types/VxWavelengthColor.h"

#include <cmath>
#include <cstdint>

namespace {

// The low 8 bits of trunc(v) for a finite v >= 0, of any size (fmod is exact).
unsigned lowByte(double v) { return static_cast<unsigned>(std::fmod(std::trunc(v), 256.0)); }

unsigned pack(unsigned r, unsigned g, unsigned b) { return (r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16; }

double transfer(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 0.4166666666666667) - 0.055; }

// int(x) of the quick ramp, low 8 bits; x lies within [0, 255] on every row.
unsigned rampByte(double x) { return static_cast<unsigned>(static_cast<int>(x)) & 0xFFu; }

}  // namespace

int VX_sRGBFromWavelength(unsigned int* colour, double wavelength) {
  if (!colour) return VX_E_BADARG;
  const SVxColorMatchingFunction& table = g_ColorMatchingFunction_CIE2deg;
  int hi = 0;
  while (hi < table.iCount && !(table.pRows[hi].dWavelength > wavelength)) ++hi;
  // Below the first row, from the last row on, and NaN leave no interval to
  // interpolate in: black.
  if (hi == 0 || hi == table.iCount) {
    *colour = 0;
    return VX_OK;
  }
  const SVxColorMatchingRow& a = table.pRows[hi - 1];
  const SVxColorMatchingRow& b = table.pRows[hi];
  const double f = (wavelength - a.dWavelength) / (b.dWavelength - a.dWavelength);
  const double X = a.dX + (b.dX - a.dX) * f, Y = a.dY + (b.dY - a.dY) * f, Z = a.dZ + (b.dZ - a.dZ) * f;
  double rgb[3] = {transfer(3.24071 * X - 1.53726 * Y - 0.498571 * Z),
                   transfer(-0.969258 * X + 1.87599 * Y + 0.0415557 * Z),
                   transfer(0.0556352 * X - 0.203996 * Y + 1.05707 * Z)};
  double largest = rgb[0] > rgb[1] ? rgb[0] : rgb[1];
  largest = largest > rgb[2] ? largest : rgb[2];
  unsigned bytes[3];
  for (int i = 0; i < 3; ++i) {
    const double c = rgb[i] / largest;
    bytes[i] = c > 0 && std::isfinite(c) ? lowByte(c * 255 + 0.5) : 0;
  }
  *colour = pack(bytes[0], bytes[1], bytes[2]);
  return VX_OK;
}

int VX_RGBFromWavelength(unsigned int* colour, double w) {
  if (!colour) return VX_E_BADARG;
  if (std::isnan(w)) return VX_OK;
  unsigned r, g, b;
  if (w < 0.5) {
    r = 255, g = 255, b = 255;
  } else if (w < 350) {
    r = 255, g = 0, b = 255;
  } else if (w < 440) {
    r = rampByte((w - 440) * -255 / 90), g = 0, b = 255;
  } else if (w < 490) {
    r = 0, g = rampByte((w - 440) * 255 / 50), b = 255;
  } else if (w < 510) {
    r = 0, g = 255, b = rampByte((w - 510) * -255 / 20);
  } else if (w < 580) {
    r = rampByte((w - 510) * 255 / 70), g = 255, b = 0;
  } else if (w < 640) {
    r = 255, g = rampByte((w - 640) * -255 / 60), b = 0;
  } else if (w < 800) {
    r = rampByte(255 - (w - 640) / 160 * 128), g = 0, b = 0;
  } else {
    r = 127, g = 0, b = 0;
  }
  *colour = pack(r, g, b);
  return VX_OK;
}

int VX_RGBFromWavelength2(unsigned int* colour, double wavelength) { return VX_RGBFromWavelength(colour, wavelength); }

int VX_RGBRainbowColorTable(unsigned int* table, unsigned int n) {
  // n = 0 would wrap n - 1, and n below 6 leaves a ramp without entries.
  if (!table || n < 6) return VX_E_BADARG;
  const std::uint64_t q = (n - 1) / 5, r = (n - 1) % 5;
  // Ramp 1 holds entries 0 .. q; ramps 2 to 5 follow, the first r of them
  // one entry longer.
  for (std::uint64_t j = 0; j <= q; ++j) table[j] = pack(255, 0, static_cast<unsigned>((q - j) * 255 / q));
  std::uint64_t s = q;  // the ramp's first index minus 1
  for (int ramp = 2; ramp <= 5; ++ramp) {
    const std::uint64_t e = s + q + (static_cast<std::uint64_t>(ramp - 2) < r ? 1 : 0);
    for (std::uint64_t j = s + 1; j <= e; ++j) {
      const unsigned up = static_cast<unsigned>((j - s) * 255 / (e - s));
      const unsigned down = static_cast<unsigned>((e - j) * 255 / (e - s));
      switch (ramp) {
        case 2: table[j] = pack(255, up, 0); break;
        case 3: table[j] = pack(down, 255, 0); break;
        case 4: table[j] = pack(0, 255, up); break;
        default: table[j] = pack(0, down, 255); break;
      }
    }
    s = e;
  }
  return VX_OK;
}
