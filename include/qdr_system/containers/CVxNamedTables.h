// CVxNamedTables.h - two process-wide tables keyed by name, through which the
// modules of one process share small facts without knowing one another.
//
// CVxIntLookupTable maps a name to an integer that any module may set and
// read; CVxNamedReference keeps a reference count per name (an entry exists
// exactly while its count is above 0). Names are zero-terminated UTF-16 texts
// compared ordinally by code unit (letter case counts); a null name is the
// empty name.
//
// What a caller must know:
// - Any thread may call any member; each table has its own recursive lock,
//   held for the member's whole run.
// - The tables exist from the library's load on and are destroyed at its
//   unload. Memory exhausted while an entry is made raises std::bad_alloc.
#pragma once

#include "qdr_system/core/VxDefs.h"

class QDR_API CVxIntLookupTable {
 public:
  static bool ExistsEntry(const char16_t* name);
  // The name's value; 0 when there is no entry (none is made).
  static int GetInt(const char16_t* name);
  // Makes the entry or replaces its value.
  static void SetInt(const char16_t* name, int value);
  // Entries now (for diagnostics and tests).
  static unsigned int GetCount();
};

class QDR_API CVxNamedReference {
 public:
  // Adds one to the name's count (making the entry); returns the new count.
  static int AddRef(const char16_t* name);
  // The count; 0 when there is no entry.
  static int GetRefCount(const char16_t* name);
  // -1 when there is no entry; else subtracts one, removes the entry at 0 and
  // returns the new count.
  static int Release(const char16_t* name);
  // Entries now (for diagnostics and tests).
  static unsigned int GetCount();
};
