// Tests of the Rijndael engine: published AES vectors, the six non-AES
// (block, key) pairs against an independent byte-wise model, chaining rules,
// the hardware (AES-NI) path against the table path, the table build, check
// and dump. The tests of 128-bit blocks run on both paths.

#include "qdr_system/crypto/CVxRijndael.h"
#include "qdr_system/crypto/CVxRijndael_testing.h"

#include "CryptoTestUtil.h"
#include "DiagCapture.h"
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

// A plain byte-wise Rijndael written from the cipher's definition, sharing
// nothing with the engine: its S-box comes from exp/log tables of generator 3
// and the rotation form of the affine map, its rounds are explicit SubBytes,
// ShiftRows and MixColumns passes.
class RijndaelModel {
 public:
  RijndaelModel(const Bytes& key, int blockBytes) : nb_(blockBytes / 4), nk_(int(key.size()) / 4) {
    nr_ = std::max(nb_, nk_) + 6;
    buildSbox();
    expandKey(key);
  }

  Bytes encrypt(const Bytes& in, bool cbc) const {
    Bytes out(in.size());
    Bytes chain(4 * nb_, 0);
    for (size_t off = 0; off < in.size(); off += 4 * nb_) {
      Bytes block(in.begin() + off, in.begin() + off + 4 * nb_);
      if (cbc)
        for (int i = 0; i < 4 * nb_; ++i) block[i] ^= chain[i];
      encryptBlock(block);
      chain = block;
      std::copy(block.begin(), block.end(), out.begin() + off);
    }
    return out;
  }

  Bytes decrypt(const Bytes& in, bool cbc) const {
    Bytes out(in.size());
    Bytes chain(4 * nb_, 0);
    for (size_t off = 0; off < in.size(); off += 4 * nb_) {
      Bytes block(in.begin() + off, in.begin() + off + 4 * nb_);
      const Bytes cipher = block;
      decryptBlock(block);
      if (cbc)
        for (int i = 0; i < 4 * nb_; ++i) block[i] ^= chain[i];
      chain = cipher;
      std::copy(block.begin(), block.end(), out.begin() + off);
    }
    return out;
  }

 private:
  static uint8_t xtime(uint8_t a) { return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }
  static uint8_t mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
      if (b & 1) r ^= a;
      a = xtime(a);
      b >>= 1;
    }
    return r;
  }
  static uint8_t rot8(uint8_t b, int r) { return uint8_t((b << r) | (b >> (8 - r))); }

  void buildSbox() {
    uint8_t exp[256], log[256] = {};
    uint8_t v = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = v;
      log[v] = uint8_t(i);
      v = uint8_t(v ^ xtime(v));  // times 3
    }
    for (int x = 0; x < 256; ++x) {
      const uint8_t inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
      const uint8_t s = uint8_t(inv ^ rot8(inv, 1) ^ rot8(inv, 2) ^ rot8(inv, 3) ^ rot8(inv, 4) ^ 0x63);
      sbox_[x] = s;
      invSbox_[s] = uint8_t(x);
    }
  }

  void expandKey(const Bytes& key) {
    const int total = nb_ * (nr_ + 1);
    w_.assign(size_t(total) * 4, 0);
    std::copy(key.begin(), key.end(), w_.begin());
    uint8_t rcon = 1;
    for (int i = nk_; i < total; ++i) {
      uint8_t t[4] = {w_[4 * (i - 1)], w_[4 * (i - 1) + 1], w_[4 * (i - 1) + 2], w_[4 * (i - 1) + 3]};
      if (i % nk_ == 0) {
        const uint8_t first = t[0];
        t[0] = uint8_t(sbox_[t[1]] ^ rcon);
        t[1] = sbox_[t[2]];
        t[2] = sbox_[t[3]];
        t[3] = sbox_[first];
        rcon = xtime(rcon);
      } else if (nk_ > 6 && i % nk_ == 4) {
        for (auto& b : t) b = sbox_[b];
      }
      for (int k = 0; k < 4; ++k) w_[4 * i + k] = uint8_t(w_[4 * (i - nk_) + k] ^ t[k]);
    }
  }

  int shift(int row) const {
    static const int kSmall[4] = {0, 1, 2, 3}, kLarge[4] = {0, 1, 3, 4};
    return nb_ == 8 ? kLarge[row] : kSmall[row];
  }

  void addRoundKey(Bytes& s, int round) const {
    for (int i = 0; i < 4 * nb_; ++i) s[i] ^= w_[size_t(round) * 4 * nb_ + i];
  }

  // Byte (row r, column c) of the state is s[r + 4c].
  void shiftRows(Bytes& s, bool inverse) const {
    const Bytes old = s;
    for (int r = 1; r < 4; ++r)
      for (int c = 0; c < nb_; ++c) {
        const int from = inverse ? (c - shift(r) + nb_) % nb_ : (c + shift(r)) % nb_;
        s[r + 4 * c] = old[r + 4 * from];
      }
  }

  void mixColumns(Bytes& s, const uint8_t (&m)[4]) const {
    for (int c = 0; c < nb_; ++c) {
      uint8_t col[4];
      for (int r = 0; r < 4; ++r) col[r] = s[r + 4 * c];
      for (int r = 0; r < 4; ++r)
        s[r + 4 * c] = uint8_t(mul(col[r], m[0]) ^ mul(col[(r + 1) % 4], m[1]) ^ mul(col[(r + 2) % 4], m[2]) ^
                               mul(col[(r + 3) % 4], m[3]));
    }
  }

  void encryptBlock(Bytes& s) const {
    static const uint8_t kMix[4] = {2, 3, 1, 1};
    addRoundKey(s, 0);
    for (int round = 1; round <= nr_; ++round) {
      for (auto& b : s) b = sbox_[b];
      shiftRows(s, false);
      if (round != nr_) mixColumns(s, kMix);
      addRoundKey(s, round);
    }
  }

  void decryptBlock(Bytes& s) const {
    static const uint8_t kInvMix[4] = {14, 11, 13, 9};
    addRoundKey(s, nr_);
    for (int round = nr_ - 1; round >= 0; --round) {
      shiftRows(s, true);
      for (auto& b : s) b = invSbox_[b];
      addRoundKey(s, round);
      if (round != 0) mixColumns(s, kInvMix);
    }
  }

  int nb_, nk_, nr_;
  uint8_t sbox_[256], invSbox_[256];
  Bytes w_;
};

