// The string classes and codecs against their references on the same data:
// CVxStringW against std::u16string and QString, the UTF-8 codec against
// Qt's, Format against snprintf. Each pair's results are checked before it is
// timed; compare each pair's times within one run.
#include "qdr_system/strings/CVxStringUtils.h"

#include "BenchCheck.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The 44-unit sentence is appended whole until the text is long enough, then cut to exactly the
// asked length. For 65,536 units that is 1,490 copies (65,560 units) less 24, so the text ends
// after "fox ". Cutting at any unit is harmless here because the words are ASCII.
std::u16string sampleText(std::size_t units) {
  static const char16_t words[] = u"the quick brown fox jumps over the lazy dog ";
  std::u16string text;
  while (text.size() < units) text += words;
  text.resize(units);
  return text;
}

// ASCII-heavy: program text with a rare accented letter; mixed: prose with
// many two- and three-byte characters and an emoji now and then.
std::string asciiHeavyUtf8() {
  // One line is 56 bytes, four of them in its two accented letters. Whole lines are added until 64
  // KiB is reached, so the result is 1,171 lines or 65,576 bytes. It isn't cut to size as
  // sampleText is, since a cut could split a multi-byte character.
  std::string text;
  while (text.size() < 64 * 1024) text += "int value = compute(index, 42); // r\xC3\xA9sum\xC3\xA9 of the loop\n";
  return text;
}

std::string mixedUtf8() {
  std::string text;
  // The literal is split before "e" because a hex escape takes every hex digit that follows, and
  // "e" would be read as part of the last byte. The four-byte emoji becomes two UTF-16 units, so
  // the decoders must also produce surrogate pairs.
  while (text.size() < 64 * 1024)
    text +=
        "Gr\xC3\xB6\xC3\x9F"
        "e \xE2\x82\xAC 12, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xCE\xB1\xCE\xB2\xCE\xB3 "
        "\xF0\x9F\x98\x80 na\xC3\xAFve caf\xC3\xA9 ";
  return text;
}

using qdr_bench::check;

// "needle" occurs once, at index 65,536, so a search has to pass the whole text first. The
// sentence has a single "n", in "brown", so there are few false starts on the way.
const std::u16string kHaystack = sampleText(64 * 1024) + u"needle";
// Same length as kHaystack and different only in the last unit, so a comparison meets 65,541 equal
// units before it can decide. It is built from kHaystack and must stay defined after it, as
// globals in one file are initialized in order.
const std::u16string kHaystackOther = kHaystack.substr(0, kHaystack.size() - 1) + u"!";

// Copies the units into a new QString; the length is passed, so no terminator is looked for.
QString qt(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

void Find_CVxStringW(benchmark::State& state) {
  const CVxStringW s(kHaystack);
  // The cast turns a negative result into a huge number, which can't equal the expected 65,536.
  check(std::size_t(s.Find(u"needle", 0)) == kHaystack.find(u"needle"), "Find");
  for (auto _ : state) benchmark::DoNotOptimize(s.Find(u"needle", 0));
}
void Find_StdU16String(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kHaystack.find(u"needle"));
}
void Find_QString(benchmark::State& state) {
  const QString s = qt(kHaystack);
  const QString needle = QString::fromUtf16(u"needle");
  check(std::size_t(s.indexOf(needle)) == kHaystack.find(u"needle"), "QString::indexOf");
  for (auto _ : state) benchmark::DoNotOptimize(s.indexOf(needle));
}

// Every "the" replaced by "a", searching on after each inserted text.
const std::u16string kReplaceText = sampleText(16 * 1024);

// The reference builds the result in one pass (std::u16string has no
// replace-all; replacing in place would move the tail at every match).
std::u16string replaceAllReference(const std::u16string& text, std::u16string_view search,
                                   std::u16string_view replacement, int& count) {
  std::u16string out;
  // Enough for the whole result as used here, since "a" is shorter than "the"; a longer
  // replacement would still work but could reallocate.
  out.reserve(text.size());
  std::size_t from = 0;
  count = 0;
  // Each round copies the text between the last match and this one, then the replacement, and goes
  // on behind the match. For "the cat the" the matches at 0 and 8 give "a", then " cat a", with a
  // count of 2. The search text must not be empty: it would match at the same place forever.
  for (std::size_t p = text.find(search); p != std::u16string::npos; p = text.find(search, from)) {
    out.append(text, from, p - from).append(replacement);
    from = p + search.size();
    ++count;
  }
  // The rest after the last match, or the whole text if there was none. When a match ends the
  // text, from equals its size, which append accepts and adds nothing.
  out.append(text, from, std::u16string::npos);
  return out;
}

