// SVxND_TimeUtils.cpp - time values in four units and their text forms.
#include "qdr_system/units/SVxND_TimeUtils.h"

#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/units/VxUnits.h"
#include "w32_system/VxFormat.h"
#include "w32_system/VxStrings.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>

namespace {

constexpr unsigned kUnitCount = 4;
constexpr double kMSecPerUnit[kUnitCount] = {1, 1000, 60000, 3600000};
constexpr int kStdUnit[kUnitCount] = {vxUnitMSec, vxUnitSec, vxUnitMin, vxUnitHour};
// A millennium of 365.2425-day years in milliseconds: the largest value the
// text functions accept, in whatever unit it is given.
constexpr double kLongestTime = 3.1556952e13;
// Half a second in hours, added so that truncation rounds to the second; the
// minute form uses the same constant.
constexpr double kRoundingHalfSecond = 1.0 / 7200;
// The size of the scratch text the clock and number forms are built in.
constexpr std::size_t kScratch = 256;
// Beyond the 1074 digits of the most exact double only zeros follow; a larger
// count would only make the formatter build a huge text that no buffer takes.
constexpr int kMaxDecimals = 1100;

// The unit words are translated as the family's catalogs list them: under the
// source unit of the unit catalogue, not under this file's build path.
constexpr const char* kTranslationUnit = "units\\units";

const vxwchar* tr(const vxwchar* text) { return VX_GetTranslation(text, kTranslationUnit); }

bool inRange(double value) { return value >= 0 && value <= kLongestTime; }  // NaN is out

void reportOutOfRange(const vxwchar* function, double value, unsigned unit, int info, int decimals, int line) {
  VX_TRACE_AT(__FILE__, line,
              u"SVxNDTimeUtils::%s: Attempting to convert negative time, or time longer than a millenium to "
              u"string: %.7e, %u, %d, %d",
              function, value, unit, info, decimals);
}

// Copies at most size - 1 units of text[0, length) and a NUL; returns the units copied.
std::size_t copyBounded(vxwchar* buffer, unsigned __int64 size, const vxwchar* text, std::size_t length) {
  const std::size_t n = std::min<unsigned __int64>(length, size - 1);
  std::copy(text, text + n, buffer);
  buffer[n] = 0;
  return n;
}

// The common start of the text functions with a unit word: a value out of
// range is reported and written as «???». True when there is a text to write.
bool admit(vxwchar* buffer, unsigned __int64 size, double value, unsigned unit, int info, int decimals,
           const vxwchar* function, int line) {
  if (!inRange(value)) {
    reportOutOfRange(function, value, unit, info, decimals, line);
    if (buffer && size) copyBounded(buffer, size, u"???", 3);
    return false;
  }
  return buffer && size;
}

// The clock or number text of a value, zeros for a value reported out of range.
void formatPlain(vxwchar* buffer, unsigned __int64 size, double value, unsigned unit, int decimals, bool zeros) {
  if (unit == 3) {
    // 64-bit hours: the bound admits far more than 2^31 of them.
    long long hours = 0;
    int minutes = 0, seconds = 0;
    if (!zeros) {
      const double v = std::fabs(value + kRoundingHalfSecond);
      hours = static_cast<long long>(v);
      const double fraction = v - static_cast<double>(hours);
      minutes = static_cast<int>(fraction * 60);
      seconds = static_cast<int>((fraction - minutes / 60.0) * 3600);
    }
    VX_snwprintf(buffer, size, u"%2lld:%02d:%02d", hours, minutes, seconds);
  } else if (unit == 2) {
    long long minutes = 0;
    int seconds = 0;
    if (!zeros) {
      const double v = std::fabs(value + kRoundingHalfSecond);
      minutes = static_cast<long long>(v);
      seconds = static_cast<int>((v - static_cast<double>(minutes)) * 60);
    }
    VX_snwprintf(buffer, size, u"%2lld:%02d", minutes, seconds);
  } else if (zeros) {
    copyBounded(buffer, size, u"0", 1);
  } else {
    VX_snwprintf(buffer, size, u"%.*f", std::min(decimals, kMaxDecimals), value);
  }
}

// The unit ids 14-17 as the units 3-0; other values stay.
unsigned fromStdUnit(unsigned unit) {
  if (unit >= vxUnitHour && unit <= vxUnitMSec) return static_cast<unsigned>(vxUnitMSec) - unit;
  return unit;
}

const vxwchar* wordOrEmpty(unsigned unit) {
  const vxwchar* word = SVxND_TimeUtils::GetUnit(unit);
  return word ? word : u"";
}

bool isSpace(vxwchar c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The unit word after a number: the longest prefix of the text (down to one
// unit) that begins one of the words, tried in the order min, sec, msec, hour(s).
void readUnitWord(const vxwchar* rest, unsigned& unit) {
  if (*rest == 0) return;
  while (*rest != 0 && isSpace(*rest)) ++rest;
  const std::size_t n = std::char_traits<vxwchar>::length(rest);
  static constexpr unsigned kOrder[kUnitCount] = {2, 1, 0, 3};
  const vxwchar* words[kUnitCount];
  std::size_t lengths[kUnitCount];
  std::size_t longest = 0;
  for (unsigned k = 0; k < kUnitCount; ++k) {
    words[k] = wordOrEmpty(kOrder[k]);
    lengths[k] = std::char_traits<vxwchar>::length(words[k]);
    longest = std::max(longest, lengths[k]);
  }
  // Prefixes longer than every word compare the same as the longest word.
  for (std::size_t m = std::min(n, longest); m >= 1; --m) {
    for (unsigned k = 0; k < kUnitCount; ++k) {
      const std::size_t count = std::min(lengths[k], m);
      if (count > 0 && VX_wcsnicmp(rest, words[k], count) == 0) {
        unit = kOrder[k];
        return;
      }
    }
  }
}

}  // namespace

double SVxND_TimeUtils::ConvertToMSec(double value, unsigned unit) {
  return unit < kUnitCount ? value * kMSecPerUnit[unit] : value;
}

double SVxND_TimeUtils::ConvertFromMSec(double valueMs, unsigned unit) {
  return unit < kUnitCount ? valueMs / kMSecPerUnit[unit] : valueMs;
}

double SVxND_TimeUtils::ConvertToRightUnit(double valueMs, unsigned unit) {
  return unit >= 1 && unit < kUnitCount ? valueMs / kMSecPerUnit[unit] : valueMs;
}

int SVxND_TimeUtils::ConvertUnitToStdUnit(unsigned unit) { return unit < kUnitCount ? kStdUnit[unit] : vxUnitUnknown; }

unsigned SVxND_TimeUtils::GetBestTimeUnit(double valueMs) {
  static constexpr double kNext[kUnitCount - 1] = {1000, 60, 60};
  double v = std::fabs(valueMs);
  unsigned unit = 0;
  while (unit < kUnitCount - 1 && v >= kNext[unit]) v /= kNext[unit++];
  return unit;
}

const vxwchar* SVxND_TimeUtils::GetUnit(unsigned unit) {
  switch (unit) {
    case 0: return tr(u"msec");
    case 1: return tr(u"sec");
    case 2: return tr(u"min");
    case 3: return tr(u"hour(s)");
    default: return nullptr;
  }
}

void SVxND_TimeUtils::ParseTimeString(vxwchar* text, double& value, unsigned& unit, int) {
  value = 0;
  if (!text) return;
  if (VX_wcsicmp(text, tr(u"No Acquisition")) == 0) {
    value = -1;
    return;
  }
  // "No Delay" and "No Wait" hold no number and so read as 0 below.
  std::size_t colon = 0;
  while (text[colon] != 0 && text[colon] != u':') ++colon;
  const vxwchar* after = text;
  if (text[colon] == u':' && colon > 0) {
    // The integer readers stop at the colon themselves.
    const int hours = VX_wtoi(text);
    vxwchar* rest = text + colon + 1;
    std::size_t second = 0;
    while (rest[second] != 0 && rest[second] != u':') ++second;
    if (rest[second] == u':' && second > 0) {
      const int minutes = VX_wtoi(rest);
      const double seconds = VX_wcstod(rest + second + 1, nullptr);
      value = (hours * 60.0 + minutes) * 60.0 + seconds;
      unit = 1;
      return;
    }
    value = hours + VX_wcstod(rest, &after) / 60;
  } else {
    // A decimal comma as the user may type it, in the caller's text.
    for (vxwchar* p = text; *p != 0; ++p)
      if (*p == u',') *p = u'.';
    value = VX_wcstod(text, &after);
  }
  readUnitWord(after, unit);
}

void SVxND_TimeUtils::TimeDoubleToTimeStringWithoutUnit(vxwchar* buffer, unsigned __int64 size, double value,
                                                        unsigned unit, int info, int decimals) {
  const bool outOfRange = !inRange(value);
  if (outOfRange) reportOutOfRange(u"TimeDoubleToTimeStringWithoutUnit", value, unit, info, decimals, __LINE__);
  if (!buffer || size == 0) return;
  formatPlain(buffer, size, value, unit, decimals, outOfRange);
}

void SVxND_TimeUtils::TimeDoubleToTimeString(vxwchar* buffer, unsigned __int64 size, double value, unsigned unit,
                                             int info, int decimals) {
  if (!admit(buffer, size, value, unit, info, decimals, u"TimeDoubleToTimeString", __LINE__)) return;
  unit = fromStdUnit(unit);
  vxwchar scratch[kScratch];
  formatPlain(scratch, kScratch, value, unit, decimals, false);
  // Trimmed in the scratch text, so that a cut copy never trims its own end.
  const vxwchar* text = scratch;
  while (*text == u' ') ++text;
  std::size_t length = std::char_traits<vxwchar>::length(text);
  if (std::find(text, text + length, u'.') != text + length) {
    while (length > 0 && text[length - 1] == u'0') --length;
    if (length > 0 && text[length - 1] == u'.') --length;
  }
  while (length >= 3 && text[length - 3] == u':' && text[length - 2] == u'0' && text[length - 1] == u'0') length -= 3;
  const std::size_t written = copyBounded(buffer, size, text, length);
  // The word goes only into the room really left.
  if (written + 1 < size) VX_snwprintf(buffer + written, size - written, u" %s", wordOrEmpty(unit));
}

void SVxND_TimeUtils::TimeDoubleToTimeStringHMS(vxwchar* buffer, unsigned __int64 size, double value, unsigned unit,
                                                int info, int decimals) {
  if (!admit(buffer, size, value, unit, info, decimals, u"TimeDoubleToTimeStringHMS", __LINE__)) return;
  vxwchar scratch[kScratch];
  if (unit == vxUnitHour || unit == 3) {
    formatPlain(scratch, kScratch, value, 3, decimals, false);
    VX_snwprintf(buffer, size, u"%s hour(s)", scratch);
  } else if (unit == vxUnitMin || unit == 2) {
    formatPlain(scratch, kScratch, value, 2, decimals, false);
    VX_snwprintf(buffer, size, u"%s min", scratch);
  } else {
    unit = fromStdUnit(unit);
    formatPlain(scratch, kScratch, value, unit, decimals, false);
    VX_snwprintf(buffer, size, u"%s %s", scratch, wordOrEmpty(unit));
  }
}
