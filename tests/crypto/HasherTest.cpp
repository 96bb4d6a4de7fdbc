// Tests of xxHash::Hasher, the one-shot digests and the 128/256-bit states:
// published vectors, streaming against one-shot, agreement with xxhsum.

#include "qdr_system/crypto/HashState.h"
#include "qdr_system/crypto/Hasher.h"

#include "CryptoTestUtil.h"
#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <random>

using crypto_test::Bytes;
using crypto_test::randomBytes;
using crypto_test::toHex;

namespace {

// The size comes from the hasher, so one helper serves all four kinds.
Bytes digestOf(const xxHash::Hasher& hasher) {
  Bytes out(hasher.getSize());
  hasher.get(out.data());
  return out;
}

// The one-shot digest of `data` with seed 0, as bytes, for each kind.
Bytes oneShot(xxHash::EVxType kind, const Bytes& data) {
  Bytes out;
  switch (kind) {
    case xxHash::eType32: {
      // Copies the integer as it lies in memory, which is the form the streaming hasher is
      // compared in. On a little-endian machine this is the reverse of the printed number.
      const unsigned int h = xxHash::Hash32(data.data(), data.size(), 0);
      out.assign(reinterpret_cast<const unsigned char*>(&h), reinterpret_cast<const unsigned char*>(&h) + 4);
      break;
    }
    case xxHash::eType64: {
      const unsigned long long h = xxHash::Hash64(data.data(), data.size(), 0);
      out.assign(reinterpret_cast<const unsigned char*>(&h), reinterpret_cast<const unsigned char*>(&h) + 8);
      break;
    }
    case xxHash::eType128:
      out.resize(16);
      xxHash::Hash128(data.data(), data.size(), 0, out.data());
      break;
    case xxHash::eType256:
      out.resize(32);
      xxHash::Hash256(data.data(), data.size(), 0, out.data());
      break;
  }
  return out;
}

// The order matters: the size test pairs these entries by index with 4, 8, 16 and 32.
const xxHash::EVxType kKinds[] = {xxHash::eType32, xxHash::eType64, xxHash::eType128, xxHash::eType256};

}  // namespace

TEST(Hasher, SizesAndKindOutOfRange) {
  const size_t sizes[] = {4, 8, 16, 32};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(xxHash::Hasher(kKinds[k]).getSize(), sizes[k]);

  // No state exists for this kind, so update has to fail while get and reset must do nothing. The
  // 0x5A fill reveals any byte that get writes.
  xxHash::Hasher bad(static_cast<xxHash::EVxType>(7));
  EXPECT_EQ(bad.getSize(), 0u);
  EXPECT_EQ(bad.update("abc", 3), VX_E_FAIL);
  unsigned char out[32];
  std::fill(std::begin(out), std::end(out), 0x5A);
  bad.get(out);
  bad.reset();
  EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](unsigned char b) { return b == 0x5A; }));
}

TEST(Hasher, PublishedVectorsOfTheWideDigests) {
  struct Vector {
    xxHash::EVxType kind;
    const char* input;
    const char* digest;
  };
  const Vector vectors[] = {
      {xxHash::eType128, "abc", "496a82aafba22990339448507bca7ca2"},
      {xxHash::eType256, "abc", "73b6b499e0abf4d739f9b4321d8e02703a28c8ce41a11aeb522f22247a12d6eb"},
      {xxHash::eType128, "", "05a27c606073f973f1160312426ee568"},
      {xxHash::eType256, "", "0a7897205ee5e80ad7f6a0dd90799c37a729a0955fe6b7492fa21eef3177ae0d"},
  };
  // Every vector goes through both the one-shot function and the streaming hasher, so an error
  // confined to one of the two paths is caught.
  for (const Vector& v : vectors) {
    const Bytes input(v.input, v.input + std::strlen(v.input));
    EXPECT_EQ(toHex(oneShot(v.kind, input)), v.digest);
    xxHash::Hasher hasher(v.kind);
    ASSERT_EQ(hasher.update(input.data(), input.size()), VX_OK);
    EXPECT_EQ(toHex(digestOf(hasher)), v.digest);
  }
  // The word form: digest word 0 of abc is 0x9029A2FBAA826A49.
  uint64_t words[2];
  // The same digest read as two 64-bit words: the bytes 49 6a 82 aa fb a2 29 90 become
  // 0x9029A2FBAA826A49 because the lowest byte comes first.
  xxHash::Hash128("abc", 3, 0, words);
  EXPECT_EQ(words[0], 0x9029A2FBAA826A49ULL);
  EXPECT_EQ(words[1], 0xA27CCA7B50489433ULL);
}

