// CVxStringW.h - the library's text string: UTF-16 code units over one std::u16string.
//
// Lengths, indexes, counts and search results count 16-bit code units (a
// surrogate pair counts 2). "Not found" is -1. Copies are deep; there is no
// shared buffer and no lock: one string is used by one thread at a time (or
// read by several).
//
// What a caller must know:
// - The held string may contain NUL units (std::u16string input, AddChars),
//   but the copy constructor, copy assignment and every comparison stop at the
//   first NUL.
// - Narrow text (const char*, char) is converted with the host's LC_CTYPE: in
//   the "C"/"POSIX" locale each byte 0x00-0xFF becomes the unit of the same
//   value; in other locales glibc converts it (characters above U+FFFF become
//   surrogate pairs), and a byte that does not decode there (an invalid or
//   cut-short sequence) ends the narrow text: the string keeps what came
//   before it, nothing is reported. UTF-8 is used only by the members named
//   for it.
// - Bad indexes and null arguments give neutral results (0, -1, -6
//   VX_E_CHARINDEX, an unchanged string); no member throws, except that
//   FromStdStringUtf8/ToStdStringUtf8 raise std::range_error("bad conversion")
//   for input they cannot convert, and std::bad_alloc passes through.
// - Case-insensitive members use towlower/towupper of the current locale on
//   each unit.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QString;

class QDR_API CVxStringW {
 public:
  // --- construction and assignment --------------------------------------
  CVxStringW();
  // Copies the other's units up to its first NUL.
  CVxStringW(const CVxStringW& other);
  // Takes the other's whole buffer (NUL units included, so a move stays
  // O(1)); the source is left empty.
  CVxStringW(CVxStringW&& other) noexcept;
  // The whole standard string, NUL units included.
  CVxStringW(const std::u16string& text);
  CVxStringW(std::u16string&& text) noexcept;
  CVxStringW(const QString& text);
  // Narrow text converted with the host's LC_CTYPE; `capacity` (when not 0)
  // only reserves room. A null text gives an empty string.
  CVxStringW(const char* text, std::size_t capacity = 0);
  // A copy of the NUL-terminated text; `capacity` is only a reservation hint,
  // never a length. A null text gives an empty string.
  CVxStringW(const char16_t* text, std::size_t capacity = 0);
  // 32-bit wchar_t text is not the library's wide text.
  CVxStringW(const wchar_t* text, std::size_t capacity = 0) = delete;
  ~CVxStringW();

  // Copies up to the other's first NUL; self-assignment changes nothing.
  const CVxStringW& operator=(const CVxStringW& other);
  const CVxStringW& operator=(CVxStringW&& other) noexcept;
  // The whole standard string; self-assignment changes nothing.
  const CVxStringW& operator=(const std::u16string& text);
  const CVxStringW& operator=(std::u16string&& text) noexcept;
  const CVxStringW& operator=(const QString& text);
  // Converted narrow text; null empties the string.
  const CVxStringW& operator=(const char* text);
  // Copy of the text; null empties; a pointer into this string's own buffer is
  // handled (its own buffer itself changes nothing).
  const CVxStringW& operator=(const char16_t* text);
  const CVxStringW& operator=(const wchar_t* text) = delete;
  // The byte converted as a one-byte narrow text (NUL or an unconvertible
  // byte gives an empty string).
  const CVxStringW& operator=(char ch);
  // Exactly that one unit.
  const CVxStringW& operator=(char16_t ch);

  // --- appending --------------------------------------------------------
  // The operator+= members return the string so that both call forms work.
  // Inline: appends sit in hot loops.
  CVxStringW& operator+=(const CVxStringW& other) { return AddString(other); }  // the other's whole length
  CVxStringW& operator+=(const QString& text);
  CVxStringW& operator+=(const char16_t* text) { return AddString(text); }  // null adds nothing
  CVxStringW& operator+=(const char* text);                                 // converted; null adds nothing
  CVxStringW& operator+=(char16_t ch) { return AddChar(ch); }
  CVxStringW& AddString(const CVxStringW& other) {
    m_str.append(other.m_str);  // copes with other being *this
    return *this;
  }
  CVxStringW& AddString(const QString& text);
  CVxStringW& AddString(const char16_t* text) {
    if (text) m_str.append(text);
    return *this;
  }
  CVxStringW& AddString(const char* text);
  CVxStringW& AddChar(char16_t ch) {
    m_str.push_back(ch);
    return *this;
  }
  // The byte converted as a one-byte narrow text; nothing when it converts to nothing.
  CVxStringW& AddChar(char ch);
  // count >= 0: exactly that many units from `text` (they must exist; NULs
  // are kept); count < 0: the text up to its NUL. A null text adds nothing.
  void AddChars(const char16_t* text, int count);
  // Decimal digits, '-' for negative values.
  CVxStringW& AddInt(int value);
  // Fixed notation with `precision` digits after the point, "C" locale
  // (1.5, 3 -> "1.500"); a negative precision means 6; "inf"/"-inf"/"nan".
  CVxStringW& AddDouble(double value, int precision);
  // Appends the formatted text (legacy wide rules, see VxFormat.h); a null
  // format, or one that fails, appends nothing.
  CVxStringW& AppendFormat(const char16_t* format, ...);
  CVxStringW& AppendFormatV(const char16_t* format, va_list args);

