// SVxThumbnailDescription.cpp - thumbnail locations from files and database
// records, and the pieces of a location text.
#include "qdr_system/types/SVxThumbnailDescription.h"

#include "qdr_system/time/CVxDateTime.h"
#include "qdr_system/types/db_types.h"
#include "qdr_system/variant/CVxVariant.h"

#include "w32_system/VxFile.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

constexpr std::u16string_view kFilePrefix = u"file://";
constexpr std::u16string_view kDBPrefix = u"db://";

bool startsWith(const CVxStringW& text, std::u16string_view prefix) {
  return std::u16string_view(text.GetString(), text.GetLength()).starts_with(prefix);
}

// One reference obtained from a database object, released at the end of the
// scope. Only VX_OK with an object counts as obtained: what an object hands
// out with a failure status is not the caller's to release.
template <class T>
class Obtained {
 public:
  Obtained() = default;
  ~Obtained() {
    if (m_object) m_object->Release();
  }
  Obtained(const Obtained&) = delete;
  Obtained& operator=(const Obtained&) = delete;

  template <class Call>
  bool take(Call&& call) {
    T* object = nullptr;
    if (call(object) == VX_OK && object) m_object = object;
    return m_object != nullptr;
  }
  T* operator->() const { return m_object; }

 private:
  T* m_object = nullptr;
};

// "file://" and the absolute form of the path; the path as given when the
// platform has no absolute form for it.
CVxStringW fileLocation(const vxwchar* path) {
  CVxStringW location(kFilePrefix.data());
  unsigned int length = 0;
  if (VX_GetUNCPath(path, nullptr, &length) != VX_OK) return location += path;
  std::vector<vxwchar> buffer(static_cast<std::size_t>(length) + 1, u'\0');
  if (VX_GetUNCPath(path, buffer.data(), &length) != VX_OK) {
    VX_REPORT(u"VX_GetUNCPath(wszFilePath, wszUNCPath, &uiUNCBufferSize) != VX_OK", nullptr);
    return location += path;
  }
  return location += buffer.data();
}

// The unique name of the field at the index of the source's table; empty
// when the table or the field cannot be had.
template <class Source>
CVxStringW fieldNameAt(Source* source, unsigned int fieldIndex) {
  CVxStringW name;
  Obtained<IVxDBTable> table;
  if (!table.take([source](IVxDBTable*& t) { return source->GetTable(t); })) return name;
  Obtained<IVxDBField> field;
  if (!field.take([&table, fieldIndex](IVxDBField*& f) { return table->GetField(fieldIndex, f); })) return name;
  if (field->GetUniqueName(name) != VX_OK) VX_REPORT(u"pField->GetUniqueName(wsFieldUName) != VX_OK", nullptr);
  return name;
}

// Appends account "@" session "/" table of the source's table. One text
// serves the three names, so a failed call appends what it left there.
template <class Source>
void appendTablePath(CVxStringW& location, Source* source) {
  Obtained<IVxDBTable> table;
  if (!table.take([source](IVxDBTable*& t) { return source->GetTable(t); })) {
    VX_TRACE(u"Failed to retrieve the table.");
    location += u"@/";
    return;
  }
  CVxStringW text;
  {
    Obtained<IVxDBSession> session;
    if (!session.take([&table](IVxDBSession*& s) { return table->GetSession(s); })) {
      VX_TRACE(u"Failed to retrieve the session.");
      location += u"@";
    } else {
      {
        Obtained<IVxDBUser> user;
        if (!user.take([&session](IVxDBUser*& u) { return session->GetUser(u); })) {
          VX_TRACE(u"Failed to retrieve user of the session.");
        } else {
          if (user->GetAccountName(text, false) != VX_OK)
            VX_REPORT(u"pUser->GetAccountName(wsText, false) != VX_OK", nullptr);
          location += text;
        }
      }
      location += u"@";
      if (session->GetName(text) != VX_OK) VX_REPORT(u"pSession->GetName(wsText) != VX_OK", nullptr);
      location += text;
    }
  }
  location += u"/";
  if (table->GetUniqueName(text) != VX_OK) VX_REPORT(u"pTable->GetUniqueName(wsText) != VX_OK", nullptr);
  location += text;
}