TEST(Hasher, StreamingEqualsOneShotAtEveryLengthAndSplit) {
  // The fixed seed makes the random splits the same on every run.
  std::mt19937 gen(42);
  const Bytes data = randomBytes(100, 1);
  for (xxHash::EVxType kind : kKinds) {
    for (size_t length = 0; length <= 100; ++length) {
      const Bytes part(data.begin(), data.begin() + long(length));
      const Bytes expected = oneShot(kind, part);
      xxHash::Hasher hasher(kind);
      size_t pos = 0;
      while (pos < length) {
        // Pieces run from 0 to 39 bytes, cut to what is left. An empty piece doesn't advance the
        // position but must still be accepted, and the loop goes on until a later one does. Length
        // 0 skips the loop and tests a hasher that was never updated.
        const size_t piece = std::min<size_t>(length - pos, gen() % 40);
        ASSERT_EQ(hasher.update(part.data() + pos, piece), VX_OK);
        pos += piece;
        digestOf(hasher);  // reading in the middle must not disturb the whole
      }
      EXPECT_EQ(digestOf(hasher), expected) << "kind " << kind << " length " << length;
    }
  }
}

TEST(Hasher, FixedPieceSizesOnALongerBuffer) {
  const Bytes data = randomBytes(1000, 2);
  for (xxHash::EVxType kind : kKinds) {
    const Bytes expected = oneShot(kind, data);
    // XXH64 consumes its input in stripes of 32 bytes, so 31, 32 and 33 fall just below, on and
    // just above that boundary. Most sizes don't divide 1000: pieces of 7 leave a final one of 6,
    // which min takes care of.
    for (size_t piece : {1u, 7u, 31u, 32u, 33u, 1000u}) {
      xxHash::Hasher hasher(kind);
      for (size_t pos = 0; pos < data.size(); pos += piece)
        ASSERT_EQ(hasher.update(data.data() + pos, std::min(piece, data.size() - pos)), VX_OK);
      EXPECT_EQ(digestOf(hasher), expected) << "kind " << kind << " piece " << piece;
    }
  }
}

