// Lite buffers: Get by name in levels of 10, 10^3 and 10^5 items (log n), a
// full walk reading every value of a 100 MB buffer, every unit of its texts and
// every byte of its blocks (bytes/s, against memcpy of the same bytes), and
// compressed save plus load against compress2/uncompress of the same raw
// bytes. Every lite figure has its reference in the same run, and each pair's
// results are checked before it is timed.
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using qdr_bench::check;

std::u16string keyName(std::size_t i) {
  char text[32];  // room for any size_t
  std::snprintf(text, sizeof text, "key%07zu", i);
  return std::u16string(text, text + std::strlen(text));
}

// One level "L" of n int items, written in a shuffled order.
struct Level {
  CVxLiteVariantR reader;
  std::vector<std::u16string> names;
  std::vector<int> values;  // the value written under names[i]
  explicit Level(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) names.push_back(keyName(i));
    std::mt19937 random(1);
    std::shuffle(names.begin(), names.end(), random);
    CVxLiteVariantW w;
    w.LevelBegin(u"L");
    std::vector<std::pair<std::u16string, int>> written;
    for (std::size_t i = 0; i < n; ++i) {
      w.Set(int(i), names[i].c_str());
      written.emplace_back(names[i], int(i));
    }
    w.Finalize(reader, 0);
    reader.LevelBegin(u"L");
    std::shuffle(written.begin(), written.end(), random);
    for (std::size_t i = 0; i < n; ++i) {
      names[i] = written[i].first;
      values.push_back(written[i].second);
    }
  }
};

void BM_GetByName(benchmark::State& state) {
  Level level(std::size_t(state.range(0)));
  for (std::size_t k = 0; k < level.names.size(); ++k)  // every item found, with its value
    check(level.reader.Get(level.names[k].c_str(), -1) == level.values[k], "Get by name");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(level.reader.Get(level.names[i].c_str(), -1));
    if (++i == level.names.size()) i = 0;
  }
}
BENCHMARK(BM_GetByName)->Arg(10)->Arg(1000)->Arg(100000);

// Reference: std::lower_bound over the same names held sorted in a vector of
// strings (its own memory misses at 10^5, as the level's scattered records do).
void BM_StdBinarySearchReference(benchmark::State& state) {
  Level level(std::size_t(state.range(0)));
  std::vector<std::u16string> sorted = level.names;
  std::sort(sorted.begin(), sorted.end());
  for (const std::u16string& name : level.names)
    check(*std::lower_bound(sorted.begin(), sorted.end(), name) == name, "lower_bound");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), level.names[i]));
    if (++i == level.names.size()) i = 0;
  }
}
BENCHMARK(BM_StdBinarySearchReference)->Arg(10)->Arg(1000)->Arg(100000);

// About `bytes` of mixed records in levels of 1000 items; returns the sum that
// walk() gives when it reads all of them.
std::size_t buildMixed(CVxLiteVariantR& reader, std::size_t bytes) {
  CVxLiteVariantW w;
  w.LevelBegin(u"root");
  unsigned char block[64];
  for (unsigned b = 0; b < sizeof block; ++b) block[b] = static_cast<unsigned char>(b * 7 + 1);
  const char16_t text[] = u"a text of some length";
  std::size_t perGroup = 0;
  for (int i = 0; i < 1000; i += 5) {
    perGroup += unsigned(i) + std::size_t(i * 0.5) + unsigned(i);
    for (char16_t unit : std::u16string_view(text)) perGroup += unit;
    for (unsigned char b : block) perGroup += b;
  }
  std::size_t written = 0, expected = 0;
  for (int group = 0; written < bytes; ++group) {
    w.LevelBegin(keyName(std::size_t(group)).c_str());
    for (int i = 0; i < 1000; i += 5) {
      w.Set(i, u"int");
      w.Set(i * 0.5, u"dbl");
      w.Set((unsigned __int64)i, u"u64");
      w.Set(text, u"text");
      w.Set(block, sizeof block, u"bytes");
    }
    w.LevelEnd();
    written += 200 * (14 + 18 + 18 + 56 + 86) + 8000;
    expected += perGroup;
  }
  w.Finalize(reader, 0);
  return expected;
}

