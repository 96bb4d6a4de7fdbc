// The unit catalogue: names, lookups by text, type-aware names.
#include "qdr_system/units/VxUnits.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected answers stand here as literal tables, and the catalogue's functions are compared
// against them in both directions: from id to names and type, and from text back to id. Plain
// units use their row number as id, while a velocity packs two of them into one number, (length id
// + 1) * 100 + time id. The helper copies the returned characters into a string, so comparisons go
// by content and a null pointer fails as "(null)" instead of crashing. No test prepares the tables
// for another.
std::u16string text(const vxwchar* s) { return s ? std::u16string(s) : u"(null)"; }

TEST(Units, TablesAreFilledAtLoadWithExactUnits) {
  // No call of InitUnitTables here: the load step made them.
  EXPECT_EQ(text(Get_Unit_Name(2)), u"\u00B5m");
  EXPECT_EQ(text(Get_Unit_ShortName(22)), u"\u00B0C");
  EXPECT_EQ(text(Get_Unit_LongName(24)), u"Degrees Fahrenheit");
  // The short name of "val" has to be a real empty string; a null pointer would come out of text()
  // as "(null)" and fail.
  EXPECT_EQ(text(Get_Unit_ShortName(20)), u"");
  EXPECT_EQ(text(Get_Unit_ShortName(15)), u"m");  // minutes share metres' short name
  EXPECT_EQ(text(Get_UnitType_Name(11)), u"Velocity");
  EXPECT_EQ(InitUnitTables(), 0);  // again: nothing changes
  // Read after the repeated call, so a second fill that disturbed the strings would show here.
  EXPECT_EQ(text(Get_Unit_Name(26)), u"\u00B5mol");
}

// Every row of the catalogue, typed from the family's unit table: id (the
// row), name, short name, long name and type. µ is U+00B5, ° is U+00B0.
TEST(Units, TheWholeCatalogue) {
  struct Row {
    const char16_t* name;
    const char16_t* shortName;
    const char16_t* longName;
    int type;
  };
  // The position is the id: "celsius" is 22 because 22 rows stand before it. A row inserted in the
  // middle would shift the ids of those after it.
  const Row rows[31] = {
      {u"pixels", u"px", u"Pixels", 1},
      {u"nm", u"nm", u"Nanometers", 1},
      {u"\u00B5m", u"\u00B5m", u"Micrometers", 1},
      {u"mm", u"mm", u"Millimeters", 1},
      {u"cm", u"cm", u"Centimeters", 1},
      {u"dm", u"dm", u"Decimeters", 1},
      {u"m", u"m", u"Meters", 1},
      {u"km", u"km", u"Kilometers", 1},
      {u"mil", u"mil", u"Mils", 1},
      {u"inch", u"in", u"Inches", 1},
      {u"unknown", u"??", u"Unknown", 0},
      {u"deg", u"deg", u"Degrees", 4},
      {u"rad", u"rad", u"Radians", 4},
      {u"grad", u"grad", u"grad", 4},
      {u"hour", u"h", u"Hours", 6},
      {u"min", u"m", u"Minutes", 6},
      {u"s", u"s", u"Seconds", 6},
      {u"ms", u"ms", u"Milliseconds", 6},
      {u"\u00B5s", u"\u00B5s", u"Microseconds", 6},
      {u"ns", u"ns", u"Nanoseconds", 6},
      {u"val", u"", u"Value", 7},
      {u"percent", u"%", u"Percents", 7},
      {u"celsius", u"\u00B0C", u"Degrees Celsius", 8},
      {u"kelvin", u"K", u"Kelvins", 8},
      {u"fahrenheit", u"\u00B0F", u"Degrees Fahrenheit", 8},
      {u"nmol", u"nM", u"Nanomoles", 10},
      {u"\u00B5mol", u"\u00B5M", u"Micromoles", 10},
      {u"mmol", u"mM", u"Millimoles", 10},
      {u"mol", u"M", u"Moles", 10},
      {u"mBar", u"mBar", u"Millibars", 0},
      {u"Bar", u"Bar", u"Bars", 0},
  };
  for (int id = 0; id < 31; ++id) {
    const Row& r = rows[id];
    EXPECT_EQ(text(Get_Unit_Name(id)), r.name) << id;
    EXPECT_EQ(text(Get_Unit_ShortName(id)), r.shortName) << id;
    EXPECT_EQ(text(Get_Unit_LongName(id)), r.longName) << id;
    EXPECT_EQ(Get_Unit_Type(id), r.type) << id;
  }
}