TEST(Hasher, GetResetAndNullOutput) {
  for (xxHash::EVxType kind : kKinds) {
    xxHash::Hasher hasher(kind);
    // Kept as the reference for the reset at the end of the loop, which must bring back the state
    // of a new hasher.
    const Bytes empty = digestOf(hasher);
    EXPECT_EQ(empty, oneShot(kind, {}));
    ASSERT_EQ(hasher.update("abc", 3), VX_OK);
    // Reading twice must give the same bytes, and the update that follows must continue from "abc"
    // as if nothing had been read.
    EXPECT_EQ(digestOf(hasher), digestOf(hasher));
    ASSERT_EQ(hasher.update("def", 3), VX_OK);
    EXPECT_EQ(digestOf(hasher), oneShot(kind, Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
    // A null output is accepted and nothing is written.
    hasher.get(nullptr);
    hasher.reset();
    EXPECT_EQ(digestOf(hasher), empty);
  }
}

TEST(Hasher, MovesTakeTheState) {
  xxHash::Hasher source(xxHash::eType256);
  ASSERT_EQ(source.update("abc", 3), VX_OK);
  xxHash::Hasher moved(std::move(source));
  EXPECT_EQ(toHex(digestOf(moved)), "73b6b499e0abf4d739f9b4321d8e02703a28c8ce41a11aeb522f22247a12d6eb");
  // A moved-from hasher has no state: it behaves as a kind out of range.
  EXPECT_EQ(source.getSize(), 0u);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.update("x", 1), VX_E_FAIL);
  // Without a state, reset must simply return.
  source.reset();

  xxHash::Hasher target(xxHash::eType64);  // its own state is released by the assignment (ASan checks)
  ASSERT_EQ(target.update("zzz", 3), VX_OK);
  target = std::move(moved);
  // The kind moves along with the state: the target was a 64-bit hasher of 8 bytes and now reports
  // 32.
  EXPECT_EQ(target.getSize(), 32u);
  // Continues the moved "abc", so the result has to equal the digest of "abcd"; the earlier "zzz"
  // must leave no trace.
  ASSERT_EQ(target.update("d", 1), VX_OK);
  Bytes expected(32);
  xxHash::Hash256("abcd", 4, 0, expected.data());
  EXPECT_EQ(digestOf(target), expected);

  xxHash::Hasher& alias = target;
  // An assignment that released its own state before taking the other would lose the digest here,
  // as both are the same object.
  target = std::move(alias);  // self-move keeps the state
  EXPECT_EQ(digestOf(target), expected);
  source = xxHash::Hasher(xxHash::eType32);  // a moved-from hasher takes a new one
  EXPECT_EQ(source.getSize(), 4u);
}

TEST(Hasher, OneShotSeeds) {
  const Bytes data = randomBytes(77, 3);
  EXPECT_EQ(xxHash::Hash32(data.data(), data.size(), 99u), XXH32(data.data(), data.size(), 99u));
  // This seed doesn't fit in 32 bits, so cutting it short on the way would change the result.
  EXPECT_EQ(xxHash::Hash64(data.data(), data.size(), 1ULL << 40), XXH64(data.data(), data.size(), 1ULL << 40));
  for (uint64_t seed : {uint64_t(1), uint64_t(0xFFFFFFFFFFFFFFFFULL)}) {
    Bytes a(16), b(16), c(32), d(32);
    xxHash::Hash128(data.data(), data.size(), seed, a.data());
    xxHash::State128 s128;
    // The state is declared without a seed, so Reset has to come before the first Update.
    xxHash::Reset(s128, seed);
    xxHash::Update(s128, data.data(), 40);
    // The split is 40 and 37 bytes of the 77.
    xxHash::Update(s128, data.data() + 40, data.size() - 40);
    xxHash::Digest(s128, b.data());
    EXPECT_EQ(a, b);
    xxHash::Hash256(data.data(), data.size(), seed, c.data());
    xxHash::State256 s256;
    xxHash::Reset(s256, seed);
    xxHash::Update(s256, data.data(), data.size());
    xxHash::Digest(s256, d.data());
    EXPECT_EQ(c, d);
    Bytes zeroSeed(16);
    xxHash::Hash128(data.data(), data.size(), 0, zeroSeed.data());
    // A digest that ignored its seed would pass all the comparisons above, since both sides would
    // ignore it alike.
    EXPECT_NE(a, zeroSeed);
  }
}

TEST(Hasher, AgreesWithXxhsum) {
  QDR_REQUIRE_TOOL("xxhsum");
  qdr_test::TempDir dir;
  const std::string path = dir.file("data.bin");
  uint32_t seed = 300;
  for (size_t size : {size_t(0), size_t(1), size_t(31), size_t(100), size_t(10007), size_t(300001)}) {
    const Bytes data = randomBytes(size, seed++);
    qdr_test::writeBytes(path, data);
    // The second value is the algorithm number for the -H option of xxhsum: 0 selects the 32-bit
    // hash and 1 the 64-bit one.
    for (auto [kind, algorithm] : {std::pair{xxHash::eType32, 0}, std::pair{xxHash::eType64, 1}}) {
      const qdr_test::CommandResult sum =
          qdr_test::runCommand("xxhsum -H" + std::to_string(algorithm) + " " + path + " 2>/dev/null");
      ASSERT_TRUE(sum.ok()) << "xxhsum failed";
      xxHash::Hasher hasher(kind);
      ASSERT_EQ(hasher.update(data.data(), data.size()), VX_OK);
      Bytes digest = digestOf(hasher);
      std::reverse(digest.begin(), digest.end());  // xxhsum prints the big-endian canonical form
      // The printed line starts with the digest in hex, two digits a byte, so only its first 8 or
      // 16 characters are compared and the file name after them is left out.
      EXPECT_EQ(sum.output.substr(0, digest.size() * 2), toHex(digest)) << "size " << size << " H" << algorithm;
    }
  }
}