void Replace_CVxStringW(benchmark::State& state) {
  {
    CVxStringW s(kReplaceText);
    int count = 0;
    const int replaced = s.Replace(u"the", u"a");
    // The left side of && runs first and fills count, so the comparison with replaced must stay on
    // the right. The text holds 745 matches, each making it two units shorter: 16,384 units become
    // 14,894.
    check(s.GetStdString() == replaceAllReference(kReplaceText, u"the", u"a", count) && replaced == count, "Replace");
  }
  for (auto _ : state) {
    // Replace changes its string, so each iteration needs a new copy; on a reused one, later
    // iterations would find nothing to replace.
    CVxStringW s(kReplaceText);
    benchmark::DoNotOptimize(s.Replace(u"the", u"a"));
  }
}
void Replace_StdU16String(benchmark::State& state) {
  for (auto _ : state) {
    int count = 0;
    std::u16string s = replaceAllReference(kReplaceText, u"the", u"a", count);
    benchmark::DoNotOptimize(s.data());
    benchmark::DoNotOptimize(count);
  }
}
void Replace_QString(benchmark::State& state) {
  {
    QString s = qt(kReplaceText);
    int count = 0;
    const std::u16string expected = replaceAllReference(kReplaceText, u"the", u"a", count);
    check(s.replace(QString::fromUtf16(u"the"), QString::fromUtf16(u"a")) == qt(expected), "QString::replace");
  }
  const QString text = qt(kReplaceText);
  // Built before the loop so that converting the two short texts isn't timed.
  const QString search = QString::fromUtf16(u"the"), replacement = QString::fromUtf16(u"a");
  for (auto _ : state) {
    QString s = text;  // detached by replace, as the others copy the text
    benchmark::DoNotOptimize(s.replace(search, replacement).constData());
  }
}

void Compare_CVxStringW(benchmark::State& state) {
  const CVxStringW a(kHaystack), b(kHaystackOther);
  // "!" sorts before "e", so the first comparison is false and the second true. Testing both
  // directions catches an operator that gives the same answer every time.
  check((a < b) == (kHaystack < kHaystackOther) && (b < a) == (kHaystackOther < kHaystack), "operator<");
  for (auto _ : state) benchmark::DoNotOptimize(a < b);
}
void Compare_StdU16String(benchmark::State& state) {
  const std::u16string a(kHaystack), b(kHaystackOther);
  for (auto _ : state) benchmark::DoNotOptimize(a < b);
}
void Compare_QString(benchmark::State& state) {
  const QString a = qt(kHaystack), b = qt(kHaystackOther);
  check((a < b) == (kHaystack < kHaystackOther), "QString operator<");
  for (auto _ : state) benchmark::DoNotOptimize(a < b);
}

void Append_CVxStringW(benchmark::State& state) {
  {
    CVxStringW s;
    std::u16string expected;
    for (int i = 0; i < 1000; ++i) s += u"piece/", expected += u"piece/";
    check(s.GetStdString() == expected, "append");
  }
  for (auto _ : state) {
    // Starts empty in each iteration, so the growth from 0 to 6,000 units is part of the time.
    CVxStringW s;
    for (int i = 0; i < 1000; ++i) s += u"piece/";
    benchmark::DoNotOptimize(s.GetString());
  }
}
void Append_StdU16String(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string s;
    for (int i = 0; i < 1000; ++i) s += u"piece/";
    benchmark::DoNotOptimize(s.c_str());
  }
}

