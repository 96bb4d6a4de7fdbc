// CVxStringA.h - the 8-bit companion of CVxStringW over one std::string.
//
// It carries bytes in the host's multibyte encoding (LC_CTYPE), UTF-8 only
// where a member says so. Lengths, indexes and counts count bytes. Copies are
// deep; no lock. The rules of CVxStringW hold with bytes in place of units:
// comparisons are ordinal on unsigned bytes up to the first NUL, a null text
// equals the empty string and ranks above every non-empty one, bad indexes and
// null arguments give neutral results, no member throws (std::bad_alloc passes).
//
// Wide (UTF-16) text is converted with the host's LC_CTYPE: in the
// "C"/"POSIX" locale units 0x00-0xFF become the byte of the same value and a
// unit above 0xFF ends the conversion; in other locales glibc converts it
// (surrogate pairs joined first). The whole text is converted, however many
// bytes it needs.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QString;

class QDR_API CVxStringA {
 public:
  // --- construction and assignment --------------------------------------
  CVxStringA();
  // Copies the other's bytes up to its first NUL.
  CVxStringA(const CVxStringA& other);
  // Takes the other's whole buffer (NUL bytes included); the source is left empty.
  CVxStringA(CVxStringA&& other) noexcept;
  // The whole standard string, NUL bytes included.
  CVxStringA(const std::string& text);
  CVxStringA(std::string&& text) noexcept;
  // The Qt string as UTF-8.
  CVxStringA(const QString& text);
  // A copy of the NUL-terminated bytes; `capacity` only reserves room.
  CVxStringA(const char* text, std::size_t capacity = 0);
  // The wide text converted with the host's LC_CTYPE; null gives an empty string.
  CVxStringA(const char16_t* text, std::size_t capacity = 0);
  CVxStringA(const wchar_t* text, std::size_t capacity = 0) = delete;
  ~CVxStringA();

  const CVxStringA& operator=(const CVxStringA& other);
  const CVxStringA& operator=(CVxStringA&& other) noexcept;
  const CVxStringA& operator=(const std::string& text);
  const CVxStringA& operator=(std::string&& text) noexcept;
  const CVxStringA& operator=(const QString& text);   // as UTF-8
  const CVxStringA& operator=(const char* text);      // null empties
  const CVxStringA& operator=(const char16_t* text);  // converted; null empties
  const CVxStringA& operator=(const wchar_t* text) = delete;
  // Exactly that byte.
  const CVxStringA& operator=(char ch);
  // The unit converted; a unit that cannot be converted (a lone surrogate, a
  // unit above 0xFF in the "C" locale) gives an empty string.
  const CVxStringA& operator=(char16_t ch);

  // --- appending --------------------------------------------------------
  CVxStringA& operator+=(const CVxStringA& other);  // the other's whole length
  CVxStringA& operator+=(const char* text);         // null adds nothing
  CVxStringA& operator+=(const char16_t* text);     // converted; null adds nothing
  // The byte unchanged (a NUL byte too, which then counts in the length).
  CVxStringA& operator+=(char ch);
  CVxStringA& AddString(const CVxStringA& other);
  CVxStringA& AddString(const QString& text);  // as UTF-8
  CVxStringA& AddString(const char* text);
  CVxStringA& AddString(const char16_t* text);
  CVxStringA& AddChar(char ch);
  // The unit converted as a one-unit wide text (nothing when it cannot be converted).
  CVxStringA& AddChar(char16_t ch);
  // count >= 0: exactly that many bytes (they must exist); count < 0: up to
  // the NUL. A null text adds nothing.
  void AddChars(const char* text, int count);
  CVxStringA& AddInt(int value);
  // Fixed notation, "C" locale; a negative precision means 6.
  CVxStringA& AddDouble(double value, int precision);
  // Narrow legacy rules: "%s" narrow text, "%S" 16-bit text (see Format); a
  // null format, or one that fails, appends nothing.
  CVxStringA& AppendFormat(const char* format, ...);
  CVxStringA& AppendFormatV(const char* format, va_list args);

  // --- access -----------------------------------------------------------
  unsigned __int64 GetLength() const { return m_str.size(); }
  unsigned __int64 GetBufferLength() const { return m_str.capacity(); }
  bool IsEmpty() const { return m_str.empty(); }
  // NUL-terminated, never null; valid until the string changes.
  const char* GetString() const { return m_str.c_str(); }
  operator const char*() const { return m_str.c_str(); }
  const std::string& GetStdString() const { return m_str; }
  std::string_view GetView() const { return m_str; }
  // A Qt string decoded from the bytes as UTF-8.
  QString GetQString() const;
  char operator[](unsigned __int64 index) const { return index < m_str.size() ? m_str[index] : '\0'; }
  char GetAt(unsigned __int64 index) const { return (*this)[index]; }
  char GetLastChar() const { return m_str.empty() ? '\0' : m_str.back(); }
  // 0, or VX_E_CHARINDEX at or past the end.
  int SetAt(unsigned __int64 index, char ch);
  void Preallocate(unsigned __int64 count);
  CVxStringA& Empty();
  void Reset();

  // --- comparison -------------------------------------------------------
  bool Equals(const CVxStringA& other) const;
  bool Equals(const char* text) const;
  bool Equals(const char16_t* text) const;  // the wide text converted first
  bool Less(const CVxStringA& other) const;
  bool Less(const char* text) const;
  bool Less(const char16_t* text) const;
  bool LessEqual(const CVxStringA& other) const;
  bool LessEqual(const char* text) const;
  bool LessEqual(const char16_t* text) const;
  int Compare(const char* text) const;
  // On tolower of each byte.
  int CompareNoCase(const char* text) const;

