// Tests of CVxCrypto (keys, results, default key, copies, the byte helpers,
// agreement with the openssl command) and of VX_Crc32 (check value, Python's
// zlib.crc32).

#include "SelfAssign.h"
#include "qdr_system/crypto/CVxCrypto.h"

#include "CryptoTestUtil.h"
#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using crypto_test::Bytes;
using crypto_test::fromHex;
using crypto_test::randomBytes;
using crypto_test::toHex;

namespace {

const Bytes kKey128 = fromHex("000102030405060708090a0b0c0d0e0f");

// Restores the built-in installation settings when a test changed them.
struct SettingsGuard {
  // Runs on every way out of a test, including a failed ASSERT, so that changed static settings
  // don't leak into later tests.
  ~SettingsGuard() {
    CVxCrypto::SetDefaultKeyMaterial(nullptr);
    CVxCrypto::SetFillTable(nullptr);
  }
};

Bytes encryptWith(CVxCrypto& crypto, const Bytes& plain) {
  Bytes out(plain.size());
  EXPECT_EQ(crypto.Encrypt(plain.data(), out.data(), plain.size()), VX_OK);
  return out;
}

// Serves as the reference in the tests below: a fresh object with an explicit key depends on no
// default key and no earlier call.
Bytes encryptWithKey(const Bytes& key, const Bytes& plain) {
  CVxCrypto crypto;
  EXPECT_EQ(crypto.SetKey(key.data(), unsigned(key.size())), VX_OK);
  return encryptWith(crypto, plain);
}

// Takes the key by value because ShakeKey works in place, so the caller's bytes stay as they were.
Bytes shaken(Bytes key) {
  CVxCrypto::ShakeKey(key.data(), unsigned(key.size()));
  return key;
}

}  // namespace

TEST(Crypto, ResultCodesAndUntouchedOutput) {
  const Bytes plain = randomBytes(32, 1);
  // The fill value makes any write by a refused call visible. The later comparisons with the same
  // fill cover every failing call made up to that point, as well as the successful one of length
  // zero.
  Bytes out(32, 0xEE);

  CVxCrypto noKey;
  EXPECT_EQ(noKey.Encrypt(plain.data(), out.data(), 32), VX_E_NOTSET);
  EXPECT_EQ(noKey.Decrypt(plain.data(), out.data(), 32), VX_E_NOTSET);
  // Without a key the vector is refused with NOTFOUND, while encrypting and decrypting report
  // NOTSET.
  EXPECT_EQ(noKey.SetInitialVector(plain.data(), 16), VX_E_NOTFOUND);

  CVxCrypto keyed;
  ASSERT_EQ(keyed.SetKey(kKey128.data(), 16), VX_OK);
  EXPECT_EQ(keyed.Encrypt(plain.data(), out.data(), 0), VX_OK);
  // 20 and 17 are not multiples of the 16-byte block, and no padding is added to make up the rest.
  EXPECT_EQ(keyed.Encrypt(plain.data(), out.data(), 20), VX_E_BADARG);
  EXPECT_EQ(keyed.Decrypt(plain.data(), out.data(), 17), VX_E_BADARG);
  EXPECT_EQ(out, Bytes(32, 0xEE));

  // A refused key drops the previous one.
  EXPECT_EQ(keyed.SetKey(kKey128.data(), 20), VX_E_NOTFOUND);
  EXPECT_EQ(keyed.Encrypt(plain.data(), out.data(), 16), VX_E_NOTSET);
  for (unsigned length : {0u, 8u, 15u, 17u, 31u, 33u, 64u})
    EXPECT_EQ(keyed.SetKey(plain.data(), length), VX_E_NOTFOUND);
  // Only the three AES key sizes of 128, 192 and 256 bits are accepted.
  for (unsigned length : {16u, 24u, 32u}) EXPECT_EQ(keyed.SetKey(plain.data(), length), VX_OK);
  EXPECT_EQ(out, Bytes(32, 0xEE));
}