  // --- access -----------------------------------------------------------
  unsigned __int64 GetLength() const { return m_str.size(); }
  // Capacity in units (not counting the terminating NUL).
  unsigned __int64 GetBufferLength() const { return m_str.capacity(); }
  bool IsEmpty() const { return m_str.empty(); }
  // NUL-terminated, never null; valid until the string changes.
  const char16_t* GetString() const { return m_str.c_str(); }
  operator const char16_t*() const { return m_str.c_str(); }
  const std::u16string& GetStdString() const { return m_str; }
  std::u16string_view GetView() const { return m_str; }
  QString GetQString() const;
  // The unit at the index; 0 at or past the end.
  char16_t operator[](unsigned __int64 index) const { return index < m_str.size() ? m_str[index] : u'\0'; }
  char16_t GetAt(unsigned __int64 index) const { return (*this)[index]; }
  // The last unit; 0 for an empty string.
  char16_t GetLastChar() const { return m_str.empty() ? u'\0' : m_str.back(); }
  // 0, or VX_E_CHARINDEX when the index is at or past the end (nothing changed).
  int SetAt(unsigned __int64 index, char16_t ch);
  // Reserves room for that many units; a negative count does nothing.
  void Preallocate(int count);
  // Length 0, capacity kept.
  CVxStringW& Empty();
  void Clear();
  void Reset();

  // --- comparison (ordinal on unsigned units, up to the first NUL) -------
  // A null text equals the empty string and ranks above every non-empty one.
  bool Equals(const CVxStringW& other) const;
  bool Equals(const char16_t* text) const;
  bool Equals(const char* text) const;  // the narrow text converted first
  bool Less(const CVxStringW& other) const;
  bool Less(const char16_t* text) const;
  bool Less(const char* text) const;
  bool LessEqual(const CVxStringW& other) const;
  bool LessEqual(const char16_t* text) const;
  bool LessEqual(const char* text) const;
  // -1, 0 or 1; a null text gives 0 for an empty string, else -1.
  int Compare(const char16_t* text) const;
  // As Compare, on towlower of each unit.
  int CompareNoCase(const char16_t* text) const;

  // --- search (index of the first unit of the match, or -1) --------------
  // A null text gives -1, a negative start finds nothing, an empty text is
  // found at start when start <= length.
  int Find(const char16_t* text, int start = 0) const;
  // -1 when start >= length.
  int Find(char16_t ch, unsigned __int64 start = 0) const;
  // As Find, on towlower of both sides; a null text counts as empty.
  int FindNoCase(const char16_t* text, int start = 0) const;
  // -1 when start, taken as unsigned, is >= length.
  int FindNoCase(char16_t ch, int start = 0) const;
  // The first unit at or after start that is in `set`; -1 for a null or
  // empty set or start >= length.
  int FindOneOf(const char16_t* set, unsigned __int64 start = 0) const;
  // Backwards from min(start, length - 1); a negative start searches the whole string.
  int ReverseFind(char16_t ch, int start = -1) const;
  // Backwards from the unit `start` units before the end (0: the last unit)
  // down to 0; -1 when start is negative or not below the length.
  int ReverseFindNoCase(char16_t ch, int start = 0) const;
  int Count(char16_t ch) const;

  // --- substrings (new strings; this one is unchanged) --------------------
  // n >= length gives the whole text up to its first NUL.
  CVxStringW Left(unsigned __int64 count) const;
  CVxStringW Right(unsigned __int64 count) const;
  // A negative count means to the end; empty when start >= length or count is 0.
  CVxStringW Mid(unsigned __int64 start, int count = -1) const;

