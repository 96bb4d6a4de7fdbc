// The UTF-8 encoder works on blocks of 8, 16 and 32 units, with a separate
// loop for text of ASCII and two-byte units that starts after a run of ASCII,
// and writes through a stack block of 8 KiB. Every kind of unit is put at
// every offset of those blocks, in each kind of neighbourhood, and checked
// against a unit-by-unit encoder in each lone-surrogate mode.
#include "qdr_system/strings/CVxStringUtils.h"
#include "qdr_system/strings/CVxStringUtils_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// Unit by unit; a lone surrogate as its own three bytes, or U+FFFD when
// `replace`. `lone` tells whether one was met.
std::string referenceUtf8(const std::u16string& units, bool replace, bool* lone) {
  std::string out;
  *lone = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      *lone = true;
      if (replace) u = 0xFFFD;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Checks the three public forms of the encoder on `text`; true when all agree.
bool encodesAsReference(const std::u16string& text) {
  bool lone = false;
  const std::string asIs = referenceUtf8(text, false, &lone);
  const std::string replaced = referenceUtf8(text, true, &lone);
  CVxStringA target("stale");
  CVxStringUtils::WtoUTF8(text.c_str(), target);
  bool ok = target.GetStdString() == asIs;
  ok = ok && CVxStringA::Utf8FromUtf16(text.c_str()).GetStdString() == replaced;
  try {
    const std::string strict = CVxStringW(text).ToStdStringUtf8();
    return ok && !lone && strict == asIs;
  } catch (const std::range_error&) {
    return ok && lone;
  }
}

}  // namespace

TEST(Utf8EncoderBlocks, EveryUnitKindAtEveryOffset) {
  const std::u16string probes[] = {
      u"\u00e9",
      u"\u07ff",
      u"\u0800",
      u"\uac00",
      u"\uffff",  // two- and three-byte units
      u"\xD83D\xDE00",
      u"\xDBFF\xDFFF",  // pairs
      u"\xD800",
      u"\xDFFF",
      u"\xDC00\xD800",              // lone units
      u"\u00e9\xD83D\xDE00\u20ac",  // three kinds in a row
  };
  // Neighbourhoods: ASCII, two-byte, three-byte and alternating text.
  const std::u16string fillers[] = {u"abcdefgh", u"\u00e0\u00e1\u00e2\u00e3", u"\u20ac\u4e00\u65e5", u"a\u00e9b\u20ac"};
  for (const std::u16string& probe : probes) {
    for (const std::u16string& filler : fillers) {
      std::u16string body;
      while (body.size() < 48) body += filler;
      // With 0 leading ASCII units the general loop takes the text, with 32
      // the loop for ASCII and two-byte units does.
      for (std::size_t lead : {std::size_t{0}, std::size_t{32}}) {
        for (std::size_t at = 0; at <= 40; ++at) {
          std::u16string text(lead, u'x');
          text += body;
          text.insert(lead + at, probe);
          EXPECT_TRUE(encodesAsReference(text))
              << "probe " << int(probe[0]) << " filler " << int(filler[0]) << " lead " << lead << " at " << at;
          // The probe as the last units of the text (a high surrogate there has no partner).
          text.resize(lead + at + probe.size());
          EXPECT_TRUE(encodesAsReference(text)) << "at the end: probe " << int(probe[0]) << " at " << at;
        }
      }
    }
  }
}

TEST(Utf8EncoderBlocks, TextsAcrossTheStackBlock) {
  // Several stack blocks of output, with the block ends falling at every
  // phase of the units: ASCII runs of growing length between wider units.
  const std::u16string wider[] = {u"\u00e9", u"\u20ac", u"\xD83D\xDE00", u"\xD800"};
  for (std::size_t k = 0; k < 4; ++k) {
    std::u16string text;
    for (std::size_t run = 0; text.size() < 20000; run = (run + 1) % 41) {
      text.append(run, static_cast<char16_t>(u'a' + run % 26));
      text += wider[(run + k) % 4];
    }
    EXPECT_TRUE(encodesAsReference(text)) << k;
    EXPECT_TRUE(encodesAsReference(std::u16string(9000, u'z') + u"\u00e9" + std::u16string(9000, u'y'))) << k;
  }
}

namespace {

// WtoUTF8 of `text` placed `offset` units into a 64-byte aligned buffer whose
// units after the terminator are not NUL (the length scan reads whole
// aligned blocks); true when it gives the reference bytes.
bool encodesAtOffset(const std::u16string& text, std::size_t offset) {
  alignas(64) char16_t buffer[256];
  std::fill(std::begin(buffer), std::end(buffer), u'A');
  std::copy(text.begin(), text.end(), buffer + offset);
  buffer[offset + text.size()] = 0;
  bool lone = false;
  CVxStringA target("stale");
  CVxStringUtils::WtoUTF8(buffer + offset, target);
  return target.GetStdString() == referenceUtf8(text, false, &lone) &&
         CVxStringA::Utf8FromUtf16(buffer + offset).GetStdString() == referenceUtf8(text, true, &lone);
}

}  // namespace

TEST(Utf8EncoderBlocks, EveryLengthAndAlignmentNearTheVectorWidths) {
  // The SSE2 forms and the best forms of this processor (SSSE3, AVX2).
  const std::u16string probes[] = {u"\u00e9",       u"\u07ff", u"\u0800", u"\u20ac",
                                   u"\xD83D\xDE00", u"\xD800", u"\xDC00", u"\xDBFF"};
  for (const bool baseline : {false, true}) {
    qdr_internal::StringsBaselineVectorsForTest(baseline);
    for (std::size_t length = 0; length <= 100; ++length) {
      std::u16string ascii;
      for (std::size_t k = 0; k < length; ++k) ascii += static_cast<char16_t>(u' ' + (k * 7) % 95);
      for (std::size_t offset = 0; offset < 32; ++offset)
        EXPECT_TRUE(encodesAtOffset(ascii, offset))
            << "baseline " << baseline << " length " << length << " offset " << offset;
      if (length > 80) continue;
      for (const std::u16string& probe : probes) {
        for (std::size_t at = 0; at <= length; ++at) {
          std::u16string text = ascii;
          text.insert(at, probe);
          EXPECT_TRUE(encodesAtOffset(text, (length + at) % 32))
              << "baseline " << baseline << " probe " << int(probe[0]) << " length " << length << " at " << at;
        }
      }
    }
  }
  qdr_internal::StringsBaselineVectorsForTest(false);
}
