// Any JSON text through both JSON-to-tree conversions and back. Only the
// documented exceptions leave the conversions; what converted once converts
// again without an error.
#include "qdr_system/jsonmetadata/JsonMetadataCodec.h"
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

using nlohmann::json;

// Runs `convert`, swallowing the exceptions the conversions document; true
// when it finished.
template <class F>
bool documented(F&& convert) {
  try {
    convert();
    return true;
  } catch (const nlohmann::json::exception&) {
  } catch (const std::range_error&) {
  } catch (const std::length_error&) {
  } catch (const std::runtime_error&) {}
  return false;
}

// Written into a lite buffer and read back; `finished` when both steps did
// (a name cut at 255 units may split a surrogate pair, which reads back as
// std::range_error).
json throughLite(const json& document, bool& finished) {
  CVxLiteVariantW writer;
  finished = documented([&] { JsonMetadata::makeCVxLiteVariantWFromJson(writer, document); });
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);
  json back;
  finished = documented([&] { JsonMetadata::makeJsonFromCVxLiteVariantR(back, reader); }) && finished;
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  json document;
  try {
    document = json::parse(data, data + size);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  bool finished = false;
  const json once = throughLite(document, finished);
  bool again = false;
  (void)throughLite(once, again);
  if (finished && !again) std::abort();  // what the codec read it must write and read again

  CVxVariant target;
  documented([&] { JsonMetadata::makeCVxVariantFromJson(target, document); });
  json fromVariant;
  for (int i = 0; i < target.GetCount(); ++i) {
    if (!documented([&] { JsonMetadata::makeJsonFromCVxVariant(fromVariant, target[i]); })) std::abort();
  }
  (void)fromVariant.dump();
  return 0;
}
