// MetadataTestSupport.h - helpers of the metadata layer's tests: a matcher
// pinning nlohmann exception ids, lite blobs and readers built by a writer
// callback, variant XML blobs, the smallest budget a build passes with, and a
// runner for Python oracles.
#pragma once

#include "OutsideTool.h"
#include "PeakMemory.h"
#include "TempDir.h"
#include "qdr_system/jsonmetadata/JsonMetadataCodec.h"
#include "qdr_system/jsonmetadata/RawMetadata.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace metadata_test {

using JsonMetadata::ByteVector;
using nlohmann::json;

// EXPECT_THAT([&] { ... }, ThrowsJsonError(302)).
inline auto ThrowsJsonError(int id) {
  return testing::Throws<nlohmann::json::exception>(testing::Field(&nlohmann::json::exception::id, id));
}

inline ByteVector bytesOf(std::string_view text) { return ByteVector(text.begin(), text.end()); }

// A reader holding what `write` wrote (uncompressed unless asked).
inline void buildReader(CVxLiteVariantR& reader, const std::function<void(CVxLiteVariantW&)>& write, int compress = 0) {
  CVxLiteVariantW writer;
  write(writer);
  writer.Finalize(reader, compress);
}

inline ByteVector liteBlob(const std::function<void(CVxLiteVariantW&)>& write, int compress = 0) {
  CVxLiteVariantR reader;
  buildReader(reader, write, compress);
  const auto* data = static_cast<const char*>(reader.GetData());
  return data ? ByteVector(data, data + reader.GetSize()) : ByteVector();
}

inline ByteVector blobOf(const CVxLiteVariantR& reader) {
  const auto* data = static_cast<const char*>(reader.GetData());
  return data ? ByteVector(data, data + reader.GetSize()) : ByteVector();
}

// The raw JSON of the first record that `write` writes.
inline json liteJson(const std::function<void(CVxLiteVariantW&)>& write) {
  CVxLiteVariantR reader;
  buildReader(reader, write);
  json document;
  JsonMetadata::makeJsonFromCVxLiteVariantR(document, reader);
  return document;
}

// A UTF-8 variant XML document around one element text.
inline ByteVector variantXml(const std::string& element) {
  return bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">" + element + "</variant>");
}

// The smallest budget below 2^32 that `build(budget)` is not refused with
// std::runtime_error for (it is refused for every smaller one).
template <class Build>
std::uint64_t smallestBudget(Build&& build) {
  const auto passes = [&](std::uint64_t budget) {
    try {
      build(budget);
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  };
  std::uint64_t low = 0, high = std::uint64_t{1} << 32;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (passes(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

using qdr_test::kPython;

// Reads one JSON text a line strictly (no NaN or Infinity, keys unique and
// ascending in UTF-8 byte order) and writes each again with json.dumps.
inline const char* kStrictJsonScript = R"(
import json, sys
def refuse(name): raise ValueError('constant ' + name)
def pairs(items):
    keys = [k.encode('utf-8') for k, _ in items]
    if keys != sorted(keys) or len(set(keys)) != len(keys): raise ValueError('key order')
    return dict(items)
for line in sys.stdin:
    print(json.dumps(json.loads(line, parse_constant=refuse, object_pairs_hook=pairs)))
)";

// Runs a Python script with `input` on its standard input (through a file)
// and returns its standard output; `ok` false when it failed.
inline std::string runPython(const std::string& script, const std::string& input, bool& ok) {
  qdr_test::TempDir dir;
  qdr_test::writeText(dir.file("script.py"), script);
  qdr_test::writeText(dir.file("input"), input);
  const qdr_test::CommandResult result = qdr_test::runCommand(std::string(kPython) + " " + dir.file("script.py") +
                                                              " < " + dir.file("input") + " 2>" + dir.file("err"));
  ok = result.ok();
  if (!ok) ADD_FAILURE() << "python failed: " << qdr_test::readText(dir.file("err"));
  return result.output;
}

}  // namespace metadata_test
