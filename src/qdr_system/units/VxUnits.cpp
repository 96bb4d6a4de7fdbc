// VxUnits.cpp - the unit catalogue: name tables, lookups, compound names.
#include "qdr_system/units/VxUnits.h"

#include "units/internal/UnitsSetup.h"
#include "w32_system/VxFormat.h"
#include "w32_system/VxStrings.h"

#include <mutex>

namespace {

// Fixed entries of 32 units, NUL-terminated; the longest text has 18.
constexpr int kEntry = 32;
// The compound-name buffers hold 32 units and the NUL.
constexpr int kCompound = kEntry + 1;

// The source texts of one unit. The row holds no id: its position in kUnitRows is the id.
struct UnitRow {
  const vxwchar* name;
  const vxwchar* shortName;
  const vxwchar* longName;
};

// The row order must match the unit ids, since InitUnitTables copies row i into entry i of each
// name table. Row 10 is also the fallback for ids outside the table.
constexpr UnitRow kUnitRows[vxUnitCount] = {
    {u"pixels", u"px", u"Pixels"},
    {u"nm", u"nm", u"Nanometers"},
    {u"\u00B5m", u"\u00B5m", u"Micrometers"},
    {u"mm", u"mm", u"Millimeters"},
    {u"cm", u"cm", u"Centimeters"},
    {u"dm", u"dm", u"Decimeters"},
    {u"m", u"m", u"Meters"},
    {u"km", u"km", u"Kilometers"},
    {u"mil", u"mil", u"Mils"},
    {u"inch", u"in", u"Inches"},
    {u"unknown", u"??", u"Unknown"},
    {u"deg", u"deg", u"Degrees"},
    {u"rad", u"rad", u"Radians"},
    {u"grad", u"grad", u"grad"},
    {u"hour", u"h", u"Hours"},
    {u"min", u"m", u"Minutes"},
    {u"s", u"s", u"Seconds"},
    {u"ms", u"ms", u"Milliseconds"},
    {u"\u00B5s", u"\u00B5s", u"Microseconds"},
    {u"ns", u"ns", u"Nanoseconds"},
    {u"val", u"", u"Value"},
    {u"percent", u"%", u"Percents"},
    {u"celsius", u"\u00B0C", u"Degrees Celsius"},
    {u"kelvin", u"K", u"Kelvins"},
    {u"fahrenheit", u"\u00B0F", u"Degrees Fahrenheit"},
    {u"nmol", u"nM", u"Nanomoles"},
    {u"\u00B5mol", u"\u00B5M", u"Micromoles"},
    {u"mmol", u"mM", u"Millimoles"},
    {u"mol", u"M", u"Moles"},
    {u"mBar", u"mBar", u"Millibars"},
    {u"Bar", u"Bar", u"Bars"},
};

// What a unit type offers for selection. A numUnits of 0 means that there is no list to walk, even
// where a default unit exists.
struct UnitTypeRow {
  const vxwchar* name;
  int numUnits;
  // The i-th selectable unit is firstUnit + i when indexed, else firstUnit.
  int firstUnit;
  bool indexed;
  int defaultUnit;
};

// Indexed by the unit type. Area and volume reuse the length ids, and the type alone tells the
// power. The velocity default 316 is (2 + 1) * 100 + 16, micrometres per second.
constexpr UnitTypeRow kTypeRows[vxUnitTypeCount] = {
    {u"No unit", 0, vxUnitUnknown, false, vxUnitUnknown},
    {u"Length", 10, 0, true, vxUnitUm},
    {u"Area", 10, 0, true, vxUnitUm},
    {u"Volume", 10, 0, true, vxUnitUm},
    {u"Angle", 3, vxUnitDeg, true, vxUnitDeg},
    {u"Wavelength", 1, vxUnitNm, false, vxUnitNm},
    {u"Time", 6, vxUnitHour, true, vxUnitSec},
    {u"Ratio", 2, vxUnitValue, true, vxUnitPercent},
    {u"Temperature", 3, vxUnitCelsius, true, vxUnitCelsius},
    {u"Custom", 0, vxUnitUnknown, false, vxUnitUnknown},
    {u"Amount", 4, vxUnitNMol, true, vxUnitNMol},
    {u"Velocity", 0, 0, false, 316},
    {u"Pressure", 0, 0, false, vxUnitUnknown},
};

// The four tables, filled by InitUnitTables at load and read-only afterwards.
vxwchar gUnitNames[vxUnitCount][kEntry];
vxwchar gUnitShortNames[vxUnitCount][kEntry];
vxwchar gUnitLongNames[vxUnitCount][kEntry];
vxwchar gUnitTypeNames[vxUnitTypeCount][kEntry];

// The shared result buffers: each call of its function overwrites it.
vxwchar gCompoundLongName[kCompound];
// Apart from the long-name buffer, so that one long and one short compound name can be held at the
// same time.
vxwchar gCompoundShortName[kCompound];
// Scratch text for Get_UnitType_ID, which cuts the caller's text here because its input is const.
vxwchar gIdText[kCompound];

// Copies at most size - 1 units and a NUL.
void copyBounded(vxwchar* target, std::size_t size, const vxwchar* text) {
  // Testing i + 1 keeps the last place for the NUL; size must be at least 1, as the NUL is written
  // in every case.
  std::size_t i = 0;
  for (; i + 1 < size && text[i] != 0; ++i) target[i] = text[i];
  target[i] = 0;
}

bool isUnitId(int unitId) { return unitId >= 0 && unitId < vxUnitCount; }
bool isUnitType(int unitType) { return unitType >= 0 && unitType < vxUnitTypeCount; }
// Sends ids outside the table to the unknown row, so the name lookups can index without a check of
// their own.
int rowOf(int unitId) { return isUnitId(unitId) ? unitId : vxUnitUnknown; }
const UnitTypeRow& typeRow(int unitType) { return kTypeRows[isUnitType(unitType) ? unitType : vxUnitTypeNone]; }

bool equalNoCase(const vxwchar* a, const vxwchar* b) { return VX_wcsicmp(a, b) == 0; }

// Velocity ids: (length + 1) * 100 + time.
int velocityLength(int unitId) { return unitId / 100 - 1; }
// Id 316 splits into length 3 - 1 = 2 and time 16. A plain id below 100 gives length -1, which
// rowOf turns into the unknown row.
int velocityTime(int unitId) { return unitId % 100; }

// The type-aware name of either kind into its buffer.
const vxwchar* typeAwareName(int unitType, int unitId, vxwchar (&buffer)[kCompound],
                             const vxwchar (&table)[vxUnitCount][kEntry]) {
  // Compound names are built in the given buffer and last until the next call for the same buffer;
  // other types return the fixed table entry, which stays valid.
  switch (unitType) {
    case vxUnitTypeArea:
    case vxUnitTypeVolume: {
      const vxwchar superscript = unitType == vxUnitTypeArea ? u'\u00B2' : u'\u00B3';
      VX_snwprintf(buffer, kCompound, u"%s%c", table[rowOf(unitId)], superscript);
      return buffer;
    }
    case vxUnitTypeVelocity:
      // Two names of up to 18 units each do not always fit: cut at 32.
      VX_snwprintf(buffer, kCompound, u"%s/%s", table[rowOf(velocityLength(unitId))],
                   table[rowOf(velocityTime(unitId))]);
      return buffer;
    default: return table[rowOf(unitId)];
  }
}

}  // namespace

