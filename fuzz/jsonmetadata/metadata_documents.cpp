// Any JSON text as a composed raw metadata document through the chain of
// normalized documents. Only nlohmann's exceptions and std::runtime_error may
// leave the builders; frame tables stay below a lowered memory limit.
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>
#include <stdexcept>

namespace {

using nlohmann::json;

// 2^16 rows of up to 6 loops (56 bytes a row).
constexpr std::uint64_t kFrameTableBytes = std::uint64_t{56} << 16;
constexpr std::uint64_t kRowLimit = 1 << 16;

template <class F>
void documented(F&& build) {
  try {
    build();
  } catch (const nlohmann::json::exception&) {
  } catch (const std::runtime_error&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  json raw;
  try {
    raw = json::parse(data, data + size);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  json attributesDocument;
  json info;
  json loops;
  JsonMetadata::FrameTable table;
  documented([&] { attributesDocument = JsonMetadata::attributes(raw); });
  documented([&] { (void)JsonMetadata::isCompressionLossLess(attributesDocument); });
  documented([&] { info = JsonMetadata::textInfo(raw); });
  documented([&] {
    loops = JsonMetadata::experiment(raw, attributesDocument, table, kFrameTableBytes);
    if (table.size() > kRowLimit) std::abort();
  });
  json global;
  documented([&] { global = JsonMetadata::globalMetadata(raw, loops, info, 2459000.5); });
  json channels = raw;  // the input stands in when metadata refuses it
  const std::vector<float> shortRanges = {0.0f};
  const std::vector<float> longRanges(64, 1.0f);
  documented([&] { (void)JsonMetadata::metadata(raw, global, shortRanges, shortRanges).dump(); });
  documented([&] { channels = JsonMetadata::metadata(raw, global, longRanges, longRanges); });
  const std::vector<std::uint32_t> rows[] = {{}, {0, 0, 0}, {1, 2, 3}, {4294967295u, 0, 4294967295u}};
  const double times[] = {0.0, 1500.0, std::numeric_limits<double>::quiet_NaN()};
  const char* pointers[] = {"", "/channels/0/position", "/contents", "/channels/-", "/x~1y/0", "bad"};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    documented([&] {
      (void)JsonMetadata::frameMetadata(global, channels, loops, times[i % std::size(times)], rows[i],
                                        pointers[(i + size) % std::size(pointers)])
          .dump();
    });
  }
  return 0;
}
