// The codec against outside tools: Python's json, base64, zlib and
// xml.etree, and xmllint. Each check skips when its tool is missing.
#include "MetadataTestSupport.h"
#include "qdr_system/memory/CVxByteArray.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// Checks the metadata codec against independent implementations, in both directions: Python reads
// what the codec wrote, or produces inputs together with the expected answers. Binary data crosses
// the process boundary as hex, because raw bytes could contain the newlines and separators that
// structure the output. The small helpers here convert and split those lines, and richRecord
// supplies random records. Fixed seeds let a failure be repeated.
std::string toHex(const char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // Without the unsigned cast a byte such as 0xff could be negative and index outside the digit
    // table.
    const auto byte = static_cast<unsigned char>(data[i]);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

// Takes two digits at a time and drops an odd last one. Text that is not hex makes std::stoul
// throw, which fails the test.
ByteVector fromHex(const std::string& hex) {
  ByteVector out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// std::getline yields no field after a final separator, so a line ending in a tab comes back one
// field short. Callers read possibly empty columns through fieldAt for this reason.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) out.push_back(field);
  return out;
}

// The field at `index`, empty when the line has fewer.
std::string fieldAt(const std::vector<std::string>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

// Random doubles, integers of every kind, texts and bytes in one record.
ByteVector richRecord(std::mt19937_64& random) {
  return liteBlob([&](CVxLiteVariantW& w) {
    w.LevelBegin(u"SVxPictureMetadata");
    // With mantissas between -1 and 1, exponents up to 300 keep each product finite, so none of
    // these is dumped as null.
    std::uniform_real_distribution<double> exponent(-300, 300);
    for (int i = 0; i < 200; ++i) {
      const double mantissa = std::uniform_real_distribution<double>(-1, 1)(random);
      w.Set(mantissa * std::pow(10.0, exponent(random)), nullptr);
    }
    // A double without a fraction could lose its kind on the way through text; the Python test
    // checks that this one remains a float.
    w.Set(515.0, u"dWhole");
    w.Set(-0.0, u"dNegativeZero");
    // The cast of 64 random bits also reaches negative values.
    w.Set(static_cast<std::int64_t>(random()), u"llRandom");
    w.Set(static_cast<std::uint64_t>(random()), u"ullRandom");
    w.Set(std::numeric_limits<int>::min(), u"iMin");
    // Covers a two-byte character, one that needs a surrogate pair in UTF-16, and characters that
    // JSON must escape.
    w.Set(u"\u00b5m \U0001F52C \"quoted\" \\ \t tab \u0001", u"wsText");
    // The non-ASCII name is written before "Zempty" but sorts after it in UTF-8 byte order, which
    // the strict script insists on.
    w.Set(u"ordre \u00e9 z\u00fcrich", u"\u00e9name");
    w.Set(u"", u"Zempty");
    const char bytes[] = "\x00\xff\x10 binary";
    // sizeof counts the leading zero byte and the terminator, 11 bytes in all; a string length
    // function would stop at the first byte.
    w.Set(bytes, sizeof bytes, u"Data");
    w.LevelBegin(u"sNested");
    w.Set(true, u"bFlag");
    w.LevelEnd();
    w.LevelEnd();
  });
}

TEST(MetadataPython, JsonLoadsReadsEveryDumpStrictly) {
  QDR_REQUIRE_TOOL(kPython);
  std::mt19937_64 random(26);
  std::vector<json> documents;
  for (int i = 0; i < 5; ++i) documents.push_back(jsonFromLiteVariant(richRecord(random)));
  // The integer is 2^64 - 1, too large for a signed 64-bit type and not exact as a double, so a
  // detour through either would show.
  const ByteVector xml = variantXml(
      "<S runtype=\"CVxListVariant\"><a runtype=\"double\" value=\"1e-300\"/><no_name runtype=\"vx_uint64\" "
      "value=\"18446744073709551615\"/></S>");
  documents.push_back(jsonFromSerializedVariant(xml));
  // Index 5 is the XML document just added; the others are lite records.
  documents.push_back(composeRawMetadata(documents[0], documents[1], documents[5], documents[2]));
  std::string input;
  for (const json& document : documents) {
    ASSERT_TRUE(document.is_object());
    // dump() without indentation escapes newlines inside texts, so each document fills exactly one
    // line and the outputs can be matched by index.
    input += document.dump() + "\n";
  }
  bool ok = false;
  const std::vector<std::string> out = qdr_test::splitLines(runPython(kStrictJsonScript, input, ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(out.size(), documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const json back = json::parse(out[i]);
    EXPECT_EQ(back, documents[i]) << i;
  }
  // Floats stay floats and integers integers through Python.
  const json back = json::parse(out[0]);
  // JSON equality accepts 515 for 515.0, so the comparison above cannot notice a changed number
  // kind.
  EXPECT_TRUE(back["SVxPictureMetadata_dic"]["dWhole_dbl"].is_number_float());
  EXPECT_TRUE(back["SVxPictureMetadata_dic"]["iMin_i32"].is_number_integer());
}

TEST(MetadataPython, NonFiniteDoubleIsWrittenAsNull) {
  const json document =
      jsonFromLiteVariant(liteBlob([](CVxLiteVariantW& w) { w.Set(std::numeric_limits<double>::quiet_NaN(), u"d"); }));
  // JSON has no NaN. The key keeps its double suffix although the value no longer shows the type.
  EXPECT_EQ(document.dump(), R"({"d_dbl":null})");
}

TEST(MetadataPython, DumpsTextsWriteUtf16AndBytes) {
  QDR_REQUIRE_TOOL(kPython);
  // Alternates between escaped and raw UTF-8 output so that both spellings are parsed. The random
  // ranges leave out the surrogates 0xd800 to 0xdfff, which cannot be encoded on their own.
  const char* script = R"(
import json, base64, random
random.seed(27)
texts = ['', 'plain', '\u00b5m', 'caf\u00e9 \u4e2d\u6587', '\U0001F52C astral \U00010000', 'quote " back \\ nl \n tab \t \u0001']
for i in range(20):
    texts.append(''.join(chr(random.choice([random.randint(32, 126), random.randint(0xa0, 0xd7ff), random.randint(0xe000, 0xfffd), random.randint(0x10000, 0x10ffff)])) for _ in range(random.randint(0, 40))))
for i, s in enumerate(texts):
    data = bytes(random.getrandbits(8) for _ in range(random.randint(0, 300)))
    doc = {'R_dic': {'s_str': s, 'b_bar': base64.b64encode(data).decode('ascii')}}
    print(json.dumps(doc, ensure_ascii=(i % 2 == 0)) + '\t' + s.encode('utf-16-le').hex() + '\t' + data.hex())
)";
  bool ok = false;
  const std::vector<std::string> out = qdr_test::splitLines(runPython(script, "", ok));
  ASSERT_TRUE(ok);
  // Six fixed texts and 20 random ones make 26 lines.
  ASSERT_GT(out.size(), 20u);
  for (const std::string& line : out) {
    const std::vector<std::string> fields = split(line, '\t');
    ASSERT_GE(fields.size(), 1u);
    const std::string textHex = fieldAt(fields, 1);
    const std::string bytesHex = fieldAt(fields, 2);
    CVxLiteVariantW writer;
    makeCVxLiteVariantWFromJson(writer, json::parse(fields[0]));
    CVxLiteVariantR reader;
    writer.Finalize(reader, 0);
    // The type suffix of a JSON key is not part of the stored name: "R_dic" becomes the level R,
    // and "s_str" and "b_bar" become s and b. The level must be entered before its members are
    // read.
    ASSERT_EQ(reader.LevelBegin(u"R"), VX_OK);
    CVxStringW text;
    reader.GetCVxStringW(text, u"s", nullptr);
    const std::u16string& units = text.GetStdString();
    // Reads the 16-bit units in memory order, two bytes each, which matches Python's utf-16-le on
    // a little-endian machine.
    EXPECT_EQ(toHex(reinterpret_cast<const char*>(units.data()), units.size() * 2), textHex) << fields[0];
    CVxByteArray bytes;
    const int rc = reader.Get(u"b", bytes);
    if (bytesHex.empty()) {
      // Zero bytes: a block of 0 bytes (or none read into the array).
      EXPECT_EQ(bytes.GetSize(), 0u);
    } else {
      EXPECT_EQ(rc, VX_OK);
      EXPECT_EQ(toHex(static_cast<const char*>(bytes.GetData()), bytes.GetSize()), bytesHex) << fields[0];
    }
  }
}

TEST(MetadataPython, Base64AgreesWithPython) {
  // RFC 4648 section 10.
  const char* vectors[][2] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"}};
  for (const auto& row : vectors) {
    const std::string plain = row[0];
    const json encoded = encodeBase64(plain.data(), plain.size());
    // Encoding no bytes gives null, not an empty string, while decoding an empty string gives no
    // bytes. The round trip is therefore not symmetric for empty data.
    if (plain.empty()) {
      EXPECT_TRUE(encoded.is_null());
    } else {
      EXPECT_EQ(encoded, row[1]);
    }
    const ByteVector decoded = decodeBase64(json(row[1]));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), plain);
  }
  // Required only here, so the fixed vectors above are checked even where Python is missing.
  QDR_REQUIRE_TOOL(kPython);
  const char* script = R"(
import base64, random
random.seed(28)
blanks = ' \t\n\v\f\r'
for size in list(range(0, 10)) + [random.randint(0, 3000) for _ in range(60)] + [3000]:
    data = bytes(random.getrandbits(8) for _ in range(size))
    text = base64.b64encode(data).decode('ascii')
    spaced = ''.join(c + (random.choice(blanks) if random.random() < 0.2 else '') for c in text)
    print(data.hex() + '|' + text + '|' + spaced.encode('ascii').hex())
)";
  bool ok = false;
  const std::vector<std::string> out = qdr_test::splitLines(runPython(script, "", ok));
  ASSERT_TRUE(ok);
  // Sizes 0 to 9, 60 random sizes and a final 3000 give 10 + 60 + 1 = 71 lines.
  ASSERT_EQ(out.size(), 71u);
  for (const std::string& line : out) {
    const std::vector<std::string> fields = split(line, '|');
    const std::string hex = fieldAt(fields, 0);
    const std::string text = fieldAt(fields, 1);
    // The spaced text is sent as hex because its blanks include newlines, which would split the
    // line.
    const ByteVector spacedBytes = fromHex(fieldAt(fields, 2));
    const ByteVector data = fromHex(hex);
    const json encoded = encodeBase64(data.data(), data.size());
    if (data.empty()) {
      EXPECT_TRUE(encoded.is_null());
      continue;
    }
    EXPECT_EQ(encoded, text);
    // The decoder has to skip six kinds of whitespace at any position, including next to the
    // padding.
    const ByteVector decoded = decodeBase64(json(std::string(spacedBytes.begin(), spacedBytes.end())));
    EXPECT_EQ(toHex(decoded.data(), decoded.size()), hex);
  }
}

