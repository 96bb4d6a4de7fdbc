// VxUnitConversion.cpp - unit factors, conversions and the automatic unit.
#include "qdr_system/units/VxUnitConversion.h"

#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/units/VxUnits.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Values are converted by scaling through one base unit per type: the micrometre for lengths, the
// second for times, the radian for angles and the nanomole for amounts. Temperatures go through
// Celsius instead, since their scales differ by an offset. A pixel has no physical size, so its
// length factor is NaN, and convert leaves that length part unscaled. The pixel functions
// therefore apply the calibration themselves and hand convert a value in micrometres, or take one
// from it. Nothing is kept between calls.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The family's stored constants (the degree differs from pi/180 in its last digits).
constexpr double kDegree = 0.017453292519943334;
// One grad is pi / 200 radians, so 100 grad come to about 1.5708.
constexpr double kGrad = 0.015707963267949;

// Seconds per time unit.
double secondsOf(int unitId) {
  // Seconds and ids that are no time unit share the default of 1, so a velocity id with an
  // unusable time part counts as per second.
  switch (unitId) {
    case vxUnitHour: return 3600;
    case vxUnitMin: return 60;
    case vxUnitMSec: return 0.001;
    case vxUnitUSec: return 1e-6;
    case vxUnitNSec: return 1e-9;
    default: return 1;
  }
}

// Calibration for the dimension of the type.
double calibrationFactor(int unitType, double calibration) {
  // The calibration is a length per pixel, so it enters squared for areas and cubed for volumes:
  // at 0.5, an area of 10 pixels is 10 * 0.25 = 2.5 square micrometres.
  if (unitType == vxUnitTypeArea) return calibration * calibration;
  if (unitType == vxUnitTypeVolume) return calibration * calibration * calibration;
  return calibration;
}

double celsiusFrom(double value, int unitId) {
  // Ids other than Kelvin and Fahrenheit pass as Celsius, here and in celsiusTo.
  if (unitId == vxUnitKelvin) return value - 273.15;
  if (unitId == vxUnitFahrenheit) return (value - 32) * 5 / 9;
  return value;
}

double celsiusTo(double celsius, int unitId) {
  if (unitId == vxUnitKelvin) return celsius + 273.15;
  // Inverse of celsiusFrom; the order matters, as 100 Celsius give 180 + 32 = 212 Fahrenheit.
  if (unitId == vxUnitFahrenheit) return celsius * 9 / 5 + 32;
  return celsius;
}

// Micrometres per length unit (1 for other ids). The exported functions call
// these helpers rather than each other: an exported function is reached
// through the symbol table, which would cost every conversion several calls.
double micronsOf(int unitId) {
  switch (unitId) {
    case vxUnitNm: return 0.001;
    case vxUnitMm: return 1000;
    case vxUnitCm: return 10000;
    case vxUnitDm: return 100000;
    case vxUnitM: return 1e6;
    case vxUnitKm: return 1e9;
    case vxUnitMil: return 25.4;
    case vxUnitInch: return 25400;
    default: return 1;
  }
}

// NaN survives squaring, cubing and division, so convert can detect a pixel unit after the factor
// has been combined.
double lengthFactor(int unitId) { return unitId == vxUnitPixels ? kNaN : micronsOf(unitId); }

// The size of one unit in its type's base unit.
double factorOf(int unitType, int unitId) {
  // Types without a case get 1. Temperature is among them because no single factor can describe
  // its offset.
  switch (unitType) {
    case vxUnitTypeLength: return lengthFactor(unitId);
    case vxUnitTypeArea: {
      const double f = lengthFactor(unitId);
      return f * f;
    }
    case vxUnitTypeVolume: {
      const double f = lengthFactor(unitId);
      return f * f * f;
    }
    case vxUnitTypeAngle: return unitId == vxUnitDeg ? kDegree : unitId == vxUnitGrad ? kGrad : 1;
    case vxUnitTypeTime: return secondsOf(unitId);
    case vxUnitTypeRatio: return unitId == vxUnitValue ? 1 : 0.01;
    case vxUnitTypeAmount:
      return unitId == vxUnitUMol ? 1000 : unitId == vxUnitMMol ? 1e6 : unitId == vxUnitMol ? 1e9 : 1;
    // A velocity id packs both units: 416 is length 416 / 100 - 1 = 3 (mm) and time 16 (s), so its
    // factor is 1000 / 1.
    case vxUnitTypeVelocity: return lengthFactor(unitId / 100 - 1) / secondsOf(unitId % 100);
    default: return 1;
  }
}

double convert(double value, int unitType, int fromUnit, int toUnit) {
  // Equal units return early, which keeps the value exact instead of rounding it through two
  // factors.
  if (fromUnit == toUnit) return value;
  if (unitType == vxUnitTypeTemperature) return celsiusTo(celsiusFrom(value, fromUnit), toUnit);
  if (unitType == vxUnitTypeVelocity) {
    const double fromLength = lengthFactor(fromUnit / 100 - 1);
    const double toLength = lengthFactor(toUnit / 100 - 1);
    const double fromTime = secondsOf(fromUnit % 100);
    const double toTime = secondsOf(toUnit % 100);
    // With pixels on either side only the time part is rescaled: 2 per second become 2 / 1 * 60 =
    // 120 per minute.
    if (std::isnan(fromLength) || std::isnan(toLength)) return value / fromTime * toTime;
    return (fromLength / fromTime) * value / (toLength / toTime);
  }
  const double f = factorOf(unitType, fromUnit);
  const double g = factorOf(unitType, toUnit);
  // Without a calibration a pixel value cannot be scaled, so the number comes back unchanged.
  if (std::isnan(f) || std::isnan(g)) return value;
  // To the base unit, then to the target: 2 inches are 25400 * 2 / 1000 = 50.8 mm.
  return f * value / g;
}