extern "C" {

int InitUnitTables() {
  // The exported function and the load step may both run this; the flag makes one call fill the
  // tables while concurrent callers wait for it. Before that the entries are empty texts.
  static std::once_flag filled;
  std::call_once(filled, [] {
    for (int id = 0; id < vxUnitCount; ++id) {
      copyBounded(gUnitNames[id], kEntry, kUnitRows[id].name);
      copyBounded(gUnitShortNames[id], kEntry, kUnitRows[id].shortName);
      copyBounded(gUnitLongNames[id], kEntry, kUnitRows[id].longName);
    }
    for (int type = 0; type < vxUnitTypeCount; ++type) copyBounded(gUnitTypeNames[type], kEntry, kTypeRows[type].name);
  });
  return VX_OK;
}

// The three lookups return pointers into static tables, never null and not to be freed; a bad id
// gives the texts of the unknown row.
const vxwchar* Get_Unit_Name(int unitId) { return gUnitNames[rowOf(unitId)]; }
const vxwchar* Get_Unit_ShortName(int unitId) { return gUnitShortNames[rowOf(unitId)]; }
const vxwchar* Get_Unit_LongName(int unitId) { return gUnitLongNames[rowOf(unitId)]; }

// The range tests rely on the ids of a type being consecutive. Area and volume cannot be told from
// an id, which reports as length, and a packed velocity id such as 316 gives vxUnitTypeNone.
int Get_Unit_Type(int unitId) {
  if (unitId >= vxUnitPixels && unitId <= vxUnitInch) return vxUnitTypeLength;
  if (unitId >= vxUnitDeg && unitId <= vxUnitGrad) return vxUnitTypeAngle;
  if (unitId >= vxUnitHour && unitId <= vxUnitNSec) return vxUnitTypeTime;
  if (unitId == vxUnitValue || unitId == vxUnitPercent) return vxUnitTypeRatio;
  if (unitId >= vxUnitCelsius && unitId <= vxUnitFahrenheit) return vxUnitTypeTemperature;
  if (unitId >= vxUnitNMol && unitId <= vxUnitMol) return vxUnitTypeAmount;
  return vxUnitTypeNone;
}

// Case is ignored, so several texts fit more than one unit and the search order decides: "m" is
// the name of the metre and is found before the short name of the minute, and "M" gives the metre
// too, not the mole.
int Get_Unit_ID(const vxwchar* text) {
  if (!text) return vxUnitUnknown;
  // The table spells this unit with the micro sign; this accepts the plain-letter form.
  if (equalNoCase(text, u"um")) return vxUnitUm;
  // The names, the lengths first; row 10 never matches by itself.
  for (int id = 0; id < vxUnitCount; ++id)
    if (id != vxUnitUnknown && equalNoCase(text, gUnitNames[id])) return id;
  for (int id = vxUnitPixels; id <= vxUnitInch; ++id)
    if (equalNoCase(text, gUnitShortNames[id])) return id;
  for (int id = vxUnitPixels; id <= vxUnitInch; ++id)
    if (equalNoCase(text, gUnitLongNames[id])) return id;
  // Starts after the unknown row, whose texts thus lead to the same result as no match.
  for (int id = vxUnitDeg; id < vxUnitCount; ++id)
    if (equalNoCase(text, gUnitShortNames[id]) || equalNoCase(text, gUnitLongNames[id])) return id;
  return vxUnitUnknown;
}

int Get_Unit_Default(int unitType) { return typeRow(unitType).defaultUnit; }
const vxwchar* Get_UnitType_Name(int unitType) { return gUnitTypeNames[isUnitType(unitType) ? unitType : 0]; }
int Get_UnitType_NumUnits(int unitType) { return typeRow(unitType).numUnits; }

// The index should lie below Get_UnitType_NumUnits and is not checked: for time, index 2 gives 14
// + 2 = 16, seconds. Types without a list return their firstUnit for any index.
int Get_UnitType_Unit(int unitType, int index) {
  const UnitTypeRow& row = typeRow(unitType);
  // Unsigned: an index far out of the contract must not overflow.
  return row.indexed ? static_cast<int>(static_cast<unsigned>(row.firstUnit) + static_cast<unsigned>(index))
                     : row.firstUnit;
}

// Reads back the compound names that the type-aware functions write, so area and volume texts must
// carry their superscript.
int Get_UnitType_ID(int unitType, const vxwchar* text) {
  if (!text) return vxUnitUnknown;
  switch (unitType) {
    case vxUnitTypeArea:
    case vxUnitTypeVolume: {
      // Drop the superscript (whatever the last unit is).
      copyBounded(gIdText, kCompound, text);
      std::size_t length = std::char_traits<vxwchar>::length(gIdText);
      // "mm" with its superscript becomes "mm" and finds the millimetre; without one, "mm" would
      // be cut to "m" and read as metre.
      if (length > 0) gIdText[length - 1] = 0;
      return Get_Unit_ID(gIdText);
    }
    case vxUnitTypeVelocity: {
      std::size_t slash = 0;
      while (text[slash] != 0 && text[slash] != u'/') ++slash;
      // No unit name is anywhere near 32 units long: a longer part is no unit.
      if (text[slash] != u'/' || slash > static_cast<std::size_t>(kEntry)) return vxUnitUnknown;
      // The part before the slash has at most 32 units, which leaves the last of the 33 places for
      // the NUL.
      for (std::size_t i = 0; i < slash; ++i) gIdText[i] = text[i];
      gIdText[slash] = 0;
      const int length = Get_Unit_ID(gIdText);
      const int time = Get_Unit_ID(text + slash + 1);
      // One unreadable half makes the whole text unknown; packing it would yield an id that looks
      // valid.
      if (length == vxUnitUnknown || time == vxUnitUnknown) return vxUnitUnknown;
      // The inverse of velocityLength and velocityTime. The 1 added to the length keeps pixels, id
      // 0, apart from a plain time id: pixels per second is 116, not 16.
      return (length + 1) * 100 + time;
    }
    default: return Get_Unit_ID(text);
  }
}

const vxwchar* Get_UnitType_LongName(int unitType, int unitId) {
  // For area the micrometre gives "Micrometers" plus the superscript, and velocity 316 gives
  // "Micrometers/Seconds". A caller needing two such names must copy the first.
  return typeAwareName(unitType, unitId, gCompoundLongName, gUnitLongNames);
}

const vxwchar* Get_UnitType_ShortName(int unitType, int unitId) {
  return typeAwareName(unitType, unitId, gCompoundShortName, gUnitShortNames);
}

// The decimetre has a group to itself, and mil, inch and Fahrenheit share one. All other ids get
// 6, including those outside the table.
int GetUnitGroup(int unitId) {
  if (unitId == vxUnitDm) return 2;
  if (unitId == vxUnitMil || unitId == vxUnitInch || unitId == vxUnitFahrenheit) return 1;
  return 6;
}

}  // extern "C"

// Must run before the first lookup by name or id, since those read the tables without filling
// them. The result can be dropped, as InitUnitTables returns only VX_OK.
void qdr_internal::setup::UnitTables() { InitUnitTables(); }
