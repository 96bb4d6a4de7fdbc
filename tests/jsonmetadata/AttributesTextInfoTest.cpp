// The image attributes and text info documents.
#include "MetadataTestSupport.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// Feeds hand-built raw sections to the functions that make the image attributes and text info
// documents, and compares the results with expected JSON. The attribute rows start from one valid
// section and describe only what changes; with() applies the changes to the input and to the
// expected document alike. rawWith() puts a section under the key that attributes() looks for.
// Without that section attributes() throws a plain runtime error, while bad content inside it
// raises a JSON library error known by its number.
json rawWith(const json& section) { return {{"Attributes_dic", section}}; }

// Compression 2 has no counterpart in the result, so the expected base document has no compression
// member.
const json kBase = {{"uiWidth_u32", 512u},      {"uiHeight_u32", 256u},        {"uiComp_u32", 1u},
                    {"uiBpcInMemory_u32", 16u}, {"uiBpcSignificant_u32", 12u}, {"uiSequenceCount_u32", 10u},
                    {"eCompression_i32", 2}};

// Works on its own copy of the section, so the shared constants stay as they are. A null in the
// changes removes the member, which means a row cannot set a member to null. Removing an absent
// member does nothing.
json with(json section, const json& changes) {
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it.value().is_null()) {
      section.erase(it.key());
    } else {
      section[it.key()] = it.value();
    }
  }
  return section;
}

