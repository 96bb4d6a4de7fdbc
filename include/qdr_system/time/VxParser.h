// VxParser.h - the free-text date and time reader of 8-bit text
// (VX_ParseDateTime) and its word trie (CVxParser).
//
// VX_ParseDateTime knows numbers, the week-day and month names with their
// short forms and "am"/"pm" (all translated through the message catalogs, so
// a host's catalog adds its language), the period and the English ordinal
// suffixes, and the separators ":", "/", "-", ",". Words match byte for byte:
// the vocabulary is lower case. Forms: a lone number (an hour below 24, else
// a year), day and month in either order with a year ("5 3 2021", "3 25
// 2021"), "5. march 2021", "5th march 2021", "5.3.2021", "march 5, 2021",
// "5 march 2021", "2021-03-05", "3/5/2021" (month first), "2021/3/5", "5-3",
// "3-25", and a time "10:30[:15] [am|pm]" alone (the year becomes 9999) or
// after a date. Thread-safe; no state between calls.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/time/CVxDateTime.h"

#include <cstdint>

// A byte trie of up to 1000 nodes, each with a word class and index, in one
// zero-filled block from CVxAlloc that the destructor frees. Not copyable.
class QDR_API CVxParser {
 public:
  static constexpr unsigned kNodeCount = 1000;
  // Classes of Lookup: 0 no word, 0xFFFFFFFF a number, else the class the
  // word was entered with.
  static constexpr unsigned kNumber = 0xFFFFFFFFu;

  CVxParser();
  CVxParser(const CVxParser&) = delete;
  CVxParser& operator=(const CVxParser&) = delete;

  // The virtual table's order, which modules built against it rely on:
  // Lookup, Reset, AddWord, then the destructor.

  // The class of the beginning of the text: the walk goes as far as the trie
  // allows (not to the longest whole word) or reads a run of digits. *length
  // gets the bytes read; *indexPlusOne (optional) the word's index + 1 (0 for
  // a number). A null text or length gives 0.
  virtual unsigned Lookup(const char* text, unsigned* length, unsigned* indexPlusOne = nullptr) const;
  // Empties the trie (the root stays); 0.
  virtual int Reset();
  // Enters the word; a later word that ends at the same node replaces class
  // and index (an index of 0xFFFFFFFF increases the stored one instead). 0;
  // VX_E_OUTOFMEMORY (reported, the trie unchanged) when the nodes run out,
  // VX_E_BADARG for a null word or a trie without memory.
  virtual int AddWord(const char* word, unsigned wordClass, unsigned index);
  virtual ~CVxParser();

 private:
  struct Node;
  unsigned m_count;
  Node* m_nodes;
};

// Reads the text into *dateTime: first today 00:00:00.000 local, then the
// day, month, year and time the text gives, set at once at the end (so the
// result never depends on today's day of the month). Returns the bytes of
// the text the parse used (a trailing separator not counted), or -1 when the
// text is no accepted form or its fields form no date; *dateTime is then
// today at 00:00, or the fields read before the failure when they form one.
// Years beyond 16 bits are taken as SetYear takes them; a year no value
// holds is refused with Set's report. A null text or date-time gives -1.
QDR_API int VX_ParseDateTime(const char* text, CVxDateTime* dateTime);