TEST(MetadataPython, CompressedBlobMadeByPython) {
  QDR_REQUIRE_TOOL(kPython);
  std::mt19937_64 random(29);
  const ByteVector plain = richRecord(random);
  // The compressed layout is a four-byte tag, the unpacked length as an 8-byte little-endian
  // integer, then a zlib stream. Python builds it from an uncompressed record, so the unpacking is
  // tested without the writer's own compression.
  const char* script = R"(
import struct, sys, zlib
raw = bytes.fromhex(sys.stdin.read().strip())
print((b'LV0Z' + struct.pack('<Q', len(raw)) + zlib.compress(raw, 6)).hex())
)";
  bool ok = false;
  const std::string out = runPython(script, toHex(plain.data(), plain.size()), ok);
  ASSERT_TRUE(ok);
  // print adds a newline, which must go before the hex is decoded.
  const ByteVector packed = fromHex(out.substr(0, out.find('\n')));
  ASSERT_EQ(std::string(packed.begin(), packed.begin() + 4), "LV0Z");
  // Both forms must give the same JSON. Checking that this one is an object keeps two failed reads
  // from passing as equal.
  const json expected = jsonFromLiteVariant(plain);
  ASSERT_TRUE(expected.is_object());
  EXPECT_EQ(jsonFromLiteVariant(packed), expected);
}