TEST(Units, OutOfRangeIdsAndTypesGiveTheUnknownAnswers) {
  // 31 is the first id past the last row, 30.
  for (int id : {31, -1, 1000, INT_MIN}) {
    // These are the texts of row 10, so the name alone can't tell a bad id from the real "unknown"
    // unit.
    EXPECT_EQ(text(Get_Unit_Name(id)), u"unknown");
    EXPECT_EQ(text(Get_Unit_ShortName(id)), u"??");
    EXPECT_EQ(text(Get_Unit_LongName(id)), u"Unknown");
    EXPECT_EQ(Get_Unit_Type(id), 0);
  }
  for (int type : {13, -1, INT_MAX}) {
    EXPECT_EQ(text(Get_UnitType_Name(type)), u"No unit");
    // 10 is the id of the "unknown" row, so the answer can be passed on to the name lookups.
    EXPECT_EQ(Get_Unit_Default(type), 10);
    EXPECT_EQ(Get_UnitType_NumUnits(type), 0);
    EXPECT_EQ(Get_UnitType_Unit(type, 3), 10);
  }
  // The two pressure units share type 0 with "unknown"; type 0 therefore doesn't prove that an id
  // is out of range.
  EXPECT_EQ(Get_Unit_Type(29), 0);
  EXPECT_EQ(Get_Unit_Type(30), 0);
  EXPECT_EQ(Get_Unit_Type(10), 0);
}