// Reads every value, every unit of every text and every byte of every block.
std::size_t walk(CVxLiteVariantR& r, int depth) {
  std::size_t sum = 0;
  while (r.IsNextValue()) {
    switch (r.GetCurrentType()) {
      case vxLV_INT32: sum += unsigned(r.GetCurrentValue(0)); break;
      case vxLV_DOUBLE: sum += std::size_t(r.GetCurrentValue(0.0)); break;
      case vxLV_UINT64: sum += r.GetCurrentValue((unsigned __int64)0); break;
      case vxLV_STRING:
        for (const vxwchar* unit = r.GetCurrentValue(static_cast<const vxwchar*>(nullptr)); unit && *unit; ++unit)
          sum += *unit;
        break;
      case vxLV_BYTEARRAY: {
        std::size_t count = 0;
        const auto* bytes = static_cast<const unsigned char*>(r.GetCurrentValue(&count));
        for (std::size_t b = 0; b < count; ++b) sum += bytes[b];
        break;
      }
      case vxLV_LEVEL:
        if (depth < 8 && r.CurrentLevelBegin(nullptr) == VX_OK) {
          sum += walk(r, depth + 1);
          r.LevelEnd();
        }
        break;
      default: break;
    }
    r.NextValue();
  }
  return sum;
}

void BM_FullWalk100MB(benchmark::State& state) {
  CVxLiteVariantR reader;
  const std::size_t expected = buildMixed(reader, 100u << 20);
  reader.Reset();
  check(walk(reader, 0) == expected, "full walk sum");
  for (auto _ : state) {
    reader.Reset();
    benchmark::DoNotOptimize(walk(reader, 0));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reader.GetSize()));
}
BENCHMARK(BM_FullWalk100MB)->Unit(benchmark::kMillisecond);

void BM_MemcpyReference100MB(benchmark::State& state) {
  CVxLiteVariantR reader;
  buildMixed(reader, 100u << 20);
  std::vector<unsigned char> copy(reader.GetSize());
  std::memcpy(copy.data(), reader.GetData(), copy.size());
  check(std::memcmp(copy.data(), reader.GetData(), copy.size()) == 0, "memcpy");
  for (auto _ : state) {
    std::memcpy(copy.data(), reader.GetData(), copy.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(copy.size()));
}
BENCHMARK(BM_MemcpyReference100MB)->Unit(benchmark::kMillisecond);

const std::u16string& benchFile() {
  static const std::u16string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "qdr_bench_lite.lv").string();
    return std::u16string(p.begin(), p.end());
  }();
  return path;
}

void BM_CompressedSaveLoad(benchmark::State& state) {
  CVxLiteVariantR reader;
  buildMixed(reader, 8u << 20);
  {
    const std::vector<unsigned char> before(static_cast<const unsigned char*>(reader.GetData()),
                                            static_cast<const unsigned char*>(reader.GetData()) + reader.GetSize());
    check(reader.SaveToFile(benchFile().c_str(), true, false, false) == VX_OK &&
              reader.LoadFromFile(benchFile().c_str(), false, false) == VX_OK && reader.GetSize() == before.size() &&
              std::memcmp(reader.GetData(), before.data(), before.size()) == 0,
          "compressed save and load");
  }
  for (auto _ : state) {
    reader.SaveToFile(benchFile().c_str(), true, false, false);
    reader.LoadFromFile(benchFile().c_str(), false, false);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reader.GetSize()));
  std::filesystem::remove(std::string(benchFile().begin(), benchFile().end()));
}
BENCHMARK(BM_CompressedSaveLoad)->Unit(benchmark::kMillisecond);

void BM_Compress2UncompressReference(benchmark::State& state) {
  CVxLiteVariantR reader;
  buildMixed(reader, 8u << 20);
  const auto* raw = static_cast<const Bytef*>(reader.GetData());
  const uLong size = uLong(reader.GetSize());
  std::vector<Bytef> packed(compressBound(size));
  std::vector<Bytef> unpacked(size);
  {
    uLongf packedSize = uLongf(packed.size());
    uLongf unpackedSize = size;
    check(compress2(packed.data(), &packedSize, raw, size, 6) == Z_OK &&
              uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize) == Z_OK && unpackedSize == size &&
              std::memcmp(unpacked.data(), raw, size) == 0,
          "compress2 and uncompress");
  }
  for (auto _ : state) {
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, raw, size, 6);
    uLongf unpackedSize = size;
    uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize);
    benchmark::DoNotOptimize(unpacked.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_Compress2UncompressReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
