// db_types.h - the interfaces of the family's database objects, which another
// module implements and hands to the library (SVxThumbnailDescription's Init
// reads a record's table, session, user and id through them).
//
// What a caller and an implementer must know:
// - Every operation returns VX_OK or a negative result code. An operation
//   that hands out an object (GetTable, GetSession, GetUser, GetField) gives
//   it with one reference on VX_OK, and the receiver calls Release once when
//   it is done with it; on any other result it hands out nothing.
// - Objects passed in (a record, a recordset) stay owned by the caller.
// - The library calls them on the caller's thread and takes no lock of its
//   own; an implementation decides whether its objects may be shared.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

class CVxDateTime;
class CVxVariant;

// What every database object has: its release.
class QDR_API IVxDBObject {
 public:
  // Gives up the reference the caller holds; the object may be gone after it.
  virtual void Release() = 0;

 protected:
  virtual ~IVxDBObject() = default;
};

class QDR_API IVxDBUser : public IVxDBObject {
 public:
  // The user's account name. `option` is the implementation's own switch;
  // the library passes false.
  virtual int GetAccountName(CVxStringW& accountName, bool option) = 0;
};

class QDR_API IVxDBSession : public IVxDBObject {
 public:
  // The user of the session (one reference for the caller).
  virtual int GetUser(IVxDBUser*& user) = 0;
  virtual int GetName(CVxStringW& name) = 0;
};

class QDR_API IVxDBField : public IVxDBObject {
 public:
  virtual int GetUniqueName(CVxStringW& uniqueName) = 0;
};

class QDR_API IVxDBTable : public IVxDBObject {
 public:
  // The session the table belongs to (one reference for the caller).
  virtual int GetSession(IVxDBSession*& session) = 0;
  virtual int GetUniqueName(CVxStringW& uniqueName) = 0;
  // The field at the index (one reference for the caller).
  virtual int GetField(unsigned int fieldIndex, IVxDBField*& field) = 0;
};

// One record of a table.
class QDR_API IVxDBRecord : public IVxDBObject {
 public:
  // The table of the record (one reference for the caller).
  virtual int GetTable(IVxDBTable*& table) = 0;
  virtual int GetTimeStamp(CVxDateTime& timeStamp) = 0;
  // The record's id: a node holding a 64-bit integer.
  virtual int GetRecordId(CVxVariant& id) = 0;
};

// The rows a query gave.
class QDR_API IVxDBRecordset : public IVxDBObject {
 public:
  // The table the rows come from (one reference for the caller).
  virtual int GetTable(IVxDBTable*& table) = 0;
  // The id and the time stamp of a row; either pointer may be null when the
  // caller does not need that value.
  virtual int GetRowIdAndTimeStamp(unsigned int row, CVxVariant* id, CVxDateTime* timeStamp) = 0;
};
