// MetadataTestSupport.h - helpers of the metadata layer's tests: a matcher
// pinning nlohmann exception ids, lite blobs and readers built by a writer
// callback, variant XML blobs, the peak memory of a call, and a runner for
// Python oracles.
#pragma once

#include "RunCommand.h"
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

using nlohmann::json;
using JsonMetadata::ByteVector;

// EXPECT_THAT([&] { ... }, ThrowsJsonError(302)).
inline auto ThrowsJsonError(int id) {
  return testing::Throws<nlohmann::json::exception>(testing::Field(&nlohmann::json::exception::id, id));
}

inline ByteVector bytesOf(std::string_view text) { return ByteVector(text.begin(), text.end()); }

// A reader holding what `write` wrote (uncompressed unless asked).
inline void buildReader(CVxLiteVariantR& reader, const std::function<void(CVxLiteVariantW&)>& write,
                        int compress = 0) {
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

// The process's peak resident memory ("VmHWM") in bytes, 0 when unknown.
inline std::uint64_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// How far the peak resident memory rose above the memory in use while `run`
// ran: the peak is reset first (writing 5 to /proc/self/clear_refs). False
// when the peak cannot be reset or read here.
inline bool peakGrowth(const std::function<void()>& run, std::uint64_t& growth) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) return false;
  }
  const std::uint64_t before = peakResidentBytes();
  run();
  const std::uint64_t after = peakResidentBytes();
  if (before == 0 || after == 0) return false;
  growth = after - before;
  return true;
}

#define EXPECT_PEAK_BELOW(bytes, ...)                                                                 \
  do {                                                                                               \
    std::uint64_t peakGrowth_ = 0;                                                                   \
    if (!metadata_test::peakGrowth([&] { __VA_ARGS__; }, peakGrowth_)) {                             \
      GTEST_SKIP() << "the peak resident memory cannot be reset here";                               \
    }                                                                                                \
    EXPECT_LT(peakGrowth_, std::uint64_t(bytes)) << "peak resident memory grew by " << peakGrowth_; \
  } while (0)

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

inline const char* kPython = "/usr/bin/python3";

#define REQUIRE_PYTHON() \
  if (!metadata_test::havePython()) GTEST_SKIP() << "/usr/bin/python3 is missing: the Python oracle is skipped"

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

inline std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline bool havePython() { return std::ifstream(kPython).good(); }

// Runs a Python script with `input` on its standard input (through a file)
// and returns its standard output; `ok` false when it failed.
inline std::string runPython(const std::string& script, const std::string& input, bool& ok) {
  qdr_test::TempDir dir;
  std::ofstream(dir.file("script.py"), std::ios::binary) << script;
  std::ofstream(dir.file("input"), std::ios::binary) << input;
  const std::string command =
      std::string(kPython) + " " + dir.file("script.py") + " < " + dir.file("input") + " 2>" + dir.file("err");
  int status = 0;
  std::string output = qdr_test::runAndCapture(command, &status);
  ok = status == 0;
  if (!ok) {
    std::ifstream err(dir.file("err"));
    std::stringstream text;
    text << err.rdbuf();
    ADD_FAILURE() << "python failed: " << text.str();
  }
  return output;
}

}  // namespace metadata_test