// The engine over a whole buffer.
Bytes engineRun(const Bytes& key, int blockBits, const Bytes& in, int mode, bool encrypt) {
  CVxRijndael engine;
  engine.SetParameters(int(key.size() * 8), blockBits);
  Bytes out(in.size());
  const size_t blocks = in.size() / (blockBits / 8);
  if (encrypt) {
    engine.ExpandKey(key.data());
    engine.EncryptBlocks(in.data(), out.data(), blocks, mode);
  } else {
    engine.ExpandDecryptionKey(key.data());
    engine.DecryptBlocks(in.data(), out.data(), blocks, mode);
  }
  return out;
}

// Runs `body` on the table path, then on the hardware path when the processor
// has one; the trace names the path of a failure.
template <class Body>
void onEachPath(Body body) {
  for (bool tables : {true, false}) {
    const bool before = qdr_internal::RijndaelForceTablesForTest(tables);
    if (tables || CVxRijndael::HardwareAvailable()) {
      SCOPED_TRACE(tables ? "table path" : "AES-NI path");
      body();
    }
    qdr_internal::RijndaelForceTablesForTest(before);
  }
}

const std::string kFipsPlain = "00112233445566778899aabbccddeeff";
const std::string kFipsKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

struct FipsVector {
  int keyBytes;
  const char* cipher;
};
const FipsVector kFips[] = {
    {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {32, "8ea2b7ca516745bfeafc49904b496089"},
};

}  // namespace

