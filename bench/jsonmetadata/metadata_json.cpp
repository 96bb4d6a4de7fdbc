// The raw metadata codec on one large record (10^4 XY points, a 5000-point
// spectrum, a 1 MB byte block): lite buffer to JSON against nlohmann's and
// simdjson's parse of the same document's text, JSON to lite buffer against
// dump(), and decodeBase64 against a bare Base64Coder::DecodeA.
#include "qdr_system/jsonmetadata/RawMetadata.h"
#include "qdr_system/memory/Base64Coder.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <benchmark/benchmark.h>
#ifdef QDR_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using nlohmann::json;

// Times the conversions between the lite buffer, JSON and base64 text on a single synthetic
// record. record() writes it once with the lite writer, derives its other forms from that buffer,
// and passes them through the round trips and decoders before returning. The benchmarks then read
// the shared result and leave it unchanged. A failed comparison aborts here, before the benchmark
// that asked for the record has timed anything.
[[noreturn]] void mismatch(const char* what) {
  std::fprintf(stderr, "bench_metadata_json: %s differs from the reference\n", what);
  std::abort();
}

// One record in several forms, each derived from the one before: the buffer gives the document,
// and the document gives its text and the base64 string of its byte block.
struct Record {
  JsonMetadata::ByteVector blob;
  json document;
  std::string text;
  std::string base64;
};

// The static runs the build and the checks on the first call, which each benchmark makes ahead of
// its loop. Later calls return the same object, so references into it stay valid for the run.
const Record& record() {
  static const Record r = [] {
    // The fixed seed repeats the same record from run to run, which keeps timings comparable.
    std::mt19937_64 random(101);
    std::uniform_real_distribution<double> coordinate(-5000.0, 5000.0);
    std::vector<unsigned char> block(1 << 20);
    for (auto& b : block) b = static_cast<unsigned char>(random());
    CVxLiteVariantW writer;
    // Each LevelBegin needs its LevelEnd, since a value goes into the level open at that moment.
    writer.LevelBegin(u"SVxPictureMetadata");
    writer.Set(2459000.5, u"dTimeAbsolute");
    writer.Set(u"Large record", u"wsDescription");
    writer.LevelBegin(u"sXYPoints");
    for (int i = 0; i < 10000; ++i) {
      // The points are unnamed levels; their place in the sequence tells them apart.
      writer.LevelBegin(nullptr);
      writer.Set(coordinate(random), u"dPosX");
      writer.Set(coordinate(random), u"dPosY");
      writer.LevelEnd();
    }
    writer.LevelEnd();
    writer.LevelBegin(u"sSpectrum");
    writer.Set(5000u, u"uiCount");
    writer.LevelBegin(u"pPoint");
    for (int i = 0; i < 5000; ++i) {
      writer.LevelBegin(nullptr);
      writer.Set(400.0 + i * 0.1, u"dWavelength");
      writer.Set(std::uniform_real_distribution<double>(0, 1)(random), u"dTValue");
      writer.Set(i % 3, u"eType");
      writer.LevelEnd();
    }
    writer.LevelEnd();
    writer.LevelEnd();
    // The two LevelEnd calls before this close pPoint and sSpectrum, so the block lands directly
    // in the picture level. The lookup of Data_bar below depends on that.
    writer.Set(block.data(), block.size(), u"Data");
    writer.LevelEnd();
    CVxLiteVariantR reader;
    writer.Finalize(reader, 0);
    Record out;
    const auto* bytes = static_cast<const char*>(reader.GetData());
    // Copying the bytes lets the record outlive the reader, which is local to this lambda.
    out.blob.assign(bytes, bytes + reader.GetSize());
    out.document = JsonMetadata::jsonFromLiteVariant(out.blob);
    out.text = out.document.dump();
    out.base64 = out.document["SVxPictureMetadata_dic"]["Data_bar"].get<std::string>();
    // Same results before any timing.
    if (json::parse(out.text) != out.document) mismatch("the parsed text");
    // Round trip from JSON to a lite buffer and back. Documents are compared, not buffers, so this
    // shows that names and values survive but not that the bytes are identical.
    CVxLiteVariantW back;
    JsonMetadata::makeCVxLiteVariantWFromJson(back, out.document);
    CVxLiteVariantR backReader;
    back.Finalize(backReader, 0);
    json again;
    JsonMetadata::makeJsonFromCVxLiteVariantR(again, backReader);
    if (again != out.document) mismatch("the lite buffer written from JSON");
    Base64Coder coder;
    coder.DecodeA(reinterpret_cast<const unsigned char*>(out.base64.data()), unsigned(out.base64.size()));
    std::size_t size = 0;
    const unsigned char* decoded = coder.DecodedBuffer(&size);
    // The sizes are compared first, so memcmp stays within both buffers. Comparing with the
    // original block as well catches an error that both decoders would share.
    const JsonMetadata::ByteVector mine = JsonMetadata::decodeBase64(out.base64);
    if (size != block.size() || mine.size() != size || std::memcmp(mine.data(), decoded, size) != 0 ||
        std::memcmp(block.data(), decoded, size) != 0)
      mismatch("decodeBase64");
#ifdef QDR_HAVE_SIMDJSON
    // The parser owns the memory behind root and the string view taken from it, so it has to
    // outlive both.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(out.text).get(root) != simdjson::SUCCESS) mismatch("simdjson's parse");
    if (std::string_view(root["SVxPictureMetadata_dic"]["Data_bar"].get_string().value()) != out.base64)
      mismatch("simdjson's byte block");
#endif
    return out;
  }();
  return r;
}