// Built from the source directory fixed at compile time, so the working directory does not matter.
const std::string kFixture = std::string(QDR_TEST_SOURCE_DIR) + "/tests/jsonmetadata/data/picture_metadata.xml";

TEST(MetadataXmlTools, FixturePassesXmllint) {
  QDR_REQUIRE_TOOL("/usr/bin/xmllint");
  // Error output is merged into the captured text so that a failure shows the parser's message.
  const qdr_test::CommandResult result = qdr_test::runCommand("/usr/bin/xmllint --noout " + kFixture + " 2>&1");
  EXPECT_TRUE(result.ok()) << result.output;
}

TEST(MetadataXmlTools, EtreeWalkPredictsTheKeys) {
  QDR_REQUIRE_TOOL(kPython);
  // Binary mode keeps line endings and UTF-8 bytes as stored.
  std::ifstream file(kFixture, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const json document = jsonFromSerializedVariant(bytesOf(text.str()));
  ASSERT_TRUE(document.is_object());
  // The keys of each object, nested; values replaced by null.
  const char* script = R"(
import json, sys
import xml.etree.ElementTree as ET
SUFFIX = {'bool': 'bol', 'vx_int32': 'i32', 'vx_uint32': 'u32', 'vx_int64': 'i64', 'vx_uint64': 'u64',
          'double': 'dbl', 'CVxStringW': 'str', 'CVxByteArray': 'bar'}
def convert(e):
    t = e.get('runtype')
    if t in SUFFIX:
        if t == 'CVxByteArray' and not e.get('value'): return 'bar', None
        return SUFFIX[t], None
    if t == 'voidPtr': return '', None
    members = {}
    for i, child in enumerate(e):
        suffix, value = convert(child)
        if not suffix: continue
        name = child.tag
        if name == 'no_name': name = 'i%010d' % i
        members[name + '_' + suffix] = value
    return ('dic', members) if members else ('', None)
root = ET.parse(sys.argv[1] if len(sys.argv) > 1 else sys.stdin).getroot()
top = root[0]
suffix, value = convert(top)
print(json.dumps({top.tag + '_' + suffix: value}))
)";
  bool ok = false;
  const std::string out = runPython(script, text.str(), ok);
  ASSERT_TRUE(ok);
  // Keep only the key structure of the codec's result.
  std::function<json(const json&)> keysOnly = [&](const json& value) -> json {
    // Leaves become null to match the None that the script stores for each value.
    if (!value.is_object()) return nullptr;
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = keysOnly(it.value());
    return out;
  };
  EXPECT_EQ(keysOnly(document), json::parse(out));
  // The comparison above ignores values, so one text is checked in full, with non-ASCII characters
  // and the markup characters that XML has to escape.
  EXPECT_EQ(document["SVxPictureMetadata_dic"]["wsName_str"], "Plane \xc2\xb5m & <ok> \xf0\x9f\x94\xac");
}

}  // namespace