// Appends "/" id "/" field after a successful id read. The id is read as a
// 64-bit integer with its status, so a 32-bit id or a node without a value
// is read safely; one that gives no integer fails with VX_E_NOTFOUND.
int appendRecordId(CVxStringW& location, int idStatus, const CVxVariant& id, const CVxStringW& fieldUniqueName) {
  if (idStatus != VX_OK) return idStatus;
  bool ok = false;
  const __int64 value = id.GetVx_int64(&ok);
  if (!ok) return VX_E_NOTFOUND;
  location.AppendFormat(u"/%I64d/%s", value, fieldUniqueName.GetString());
  return VX_OK;
}

// A node the database object may give any kind of value.
CVxVariant idNode() {
  CVxVariant id;
  id.EnableTypeChange(true);
  return id;
}

bool refuseNull(const void* object) {
  if (object) return false;
  VX_REPORT(u"object != NULL", u"Error: no database object given.");
  return true;
}

enum class DBPiece { User, Session, Table, RecordId, Field };

// The pieces by the positions of the separators after "db://": "@", then
// three "/". A missing separator gives the index -1, and the arithmetic
// goes on with it (a negative length takes the rest of the text).
CVxStringW extractDBPiece(const CVxStringW& location, DBPiece piece) {
  if (!SVxThumbnailDescription::IsDBLoc(location)) VX_REPORT(u"!IsDBLoc(wsLocation)", nullptr);
  auto find = [&location](char16_t unit, int start) {
    return location.Find(unit, static_cast<unsigned __int64>(start));
  };
  auto mid = [&location](int start, int count) { return location.Mid(static_cast<unsigned __int64>(start), count); };
  const int start = static_cast<int>(kDBPrefix.size());
  const int a = find(u'@', start);
  if (piece == DBPiece::User) return mid(start, a - start);
  const int b = find(u'/', a + 1);
  if (piece == DBPiece::Session) return mid(a + 1, b - a - 1);
  const int c = find(u'/', b + 1);
  if (piece == DBPiece::Table) return mid(b + 1, c - b - 1);
  const int d = find(u'/', c + 1);
  if (piece == DBPiece::RecordId) return mid(c + 1, d - c - 1);
  return mid(d + 1, -1);
}

}  // namespace

int SVxThumbnailDescription::Init(const SVxThumbnailDescription& other) {
  wsLocation = other.wsLocation;
  dTimeStamp = other.dTimeStamp;
  ullSize = other.ullSize;
  return VX_OK;
}

int SVxThumbnailDescription::Init(const vxwchar* filePath) {
  wsLocation.Empty();
  dTimeStamp = 0.0;
  ullSize = 0;
  if (refuseNull(filePath)) return VX_E_BADARG;
  VX_HFILE file = nullptr;
  const int status = VX_OpenFile(filePath, VX_FILE_READ, 3, 0xFFFFFFFFu, &file);
  if (status != VX_OK) return status;
  std::tm created{}, written{};
  if (VX_GetFileTimes(file, &created, nullptr, &written) == VX_OK)
    dTimeStamp = std::max(CVxDateTime(created).GetJulianDayNumber(), CVxDateTime(written).GetJulianDayNumber());
  else
    VX_TRACE(u"Failed to read last modify time from the file '%s'.", filePath);
  unsigned __int64 size = 0;
  if (VX_GetFileSize(file, &size) == VX_OK)
    ullSize = size;
  else
    VX_TRACE(u"Failed to read size of the file '%s'.", filePath);
  VX_CloseFile(file);
  wsLocation = fileLocation(filePath);
  return VX_OK;
}

int SVxThumbnailDescription::Init(const vxwchar* filePath, double timeStamp, std::uint64_t size) {
  if (refuseNull(filePath)) return VX_E_BADARG;
  wsLocation = fileLocation(filePath);
  dTimeStamp = timeStamp;
  ullSize = size;
  return VX_OK;
}

