// VxWavelengthColor.h - display colours of light wavelengths and rainbow
// colour tables, with the CIE 1931 colour-matching table they use.
//
// What a caller must know:
// - Colours are packed as 0x00BBGGRR (red in the lowest byte, top byte 0).
// - VX_sRGBFromWavelength is colorimetric: the CIE table interpolated, the
//   sRGB matrix and transfer curve, normalised so that the largest channel is
//   255; wavelengths outside [360, 830) nm and NaN give black.
// - VX_RGBFromWavelength (and its twin VX_RGBFromWavelength2) is a quick
//   piecewise-linear ramp; a NaN wavelength returns 0 with the colour left
//   unchanged.
// - A null out pointer gives VX_E_BADARG with nothing written. Pure functions
//   over constant data: any thread may call them.
#pragma once

#include "qdr_system/core/VxDefs.h"

// One row of the colour-matching table: wavelength in nm and x, y, z bar.
struct SVxColorMatchingRow {
  double dWavelength;
  double dX;
  double dY;
  double dZ;
};

// A count and the first of count rows, in increasing wavelength.
struct SVxColorMatchingFunction {
  int iCount;
  const SVxColorMatchingRow* pRows;
};

// The CIE 1931 2-degree standard observer at 1 nm steps, 360 to 830 nm (471
// rows). Constant; nothing changes it.
extern "C" QDR_API const SVxColorMatchingFunction g_ColorMatchingFunction_CIE2deg;

// VX_OK with the sRGB colour of the wavelength (nm) written; VX_E_BADARG for a
// null pointer.
QDR_API int VX_sRGBFromWavelength(unsigned int* colour, double wavelength);

extern "C" {
// VX_OK (also for a NaN wavelength, which leaves the colour unchanged);
// VX_E_BADARG for a null pointer.
QDR_API int VX_RGBFromWavelength(unsigned int* colour, double wavelength);
QDR_API int VX_RGBFromWavelength2(unsigned int* colour, double wavelength);
// Writes n colours running magenta, red, yellow, green, cyan, blue (five
// ramps; the first holds (n - 1) / 5 + 1 entries, the later ones the rest,
// the earlier of them one more when n - 1 is not a multiple of 5). VX_OK, or
// VX_E_BADARG for a null table or n < 6, with nothing written.
QDR_API int VX_RGBRainbowColorTable(unsigned int* table, unsigned int n);
}
