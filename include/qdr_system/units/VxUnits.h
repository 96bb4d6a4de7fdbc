// VxUnits.h - the library's catalogue of units of measure: 31 units in 13
// unit types, their names, the lookups by id and by text, and the names of
// compound units (areas, volumes, velocities).
//
// What a caller must know:
// - Ids and types are plain ints (see the numbering below). A velocity id is
//   (length id + 1) * 100 + time id, e.g. 316 = micrometres per second. Area
//   and volume quantities use the length ids.
// - Every text is NUL-terminated UTF-16 owned by the library; never free it.
//   The plain names are read-only tables filled at load and may be read from
//   any thread. The compound names (Get_UnitType_LongName/ShortName of areas,
//   volumes and velocities) come back in one shared buffer per function that
//   the next call of the same function overwrites, on any thread: use or copy
//   the text before calling again.
// - Ids outside 0-30 give the "unknown" row (id 10); types outside 0-12 give
//   the "No unit" answers.
// - Text lookups ignore case (VX_wcsicmp of the platform layer).
// - The functions are exported with undecorated (C) names.
#pragma once

#include "qdr_system/core/VxDefs.h"

// Unit ids (the row numbers of the catalogue).
enum EVxUnitId : int {
  vxUnitPixels = 0,
  vxUnitNm = 1,
  vxUnitUm = 2,
  vxUnitMm = 3,
  vxUnitCm = 4,
  vxUnitDm = 5,
  vxUnitM = 6,
  vxUnitKm = 7,
  vxUnitMil = 8,
  vxUnitInch = 9,
  vxUnitUnknown = 10,
  vxUnitDeg = 11,
  vxUnitRad = 12,
  vxUnitGrad = 13,
  vxUnitHour = 14,
  vxUnitMin = 15,
  vxUnitSec = 16,
  vxUnitMSec = 17,
  vxUnitUSec = 18,
  vxUnitNSec = 19,
  vxUnitValue = 20,
  vxUnitPercent = 21,
  vxUnitCelsius = 22,
  vxUnitKelvin = 23,
  vxUnitFahrenheit = 24,
  vxUnitNMol = 25,
  vxUnitUMol = 26,
  vxUnitMMol = 27,
  vxUnitMol = 28,
  vxUnitMBar = 29,
  vxUnitBar = 30,
  vxUnitCount = 31
};

// Unit types.
enum EVxUnitType : int {
  vxUnitTypeNone = 0,
  vxUnitTypeLength = 1,
  vxUnitTypeArea = 2,
  vxUnitTypeVolume = 3,
  vxUnitTypeAngle = 4,
  vxUnitTypeWavelength = 5,
  vxUnitTypeTime = 6,
  vxUnitTypeRatio = 7,
  vxUnitTypeTemperature = 8,
  vxUnitTypeCustom = 9,
  vxUnitTypeAmount = 10,
  vxUnitTypeVelocity = 11,
  vxUnitTypePressure = 12,
  vxUnitTypeCount = 13
};

extern "C" {

// Fills the name tables (done once at load; later calls change nothing). 0.
QDR_API int InitUnitTables();

// The unit's name, short name and long name ("unknown", "??", "Unknown" for
// an id outside 0-30).
QDR_API const vxwchar* Get_Unit_Name(int unitId);
QDR_API const vxwchar* Get_Unit_ShortName(int unitId);
QDR_API const vxwchar* Get_Unit_LongName(int unitId);
// The unit's type; 0 for ids without one (row 10, the pressures 29 and 30, out of range).
QDR_API int Get_Unit_Type(int unitId);
// The unit whose name, short name or long name equals the text without
// regard to case (names first, then the short and long names of the lengths,
// then those of the other units); 10 when none matches or the text is null.
QDR_API int Get_Unit_ID(const vxwchar* text);
// The type's default unit (316 for velocities; 10 where the type has none).
QDR_API int Get_Unit_Default(int unitType);

QDR_API const vxwchar* Get_UnitType_Name(int unitType);
// The count of selectable units of the type.
QDR_API int Get_UnitType_NumUnits(int unitType);
// The i-th selectable unit of the type; the index is not compared with the count.
QDR_API int Get_UnitType_Unit(int unitType, int index);
// The unit id of a type-aware name: "µm²" (area), "mm³" (volume), "µm/s"
// (velocity, 10 without a '/' or when a part is no unit), a plain name otherwise.
QDR_API int Get_UnitType_ID(int unitType, const vxwchar* text);
// Type-aware names: "Millimeters²", "mm³", "Micrometers/Seconds", "µm/s";
// plain names for the other types. The compound ones live in a shared buffer
// (see above), cut at 32 units.
QDR_API const vxwchar* Get_UnitType_LongName(int unitType, int unitId);
QDR_API const vxwchar* Get_UnitType_ShortName(int unitType, int unitId);
// 2 for id 5, 1 for ids 8, 9 and 24, 6 for every other id.
QDR_API int GetUnitGroup(int unitId);

}  // extern "C"
