// Lite buffers: Get by name in levels of 10, 10^3 and 10^5 items (log n), a
// full walk reading every value of a 100 MB buffer (bytes/s, against memcpy of
// the same bytes), and compressed save plus load against compress2/uncompress
// of the same raw bytes. Every lite figure has its reference in the same run.
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The number is padded with zeros to seven digits, so 42 gives key0000042. Up to 9999999 the names
// are equally long and sort as text in the order of their numbers.
std::u16string keyName(std::size_t i) {
  char text[32];  // room for any size_t
  std::snprintf(text, sizeof text, "key%07zu", i);
  return std::u16string(text, text + std::strlen(text));
}

// One level "L" of n int items, written in a shuffled order.
struct Level {
  CVxLiteVariantR reader;
  std::vector<std::u16string> names;
  explicit Level(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) names.push_back(keyName(i));
    // The fixed seed gives the same names in the same order each time, so BM_GetByName and the
    // binary search reference look up one and the same sequence.
    std::mt19937 random(1);
    std::shuffle(names.begin(), names.end(), random);
    CVxLiteVariantW w;
    w.LevelBegin(u"L");
    // The values are write positions from 0 up, so the -1 that BM_GetByName passes to Get can
    // never equal a stored one.
    for (std::size_t i = 0; i < n; ++i) w.Set(int(i), names[i].c_str());
    w.Finalize(reader, 0);
    reader.LevelBegin(u"L");
    // The generator has moved on since the first shuffle, so the lookups follow another order than
    // the writes did.
    std::shuffle(names.begin(), names.end(), random);
  }
};

void BM_GetByName(benchmark::State& state) {
  Level level(std::size_t(state.range(0)));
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
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), level.names[i]));
    if (++i == level.names.size()) i = 0;
  }
}
BENCHMARK(BM_StdBinarySearchReference)->Arg(10)->Arg(1000)->Arg(100000);

// About `bytes` of mixed records in levels of 1000 items.
void buildMixed(CVxLiteVariantR& reader, std::size_t bytes) {
  CVxLiteVariantW w;
  w.LevelBegin(u"root");
  const unsigned char block[64] = {1, 2, 3};
  std::size_t written = 0;
  // The size is tested only between groups, so the last group is completed even when it
  // overshoots. A group counts as 200 * 192 + 8000 = 46400 bytes, so a request of 100 << 20 ends
  // after 2260 groups.
  for (int group = 0; written < bytes; ++group) {
    w.LevelBegin(keyName(std::size_t(group)).c_str());
    // Each pass writes five items and i advances by five: 200 passes, 1000 items. The names repeat
    // from pass to pass, which does not matter to walk, as it goes by position and type.
    for (int i = 0; i < 1000; i += 5) {
      w.Set(i, u"int");
      w.Set(i * 0.5, u"dbl");
      w.Set((unsigned __int64)i, u"u64");
      w.Set(u"a text of some length", u"text");
      w.Set(block, sizeof block, u"bytes");
    }
    w.LevelEnd();
    written += 200 * (14 + 18 + 18 + 56 + 86) + 8000;
  }
  w.Finalize(reader, 0);
}

// Folds something from each value into the sum, so that DoNotOptimize on the result keeps the
// reads alive. A string adds 1 if its pointer is not null, a byte array adds its length.
std::size_t walk(CVxLiteVariantR& r, int depth) {
  std::size_t sum = 0;
  while (r.IsNextValue()) {
    switch (r.GetCurrentType()) {
      case vxLV_INT32: sum += unsigned(r.GetCurrentValue(0)); break;
      // The cast truncates (2.5 adds 2) and needs a value that is not negative; buildMixed writes
      // 0 to 497.5.
      case vxLV_DOUBLE: sum += std::size_t(r.GetCurrentValue(0.0)); break;
      case vxLV_UINT64: sum += r.GetCurrentValue((unsigned __int64)0); break;
      case vxLV_STRING: sum += r.GetCurrentValue(static_cast<const vxwchar*>(nullptr)) != nullptr; break;
      case vxLV_BYTEARRAY: {
        std::size_t count = 0;
        r.GetCurrentValue(&count);
        sum += count;
        break;
      }
      case vxLV_LEVEL:
        // LevelEnd may run only after a begin that succeeded. The depth limit bounds the
        // recursion; the buffers of buildMixed need depth 2, for root and the group inside it.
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
  buildMixed(reader, 100u << 20);
  for (auto _ : state) {
    // The previous walk left the reader at its end, so without the reset the next round would find
    // nothing to read.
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
  for (auto _ : state) {
    // The load refills the reader that was just saved, so each round saves what the round before
    // loaded.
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
  for (auto _ : state) {
    // compress2 takes the capacity in packedSize and returns the packed length in it, so it is set
    // again on every round. compressBound made the buffer large enough for the worst case.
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
