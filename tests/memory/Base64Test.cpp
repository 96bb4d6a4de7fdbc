#include "OutsideTool.h"
#include "SelfAssign.h"
#include "TempDir.h"
#include "qdr_system/memory/Base64Coder.h"
#include "qdr_system/strings/CVxStringA.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string encoded(Base64Coder& c) {
  unsigned int n = 0;
  const unsigned char* p = c.EncodedBuffer(&n);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

std::string decoded(Base64Coder& c) {
  std::size_t n = 0;
  const unsigned char* p = c.DecodedBuffer(&n);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

std::string encode(const std::string& bytes) {
  Base64Coder c;
  c.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return encoded(c);
}

std::string decode(const std::string& text) {
  Base64Coder c;
  c.DecodeA(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
  return decoded(c);
}

// RFC 4648 section 10.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : vectors) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(encode(plain), text);
    EXPECT_EQ(decode(text), plain);
  }
}

// The call forms of the library's other callers: a 32-bit count and a
// 64-bit size pointer.
TEST(Base64, CallFormsWithFixedWidthIntegers) {
  Base64Coder c;
  const unsigned int count = 3;
  c.Encode(reinterpret_cast<const unsigned char*>("foo"), count);
  unsigned __int64 size = 0;
  c.DecodeA(c.EncodedBuffer(nullptr), 4);
  c.DecodedBuffer(&size);
  EXPECT_EQ(size, 3u);
}

TEST(Base64, EncodedTextIsZeroTerminatedAlsoForNoBytes) {
  Base64Coder c;
  c.Encode(nullptr, 0);
  unsigned int n = 1;
  const unsigned char* p = c.EncodedBuffer(&n);
  EXPECT_EQ(n, 0u);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  const unsigned char two[2] = {0xFF, 0xEE};
  c.Encode(two, 2);
  EXPECT_EQ(encoded(c), "/+4=");
  EXPECT_EQ(c.EncodedBuffer(nullptr)[4], 0);
}

TEST(Base64, LenientDecoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm8", "fo"},                                   // padding left out
      {"Zg", "f"},                                     // padding left out
      {"Z", ""},                                       // one left-over character gives nothing
      {"Zm9v\r\nYmFy", "foobar"},                      // line break
      {" Zm 9v\tYg = =\n", "foob"},                    // blanks and tabs inside
      {"Zm9vYg==Zm8=", std::string("foob\0\0fo", 8)},  // only the last padded group drops bytes
      {"Zm8=Zg", "fof"},                               // padded group, then left-over characters
  };
  for (const auto& [text, plain] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decode(text), plain);
  }
  // Characters outside the alphabet are not rejected: they decode to something,
  // never more than three bytes a group.
  EXPECT_EQ(decode("!!!!").size(), 3u);
  EXPECT_EQ(decode(std::string("\x80\xff\x00\x01", 4)).size(), 3u);
}

TEST(Base64, WideAndStringFormsDecodeTheSame) {
  Base64Coder wide;
  wide.DecodeW(u"Zm9v\nYmE=");
  EXPECT_EQ(decoded(wide), "fooba");
  // Only the low byte of each unit counts.
  wide.DecodeW(u"\u015A\u016D9v");
  EXPECT_EQ(decoded(wide), "foo");
  wide.DecodeW(nullptr);
  EXPECT_EQ(decoded(wide), "");

  Base64Coder narrow;
  narrow.DecodeA(CVxStringA("Zm9vYmFy"));
  EXPECT_EQ(decoded(narrow), "foobar");
}

TEST(Base64, BuffersAreReusedAndSizesDescribeTheLastOperation) {
  Base64Coder c;
  const std::string big(5000, 'x');
  c.Encode(reinterpret_cast<const unsigned char*>(big.data()), big.size());
  const unsigned char* encodeBuffer = c.EncodedBuffer(nullptr);
  c.DecodeA(reinterpret_cast<const unsigned char*>("Zm9v"), 4);
  EXPECT_EQ(c.EncodedBuffer(nullptr), encodeBuffer);  // large enough: kept
  EXPECT_EQ(decoded(c), "foo");
  unsigned int n = 0;
  c.EncodedBuffer(&n);
  EXPECT_EQ(n, 4u);  // the cleaned input of the decode
}