TEST(Rijndael, SetParametersFollowsTheRoundsTable) {
  struct Row {
    int keyBits, blockBits;
    uint32_t nb, nk, nr;
  };
  const Row rows[] = {
      {128, 128, 4, 4, 10}, {192, 128, 4, 6, 12}, {256, 128, 4, 8, 14}, {128, 192, 6, 4, 12},
      {192, 192, 6, 6, 12}, {256, 192, 6, 8, 14}, {128, 256, 8, 4, 14}, {192, 256, 8, 6, 14},
      {256, 256, 8, 8, 14}, {160, 128, 0, 0, 0},  {128, 320, 0, 0, 0},  {0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    CVxRijndael engine;
    engine.SetParameters(256, 256);  // refused values must clear earlier ones
    engine.SetParameters(r.keyBits, r.blockBits);
    EXPECT_EQ(engine.Nb, r.nb) << r.keyBits << "/" << r.blockBits;
    EXPECT_EQ(engine.Nk, r.nk) << r.keyBits << "/" << r.blockBits;
    EXPECT_EQ(engine.Nr, r.nr) << r.keyBits << "/" << r.blockBits;
  }
}

TEST(Rijndael, Fips197AppendixCBothDirections) {
  const Bytes plain = fromHex(kFipsPlain);
  onEachPath([&] {
    for (const FipsVector& v : kFips) {
      const Bytes key = fromHex(kFipsKey.substr(0, size_t(v.keyBytes) * 2));
      CVxRijndael engine;
      engine.SetParameters(v.keyBytes * 8, 128);
      engine.ExpandKey(key.data());
      unsigned char out[16];
      engine.EncryptBlock(plain.data(), out);
      EXPECT_EQ(toHex(out, 16), v.cipher) << v.keyBytes;

      engine.ExpandDecryptionKey(key.data());
      const Bytes cipher = fromHex(v.cipher);
      engine.DecryptBlock(cipher.data(), out);
      EXPECT_EQ(toHex(out, 16), kFipsPlain) << v.keyBytes;
    }
  });
}

TEST(Rijndael, Sp80038aCbcVectorsWithTheIvFoldedIntoTheFirstBlock) {
  const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
  Bytes plain = fromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  for (int i = 0; i < 16; ++i) plain[i] ^= iv[i];
  struct Vector {
    const char* key;
    const char* cipher;
  };
  const Vector vectors[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
       "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  onEachPath([&] {
    for (const Vector& v : vectors) {
      const Bytes key = fromHex(v.key);
      EXPECT_EQ(toHex(engineRun(key, 128, plain, CVxRijndael::kModeCBC, true)), v.cipher);
      EXPECT_EQ(engineRun(key, 128, fromHex(v.cipher), CVxRijndael::kModeCBC, false), plain);
    }
  });
}

TEST(Rijndael, IndependentModelReproducesFips197) {
  // The model is only worth comparing against once it gives the published bytes.
  const Bytes plain = fromHex(kFipsPlain);
  for (const FipsVector& v : kFips) {
    RijndaelModel model(fromHex(kFipsKey.substr(0, size_t(v.keyBytes) * 2)), 16);
    EXPECT_EQ(toHex(model.encrypt(plain, false)), v.cipher);
    EXPECT_EQ(toHex(model.decrypt(fromHex(v.cipher), false)), kFipsPlain);
  }
}

TEST(Rijndael, EveryBlockAndKeyPairAgreesWithTheModel) {
  onEachPath([] {
    uint32_t seed = 1;
    for (int blockBits : {128, 192, 256}) {
      for (int keyBits : {128, 192, 256}) {
        const Bytes key = randomBytes(size_t(keyBits / 8), seed++);
        const Bytes plain = randomBytes(size_t(blockBits / 8) * 5, seed++);
        RijndaelModel model(key, blockBits / 8);
        for (int mode : {CVxRijndael::kModeECB, CVxRijndael::kModeCBC}) {
          const bool cbc = mode == CVxRijndael::kModeCBC;
          const Bytes cipher = engineRun(key, blockBits, plain, mode, true);
          EXPECT_EQ(cipher, model.encrypt(plain, cbc)) << blockBits << "/" << keyBits << " mode " << mode;
          EXPECT_EQ(engineRun(key, blockBits, cipher, mode, false), plain) << blockBits << "/" << keyBits;
          // The model's decryption of random bytes checks the inverse cipher on
          // its own, not only as the inverse of the engine's encryption.
          EXPECT_EQ(engineRun(key, blockBits, plain, mode, false), model.decrypt(plain, cbc))
              << blockBits << "/" << keyBits << " mode " << mode;
        }
      }
    }
  });
}

TEST(Rijndael, CbcChainsFromAZeroVector) {
  const Bytes key = randomBytes(16, 7);
  const Bytes plain = randomBytes(64, 8);
  const Bytes cbc = engineRun(key, 128, plain, CVxRijndael::kModeCBC, true);
  const Bytes ecb = engineRun(key, 128, plain, CVxRijndael::kModeECB, true);
  EXPECT_TRUE(std::equal(cbc.begin(), cbc.begin() + 16, ecb.begin()));

  Bytes second(plain.begin() + 16, plain.begin() + 32);
  for (int i = 0; i < 16; ++i) second[i] ^= cbc[i];
  const Bytes secondEcb = engineRun(key, 128, second, CVxRijndael::kModeECB, true);
  EXPECT_TRUE(std::equal(secondEcb.begin(), secondEcb.end(), cbc.begin() + 16));
}