TEST(AttributesDocument, MembersTilesAndCompression) {
  const json plain = {{"widthPx", 512u},
                      {"heightPx", 256u},
                      {"componentCount", 1u},
                      {"bitsPerComponentInMemory", 16u},
                      {"bitsPerComponentSignificant", 12u},
                      {"sequenceCount", 10u},
                      {"pixelDataType", "unsigned"}};
  struct Row {
    const char* what;
    json changes;
    json expectedChanges;  // applied to `plain`
  };
  // The tile size is given only if it differs from the image size: 512 by 256 is left out, 512 by
  // 128 is written, and a missing side is written as 0. An image width of 0 is left out. The
  // signed form of a bit count serves when the unsigned one is absent; with both, the unsigned 16
  // wins over 32. 32 significant bits turn the pixel type into float.
  const Row rows[] = {
      {"the base section", json::object(), json::object()},
      // Without eCompression_i32 the compression is 0; "compressionLevel"
      // only when its source is stored.
      {"no compression member", {{"eCompression_i32", nullptr}}, {{"compressionType", "lossless"}}},
      {"compression 0 with a level",
       {{"eCompression_i32", 0}, {"dCompressionParam_dbl", 0.0}},
       {{"compressionType", "lossless"}, {"compressionLevel", 0.0}}},
      {"lossy",
       {{"eCompression_i32", 1}, {"dCompressionParam_dbl", 85.0}},
       {{"compressionType", "lossy"}, {"compressionLevel", 85.0}}},
      {"compression -1", {{"eCompression_i32", -1}}, json::object()},
      {"width 0 and a tile",
       {{"uiWidth_u32", 0u}, {"uiTileWidth_u32", 256u}},
       {{"widthPx", nullptr}, {"tileWidthPx", 256u}, {"tileHeightPx", 0u}}},
      {"signed significant 32",
       {{"uiBpcSignificant_u32", nullptr}, {"uiBpcSignificant_i32", 32}},
       {{"bitsPerComponentSignificant", 32}, {"pixelDataType", "float"}}},
      {"both significant forms",
       {{"uiBpcSignificant_i32", 32}, {"uiBpcSignificant_u32", 16u}},
       {{"bitsPerComponentSignificant", 16u}}},
      {"refused bits in memory",
       {{"uiBpcInMemory_i32", -8}, {"uiBpcInMemory_u32", 0u}},
       {{"bitsPerComponentInMemory", nullptr}}},
      {"tile of the image size", {{"uiTileWidth_u32", 512u}, {"uiTileHeight_u32", 256u}}, json::object()},
      {"tile 512 by 128",
       {{"uiTileWidth_u32", 512u}, {"uiTileHeight_u32", 128u}},
       {{"tileWidthPx", 512u}, {"tileHeightPx", 128u}}},
      {"tile height only",
       {{"uiTileWidth_u32", 0u}, {"uiTileHeight_u32", 128u}},
       {{"tileWidthPx", 0u}, {"tileHeightPx", 128u}}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(attributes(rawWith(with(kBase, row.changes))), with(plain, row.expectedChanges)) << row.what;
  }
  const json lossless = attributes(rawWith(with(kBase, {{"eCompression_i32", 0}})));
  EXPECT_TRUE(isCompressionLossLess(lossless));
  EXPECT_FALSE(isCompressionLossLess(attributes(rawWith(with(kBase, {{"eCompression_i32", 1}})))));
  // A document with no compression type counts as not lossless, and so do the null and the array
  // below. Only a type that is not text throws.
  EXPECT_FALSE(isCompressionLossLess(attributes(rawWith(kBase))));
  EXPECT_FALSE(isCompressionLossLess(json()));
  EXPECT_FALSE(isCompressionLossLess(json::array({1})));
  EXPECT_THAT([] { isCompressionLossLess({{"compressionType", 0}}); }, ThrowsJsonError(302));
}

TEST(AttributesDocument, Errors) {
  for (const json& raw : {json(), json({{"Metadata_dic", kBase}}), json::array()}) {
    try {
      attributes(raw);
      ADD_FAILURE() << raw.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Cannot parse image attributes");
    }
  }
  // The section exists here but is empty, so the error comes from reading it and not from the
  // check that it is there.
  EXPECT_THAT([] { attributes(rawWith(json::object())); }, ThrowsJsonError(306));
  EXPECT_THAT([] { attributes(rawWith(5)); }, ThrowsJsonError(306));
  EXPECT_THAT([] { attributes(rawWith({{"uiWidth_u32", "512"}})); }, ThrowsJsonError(302));
}

TEST(TextInfoDocument, NamesEmptyTextsAndErrors) {
  EXPECT_TRUE(textInfo({{"Attributes_dic", 1}}).is_null());
  EXPECT_TRUE(textInfo(json::array()).is_null());
  // Slots 0 to 14 all hold empty texts, and the result is null, the same as for a missing section.
  json empty = json::object();
  for (int i = 0; i < 15; ++i) empty["TextInfoItem_" + std::to_string(i) + "_str"] = "";
  EXPECT_TRUE(textInfo({{"TextInfo_dic", empty}}).is_null());
  // Slot 15 lies past the last known one, and the name ending in _i32 is not a text, so only slots
  // 4 and 13 reach the result.
  const json section = {{"TextInfoItem_4_str", "operator 3"},
                        {"TextInfoItem_13_str", "60x Oil"},
                        {"TextInfoItem_15_str", "ignored"},
                        {"TextInfoItem_0_i32", 5}};
  EXPECT_EQ(textInfo({{"TextInfo_dic", section}}), json({{"author", "operator 3"}, {"optics", "60x Oil"}}));
  json all = json::object();
  // Each text carries its slot number, so a name tied to the wrong slot shows at once: date must
  // hold t9.
  for (int i = 0; i < 15; ++i) all["TextInfoItem_" + std::to_string(i) + "_str"] = "t" + std::to_string(i);
  const json info = textInfo({{"TextInfo_dic", all}});
  EXPECT_EQ(info.size(), 15u);
  EXPECT_EQ(info["imageId"], "t0");
  EXPECT_EQ(info["date"], "t9");
  EXPECT_EQ(info["appVersion"], "t14");
  // A number in a text slot throws, yet a number in place of the whole section gives null.
  // attributes() differs here and throws for such a section.
  EXPECT_THAT([] { textInfo({{"TextInfo_dic", {{"TextInfoItem_2_str", 7}}}}); }, ThrowsJsonError(302));
  EXPECT_TRUE(textInfo({{"TextInfo_dic", 5}}).is_null());
}

}  // namespace