TEST(Base64, OwnBuffersAsInput) {
  Base64Coder c;
  c.Encode(reinterpret_cast<const unsigned char*>("foobar"), 6);
  unsigned int n = 0;
  const unsigned char* text = c.EncodedBuffer(&n);
  c.DecodeA(text, n);  // decodes its own encoded text
  EXPECT_EQ(decoded(c), "foobar");
  std::size_t size = 0;
  const unsigned char* bytes = c.DecodedBuffer(&size);
  c.Encode(bytes, size);  // encodes its own decoded bytes
  EXPECT_EQ(encoded(c), "Zm9vYmFy");
}

TEST(Base64, CopiesAreDeep) {
  Base64Coder a;
  a.Encode(reinterpret_cast<const unsigned char*>("foo"), 3);
  Base64Coder b(a);
  EXPECT_NE(b.EncodedBuffer(nullptr), a.EncodedBuffer(nullptr));
  EXPECT_EQ(encoded(b), "Zm9v");
  Base64Coder c;
  c = a;
  a.Encode(reinterpret_cast<const unsigned char*>("f"), 1);
  EXPECT_EQ(encoded(c), "Zm9v");
  EXPECT_EQ(decoded(c), "foo");
  qdr_test::assignToItself(c);
  EXPECT_EQ(encoded(c), "Zm9v");
}

TEST(Base64, TableAndHelpers) {
  EXPECT_TRUE(Base64Coder::m_Init);
  EXPECT_EQ(Base64Coder::m_DecodeTable['A'], 0);
  EXPECT_EQ(Base64Coder::m_DecodeTable['/'], 63);
  EXPECT_EQ(Base64Coder::m_DecodeTable['a' + 128], 26);
  EXPECT_EQ(Base64Coder::m_DecodeTable['='], 255);
  EXPECT_EQ(Base64Coder::m_DecodeTable[189], 255);
  EXPECT_EQ(Base64Coder::m_DecodeTable['!'], 254);

  Base64Coder c;
  for (int ch = 0; ch < 256; ++ch) {
    const bool bad = (ch >= 7 && ch <= 13) || ch == 32;
    EXPECT_EQ(c._IsBadMimeChar(static_cast<unsigned char>(ch)), bad) << ch;
  }
  Base64Coder::TempBucket in{{0, 0, 3, 63}, 4};
  unsigned char out[3];
  EXPECT_EQ(c._DecodeToBuffer(in, out), 2u);  // the third byte is 255
}

// A derived coder goes through the virtual operations for every group and
// character; it must give the same results as the base class.
class CountingCoder : public Base64Coder {
 public:
  bool _IsBadMimeChar(unsigned char c) override {
    ++checks;
    return Base64Coder::_IsBadMimeChar(c);
  }
  std::size_t checks = 0;
};

TEST(Base64, VirtualOperationsGiveTheSameResults) {
  std::mt19937 rng(3);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \r\n!\x80\xbd";
  for (int round = 0; round < 200; ++round) {
    std::string text(rng() % 40, '\0');
    for (auto& ch : text) ch = alphabet[rng() % alphabet.size()];
    Base64Coder plain;
    CountingCoder counting;
    for (Base64Coder* c : {&plain, static_cast<Base64Coder*>(&counting)})
      c->DecodeA(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
    EXPECT_EQ(counting.checks, text.size());  // the slot was used for every character
    EXPECT_EQ(decoded(plain), decoded(counting)) << text;
    EXPECT_EQ(encoded(plain), encoded(counting)) << text;
    plain.Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    counting.Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EXPECT_EQ(encoded(plain), encoded(counting));
  }
}

// Agreement with coreutils base64 on random data of every remainder.
TEST(Base64, AgreesWithCoreutils) {
  QDR_REQUIRE_TOOL("base64");
  std::mt19937 rng(42);
  qdr_test::TempDir dir;
  const std::string path = dir.file("data.bin");
  for (std::size_t size : {1u, 2u, 3u, 57u, 58u, 1000u, 4097u}) {
    std::string data(size, '\0');
    for (auto& ch : data) ch = static_cast<char>(rng());
    qdr_test::writeText(path, data);
    const qdr_test::CommandResult reference = qdr_test::runCommand("base64 -w0 " + path);
    ASSERT_NE(reference.status, -1);
    EXPECT_EQ(encode(data), reference.output) << size;
    EXPECT_EQ(decode(reference.output), data) << size;
  }
}

}  // namespace