int SVxThumbnailDescription::Init(IVxDBRecord* record, const CVxStringW& fieldUniqueName) {
  if (refuseNull(record)) return VX_E_BADARG;
  ullSize = 0;
  wsLocation = kDBPrefix.data();
  CVxDateTime timeStamp;  // the invalid date-time until the record fills it
  if (record->GetTimeStamp(timeStamp) != VX_OK) VX_REPORT(u"pRecord->GetTimeStamp(aTimeStamp) != VX_OK", nullptr);
  dTimeStamp = timeStamp.GetJulianDayNumber();
  appendTablePath(wsLocation, record);
  CVxVariant id = idNode();
  const int status = record->GetRecordId(id);
  return appendRecordId(wsLocation, status, id, fieldUniqueName);
}

int SVxThumbnailDescription::Init(IVxDBRecord* record, unsigned int fieldIndex) {
  if (refuseNull(record)) return VX_E_BADARG;
  return Init(record, fieldNameAt(record, fieldIndex));
}

int SVxThumbnailDescription::Init(IVxDBRecordset* recordset, unsigned int row, const CVxStringW& fieldUniqueName,
                                  double timeStamp) {
  if (refuseNull(recordset)) return VX_E_BADARG;
  ullSize = 0;
  wsLocation = kDBPrefix.data();
  dTimeStamp = timeStamp;
  appendTablePath(wsLocation, recordset);
  CVxVariant id = idNode();
  const int status = recordset->GetRowIdAndTimeStamp(row, &id, nullptr);
  return appendRecordId(wsLocation, status, id, fieldUniqueName);
}

int SVxThumbnailDescription::Init(IVxDBRecordset* recordset, unsigned int row, unsigned int fieldIndex,
                                  double timeStamp) {
  if (refuseNull(recordset)) return VX_E_BADARG;
  return Init(recordset, row, fieldNameAt(recordset, fieldIndex), timeStamp);
}

namespace {

// The row's own time stamp as a Julian day; the status of reading it.
int rowTimeStamp(IVxDBRecordset* recordset, unsigned int row, double& julianDay) {
  CVxDateTime timeStamp;
  const int status = recordset->GetRowIdAndTimeStamp(row, nullptr, &timeStamp);
  if (status == VX_OK) julianDay = timeStamp.GetJulianDayNumber();
  return status;
}

}  // namespace

int SVxThumbnailDescription::Init(IVxDBRecordset* recordset, unsigned int row, const CVxStringW& fieldUniqueName) {
  if (refuseNull(recordset)) return VX_E_BADARG;
  double julianDay = 0.0;
  const int status = rowTimeStamp(recordset, row, julianDay);
  return status == VX_OK ? Init(recordset, row, fieldUniqueName, julianDay) : status;
}

int SVxThumbnailDescription::Init(IVxDBRecordset* recordset, unsigned int row, unsigned int fieldIndex) {
  if (refuseNull(recordset)) return VX_E_BADARG;
  double julianDay = 0.0;
  const int status = rowTimeStamp(recordset, row, julianDay);
  return status == VX_OK ? Init(recordset, row, fieldIndex, julianDay) : status;
}

bool SVxThumbnailDescription::IsFileLoc(const CVxStringW& location) { return startsWith(location, kFilePrefix); }
bool SVxThumbnailDescription::IsDBLoc(const CVxStringW& location) { return startsWith(location, kDBPrefix); }

CVxStringW SVxThumbnailDescription::ExtractFilePath(const CVxStringW& location) {
  if (!IsFileLoc(location)) VX_REPORT(u"!IsFileLoc(wsLocation)", nullptr);
  return location.Mid(kFilePrefix.size());
}

CVxStringW SVxThumbnailDescription::ExtractDBUser(const CVxStringW& location) {
  return extractDBPiece(location, DBPiece::User);
}
CVxStringW SVxThumbnailDescription::ExtractDBSession(const CVxStringW& location) {
  return extractDBPiece(location, DBPiece::Session);
}
CVxStringW SVxThumbnailDescription::ExtractDBTable(const CVxStringW& location) {
  return extractDBPiece(location, DBPiece::Table);
}
CVxStringW SVxThumbnailDescription::ExtractDBRecID(const CVxStringW& location) {
  return extractDBPiece(location, DBPiece::RecordId);
}
CVxStringW SVxThumbnailDescription::ExtractDBField(const CVxStringW& location) {
  return extractDBPiece(location, DBPiece::Field);
}
