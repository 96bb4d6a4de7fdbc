// The lenient UTF-8 decoder takes 16 bytes at a time while they are ASCII or
// whole two-byte sequences, with the other bytes and every state inside a
// sequence left to the byte-by-byte state machine, and writes through a stack
// block of 2048 units. Every kind of byte sequence is put at every offset of
// those blocks, in each kind of neighbourhood, and checked against a
// byte-by-byte state machine.
#include "qdr_system/strings/CVxStringUtils.h"
#include "qdr_system/strings/CVxStringUtils_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Byte by byte: ASCII is appended whatever the state, a lead byte starts a
// sequence, a continuation byte outside one is stray (false), F8-FF are
// ignored; values above U+FFFF become a pair, above U+10FFFF U+FFFD.
bool referenceDecode(const std::string& bytes, std::u16string& out) {
  int pending = 0;
  char32_t accumulator = 0;
  bool ok = true;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
    } else if ((b & 0xC0) == 0x80) {
      if (--pending >= 0) {
        accumulator = (accumulator << 6) | (b & 0x3F);
        if (pending == 0) {
          if (accumulator <= 0xFFFF) {
            out += static_cast<char16_t>(accumulator);
          } else if (accumulator > 0x10FFFF) {
            out += u'\xFFFD';
          } else {
            out += static_cast<char16_t>(0xD800 + ((accumulator - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((accumulator - 0x10000) & 0x3FF));
          }
          accumulator = 0;
        }
      } else {
        pending = -1;
        ok = false;
      }
    } else if ((b & 0xE0) == 0xC0) {
      pending = 1, accumulator = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      pending = 2, accumulator = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      pending = 3, accumulator = b & 0x07;
    }
  }
  return ok;
}

// Both public forms of the decoder on `bytes` (no NUL in it) against the reference.
::testing::AssertionResult decodesAsReference(const std::string& bytes) {
  std::u16string expected;
  const bool expectedOk = referenceDecode(bytes, expected);
  CVxStringW target(u"stale");
  const bool ok = CVxStringUtils::UTF8toW(bytes.c_str(), target);
  if (ok != expectedOk || target.GetStdString() != expected) return ::testing::AssertionFailure() << "UTF8toW differs";
  // The counted form, cut in the middle: the state at the cut is not carried.
  const std::string half = bytes.substr(0, bytes.size() / 2);
  std::u16string expectedHalf;
  const bool halfOk = referenceDecode(half, expectedHalf);
  const bool okN = CVxStringUtils::UTF8toWn(bytes.c_str(), target, static_cast<unsigned int>(half.size()));
  if (okN != halfOk || target.GetStdString() != expectedHalf)
    return ::testing::AssertionFailure() << "UTF8toWn differs";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Utf8DecoderBlocks, EverySequenceKindAtEveryOffset) {
  const std::string probes[] = {
      "\xC3\xA9",
      "\xDF\xBF",
      "\xC0\x80",  // two-byte, the highest, overlong
      "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80",
      "\xF4\x90\x80\x80",  // three, four, above U+10FFFF
      "\xC3",
      "\xE2\x82",
      "\xA9",
      "\xFF",  // cut, cut, stray, ignored
      "\xC3"
      "a\xA9",
      "\xC3\xC3\xA9",
      "\xC3\xA9\xA9",  // ASCII inside, lead twice, stray after
  };
  // Neighbourhoods: ASCII, two-byte, three-byte and alternating text.
  const std::string fillers[] = {"abcdefgh", "\xC3\xA0\xC3\xA1\xC3\xA2", "\xE2\x82\xAC\xE4\xB8\x80",
                                 "a\xC3\xA9"
                                 "b\xE2\x82\xAC"};
  for (const std::string& probe : probes) {
    for (const std::string& filler : fillers) {
      std::string body;
      while (body.size() < 64) body += filler;
      for (std::size_t lead : {std::size_t{0}, std::size_t{16}, std::size_t{31}}) {
        for (std::size_t at = 0; at <= 40; ++at) {
          std::string text(lead, 'x');
          text += body;
          text.insert(lead + at, probe);
          EXPECT_TRUE(decodesAsReference(text))
              << "probe " << int(static_cast<unsigned char>(probe[0])) << " filler "
              << int(static_cast<unsigned char>(filler[0])) << " lead " << lead << " at " << at;
          text.resize(lead + at + probe.size());  // the probe as the last bytes
          EXPECT_TRUE(decodesAsReference(text))
              << "at the end: probe " << int(static_cast<unsigned char>(probe[0])) << " at " << at;
        }
      }
    }
  }
}