// UTF8toW gets no length, so the text must not contain a zero byte. The same out takes every
// result, while decodeQt makes a new QString each time.
void decodeOurs(benchmark::State& state, const std::string& text) {
  CVxStringW out;
  CVxStringUtils::UTF8toW(text.c_str(), out);
  const QString theirs = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  check(out.GetStdString() == std::u16string_view(reinterpret_cast<const char16_t*>(theirs.utf16()), theirs.size()),
        "UTF8toW against QString::fromUtf8");
  for (auto _ : state) {
    CVxStringUtils::UTF8toW(text.c_str(), out);
    benchmark::DoNotOptimize(out.GetString());
  }
  // Counts UTF-8 bytes, as the encoders do too, so the rates of both directions refer to the same
  // amount of text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void decodeQt(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    benchmark::DoNotOptimize(out.constData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void encodeOurs(benchmark::State& state, const std::string& text) {
  CVxStringW wide;
  CVxStringUtils::UTF8toW(text.c_str(), wide);
  CVxStringA out;
  CVxStringUtils::WtoUTF8(wide.GetString(), out);
  // Tests a round trip: the text decoded by UTF8toW and encoded again must give the original
  // bytes. Qt's own round trip is checked here as well, which is why encodeQt has no check.
  check(std::string(out.GetString()) == text && QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
                                                    QByteArray(text.data(), qsizetype(text.size())),
        "WtoUTF8 against QString::toUtf8");
  for (auto _ : state) {
    CVxStringUtils::WtoUTF8(wide.GetString(), out);
    benchmark::DoNotOptimize(out.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void encodeQt(benchmark::State& state, const std::string& text) {
  // Decoded before the loop, so that only toUtf8 is timed.
  const QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (auto _ : state) {
    QByteArray out = wide.toUtf8();
    benchmark::DoNotOptimize(out.constData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The temporary text lives until the call returns, and it is built before the timed loop starts.
// The same holds for the seven wrappers below.
void Utf8Decode_Ascii_Ours(benchmark::State& s) { decodeOurs(s, asciiHeavyUtf8()); }
void Utf8Decode_Ascii_Qt(benchmark::State& s) { decodeQt(s, asciiHeavyUtf8()); }
void Utf8Decode_Mixed_Ours(benchmark::State& s) { decodeOurs(s, mixedUtf8()); }
void Utf8Decode_Mixed_Qt(benchmark::State& s) { decodeQt(s, mixedUtf8()); }
void Utf8Encode_Ascii_Ours(benchmark::State& s) { encodeOurs(s, asciiHeavyUtf8()); }
void Utf8Encode_Ascii_Qt(benchmark::State& s) { encodeQt(s, asciiHeavyUtf8()); }
void Utf8Encode_Mixed_Ours(benchmark::State& s) { encodeOurs(s, mixedUtf8()); }
void Utf8Encode_Mixed_Qt(benchmark::State& s) { encodeQt(s, mixedUtf8()); }

void FormatNumbers_CVxStringW(benchmark::State& state) {
  CVxStringW s;
  {
    char buffer[64];
    // Both sides must give "7 items, 1.750 ms". Multiples of 0.25 are exact in binary, so three
    // decimals leave no room for different rounding.
    s.Format(u"%d items, %.3f ms", 7, 7 * 0.25);
    std::snprintf(buffer, sizeof buffer, "%d items, %.3f ms", 7, 7 * 0.25);
    check(s.GetStdString() == std::u16string(buffer, buffer + std::strlen(buffer)), "Format against snprintf");
  }
  int i = 0;
  for (auto _ : state) {
    // A new number in each iteration keeps the text from being a constant; the snprintf side
    // counts in the same way.
    ++i;
    s.Format(u"%d items, %.3f ms", i, i * 0.25);
    benchmark::DoNotOptimize(s.GetString());
  }
}
void FormatNumbers_snprintf(benchmark::State& state) {
  char buffer[64];
  int i = 0;
  for (auto _ : state) {
    ++i;
    std::snprintf(buffer, sizeof buffer, "%d items, %.3f ms", i, i * 0.25);
    benchmark::DoNotOptimize(buffer);
  }
}

}  // namespace

// Benchmarks run in the order registered, which keeps the sides of each comparison next to each
// other.
BENCHMARK(Find_CVxStringW);
BENCHMARK(Find_StdU16String);
BENCHMARK(Find_QString);
BENCHMARK(Replace_CVxStringW);
BENCHMARK(Replace_StdU16String);
BENCHMARK(Replace_QString);
BENCHMARK(Compare_CVxStringW);
BENCHMARK(Compare_StdU16String);
BENCHMARK(Compare_QString);
BENCHMARK(Append_CVxStringW);
BENCHMARK(Append_StdU16String);
BENCHMARK(Utf8Decode_Ascii_Ours);
BENCHMARK(Utf8Decode_Ascii_Qt);
BENCHMARK(Utf8Decode_Mixed_Ours);
BENCHMARK(Utf8Decode_Mixed_Qt);
BENCHMARK(Utf8Encode_Ascii_Ours);
BENCHMARK(Utf8Encode_Ascii_Qt);
BENCHMARK(Utf8Encode_Mixed_Ours);
BENCHMARK(Utf8Encode_Mixed_Qt);
BENCHMARK(FormatNumbers_CVxStringW);
BENCHMARK(FormatNumbers_snprintf);

BENCHMARK_MAIN();