// A unit that Calc_Auto_Units may choose, with the power of ten of its size in micrometres,
// rounded down: an inch is 25400, hence 4.
struct Candidate {
  int unit;
  int exponent;
};

}  // namespace

extern "C" {

double HowManyMicronsAmI(int unitId) { return micronsOf(unitId); }

// Unlike secondsOf, unlisted ids count as milliseconds here.
double HowManyMillisecondsAmI(int unitId) {
  switch (unitId) {
    case vxUnitHour: return 3.6e6;
    case vxUnitMin: return 60000;
    case vxUnitSec: return 1000;
    case vxUnitUSec: return 0.001;
    case vxUnitNSec: return 1e-6;
    default: return 1;
  }
}

// The result is NaN when the length part is pixels, so callers must test for it before
// calculating.
double Get_Unit_MulFactor(int unitType, int unitId) { return factorOf(unitType, unitId); }

double Convert_Unit_To_Unit(double value, int unitType, int fromUnit, int toUnit) {
  return convert(value, unitType, fromUnit, toUnit);
}

double Convert_Pixels_To_Unit(double value, int unitType, int toUnit, double calibration) {
  if (toUnit == vxUnitPixels) return value;
  // The micrometre id also serves for velocities: it decodes to no known length or time, both
  // factors become 1, and the value counts as micrometres per second.
  return convert(value * calibrationFactor(unitType, calibration), unitType, vxUnitUm, toUnit);
}

double Convert_Unit_To_Pixels(double value, int unitType, int fromUnit, double calibration) {
  if (fromUnit == vxUnitPixels) return value;
  // A calibration of 0 would divide by zero below; 1 makes a pixel one micrometre.
  if (calibration == 0) calibration = 1;
  return convert(value, unitType, fromUnit, vxUnitUm) / calibrationFactor(unitType, calibration);
}

double Convert_Unit_To_Unit_Cal(double value, int unitType, int fromUnit, int toUnit, double calibration) {
  // The calibration matters only when exactly one side is pixels.
  if (fromUnit != vxUnitPixels && toUnit != vxUnitPixels) return convert(value, unitType, fromUnit, toUnit);
  if (fromUnit == vxUnitPixels && toUnit == vxUnitPixels) return value;
  if (toUnit == vxUnitPixels) return Convert_Unit_To_Pixels(value, unitType, fromUnit, calibration);
  // From pixels a calibration of 0 stays 0 (the result is then 0).
  return Convert_Pixels_To_Unit(value, unitType, toUnit, calibration);
}

void Calc_Auto_Units(double value, int* unit, int currentUnit) {
  if (!unit) return;
  // Any time unit as the current one selects the time branch, where the value is taken in
  // milliseconds.
  if (currentUnit >= vxUnitHour && currentUnit <= vxUnitNSec) {
    // Largest unit first, in the order of the ids from hour to nanosecond, because the index is
    // added to vxUnitHour below.
    static constexpr double kDivisors[] = {3.6e6, 60000, 1000, 1, 0.001, 1e-6};
    *unit = vxUnitMSec;
    if (!std::isfinite(value)) return;
    for (int k = 0; k < 6; ++k) {
      // The comparison is strict: 60000 ms gives exactly 1 minute, fails, and becomes 60 seconds.
      // Zero and negative values pass no test and stay in milliseconds.
      if (value / kDivisors[k] > 1) {
        *unit = vxUnitHour + k;
        return;
      }
    }
    return;
  }
  static constexpr Candidate kImperial[] = {{vxUnitMil, 1}, {vxUnitInch, 4}};
  static constexpr Candidate kMetric[] = {{vxUnitNm, -3}, {vxUnitUm, 0}, {vxUnitMm, 3}, {vxUnitCm, 4},
                                          {vxUnitDm, 5},  {vxUnitM, 6},  {vxUnitKm, 9}};
  // Fahrenheit stands for an imperial preference here; the value is then scaled by 25.4, as mils
  // to micrometres.
  const bool imperial = currentUnit == vxUnitMil || currentUnit == vxUnitInch || currentUnit == vxUnitFahrenheit;
  // A double: log10 of 0 is -inf, which no int can hold.
  const double e = std::floor(std::log10(imperial ? value * 25.4 : value));
  *unit = vxUnitPixels;
  // Zero gives minus infinity and a negative value NaN; both leave the unit at pixels.
  if (!std::isfinite(e)) return;
  // Larger than any distance a finite exponent can give, so the first candidate is always taken
  // and then improved on.
  double best = 1e7;
  const Candidate* begin = imperial ? kImperial : kMetric;
  const Candidate* end = imperial ? std::end(kImperial) : std::end(kMetric);
  for (const Candidate* c = begin; c != end; ++c) {
    // The nearest exponent wins: 25000 micrometres have exponent 4 and give cm, 500 mils are 12700
    // micrometres, also 4, and give inch.
    const double distance = std::fabs(c->exponent - e);
    if (distance < best) {
      best = distance;
      *unit = c->unit;
    }
  }
}

int FormatTimeCalibration(double* value, CVxStringW* unitText) {
  if (!value || !unitText) return VX_OK;
  // The switch comes at 900: 950 becomes 0.95 with "s", while 900 stays in "ms". The value is
  // changed in place, so a second call on the result would label those seconds as milliseconds.
  if (*value > 900) {
    *value /= 1000;
    *unitText = u"s";
  } else {
    *unitText = u"ms";
  }
  return VX_OK;
}

}  // extern "C"