TEST(Crypto, FirstBlockIsAesOfTheFirstInputBlock) {
  // With kKey128 this is the AES-128 example of FIPS 197. Chaining starts from a zero vector, so
  // the first block is plain AES and must match the published result; the random blocks after it
  // must not affect it. 32 hex digits are the 16 bytes of that block.
  Bytes plain = fromHex("00112233445566778899aabbccddeeff");
  const Bytes more = randomBytes(48, 2);
  plain.insert(plain.end(), more.begin(), more.end());
  const Bytes cipher = encryptWithKey(kKey128, plain);
  EXPECT_EQ(toHex(cipher).substr(0, 32), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(Crypto, DecryptRestoresTheInputIntoAnotherBufferAndInPlace) {
  const Bytes plain = randomBytes(16 * 33, 3);
  for (size_t keyLength : {16u, 24u, 32u}) {
    const Bytes key = randomBytes(keyLength, unsigned(keyLength));
    CVxCrypto crypto;
    ASSERT_EQ(crypto.SetKey(key.data(), unsigned(key.size())), VX_OK);
    const Bytes cipher = encryptWith(crypto, plain);
    EXPECT_NE(cipher, plain);
    Bytes back(plain.size());
    ASSERT_EQ(crypto.Decrypt(cipher.data(), back.data(), back.size()), VX_OK);
    EXPECT_EQ(back, plain);

    // In-place decryption is the delicate case: each block needs the previous cipher block, which
    // has been overwritten with plain text by then, so it has to be kept aside.
    Bytes buffer = plain;
    ASSERT_EQ(crypto.Encrypt(buffer.data(), buffer.data(), buffer.size()), VX_OK);
    EXPECT_EQ(buffer, cipher);
    ASSERT_EQ(crypto.Decrypt(buffer.data(), buffer.data(), buffer.size()), VX_OK);
    EXPECT_EQ(buffer, plain) << "in-place decryption, key " << keyLength;
  }
}

TEST(Crypto, DefaultKeyComesFromTheMaterialSettingAndStaysInstalled) {
  SettingsGuard guard;
  const Bytes plain = randomBytes(32, 4);

  CVxCrypto builtIn(true);
  // Encrypted before the setting changes, as the reference for the restored default key further
  // down.
  const Bytes builtInCipher = encryptWith(builtIn, plain);

  const Bytes material = randomBytes(CVxCrypto::kSettingSize, 5);
  CVxCrypto::SetDefaultKeyMaterial(material.data());
  CVxCrypto fallback(true);
  Bytes out(32, 0);
  // The failed call has already installed the default key ...
  EXPECT_EQ(fallback.Encrypt(plain.data(), out.data(), 20), VX_E_BADARG);
  // ... so a later change of the setting does not reach this object.
  CVxCrypto::SetDefaultKeyMaterial(randomBytes(CVxCrypto::kSettingSize, 6).data());
  // The default key is the material passed through ShakeKey, not the raw bytes. Matching the first
  // material rather than the second proves that the key was fixed during the failed call.
  EXPECT_EQ(encryptWith(fallback, plain), encryptWithKey(shaken(material), plain));

  CVxCrypto::SetDefaultKeyMaterial(nullptr);
  // Needs a new object, because fallback keeps the key it has already installed.
  CVxCrypto restored(true);
  EXPECT_EQ(encryptWith(restored, plain), builtInCipher);
  EXPECT_NE(builtInCipher, encryptWithKey(Bytes(32, 0), plain));

  // A refused key falls back to the default key again.
  ASSERT_EQ(restored.SetKey(kKey128.data(), 16), VX_OK);
  // Here the refusal doesn't lead to NOTSET as it does for an object made without the default
  // flag.
  EXPECT_EQ(restored.SetKey(kKey128.data(), 3), VX_E_NOTFOUND);
  EXPECT_EQ(encryptWith(restored, plain), builtInCipher);
}

TEST(Crypto, CopiesOwnTheirKeys) {
  const Bytes plain = randomBytes(48, 7);
  const Bytes keyA = randomBytes(24, 8), keyB = randomBytes(32, 9);
  // On the heap so that the source can be destroyed in the middle of the test.
  auto source = std::make_unique<CVxCrypto>();
  ASSERT_EQ(source->SetKey(keyA.data(), 24), VX_OK);

  CVxCrypto copy(*source);
  CVxCrypto assigned;
  // Gives the target a key of another length first, so the assignment must replace 32 bytes with
  // 24 and not merely fill an empty object.
  ASSERT_EQ(assigned.SetKey(keyB.data(), 32), VX_OK);
  assigned = *source;
  qdr_test::assignToItself(assigned);  // self-assignment keeps the key
  // Changing the source after copying would show up in the copies if they shared its key.
  ASSERT_EQ(source->SetKey(keyB.data(), 32), VX_OK);
  EXPECT_EQ(encryptWith(copy, plain), encryptWithKey(keyA, plain));
  EXPECT_EQ(encryptWith(*source, plain), encryptWithKey(keyB, plain));
  source.reset();  // the copies outlive their source
  EXPECT_EQ(encryptWith(assigned, plain), encryptWithKey(keyA, plain));

  // Copying an object without key gives one without key (and with its flag).
  CVxCrypto empty;
  // The target held keyA until now, so the assignment also has to remove a key.
  copy = empty;
  Bytes out(16);
  EXPECT_EQ(copy.Encrypt(plain.data(), out.data(), 16), VX_E_NOTSET);
  CVxCrypto withDefault(true);
  CVxCrypto defaultCopy(withDefault);
  // No key was ever set here; success shows that the copy took over the default-key flag.
  EXPECT_EQ(defaultCopy.Encrypt(plain.data(), out.data(), 16), VX_OK);
}

TEST(Crypto, ShakeKey) {
  // The halves swap places: bytes coming down gain 1 and bytes going up lose 1. So 30 and 40
  // become 31 and 41 in front, 10 and 20 become 9 and 19 behind them, and the odd last byte stays.
  // A second pass undoes the first, as 9 + 1 is 10 and 31 - 1 is 30.
  unsigned char five[] = {10, 20, 30, 40, 50};
  CVxCrypto::ShakeKey(five, 5);
  EXPECT_EQ(Bytes(five, five + 5), (Bytes{31, 41, 9, 19, 50}));
  CVxCrypto::ShakeKey(five, 5);
  EXPECT_EQ(Bytes(five, five + 5), (Bytes{10, 20, 30, 40, 50}));

  unsigned char wrap[] = {0x10, 0xFF};
  CVxCrypto::ShakeKey(wrap, 2);
  EXPECT_EQ(Bytes(wrap, wrap + 2), (Bytes{0x00, 0x0F}));  // 0xFF moved down wraps to 0x00

  // Half of one is zero, so there is no pair to swap.
  unsigned char one[] = {7};
  CVxCrypto::ShakeKey(one, 1);
  EXPECT_EQ(one[0], 7);
  CVxCrypto::ShakeKey(nullptr, 32);

  const Bytes key = randomBytes(32, 10);
  EXPECT_EQ(shaken(shaken(key)), key);
}

TEST(Crypto, FillStringBufferEmptySpace) {
  SettingsGuard guard;
  const Bytes table = randomBytes(CVxCrypto::kSettingSize, 11);
  CVxCrypto::SetFillTable(table.data());

  // The terminator is at index 3, so filling starts at 4 and covers six bytes. Each is a character
  // of the repeated string plus a table entry, cut to one byte.
  unsigned char buffer[10] = {'a', 'b', 'c', 0, 1, 2, 3, 4, 5, 6};
  CVxCrypto::FillStringBufferEmptySpace(buffer, sizeof buffer);
  const char* pattern = "abcabc";
  EXPECT_EQ(std::memcmp(buffer, "abc", 4), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer[4 + i], static_cast<unsigned char>(pattern[i] + table[i])) << i;

  // The fill table wraps after 32 entries and the string repeats.
  Bytes big(80, 0);
  big[0] = 'x';
  big[1] = 'y';
  CVxCrypto::FillStringBufferEmptySpace(big.data(), big.size());
  // Filling starts after the terminator at index 2. At p = 35 the offset is 32, so the table
  // starts over and the byte is 'x' plus table[0].
  for (size_t p = 3; p < big.size(); ++p)
    EXPECT_EQ(big[p], static_cast<unsigned char>("xy"[(p - 3) % 2] + table[(p - 3) % 32])) << p;

  struct Case {
    Bytes buffer;
    size_t size;
  };
  const Case unchanged[] = {
      {{0, 1, 2, 3}, 4},          // empty string
      {{'a', 'b', 'c', 0}, 4},    // no room after the zero
      {{'a', 'b', 'c', 'd'}, 4},  // not terminated inside the buffer: nothing is read past it
      {{'a', 'b', 0, 9, 9}, 3},   // size limits the fill
  };
  for (const Case& c : unchanged) {
    Bytes copy = c.buffer;
    // Passes the size of the case, not that of the buffer: in the last case the terminator is the
    // final byte within the size, and the two 9s beyond it must survive.
    CVxCrypto::FillStringBufferEmptySpace(copy.data(), c.size);
    EXPECT_EQ(copy, c.buffer);
  }
}

TEST(Crypto, AgreesWithOpensslCbcWithAZeroVector) {
  QDR_REQUIRE_TOOL("openssl");
  qdr_test::TempDir dir;
  const std::string in = dir.file("in.bin"), out = dir.file("out.bin");
  // Rises with every use, so each combination has its own key and data and still repeats exactly
  // on the next run.
  uint32_t seed = 100;
  for (size_t keyLength : {16u, 24u, 32u}) {
    for (size_t size : {size_t(0), size_t(16), size_t(4096), size_t(1) << 20}) {
      const Bytes key = randomBytes(keyLength, seed++);
      const Bytes data = randomBytes(size, seed++);
      qdr_test::writeBytes(in, data);
      CVxCrypto crypto;
      ASSERT_EQ(crypto.SetKey(key.data(), unsigned(keyLength)), VX_OK);
      const std::string cipher = "aes-" + std::to_string(keyLength * 8) + "-cbc";
      // Without -nopad openssl would append a padding block when encrypting and check for one when
      // decrypting, and its output could not be compared with ours.
      const std::string common = " -nopad -K " + toHex(key) + " -iv 00000000000000000000000000000000 -in " + in +
                                 " -out " + out + " 2>/dev/null";

      ASSERT_TRUE(qdr_test::runCommand("openssl enc -" + cipher + common).ok()) << cipher;
      Bytes ours(size);
      ASSERT_EQ(crypto.Encrypt(data.data(), ours.data(), size), VX_OK);
      EXPECT_TRUE(qdr_test::readBytes(out) == ours) << cipher << " encrypt " << size;

      ASSERT_TRUE(qdr_test::runCommand("openssl enc -d -" + cipher + common).ok()) << cipher;
      // Decrypts the random data itself, not the cipher text from above. Without padding any whole
      // number of blocks can be decrypted, so this checks the direction independently of Encrypt.
      ASSERT_EQ(crypto.Decrypt(data.data(), ours.data(), size), VX_OK);
      EXPECT_TRUE(qdr_test::readBytes(out) == ours) << cipher << " decrypt " << size;
    }
  }
}

TEST(Crc32, CheckValueAndEmptyInput) {
  // The standard check value of CRC-32, taken over the nine ASCII digits.
  EXPECT_EQ(VX_Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(VX_Crc32("", 0), 0u);
  // A null pointer is accepted when the length is zero.
  EXPECT_EQ(VX_Crc32(nullptr, 0), 0u);
  EXPECT_EQ(VX_Crc32("a", 1), 0xE8B7BE43u);
}

TEST(Crc32, AgreesWithPythonZlib) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  qdr_test::TempDir dir;
  const size_t sizes[] = {1, 3, 1000, 65537, size_t(1) << 20};
  std::vector<Bytes> buffers;
  std::string paths;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    // The buffers are kept in the order of the paths, since the output lines are matched to them
    // by position alone.
    buffers.push_back(randomBytes(sizes[i], uint32_t(200 + i)));
    const std::string path = dir.file("data" + std::to_string(i) + ".bin");
    qdr_test::writeBytes(path, buffers.back());
    paths += " " + path;
  }
  // One interpreter for all files: one CRC per line, in order.
  const qdr_test::CommandResult crcs = qdr_test::runCommand(
      std::string(qdr_test::kPython) +
      " -c \"import zlib,sys\nfor p in sys.argv[1:]: print(zlib.crc32(open(p,'rb').read()))\"" + paths);
  ASSERT_TRUE(crcs.ok()) << "python3 failed";
  std::istringstream lines(crcs.output);
  for (const Bytes& data : buffers) {
    unsigned long expected = 0;
    // Stops at the first missing or unreadable number, so short output can't leave a later buffer
    // compared with 0.
    ASSERT_TRUE(lines >> expected);
    EXPECT_EQ(VX_Crc32(data.data(), data.size()), expected) << data.size();
  }
}
