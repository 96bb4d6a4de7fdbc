// VxUnitConversion.h - conversion between the units of VxUnits.h, between
// pixels and physical units through a calibration, the factors of the
// lengths and times, and the choice of a readable unit for a value.
//
// What a caller must know:
// - Conversion goes through one base unit per type (micrometre, its square
//   and cube, radian, second, the plain value, nanomole, micrometre per
//   second); temperatures go through degrees Celsius; velocities through
//   their length and time parts. Unknown ids convert with the factor 1.
// - Pixels have no factor (NaN): a conversion that meets pixels without a
//   calibration returns the value unchanged.
// - A calibration is the size of one pixel in micrometres.
// - No function reports an error, keeps state or takes a lock.
// - Exported with undecorated (C) names.
#pragma once

#include "qdr_system/core/VxDefs.h"

class CVxStringW;

extern "C" {

QDR_API double Convert_Unit_To_Unit(double value, int unitType, int fromUnit, int toUnit);
QDR_API double Convert_Pixels_To_Unit(double value, int unitType, int toUnit, double calibration);
// A calibration of 0 counts as 1.
QDR_API double Convert_Unit_To_Pixels(double value, int unitType, int fromUnit, double calibration);
// Either id may be 0 (pixels).
QDR_API double Convert_Unit_To_Unit_Cal(double value, int unitType, int fromUnit, int toUnit, double calibration);
// The size of one unit in its type's base unit (NaN for pixels; 1 where the
// type or id has no factor of its own).
QDR_API double Get_Unit_MulFactor(int unitType, int unitId);
// Micrometres per length unit, milliseconds per time unit (1 for other ids).
QDR_API double HowManyMicronsAmI(int unitId);
QDR_API double HowManyMillisecondsAmI(int unitId);
// Writes to *unit the readable unit for the value: a time unit when the
// caller's unit is one (the value then in milliseconds; 17 when none fits),
// else a length by the power of ten (0 for a value of 0 or below, NaN or an
// infinity). A null pointer does nothing.
QDR_API void Calc_Auto_Units(double value, int* unit, int currentUnit);
// A value above 900 ms becomes seconds ("s"), else stays ("ms"). Null
// pointers do nothing. 0.
QDR_API int FormatTimeCalibration(double* value, CVxStringW* unitText);

}  // extern "C"