TEST(Utf8DecoderBlocks, RandomByteMixes) {
  // Bytes of every class, ASCII most often, so that blocks stop at every
  // position with every state pending.
  const unsigned char alphabet[] = {'a',  'b',  ' ',  'z',  'a',  '\n', 0xC3, 0xA9, 0x80,
                                    0xBF, 0xDF, 0xC2, 0xE2, 0x82, 0xF0, 0x9F, 0xFF, 0xC0};
  std::uint32_t seed = 12345;
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    seed = seed * 1664525u + 1013904223u;
    const std::size_t length = 1 + (seed >> 8) % 100;
    for (std::size_t k = 0; k < length; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const unsigned r = seed >> 16;
      text += static_cast<char>(r % 4 != 0 ? alphabet[r % 6] : alphabet[r % sizeof alphabet]);
    }
    EXPECT_TRUE(decodesAsReference(text)) << n;
  }
  // Longer texts of whole sequences of every size with a bad byte now and
  // then: blocks stop early, the whole-sequence steps take over for a while
  // and the blocks start again, in every state.
  const std::string pieces[] = {
      "abcdefghijklmnop", "\xC3\xA9",    "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " ", "\xA9", "\xC3", "\xFF",
      "\xE2\x82",         "\xF0\x9F\x98"};
  for (int n = 0; n < 300; ++n) {
    std::string text;
    seed = seed * 1664525u + 1013904223u;
    const std::size_t length = 100 + (seed >> 8) % 700;
    while (text.size() < length) {
      seed = seed * 1664525u + 1013904223u;
      const unsigned r = (seed >> 16) % 64;
      text += pieces[r < 20 ? 0 : r < 32 ? 1 : r < 44 ? 2 : r < 50 ? 3 : r < 56 ? 4 : 5 + r % 5];
    }
    EXPECT_TRUE(decodesAsReference(text)) << "long " << n;
  }
}

TEST(Utf8DecoderBlocks, TextsAcrossTheStackBlock) {
  // Several stack blocks of output, with the block ends falling at every
  // phase: ASCII runs of growing length between wider sequences.
  const std::string wider[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xA9"};
  for (std::size_t k = 0; k < 4; ++k) {
    std::string text;
    for (std::size_t run = 0; text.size() < 20000; run = (run + 1) % 41) {
      text.append(run, static_cast<char>('a' + run % 26));
      text += wider[(run + k) % 4];
    }
    EXPECT_TRUE(decodesAsReference(text)) << k;
    std::string twoByte;
    while (twoByte.size() < 9000 + 2 * k) twoByte += "\xC3\xA9";
    EXPECT_TRUE(decodesAsReference(std::string(2047 + k, 'y') + twoByte + "\xE2\x82")) << k;
  }
}

TEST(Utf8DecoderBlocks, EveryLengthAndAlignmentNearTheVectorWidths) {
  // Each probe (valid, invalid or cut) at every position of ASCII text of
  // every length around the block widths (16 and 32 bytes), with the source
  // at every offset of a 64-byte block, in the SSE2 forms and in the best
  // forms of this processor (SSSE3, AVX2).
  const std::string probes[] = {
      "\x80",         "\xFF",        "\xC3", "\xC3\xA9", "\xE2\x82\xAC", "\xE2\x82", "\xF0\x9F\x98\x80",
      "\xC3\xC3\xA9", "\xDF\xBF\xA9"};
  alignas(64) char buffer[256];
  const auto check = [&](const std::string& text, std::size_t offset) {
    std::copy(text.begin(), text.end(), buffer + offset);
    buffer[offset + text.size()] = 0;
    std::u16string expected;
    const bool expectedOk = referenceDecode(text, expected);
    CVxStringW target(u"stale");
    const bool ok = CVxStringUtils::UTF8toW(buffer + offset, target);
    return ok == expectedOk && target.GetStdString() == expected;
  };
  for (const bool baseline : {false, true}) {
    qdr_internal::StringsBaselineVectorsForTest(baseline);
    for (std::size_t length = 0; length <= 100; ++length) {
      std::string ascii;
      for (std::size_t k = 0; k < length; ++k) ascii += static_cast<char>(' ' + (k * 7) % 95);
      for (std::size_t offset = 0; offset < 64; ++offset)
        EXPECT_TRUE(check(ascii, offset)) << "baseline " << baseline << " length " << length << " offset " << offset;
      for (const std::string& probe : probes) {
        for (std::size_t at = 0; at <= length; ++at) {
          std::string text = ascii;
          text.insert(at, probe);
          EXPECT_TRUE(check(text, (length + at) % 64))
              << "baseline " << baseline << " probe " << int(static_cast<unsigned char>(probe[0])) << " length "
              << length << " at " << at;
        }
      }
    }
  }
  qdr_internal::StringsBaselineVectorsForTest(false);
}
