// VxPlatformDefs.h - the basic types, export macros and result codes that the
// platform layer and the library share.
//
// The library's wide character is one UTF-16 code unit (char16_t); wchar_t is
// 32-bit on Linux and appears only where the code talks to glibc or Qt.
#pragma once

#include <cstddef>
#include <cstdint>

// Exported from the platform layer (every other symbol is hidden).
#define W32_API __attribute__((visibility("default")))

// The one alias that names the library's 16-bit wide character.
using vxwchar = char16_t;

// The family's 64-bit integer spelling. A macro, so that "unsigned __int64" is
// valid; it names long, the type of std::int64_t here, so that size_t*,
// unsigned __int64* and std::uint64_t* overloads meet.
#ifndef __int64
#define __int64 long
#endif
static_assert(sizeof(long) == 8, "the library assumes an LP64 platform");

// Result codes: 0 success, negative values with one meaning across the library.
inline constexpr int VX_OK = 0;
inline constexpr int VX_E_FAIL = -1;              // general failure
inline constexpr int VX_E_NOTSUPPORTED = -2;      // not supported
inline constexpr int VX_E_OUTOFMEMORY = -3;       // out of memory or storage
inline constexpr int VX_E_BADARG = -4;            // bad argument, index, offset or length
inline constexpr int VX_E_CHARINDEX = -6;         // character index out of range
inline constexpr int VX_E_PARTIAL = -8;           // data only partly copied
inline constexpr int VX_E_NOTFOUND = -9;          // not found, wrong type or state, parse failure, refused
inline constexpr int VX_E_NOTSET = -12;           // nothing set
inline constexpr int VX_E_XMLMISSING = -13;       // XML attribute, node-set member or encoding not there
inline constexpr int VX_E_XPATHNOTUNIQUE = -101;  // XPath value that is not unique

// The Windows point and rectangle records with their 32-bit fields, as the
// family's code exchanges them (LONG is 32-bit there).
typedef struct tagPOINT {
  std::int32_t x;
  std::int32_t y;
} POINT;
typedef struct tagRECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
} RECT;
