// SVxThumbnailDescription.h - where a thumbnail image comes from: a location
// text naming a file or a field of a database record, with a time stamp and
// a size, so that a cache can tell whether its thumbnail is still current.
//
// Location forms (stored and compared as plain text):
//   "file://" + the file's absolute path (the path unchanged when the
//   platform gives none), e.g. "file:///data/plate1.nd2";
//   "db://" + account "@" session "/" table "/" record id "/" field,
//   e.g. "db://u1@s1/t1/42/f1".
//
// What a caller must know:
// - The pieces are not escaped: a name that holds "@" or "/" shifts what the
//   Extract functions give back. They report a location of the wrong form
//   (DiagAssertW) and extract from it all the same.
// - The time stamp is a Julian day number (CVxDateTime::GetJulianDayNumber):
//   a file's later file time; a record's or row's time stamp (a failed read
//   leaves the Julian day of the invalid date-time). The size is the file's
//   size in bytes, 0 for a database location.
// - The database forms release every object they obtain from the record or
//   recordset; failures of those objects are reported and the location is
//   built from what was obtained. Only the status of the id and of the
//   time-stamp read (the recordset forms without a time stamp) is returned.
// - uiExtra belongs to the caller: construction sets it to 0, copies carry
//   it, no Init changes it. A plain value without locks; moves copy.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstdint>

class IVxDBRecord;
class IVxDBRecordset;

struct QDR_API SVxThumbnailDescription {
  CVxStringW wsLocation;
  double dTimeStamp = 0.0;
  std::uint64_t ullSize = 0;
  std::uint32_t uiExtra = 0;

  SVxThumbnailDescription() = default;
  SVxThumbnailDescription(const SVxThumbnailDescription& other) = default;
  SVxThumbnailDescription(SVxThumbnailDescription&& other)
      : SVxThumbnailDescription(static_cast<const SVxThumbnailDescription&>(other)) {}
  SVxThumbnailDescription& operator=(const SVxThumbnailDescription& other) = default;
  SVxThumbnailDescription& operator=(SVxThumbnailDescription&& other) {
    return *this = static_cast<const SVxThumbnailDescription&>(other);
  }
  ~SVxThumbnailDescription() = default;

  // Location, time stamp and size of the other (not uiExtra); VX_OK.
  int Init(const SVxThumbnailDescription& other);
  // From the file: size and the later of its creation and last write times.
  // VX_OK, also when a time or the size cannot be read (a trace line says
  // so and the value stays 0); the status of opening the file (location
  // empty, time stamp and size 0) when it cannot be opened; VX_E_BADARG for
  // a null path.
  int Init(const vxwchar* filePath);
  // The location from the path; time stamp and size as given. VX_OK;
  // VX_E_BADARG for a null path.
  int Init(const vxwchar* filePath, double timeStamp, std::uint64_t size);
  // A field of a record, by name or by the field's index in the record's
  // table. The status of reading the record's id (VX_E_NOTFOUND, -9, also
  // for an id that is no integer; the location then ends after the table);
  // VX_E_BADARG for a null record.
  int Init(IVxDBRecord* record, const CVxStringW& fieldUniqueName);
  int Init(IVxDBRecord* record, unsigned int fieldIndex);
  // A field of a recordset's row with the given time stamp (a Julian day).
  int Init(IVxDBRecordset* recordset, unsigned int row, const CVxStringW& fieldUniqueName, double timeStamp);
  int Init(IVxDBRecordset* recordset, unsigned int row, unsigned int fieldIndex, double timeStamp);
  // The same with the row's own time stamp; when it cannot be read, its
  // status is returned and nothing changes.
  int Init(IVxDBRecordset* recordset, unsigned int row, const CVxStringW& fieldUniqueName);
  int Init(IVxDBRecordset* recordset, unsigned int row, unsigned int fieldIndex);

  // True when the text starts with "file://" (case counts).
  static bool IsFileLoc(const CVxStringW& location);
  // True when the text starts with "db://" (case counts).
  static bool IsDBLoc(const CVxStringW& location);
  // The text after "file://".
  static CVxStringW ExtractFilePath(const CVxStringW& location);
  // The pieces of a database location, cut at the first "@" after "db://"
  // and the next three "/". A missing separator counts as index -1 and the
  // cut goes on with it; a negative length takes the rest of the text (so
  // ExtractDBUser("db://u1") gives "u1").
  static CVxStringW ExtractDBUser(const CVxStringW& location);
  static CVxStringW ExtractDBSession(const CVxStringW& location);
  static CVxStringW ExtractDBTable(const CVxStringW& location);
  static CVxStringW ExtractDBRecID(const CVxStringW& location);
  static CVxStringW ExtractDBField(const CVxStringW& location);
};
