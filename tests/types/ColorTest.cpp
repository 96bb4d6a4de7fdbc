// The ARGB colour value: channels, COLORREF order, float channels, blending
// and the QColor conversions.
#include "qdr_system/types/SVxColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

TEST(Color, WordsAndChannels) {
  const SVxColor c(0x12, 0x34, 0x56);
  EXPECT_EQ(c.Get(), 0xFF123456u);
  EXPECT_EQ(c.GetColorRef(), 0x00563412u);
  EXPECT_EQ(c.SwapRB().Get(), 0xFF563412u);
  EXPECT_EQ(SVxColor(0x00563412u, true).Get(), 0xFF123456u);
  EXPECT_EQ(SVxColor(0x00563412u, false).Get(), 0x00563412u);
  EXPECT_EQ(SVxColor(0x80, 1, 2, 3).Get(), 0x80010203u);
  EXPECT_EQ(SVxColor::MakeARGB(1, 2, 3, 4), 0x01020304u);
  EXPECT_EQ(SVxColor().Get(), 0xFF000000u);
  EXPECT_TRUE(SVxColor().IsSet());
  EXPECT_FALSE(SVxColor(0u, false).IsSet());
  EXPECT_TRUE(SVxColor(1u, false).IsSet());
  EXPECT_EQ(SVxColor(SVxColor::Cyan).Get(), 0xFF00FFFFu);
  const SVxColor half(0x7F123456u, false);
  EXPECT_EQ(half.GetA(), 0x7F);
  EXPECT_EQ(half.GetR(), 0x12);
  EXPECT_EQ(half.GetG(), 0x34);
  EXPECT_EQ(half.GetB(), 0x56);
  EXPECT_DOUBLE_EQ(half.RF(), 0x12 / 255.0);
  EXPECT_EQ(half.GetRGB(), 0xFF123456u);
}

TEST(Color, Setters) {
  SVxColor c;
  c.Set(0x20, 0xAABBCCDDu);
  EXPECT_EQ(c.Get(), 0x20BBCCDDu);
  c.SetRGB(0xFF010203u);
  EXPECT_EQ(c.Get(), 0x20010203u);
  c.SetG(0x99);
  EXPECT_EQ(c.Get(), 0x20019903u);
  c.SetA(0xFF);
  c.SetColorRef(0x00030201u);
  EXPECT_EQ(c.Get(), 0xFF010203u);
  c.Set(SVxColor::Yellow);
  EXPECT_EQ(c.Get(), 0xFFFFFF00u);
  c.Set(1, 2, 3);
  EXPECT_EQ(c.Get(), 0xFF010203u);
  c.Set(4, 1, 2, 3);
  EXPECT_EQ(c.Get(), 0x04010203u);
  c.Set(0x11223344u);
  EXPECT_EQ(c.Get(), 0x11223344u);
  c.SetRGBF(1.0, 0.0, 0.5);
  EXPECT_EQ(c.Get(), 0x11FF0080u);
}

TEST(Color, FloatChannels) {
  struct Case {
    double in;
    unsigned out;
  } cases[] = {{1.5, 0xFF}, {-0.2, 0}, {0.5, 128}, {1.0, 255}, {0.0, 0}, {NAN, 0}, {INFINITY, 255}, {-INFINITY, 0}};
  for (const Case& c : cases) {
    SVxColor colour(0xFF000000u, false);
    colour.SetRF(c.in);
    EXPECT_EQ(colour.GetR(), c.out) << c.in;
    EXPECT_EQ(SVxColor::FloatToUInt(c.in), c.out) << c.in;
  }
  EXPECT_DOUBLE_EQ(SVxColor::UIntToFloat(51), 0.2);
}

TEST(Color, Blend) {
  SVxColor out;
  SVxColor::Blend(out, SVxColor(0xFF000000u, false), SVxColor(0xFFFFFFFFu, false), 0.25);
  EXPECT_EQ(out.Get(), 0xFFBFBFBFu);
  SVxColor::Blend(out, SVxColor(0x00000000u, false), SVxColor(0xFFFFFFFFu, false), 1.0);
  EXPECT_EQ(out.Get(), 0u);
  // t outside [0, 1] is not clamped: 255 * (1 - 2) + 0.5 truncates to -254,
  // whose low 8 bits are 2.
  SVxColor::Blend(out, SVxColor(0u, false), SVxColor(0xFFFFFFFFu, false), 2.0);
  EXPECT_EQ(out.Get(), 0x02020202u);
  // Far outside every integer range the truncated value is still an integer,
  // and its low 8 bits are 0 (a double of 2^60 or more is a multiple of 256);
  // a NaN or infinite value gives 0 too.
  struct Far {
    std::uint32_t first, second;
    double t;
    std::uint32_t expected;
  } far[] = {
      {0x00000000u, 0xFFFFFFFFu, 1e300, 0u},  // -2.55e302 in every channel
      {0xFFFFFFFFu, 0x00000000u, 1e300, 0u},  // +2.55e302
      {0xFFFFFFFFu, 0x00000000u, 1e17, 0u},   // 2.55e19, past 2^63
      {0x01010101u, 0x00000000u, 0x1p62 + 0x1p10, 0u},
      {0x01010101u, 0x00000000u, 0x1p40 + 3.0, 0x03030303u},  // exact below 2^53
      {0x00000000u, 0xFFFFFFFFu, NAN, 0u},
      {0xFFFFFFFFu, 0x00000000u, INFINITY, 0u},
  };
  for (const Far& f : far) {
    out = SVxColor(0x12345678u, false);
    SVxColor::Blend(out, SVxColor(f.first, false), SVxColor(f.second, false), f.t);
    EXPECT_EQ(out.Get(), f.expected) << f.t;
  }
  // The output may be one of the inputs.
  SVxColor a(0xFF204060u, false);
  SVxColor::Blend(a, a, SVxColor(0xFF000000u, false), 0.5);
  EXPECT_EQ(a.Get(), 0xFF102030u);
}

TEST(Color, QColorRoundTrips) {
  std::mt19937 rng(21);
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t word = rng();
    const SVxColor fromQt(QColor::fromRgba(word));
    EXPECT_EQ(fromQt.Get(), word);
    const QColor q = SVxColor(word, false);
    EXPECT_EQ(q.rgba(), word);
    EXPECT_EQ(q.alpha(), int(word >> 24));
  }
  EXPECT_EQ(SVxColor(QColor(Qt::red)).Get(), 0xFFFF0000u);
}

}  // namespace