  // --- search -----------------------------------------------------------
  // The index or -1; a null text gives -1; an empty text is found at start
  // when start <= length.
  __int64 Find(const char* text, unsigned __int64 start = 0) const;
  int Find(char ch, unsigned __int64 start = 0) const;
  // A null text counts as empty.
  __int64 FindNoCase(const char* text, unsigned __int64 start = 0) const;
  int FindNoCase(char ch, unsigned __int64 start = 0) const;
  int FindOneOf(const char* set, unsigned __int64 start = 0) const;
  int ReverseFind(char ch, int start = -1) const;
  int ReverseFindNoCase(char ch, int start = 0) const;

  // --- substrings -------------------------------------------------------
  CVxStringA Left(unsigned __int64 count) const;
  CVxStringA Right(unsigned __int64 count) const;
  CVxStringA Mid(unsigned __int64 start, int count = -1) const;

  // --- editing ----------------------------------------------------------
  CVxStringA& Insert(const char* text, unsigned __int64 pos, int count = -1);
  CVxStringA& Delete(unsigned __int64 pos, int count = 1);
  // A count at or past the length empties the string.
  CVxStringA& DeleteLeft(unsigned __int64 count);
  CVxStringA& DeleteRight(unsigned __int64 count);
  CVxStringA& TruncateAt(unsigned __int64 length);
  CVxStringA& Trim(const char* set = nullptr);
  CVxStringA& TrimLeft(const char* set = nullptr);
  CVxStringA& TrimRight(const char* set = nullptr);
  CVxStringA& MakeLower();
  CVxStringA& MakeUpper();
  unsigned __int64 Remove(char ch);
  __int64 Replace(const char* search, const char* replacement);
  __int64 ReplaceNoCase(const char* search, const char* replacement);
  // Nothing unless count != 0 and pos + count <= length.
  CVxStringA& ReplaceAt(unsigned __int64 pos, unsigned __int64 count, const char* text);
  CVxStringA& EndInSlash();

  // --- formatting -------------------------------------------------------
  // Replace the text by the formatted output (see VxFormat.h); a null format
  // gives an empty text. A format that fails leaves the text as it was: it
  // fails when a 16-bit text ("%S", "%ls", "%ws") holds a unit the host's
  // LC_CTYPE cannot represent (above 0xFF in the "C"/"POSIX" locale, a lone
  // surrogate, a character the multibyte encoding lacks). A 16-bit character
  // ("%C", "%lc") that does not convert prints as '?' instead.
  CVxStringA& Format(const char* format, ...);
  CVxStringA& FormatV(const char* format, va_list args);

  // --- conversion and copying out --------------------------------------
  // UTF-8 of the wide text; a lone surrogate becomes U+FFFD. Null gives "".
  static CVxStringA Utf8FromUtf16(const char16_t* text);
  // Copies min(length, size - 1) bytes and a NUL; returns the NUL's index.
  // A null buffer or size 0 writes nothing and gives 0.
  __int64 CopyToBufferA(char* buffer, unsigned __int64 size) const;
  // The bytes converted to units (host LC_CTYPE), at most size units, NUL
  // added when it fits; returns the units written without the NUL, or
  // (unsigned __int64)-1 when a byte cannot be converted. A null buffer or
  // size 0 gives 0.
  unsigned __int64 CopyToBufferW(char16_t* buffer, unsigned __int64 size) const;

 private:
  explicit CVxStringA(unsigned __int64 capacity);
  // (source, source length or -1, buffer or null, buffer size, UTF-8): the
  // family's measuring conversion; -2 when nothing converts.
  static __int64 convert_to_mb(const char16_t* source, int sourceLength, char* buffer, __int64 size, bool utf8);

  std::string m_str;
};

QDR_API CVxStringA operator+(const CVxStringA& left, const CVxStringA& right);
QDR_API CVxStringA operator+(const CVxStringA& left, const char* right);
QDR_API CVxStringA operator+(const char* left, const CVxStringA& right);
// The byte unchanged.
QDR_API CVxStringA operator+(const CVxStringA& left, char right);
QDR_API CVxStringA operator+(char left, const CVxStringA& right);

QDR_API bool operator==(const CVxStringA& left, const CVxStringA& right);
QDR_API bool operator==(const CVxStringA& left, const char* right);
QDR_API bool operator==(const char* left, const CVxStringA& right);
QDR_API bool operator!=(const CVxStringA& left, const CVxStringA& right);
QDR_API bool operator!=(const CVxStringA& left, const char* right);
QDR_API bool operator!=(const char* left, const CVxStringA& right);
QDR_API bool operator<(const CVxStringA& left, const CVxStringA& right);
QDR_API bool operator<(const CVxStringA& left, const char* right);
QDR_API bool operator<(const char* left, const CVxStringA& right);
QDR_API bool operator<=(const CVxStringA& left, const CVxStringA& right);
QDR_API bool operator<=(const CVxStringA& left, const char* right);
QDR_API bool operator<=(const char* left, const CVxStringA& right);
QDR_API bool operator>(const CVxStringA& left, const CVxStringA& right);
QDR_API bool operator>(const CVxStringA& left, const char* right);
QDR_API bool operator>(const char* left, const CVxStringA& right);
QDR_API bool operator>=(const CVxStringA& left, const CVxStringA& right);
QDR_API bool operator>=(const CVxStringA& left, const char* right);
QDR_API bool operator>=(const char* left, const CVxStringA& right);

template <>
struct std::hash<CVxStringA> {
  std::size_t operator()(const CVxStringA& s) const noexcept {
    return std::hash<std::string_view>()(std::string_view(s.GetString()));
  }
};
