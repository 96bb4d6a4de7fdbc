// One realistic image end to end: its four records as variant XML, the raw
// document, every normalized document against golden JSON, then the raw
// document written back into lite buffers and read again.
#include "MetadataTestSupport.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

const std::string kDir = std::string(QDR_TEST_SOURCE_DIR) + "/tests/jsonmetadata/data/image/";

ByteVector fileBytes(const std::string& name) {
  std::ifstream in(kDir + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return bytesOf(text.str());
}

// Every document of the image, under one object.
json documentsOf(const json& raw) {
  json out;
  out["raw"] = raw;
  out["attributes"] = attributes(raw);
  out["textInfo"] = textInfo(raw);
  FrameTable table;
  out["loops"] = experiment(raw, out["attributes"], table);
  out["frameTable"] = table;
  out["global"] = globalMetadata(raw, out["loops"], out["textInfo"], 2460000.5);
  const std::vector<float> minima = {0, 10, 20, 30, 40};
  const std::vector<float> maxima = {4095, 4000, 255, 254, 253};
  out["channels"] = metadata(raw, out["global"], minima, maxima);
  out["frame"] = frameMetadata(out["global"], out["channels"], out["loops"], 90000.0, table[13], "");
  out["framePosition"] =
      frameMetadata(out["global"], out["channels"], out["loops"], 90000.0, table[13], "/channels/1/position");
  return out;
}

TEST(MetadataEndToEnd, VariantXmlToEveryDocumentAndBack) {
  const json raw = readRawMetadataFromVariants(fileBytes("attributes.xml"), fileBytes("experiment.xml"),
                                               fileBytes("metadata.xml"), fileBytes("textinfo.xml"));
  ASSERT_EQ(raw.size(), 4u);
  const json documents = documentsOf(raw);
  if (std::getenv("QDR_WRITE_GOLDEN")) std::ofstream(kDir + "golden.json") << documents.dump(2) << "\n";
  std::ifstream goldenFile(kDir + "golden.json");
  ASSERT_TRUE(goldenFile.good());
  const json golden = json::parse(goldenFile);
  for (auto it = golden.begin(); it != golden.end(); ++it)
    EXPECT_EQ(documents[it.key()], it.value()) << it.key() << ":\n" << documents[it.key()].dump(2);
  EXPECT_EQ(documents.size(), golden.size());

  // The last frame: time step 2, XY point 1 and Z plane 2, one step above
  // the home plane 1 (10 um steps from the global z of 3000 um).
  const FrameTable table = documents["frameTable"].get<FrameTable>();
  ASSERT_EQ(table.size(), 18u);
  EXPECT_EQ(table[17], std::vector<std::uint32_t>({2, 1, 2}));
  for (const char* pointer : {"/channels/0/position", "/channels/1/position"}) {
    EXPECT_EQ(
        frameMetadata(documents["global"], documents["channels"], documents["loops"], 120000.0, table[17], pointer),
        json({{"stagePositionUm", {890.0, -460.0, 3010.0}}}))
        << pointer;
  }
  EXPECT_EQ(frameMetadata(documents["global"], documents["channels"], documents["loops"], 0.0, table[6],
                          "/channels/0/position/stagePositionUm"),
            json({1010.5, -479.75, 2990.0}));

  // Back into four lite readers and read again: the same raw document.
  CVxLiteVariantR readers[4];
  writeRawMetadataToLiteVariants(raw, readers[0], readers[1], readers[2], readers[3]);
  const json again =
      readRawMetadataFromLiteVariants(blobOf(readers[0]), blobOf(readers[1]), blobOf(readers[2]), blobOf(readers[3]));
  EXPECT_EQ(again, raw);
  EXPECT_EQ(documentsOf(again), documents);
}

}  // namespace