TEST(Units, TypesDefaultsAndSelectableUnits) {
  struct Row {
    int type, count, defaultUnit, unit0, unit1;
  };
  // Types 2 and 3 offer the same ten lengths as type 1. An index past the end has no uniform
  // answer: type 5 has one unit and repeats it for index 1, types 0 and 9 give 10, types 11 and 12
  // give 0. The default 316 of type 11 is (2 + 1) * 100 + 16, micrometers per second.
  const Row rows[] = {{0, 0, 10, 10, 10}, {1, 10, 2, 0, 1},   {2, 10, 2, 0, 1},    {3, 10, 2, 0, 1},
                      {4, 3, 11, 11, 12}, {5, 1, 1, 1, 1},    {6, 6, 16, 14, 15},  {7, 2, 21, 20, 21},
                      {8, 3, 22, 22, 23}, {9, 0, 10, 10, 10}, {10, 4, 25, 25, 26}, {11, 0, 316, 0, 0},
                      {12, 0, 10, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(Get_UnitType_NumUnits(r.type), r.count) << r.type;
    EXPECT_EQ(Get_Unit_Default(r.type), r.defaultUnit) << r.type;
    EXPECT_EQ(Get_UnitType_Unit(r.type, 0), r.unit0) << r.type;
    EXPECT_EQ(Get_UnitType_Unit(r.type, 1), r.unit1) << r.type;
  }
  for (int id = 0; id <= 30; ++id) {
    const int type = Get_Unit_Type(id);
    // Ids 10, 29 and 30 have type 0, which lists no units, so they can't be found through their
    // type.
    if (type == 0) continue;
    bool listed = false;
    for (int i = 0; i < Get_UnitType_NumUnits(type); ++i) listed |= Get_UnitType_Unit(type, i) == id;
    EXPECT_TRUE(listed) << id;
  }
  EXPECT_EQ(GetUnitGroup(5), 2);
  EXPECT_EQ(GetUnitGroup(8), 1);
  EXPECT_EQ(GetUnitGroup(24), 1);
  EXPECT_EQ(GetUnitGroup(2), 6);
}

TEST(Units, IdsByTextFollowTheSearchOrder) {
  struct Case {
    const vxwchar* text;
    int id;
  };
  // Case is ignored, and where a text fits two rows the lower id is expected: "M" gives metres (6)
  // although it is the short name of moles (28), and "mM" gives 3, not 27. "um" is accepted for
  // the micro sign. The empty text matches the empty short name of row 20.
  const Case cases[] = {{u"m", 6},          {u"h", 14},   {u"in", 9},       {u"Inches", 9},  {u"INCHES", 9},
                        {u"M", 6},          {u"mM", 3},   {u"nM", 1},       {u"\u00B5M", 2}, {u"K", 23},
                        {u"%", 21},         {u"", 20},    {u"unknown", 10}, {u"??", 10},     {u"um", 2},
                        {u"UM", 2},         {u"min", 15}, {u"Minutes", 15}, {u"s", 16},      {u"\u00B0f", 24},
                        {u"Millibars", 29}, {u"bar", 30}, {u"xyz", 10},     {u"pixels", 0},  {u"px", 0}};
  for (const Case& c : cases) EXPECT_EQ(Get_Unit_ID(c.text), c.id) << qdr_test::toUtf8(c.text);
  // Null means no unit, unlike the empty text, which is unit 20.
  EXPECT_EQ(Get_Unit_ID(nullptr), 10);
  // Every unit is found by its name (row 10 by falling through).
  for (int id = 0; id <= 30; ++id) EXPECT_EQ(Get_Unit_ID(Get_Unit_Name(id)), id) << id;
}

TEST(Units, TypeAwareIds) {
  struct Case {
    int type;
    const vxwchar* text;
    int id;
  };
  // For areas and volumes the last character is dropped whatever it is: "mm" as an area leaves
  // "m", hence 6. A velocity needs a slash and two known parts: "km/hour" is (7 + 1) * 100 + 14 =
  // 814. The added 1 keeps "px/s" (116) apart from plain seconds (16), as pixels have id 0.
  const Case cases[] = {
      {2, u"\u00B5m\u00B2", 2}, {2, u"mm", 6},         {3, u"cm\u00B3", 4},  {2, u"", 20},
      {11, u"\u00B5m/s", 316},  {11, u"px/s", 116},    {11, u"\u00B5m", 10}, {11, u"xx/s", 10},
      {11, u"mm/xx", 10},       {11, u"km/hour", 814}, {1, u"mm", 3},        {6, u"ms", 17},
  };
  for (const Case& c : cases) EXPECT_EQ(Get_UnitType_ID(c.type, c.text), c.id) << qdr_test::toUtf8(c.text);
  EXPECT_EQ(Get_UnitType_ID(11, nullptr), 10);
  // Parts longer than any name: no unit, whatever the buffer holds.
  const std::u16string longPart = std::u16string(40, u'm') + u"/s";
  EXPECT_EQ(Get_UnitType_ID(11, longPart.c_str()), 10);
  const std::u16string longArea(100, u'x');
  EXPECT_EQ(Get_UnitType_ID(2, longArea.c_str()), 10);
}

TEST(Units, TypeAwareNames) {
  // 316 splits into 316 / 100 - 1 = 2 and 316 % 100 = 16.
  EXPECT_EQ(text(Get_UnitType_LongName(11, 316)), u"Micrometers/Seconds");
  EXPECT_EQ(text(Get_UnitType_ShortName(11, 316)), u"\u00B5m/s");
  EXPECT_EQ(text(Get_UnitType_LongName(2, 3)), u"Millimeters\u00B2");
  EXPECT_EQ(text(Get_UnitType_ShortName(2, 3)), u"mm\u00B2");
  EXPECT_EQ(text(Get_UnitType_ShortName(3, 9)), u"in\u00B3");
  EXPECT_EQ(text(Get_UnitType_LongName(1, 31)), u"Unknown");
  EXPECT_EQ(text(Get_UnitType_ShortName(6, -5)), u"??");
  // The power sign is added even to the fallback name.
  EXPECT_EQ(text(Get_UnitType_LongName(2, 99)), u"Unknown\u00B2");
  // Two long names that do not fit are cut at 32 units.
  const std::u16string cut = text(Get_UnitType_LongName(11, 2324));
  // 2324 pairs units 22 and 24, so the parts needn't be a length and a time. The full text has 34
  // units, and the cut drops the final "it".
  EXPECT_EQ(cut, std::u16string(u"Degrees Celsius/Degrees Fahrenheit").substr(0, 32));
  // Round trip of every length/time velocity through its short name; the
  // minutes' short name "m" reads back as metres.
  for (int length = 0; length <= 9; ++length)
    for (int time = 14; time <= 19; ++time) {
      const int id = (length + 1) * 100 + time;
      const std::u16string name = text(Get_UnitType_ShortName(11, id));
      // For millimeters per minute, 415 is written "mm/m" and read back as 406: the part after the
      // slash is not required to be a time.
      EXPECT_EQ(Get_UnitType_ID(11, name.c_str()), time == 15 ? (length + 1) * 100 + 6 : id) << qdr_test::toUtf8(name);
    }
}

}  // namespace