TEST(Rijndael, InPlaceRunsGiveTheSameBytes) {
  onEachPath([] {
    for (int blockBits : {128, 256}) {
      const Bytes key = randomBytes(32, 11);
      const Bytes plain = randomBytes(size_t(blockBits / 8) * 9, 12);
      for (int mode : {CVxRijndael::kModeECB, CVxRijndael::kModeCBC}) {
        const Bytes expected = engineRun(key, blockBits, plain, mode, true);
        CVxRijndael engine;
        engine.SetParameters(256, blockBits);
        engine.ExpandKey(key.data());
        Bytes buffer = plain;
        engine.EncryptBlocks(buffer.data(), buffer.data(), 9, mode);
        EXPECT_EQ(buffer, expected);
        engine.ExpandDecryptionKey(key.data());
        engine.DecryptBlocks(buffer.data(), buffer.data(), 9, mode);
        EXPECT_EQ(buffer, plain) << "in-place decryption, mode " << mode;
      }
    }
  });
}

// Every count from 1 to 33 blocks crosses the hardware path's groups of
// blocks and their tails; both paths give the same key schedules and bytes,
// in place as well.
TEST(Rijndael, HardwarePathGivesTheTablePathsBytes) {
  if (!CVxRijndael::HardwareAvailable()) GTEST_SKIP() << "no AES-NI on this processor";
  uint32_t seed = 100;
  for (int keyBits : {128, 192, 256}) {
    const Bytes key = randomBytes(size_t(keyBits / 8), seed++);
    CVxRijndael hardware, tables;
    hardware.SetParameters(keyBits, 128);
    tables.SetParameters(keyBits, 128);
    for (bool decrypt : {false, true}) {
      if (decrypt)
        hardware.ExpandDecryptionKey(key.data());
      else
        hardware.ExpandKey(key.data());
      const bool before = qdr_internal::RijndaelForceTablesForTest(true);
      if (decrypt)
        tables.ExpandDecryptionKey(key.data());
      else
        tables.ExpandKey(key.data());
      qdr_internal::RijndaelForceTablesForTest(before);
      ASSERT_EQ(0, std::memcmp(hardware.roundKeys, tables.roundKeys, sizeof(uint32_t) * 4 * (hardware.Nr + 1)))
          << keyBits << (decrypt ? " decryption" : " encryption") << " schedule";
      for (int mode : {CVxRijndael::kModeECB, CVxRijndael::kModeCBC}) {
        for (size_t blocks = 1; blocks <= 33; ++blocks) {
          const Bytes in = randomBytes(16 * blocks, seed++);
          Bytes fromHardware(in.size()), fromTables(in.size()), inPlace = in;
          auto run = [&](const CVxRijndael& engine, const unsigned char* from, unsigned char* to) {
            if (decrypt)
              engine.DecryptBlocks(from, to, blocks, mode);
            else
              engine.EncryptBlocks(from, to, blocks, mode);
          };
          run(hardware, in.data(), fromHardware.data());
          run(hardware, inPlace.data(), inPlace.data());
          const bool was = qdr_internal::RijndaelForceTablesForTest(true);
          run(tables, in.data(), fromTables.data());
          qdr_internal::RijndaelForceTablesForTest(was);
          ASSERT_EQ(fromHardware, fromTables)
              << keyBits << " mode " << mode << " blocks " << blocks << " decrypt " << decrypt;
          ASSERT_EQ(inPlace, fromTables) << "in place, " << keyBits << " mode " << mode << " blocks " << blocks;
        }
      }
    }
  }
}

TEST(Rijndael, NothingIsWrittenForZeroCountUnknownModeOrRefusedParameters) {
  qdr_test::DiagCapture capture;
  const Bytes key = randomBytes(32, 3);
  const Bytes plain = randomBytes(32, 4);
  for (int keyBits : {128, 160}) {  // 160 is refused: every call below reports
    CVxRijndael engine;
    engine.SetParameters(keyBits, 128);
    engine.ExpandKey(key.data());
    Bytes out(32, 0xAA);
    engine.EncryptBlocks(plain.data(), out.data(), 0, CVxRijndael::kModeCBC);
    engine.EncryptBlocks(plain.data(), out.data(), 2, 2);
    engine.EncryptBlocks(plain.data(), out.data(), 2, -1);
    engine.DecryptBlocks(plain.data(), out.data(), 0, CVxRijndael::kModeECB);
    engine.DecryptBlocks(plain.data(), out.data(), 2, 2);
    if (keyBits == 160) {
      engine.EncryptBlocks(plain.data(), out.data(), 1, CVxRijndael::kModeECB);
      engine.DecryptBlocks(plain.data(), out.data(), 1, CVxRijndael::kModeCBC);
    }
    EXPECT_EQ(out, Bytes(32, 0xAA)) << keyBits;
  }
  EXPECT_EQ(capture.assertionCount(), 3u);  // the key schedule and the two runs of the refused engine
}

