// Composition of the four records, the blob readers, writing back into lite
// readers, chunk names, and blobs that are damaged or hostile.
#include "MetadataTestSupport.h"
#include "qdr_system/variant/CVxVariant.h"

#include <zlib.h>

#include <chrono>
#include <cstring>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

const json kNull;

TEST(ComposeRawMetadata, PresenceAndFirstMembers) {
  for (const json& absent : {json(), json::object(), json::array()}) {
    try {
      composeRawMetadata(absent, {{"E_dic", 1}}, kNull, kNull);
      ADD_FAILURE() << "no exception for " << absent.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Cannot parse image attributes");
    }
  }
  EXPECT_EQ(composeRawMetadata(5, kNull, kNull, kNull), json({{"Attributes_dic", 5}}));
  const json attributes = {{"SVxImageAttributes_dic", {{"uiWidth_u32", 512}}}, {"Z_dic", 1}};
  const json composed = composeRawMetadata(attributes, json::object(), {2, 3}, {{"T_dic", {{"a_str", "x"}}}});
  EXPECT_EQ(
      composed,
      json({{"Attributes_dic", {{"uiWidth_u32", 512}}}, {"Metadata_dic", 2}, {"TextInfo_dic", {{"a_str", "x"}}}}));
}

ByteVector attributesBlob(int compress = 0) {
  return liteBlob(
      [](CVxLiteVariantW& w) {
        w.LevelBegin(u"SVxImageAttributes");
        w.Set(512u, u"uiWidth");
        w.Set(256u, u"uiHeight");
        w.LevelEnd();
      },
      compress);
}

TEST(RawMetadataBlobs, LiteBlobs) {
  EXPECT_TRUE(jsonFromLiteVariant({}).is_null());
  EXPECT_EQ(jsonFromLiteVariant(attributesBlob(1)), jsonFromLiteVariant(attributesBlob()));
  try {
    readRawMetadataFromLiteVariants({}, attributesBlob(), {}, {});
    ADD_FAILURE() << "an empty attributes blob was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot parse image attributes");
  }
  EXPECT_EQ(readRawMetadataFromLiteVariants(attributesBlob(), {}, {}, {}),
            json({{"Attributes_dic", {{"uiHeight_u32", 256u}, {"uiWidth_u32", 512u}}}}));
}

TEST(RawMetadataBlobs, SerializedVariantBlobs) {
  EXPECT_TRUE(jsonFromSerializedVariant(bytesOf("not variant xml")).is_null());
  EXPECT_TRUE(jsonFromSerializedVariant({}).is_null());
  const ByteVector blob = variantXml(
      "<SVxImageAttributes runtype=\"CVxListVariant\"><uiWidth runtype=\"vx_uint32\" value=\"512\"/>"
      "<dPitch runtype=\"double\" value=\"0.5\"/><sName runtype=\"CVxStringW\" value=\"&#181;m\"/>"
      "<no_name runtype=\"vx_int32\" value=\"-1\"/></SVxImageAttributes>");
  EXPECT_EQ(
      jsonFromSerializedVariant(blob),
      json({{"SVxImageAttributes_dic",
             {{"uiWidth_u32", 512u}, {"dPitch_dbl", 0.5}, {"sName_str", "\xc2\xb5m"}, {"i0000000003_i32", -1}}}}));
  // No terminating NUL needed: the blob's size is the text's length.
  ByteVector cut = blob;
  cut.push_back('x');
  cut.pop_back();
  EXPECT_FALSE(jsonFromSerializedVariant(cut).is_null());
  EXPECT_EQ(readRawMetadataFromVariants(blob, {}, blob, {}).size(), 2u);
}