  // --- editing ----------------------------------------------------------
  // Inserts `count` units of the text at pos (all of it for a negative or too
  // large count); pos == length appends, pos > length changes nothing.
  CVxStringW& Insert(const char16_t* text, unsigned __int64 pos, int count = -1);
  // Removes up to count units from pos (negative: to the end); pos > length changes nothing.
  CVxStringW& Delete(unsigned __int64 pos, int count = 1);
  // n >= length, or negative, empties the string.
  CVxStringW& DeleteLeft(int count);
  // n > length, or negative, empties the string.
  CVxStringW& DeleteRight(int count);
  // Shortens to n units; n > length changes nothing.
  CVxStringW& TruncateAt(unsigned __int64 length);
  // Remove the longest runs of units from `set` at both ends / the start / the
  // end; a null set means the space alone, an empty set removes nothing.
  CVxStringW& Trim(const char16_t* set = nullptr);
  CVxStringW& TrimLeft(const char16_t* set = nullptr);
  CVxStringW& TrimRight(const char16_t* set = nullptr);
  CVxStringW& MakeLower();
  CVxStringW& MakeUpper();
  // Removes every unit equal to ch; returns how many.
  int Remove(char16_t ch);
  // Replaces every occurrence, searching on after each inserted text; returns
  // the count. An empty or null search text changes nothing and gives 0; a null
  // replacement counts as empty.
  int Replace(const char16_t* search, const char16_t* replacement);
  int ReplaceNoCase(const char16_t* search, const char16_t* replacement);
  // Replaces count units at pos by the whole text; nothing unless count > 0,
  // pos >= 0 and pos + count <= length.
  CVxStringW& ReplaceAt(int pos, int count, const char16_t* text);
  // Appends '\' unless the last unit is one (an empty string becomes "\").
  CVxStringW& EndInSlash();

  // --- formatting (legacy wide rules, see VxFormat.h) ---------------------
  // Replace the text by the formatted output; a null format gives an empty text.
  // A format that fails leaves the text as it was: it fails when a narrow
  // text ("%hs", "%S") holds a byte sequence that is invalid or incomplete in
  // the host's multibyte locale (in the "C"/"POSIX" locale none is). A narrow
  // character ("%hc", "%C") that does not convert prints as U+FFFD instead.
  CVxStringW& Format(const char16_t* format, ...);
  // Takes the caller's va_list (its own variadic frame or a va_copy of it).
  CVxStringW& FormatV(const char16_t* format, va_list args);

  // --- conversion and copying out --------------------------------------
  // Strict UTF-8: ill-formed input raises std::range_error("bad conversion").
  static CVxStringW FromStdStringUtf8(const std::string& utf8);
  // Strict UTF-8 of the whole string: a lone surrogate raises
  // std::range_error("bad conversion").
  std::string ToStdStringUtf8() const;
  // Copies min(length, size - 1) units as bytes (units above 255 become '?')
  // and a NUL; returns the NUL's index. A null buffer or a size <= 0 writes
  // nothing and gives 0.
  __int64 CopyToBufferA(char* buffer, __int64 size) const;
  // The same for a unit buffer, units copied unchanged.
  unsigned __int64 CopyToBufferW(char16_t* buffer, __int64 size) const;

 private:
  // Empty, with room for that many units.
  explicit CVxStringW(unsigned __int64 capacity);

  std::u16string m_str;
};

// Concatenation; a null text adds nothing.
QDR_API CVxStringW operator+(const CVxStringW& left, const CVxStringW& right);
QDR_API CVxStringW operator+(const CVxStringW& left, const char16_t* right);
QDR_API CVxStringW operator+(const char16_t* left, const CVxStringW& right);
QDR_API CVxStringW operator+(const CVxStringW& left, char16_t right);
QDR_API CVxStringW operator+(char16_t left, const CVxStringW& right);

// Ordinal comparisons up to the first NUL; a null text equals the empty string
// and ranks above every non-empty string. operator< is the key order of the
// library's string-keyed maps.
QDR_API bool operator==(const CVxStringW& left, const CVxStringW& right);
QDR_API bool operator==(const CVxStringW& left, const char16_t* right);
QDR_API bool operator==(const char16_t* left, const CVxStringW& right);
QDR_API bool operator!=(const CVxStringW& left, const CVxStringW& right);
QDR_API bool operator!=(const CVxStringW& left, const char16_t* right);
QDR_API bool operator!=(const char16_t* left, const CVxStringW& right);
QDR_API bool operator<(const CVxStringW& left, const CVxStringW& right);
QDR_API bool operator<(const CVxStringW& left, const char16_t* right);
QDR_API bool operator<(const char16_t* left, const CVxStringW& right);
QDR_API bool operator<=(const CVxStringW& left, const CVxStringW& right);
QDR_API bool operator<=(const CVxStringW& left, const char16_t* right);
QDR_API bool operator<=(const char16_t* left, const CVxStringW& right);
QDR_API bool operator>(const CVxStringW& left, const CVxStringW& right);
QDR_API bool operator>(const CVxStringW& left, const char16_t* right);
QDR_API bool operator>(const char16_t* left, const CVxStringW& right);
QDR_API bool operator>=(const CVxStringW& left, const CVxStringW& right);
QDR_API bool operator>=(const CVxStringW& left, const char16_t* right);
QDR_API bool operator>=(const char16_t* left, const CVxStringW& right);

// Hash of the text up to its first NUL (consistent with operator==).
template <>
struct std::hash<CVxStringW> {
  std::size_t operator()(const CVxStringW& s) const noexcept {
    return std::hash<std::u16string_view>()(std::u16string_view(s.GetString()));
  }
};