// The rate counts bytes of JSON text, although the input is the binary buffer. That puts it on the
// same scale as the parsers.
void BM_JsonFromLiteVariant(benchmark::State& state) {
  const Record& r = record();
  for (auto _ : state) benchmark::DoNotOptimize(JsonMetadata::jsonFromLiteVariant(r.blob));
  state.SetBytesProcessed(state.iterations() * std::int64_t(r.text.size()));
}

// Each iteration builds and destroys a complete tree, so allocation is part of the figure.
void BM_NlohmannParse(benchmark::State& state) {
  const Record& r = record();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(r.text));
  state.SetBytesProcessed(state.iterations() * std::int64_t(r.text.size()));
}

#ifdef QDR_HAVE_SIMDJSON
void BM_SimdjsonDomParse(benchmark::State& state) {
  const Record& r = record();
  // One parser serves every iteration and can reuse its buffers, unlike the nlohmann parse, which
  // starts from nothing.
  simdjson::dom::parser parser;
  // simdjson reads a little past the end of its input. Padding the text ahead of the loop avoids a
  // padded copy inside the timing.
  const simdjson::padded_string padded(r.text);
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) mismatch("simdjson's parse");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(r.text.size()));
}
// Registered inside the #ifdef because the function exists only when simdjson is available.
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond);
#endif

// Writer and reader are new in each iteration, so their setup and teardown count towards the time.
// The rate again uses the text size, to match BM_NlohmannDump.
void BM_MakeLiteFromJson(benchmark::State& state) {
  const Record& r = record();
  for (auto _ : state) {
    CVxLiteVariantW writer;
    JsonMetadata::makeCVxLiteVariantWFromJson(writer, r.document);
    CVxLiteVariantR reader;
    benchmark::DoNotOptimize(writer.Finalize(reader, 0));
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(r.text.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  const Record& r = record();
  for (auto _ : state) benchmark::DoNotOptimize(r.document.dump());
  state.SetBytesProcessed(state.iterations() * std::int64_t(r.text.size()));
}

void BM_DecodeBase64(benchmark::State& state) {
  // The text is wrapped in a json value once, outside the timed loop.
  const json value = record().base64;
  for (auto _ : state) benchmark::DoNotOptimize(JsonMetadata::decodeBase64(value));
  // Counts base64 characters, not decoded bytes, as BM_CoderDecodeA does, so the two rates compare
  // directly.
  state.SetBytesProcessed(state.iterations() * std::int64_t(record().base64.size()));
}

// A one-shot decode with a fresh coder, as decodeBase64 makes one.
void BM_CoderDecodeA(benchmark::State& state) {
  const std::string& text = record().base64;
  for (auto _ : state) {
    Base64Coder coder;
    coder.DecodeA(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    benchmark::DoNotOptimize(coder.DecodedBuffer(nullptr));
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

BENCHMARK(BM_JsonFromLiteVariant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeLiteFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBase64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoderDecodeA)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