TEST(RawMetadataWriteBack, SectionsAndUntouchedReaders) {
  CVxLiteVariantR readers[4];
  for (CVxLiteVariantR& r : readers) buildReader(r, [](CVxLiteVariantW& w) { w.Set(7, u"old"); });
  const ByteVector before = blobOf(readers[0]);

  writeRawMetadataToLiteVariants({{"Experiment_dic", {{"uiCount_u32", 3}}}}, readers[0], readers[1], readers[2],
                                 readers[3]);
  EXPECT_EQ(blobOf(readers[0]), before);
  EXPECT_EQ(blobOf(readers[2]), before);
  EXPECT_EQ(jsonFromLiteVariant(blobOf(readers[1])), json({{"SVxExperiment_dic", {{"uiCount_u32", 3u}}}}));

  // A conversion error in the last section leaves every reader as it was.
  const json bad = {{"Attributes_dic", {{"w_u32", 1}}}, {"TextInfo_dic", {{"b_bol", "yes"}}}};
  EXPECT_THAT([&] { writeRawMetadataToLiteVariants(bad, readers[0], readers[1], readers[2], readers[3]); },
              ThrowsJsonError(302));
  EXPECT_EQ(blobOf(readers[0]), before);

  // Composed, written back, read again: sections with members come back under
  // their level names; an empty one as its level name with null; a scalar
  // section writes an empty buffer.
  const json composed = {{"Attributes_dic", {{"uiWidth_u32", 512u}, {"sUnit_str", "\xc2\xb5m"}}},
                         {"Experiment_dic", json::object()},
                         {"Metadata_dic", {{"P_dic", {{"i0000000000_dbl", 1.5}}}}},
                         {"TextInfo_dic", 5}};
  writeRawMetadataToLiteVariants(composed, readers[0], readers[1], readers[2], readers[3]);
  EXPECT_EQ(jsonFromLiteVariant(blobOf(readers[0])), json({{"SVxImageAttributes_dic", composed["Attributes_dic"]}}));
  EXPECT_EQ(jsonFromLiteVariant(blobOf(readers[1])), json({{"SVxExperiment_", nullptr}}));
  EXPECT_EQ(jsonFromLiteVariant(blobOf(readers[2])), json({{"SVxPictureMetadata_dic", composed["Metadata_dic"]}}));
  EXPECT_EQ(readers[3].GetSize(), 0u);
  EXPECT_EQ(
      readRawMetadataFromLiteVariants(blobOf(readers[0]), blobOf(readers[1]), blobOf(readers[2]), blobOf(readers[3])),
      json({{"Attributes_dic", composed["Attributes_dic"]},
            {"Experiment_dic", nullptr},
            {"Metadata_dic", composed["Metadata_dic"]}}));

  // A document that is not an object has no sections.
  const ByteVector now = blobOf(readers[0]);
  writeRawMetadataToLiteVariants(json::array({1}), readers[0], readers[1], readers[2], readers[3]);
  EXPECT_EQ(blobOf(readers[0]), now);
}

TEST(RawMetadataChunks, Names) {
  EXPECT_EQ(chunkName("Image", "Data"), "ImageData!");
  EXPECT_EQ(chunkName("Image", "Data", 7), "ImageData7!");
  EXPECT_EQ(chunkName("Image", 0), "Image0!");
  EXPECT_EQ(chunkName("A", 4294967295u), "A4294967295!");
}

// --- damaged and hostile blobs -----------------------------------------------------