TEST(Rijndael, TablesAndArithmetic) {
  CVxRijndael::EnsureTables();
  EXPECT_EQ(CVxRijndael::GFMultiply(0x57, 0x83), 0xC1);  // FIPS-197 4.2
  EXPECT_EQ(CVxRijndael::GFMultiply(0x57, 0x13), 0xFE);
  EXPECT_EQ(CVxRijndael::GFMultiply(0, 0xFF), 0);
  EXPECT_EQ(CVxRijndael::RoundConstant(0), 0u);
  EXPECT_EQ(CVxRijndael::RoundConstant(1), 1u);
  EXPECT_EQ(CVxRijndael::RoundConstant(8), 0x80u);
  EXPECT_EQ(CVxRijndael::RoundConstant(9), 0x1Bu);
  EXPECT_EQ(CVxRijndael::RoundConstant(10), 0x36u);
  EXPECT_EQ(CVxRijndael::RoundConstant(59), 0u);
  EXPECT_EQ(CVxRijndael::RoundConstant(60), 0u);
  // Building again checks instead, and the stored tables match.
  EXPECT_TRUE(CVxRijndael::CreateTables(1, 0));
  EXPECT_TRUE(CVxRijndael::CreateTables(0, 0));
}

TEST(Rijndael, DumpWritesEveryTableToTheGivenPath) {
  qdr_test::TempDir dir;
  const std::string path = dir.file("Tables.dat");
  ASSERT_TRUE(CVxRijndael::CreateTables(1, 0));  // the check mode compares against built tables
  ASSERT_TRUE(CVxRijndael::CreateTables(2, 1, path.c_str()));
  const std::vector<std::string> lines = qdr_test::splitLines(qdr_test::readText(path));

  std::vector<std::string> labels;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() && lines[i].rfind("0x", 0) != 0) labels.push_back(lines[i]);
  const std::vector<std::string> expected = {"gf2_8_inv", "byte_sub", "inv_byte_sub", "RCon", "T0", "T1", "T2",
                                             "T3",        "T4",       "I0",           "I1",   "I2", "I3", "I4"};
  EXPECT_EQ(labels, expected);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(0, 20), "0x00,0x01,0x8d,0xf6,");  // inverses of 0, 1, 2, 3
  EXPECT_EQ(lines[1].size(), 16u * 5);
  // "byte_sub" starts after the inverse table's 16 lines and the blank lines.
  const auto sbox = std::find(lines.begin(), lines.end(), "byte_sub");
  ASSERT_NE(sbox, lines.end());
  EXPECT_EQ((sbox + 1)->substr(0, 15), "0x63,0x7c,0x77,");
  const auto rcon = std::find(lines.begin(), lines.end(), "RCon");
  ASSERT_NE(rcon, lines.end());
  EXPECT_EQ(*(rcon + 1), "0x00000000,0x00000001,0x00000002,0x00000004,0x00000008,0x00000010,0x00000020,0x00000040,");
  EXPECT_EQ((rcon + 8)->size(), 4u * 11);  // entries 56 to 59, no line break after the last
  EXPECT_EQ((rcon + 8)->substr(33), "0x00000000,");
  const auto t0 = std::find(lines.begin(), lines.end(), "T0");
  ASSERT_NE(t0, lines.end());
  EXPECT_EQ((t0 + 1)->substr(0, 11), "0xa56363c6,");  // 2s, s, s, 3s with s = 0x63
  const auto i4 = std::find(lines.begin(), lines.end(), "I4");
  ASSERT_EQ(lines.end() - i4, 33);                    // the last table ends with its last entry line
  EXPECT_EQ(lines.back().substr(77), "0x0000007d,");  // S^-1[0xff] = 0x7d
}

TEST(Rijndael, DumpToAnUnwritablePathIsSkipped) {
  EXPECT_TRUE(CVxRijndael::CreateTables(1, 1, "/nonexistent-folder/Tables.dat"));
}