void appendU32(ByteVector& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void appendU64(ByteVector& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// `depth` nested nameless levels, each holding only the next: all heads, then
// the tables from the innermost outward.
ByteVector nestedLiteLevels(std::uint64_t depth) {
  constexpr std::uint64_t kHead = 14;
  ByteVector out;
  out.reserve(depth * 22);
  for (std::uint64_t level = 0; level < depth; ++level) {
    const std::uint64_t inner = depth - 1 - level;  // levels inside this one
    out.push_back(11);
    out.push_back(0);
    appendU32(out, inner ? 1 : 0);
    appendU64(out, kHead + inner * kHead + (inner ? inner - 1 : 0) * 8);
  }
  for (std::uint64_t level = 1; level < depth; ++level) appendU64(out, kHead);
  return out;
}

ByteVector compressedForm(std::uint64_t claimed, const ByteVector& raw) {
  ByteVector out = bytesOf("LV0Z");
  appendU64(out, claimed);
  uLongf size = compressBound(raw.size());
  std::vector<Bytef> stream(size);
  compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  out.insert(out.end(), stream.begin(), stream.begin() + long(size));
  return out;
}

TEST(RawMetadataBadInput, LiteBlobsGiveNullOrLess) {
  const ByteVector good = liteBlob([](CVxLiteVariantW& w) {
    w.LevelBegin(u"L");
    w.Set(1.5, u"d");
    w.Set(u"text", u"s");
    w.LevelBegin(u"M");
    w.Set(CVxByteArray("abcdef", 6), u"b");
    w.LevelEnd();
    w.LevelEnd();
  });
  // Every truncation and every single bit flip: no crash, no exception, no
  // hang (ASan and UBSan watch the reads).
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_NO_THROW(jsonFromLiteVariant(ByteVector(good.begin(), good.begin() + long(size))));
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    ByteVector flipped = good;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    EXPECT_NO_THROW(jsonFromLiteVariant(flipped));
  }

  // A compressed form claiming 2^40 bytes: refused before any big allocation.
  EXPECT_TRUE(jsonFromLiteVariant(compressedForm(std::uint64_t{1} << 40, good)).is_null());

  // 10^5 nested levels: the walk stops at the depth limit.
  const json deep = jsonFromLiteVariant(nestedLiteLevels(100000));
  ASSERT_TRUE(deep.is_object());
  int depth = 0;
  for (const json* at = &deep; at->is_object() && !at->empty(); at = &at->begin().value()) ++depth;
  EXPECT_EQ(depth, kMaxTreeDepth + 1);  // the document and kMaxTreeDepth levels

  // A lone surrogate in a name: null from the blob reader.
  const ByteVector surrogate = liteBlob([](CVxLiteVariantW& w) {
    const char16_t name[] = {0xDC00, 0};
    w.Set(1, name);
  });
  EXPECT_TRUE(jsonFromLiteVariant(surrogate).is_null());
}

// The compressed form of `length` zero bytes, deflated piece by piece so that
// the raw bytes are never held.
ByteVector compressedZeros(std::uint64_t length) {
  ByteVector out = bytesOf("LV0Z");
  appendU64(out, length);
  z_stream stream{};
  deflateInit(&stream, 6);
  std::vector<Bytef> zeros(1 << 16, 0), piece(1 << 16);
  std::uint64_t left = length;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = zeros.data();
    stream.avail_in = static_cast<uInt>(take);
    do {
      stream.next_out = piece.data();
      stream.avail_out = static_cast<uInt>(piece.size());
      deflate(&stream, flush);
      out.insert(out.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}

TEST(RawMetadataBadInput, LiteBlobRawLengthBound) {
  // At the bound and one past it: the size of a plain blob, the length a
  // compressed one states.
  const ByteVector plain = attributesBlob();
  const ByteVector compressed = attributesBlob(1);
  ASSERT_EQ(std::memcmp(compressed.data(), "LV0Z", 4), 0);
  std::uint64_t stated = 0;
  std::memcpy(&stated, compressed.data() + 4, 8);
  ASSERT_NE(stated, compressed.size());
  const json expected = jsonFromLiteVariant(plain);
  ASSERT_TRUE(expected.is_object());
  EXPECT_EQ(jsonFromLiteVariant(plain, plain.size()), expected);
  EXPECT_TRUE(jsonFromLiteVariant(plain, plain.size() - 1).is_null());
  EXPECT_EQ(jsonFromLiteVariant(compressed, stated), expected);
  EXPECT_TRUE(jsonFromLiteVariant(compressed, stated - 1).is_null());
  EXPECT_EQ(readRawMetadataFromLiteVariants(compressed, plain, {}, {}, stated).size(), 2u);
  EXPECT_THROW(readRawMetadataFromLiteVariants(compressed, {}, {}, {}, stated - 1), std::runtime_error);

  // A genuine stream of some 260 KB that inflates to one byte past the
  // default bound is refused before it is inflated.
  const ByteVector bomb = compressedZeros(kMaxLiteBlobRawLength + 1);
  ASSERT_LT(bomb.size(), std::size_t{1} << 20);
  EXPECT_PEAK_BELOW(16 << 20, EXPECT_TRUE(jsonFromLiteVariant(bomb).is_null()));
}

TEST(RawMetadataBadInput, HostileVariantXmlIsNullAndQuick) {
  const std::string entities =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE variant [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
      "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]><variant version=\"1.0\">"
      "<s runtype=\"CVxStringW\" value=\"&h;\"/></variant>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(jsonFromSerializedVariant(bytesOf(entities)).is_null());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<L runtype=\"CVxListVariant\">";
  for (int i = 0; i < 100000; ++i) deep += "</L>";
  EXPECT_TRUE(jsonFromSerializedVariant(variantXml(deep)).is_null());
}

}  // namespace
