// Tests of the RSA keys, envelopes and signatures, with cross-checks against
// the openssl command (skipped when it is not installed).
#include "qdr_system/crypto/CVxRSA.h"

#include "CryptoTestUtil.h"
#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using crypto_test::Bytes;

constexpr size_t kHeader = 20;  // length field + IV, without the wrapped key

// Frees what seal, open and sign hand out.
struct HandedOut {
  unsigned char* p = nullptr;
  HandedOut() = default;
  HandedOut(const HandedOut&) = delete;
  HandedOut& operator=(const HandedOut&) = delete;
  ~HandedOut() { std::free(p); }
};

CVxStringA text(const std::string& s) { return CVxStringA(s); }
std::string str(const CVxStringA& s) { return std::string(s.GetString(), s.GetLength()); }

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

Bytes sealBytes(const CVxRSAPublicKey& key, const Bytes& data) {
  CVxRSA_Seal sealer(key);
  HandedOut out;
  const size_t n = sealer.seal(data.data(), data.size(), &out.p);
  if (n == 0) return {};
  return Bytes(out.p, out.p + n);
}

// The opened data, or nothing when open reported 0 (its buffer freed).
std::optional<Bytes> openBytes(CVxRSA_Open& opener, const Bytes& envelope) {
  HandedOut out;
  const size_t n = opener.open(envelope.data(), envelope.size(), &out.p);
  if (n == 0) return std::nullopt;
  return Bytes(out.p, out.p + n);
}

int32_t storedLength(const Bytes& envelope) {
  return static_cast<int32_t>(envelope[0] | envelope[1] << 8 | envelope[2] << 16 |
                              static_cast<uint32_t>(envelope[3]) << 24);
}

void setStoredLength(Bytes& envelope, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) envelope[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// A PEM text written by OpenSSL directly.
template <typename Write>
std::string pemFromOpenssl(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string result;
  if (write(bio) == 1) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    result.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return result;
}

class RsaTest : public ::testing::Test {
 protected:
  // One 2048-bit key for the whole program: generation is the slow part.
  static void SetUpTestSuite() { s_key = new CVxRSAPrivateKey(); }
  static void TearDownTestSuite() {
    delete s_key;
    s_key = nullptr;
  }
  static const CVxRSAPrivateKey& key() { return *s_key; }
  static size_t keySize() { return static_cast<size_t>(EVP_PKEY_get_size(s_key->getKey())); }

  static CVxRSAPrivateKey* s_key;
};
CVxRSAPrivateKey* RsaTest::s_key = nullptr;

TEST_F(RsaTest, ExceptionTexts) {
  EXPECT_STREQ(ReadError().what(), "BIO reading failed.");
  EXPECT_STREQ(NoKeypairLoaded().what(), "No keypair loaded.");
  EXPECT_STREQ(DuplicationError().what(), "Keys not matching. Duplication failed.");
}

TEST_F(RsaTest, GeneratedKeyRoundTripsThroughPem) {
  EXPECT_EQ(EVP_PKEY_get_bits(key().getKey()), 2048);
  EXPECT_EQ(keySize(), 256u);

  const std::string publicPem = str(key().getPublicKey());
  EXPECT_TRUE(startsWith(publicPem, "-----BEGIN PUBLIC KEY-----\n"));
  const CVxRSAPublicKey publicKey(text(publicPem));
  EXPECT_EQ(EVP_PKEY_eq(publicKey.getKey(), key().getKey()), 1);
  EXPECT_EQ(str(publicKey.getPublicKey()), publicPem);

  const std::string privatePem = str(key().getPrivateKey(nullptr));
  EXPECT_TRUE(startsWith(privatePem, "-----BEGIN PRIVATE KEY-----\n"));
  const CVxRSAPrivateKey reread(text(privatePem));
  EXPECT_EQ(str(reread.getPublicKey()), publicPem);
  EXPECT_EQ(str(reread.getPrivateKey()), privatePem);
}

TEST_F(RsaTest, PassphraseProtectsTheWrittenKey) {
  const CVxStringA passphrase = text("abc");
  const std::string encrypted = str(key().getPrivateKey(&passphrase));
  EXPECT_TRUE(startsWith(encrypted, "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));

  const CVxRSAPrivateKey reread(text(encrypted), &passphrase);
  EXPECT_EQ(EVP_PKEY_eq(reread.getKey(), key().getKey()), 1);

  EXPECT_THROW(CVxRSAPrivateKey(text(encrypted), nullptr), NoKeypairLoaded);
  // One character off, shorter, empty: none of them opens it.
  for (const char* wrong : {"abd", "ab", "", "bc", "ABC"}) {
    const CVxStringA other = text(wrong);
    EXPECT_THROW(CVxRSAPrivateKey(text(encrypted), &other), NoKeypairLoaded) << wrong;
  }
  EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RsaTest, KeyStoredWithLastPassphraseCharacterDroppedStillOpens) {
  // Earlier versions encrypted with "ab" + NUL in place of "abc".
  static const char shortened[] = {'a', 'b', '\0'};
  const std::string stored = pemFromOpenssl([&](BIO* bio) {
    return PEM_write_bio_PKCS8PrivateKey(bio, key().getKey(), EVP_aes_256_cbc(), shortened, 3, nullptr, nullptr);
  });
  ASSERT_FALSE(stored.empty());
  const CVxStringA passphrase = text("abc");
  const CVxRSAPrivateKey reread(text(stored), &passphrase);
  EXPECT_EQ(EVP_PKEY_eq(reread.getKey(), key().getKey()), 1);
  const CVxStringA unrelated = text("xyz");
  EXPECT_THROW(CVxRSAPrivateKey(text(stored), &unrelated), NoKeypairLoaded);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RsaTest, OverlongPassphraseIsRefusedNotCut) {
  const CVxStringA passphrase = text(std::string(2000, 'p'));
  EXPECT_THROW(key().getPrivateKey(&passphrase), ReadError);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RsaTest, PemTextsWithoutAKeyThrow) {
  const std::string publicPem = str(key().getPublicKey());
  const std::string privatePem = str(key().getPrivateKey());
  std::string badBody = publicPem;
  badBody[40] = '*';
  badBody[41] = '!';
  std::string flippedBody = publicPem;
  flippedBody[100] = flippedBody[100] == 'A' ? 'B' : 'A';

  const std::vector<std::string> noPublicKey = {
      "",
      "junk",
      std::string(500, '\0'),
      "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n",
      publicPem.substr(0, 10),
      publicPem.substr(0, 40),
      publicPem.substr(0, publicPem.size() / 2),
      publicPem.substr(0, publicPem.size() - 26),  // without the END line
      badBody,
      privatePem,  // a private key is no SubjectPublicKeyInfo
  };
  for (size_t i = 0; i < noPublicKey.size(); ++i)
    EXPECT_THROW(CVxRSAPublicKey{text(noPublicKey[i])}, NoKeypairLoaded) << "public case " << i;

  const std::vector<std::string> noPrivateKey = {
      "",
      "junk\n",
      "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n",
      privatePem.substr(0, 30),
      privatePem.substr(0, privatePem.size() / 2),
      privatePem.substr(0, privatePem.size() - 25),
      publicPem,
  };
  for (size_t i = 0; i < noPrivateKey.size(); ++i)
    EXPECT_THROW(CVxRSAPrivateKey(text(noPrivateKey[i]), nullptr), NoKeypairLoaded) << "private case " << i;
  // A body changed inside its Base64 either is refused or gives another key.
  try {
    const CVxRSAPublicKey other{text(flippedBody)};
    EXPECT_NE(EVP_PKEY_eq(other.getKey(), key().getKey()), 1);
  } catch (const NoKeypairLoaded&) {}
  EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RsaTest, KeyCopiesAreDeepAndMovesEmptyTheSource) {
  CVxRSAPrivateKey copy(key());
  EXPECT_NE(copy.getKey(), key().getKey());
  EXPECT_EQ(EVP_PKEY_eq(copy.getKey(), key().getKey()), 1);

  CVxRSAPrivateKey moved(std::move(copy));
  EXPECT_EQ(copy.getKey(), nullptr);
  EXPECT_THROW(CVxRSAPrivateKey{copy}, DuplicationError);
  EXPECT_THROW(CVxRSA_Seal{copy}, DuplicationError);
  EXPECT_THROW(CVxRSA_Open{copy}, DuplicationError);

  // A failed assignment keeps the old key.
  EVP_PKEY* before = moved.getKey();
  EXPECT_THROW(moved = copy, DuplicationError);
  EXPECT_EQ(moved.getKey(), before);

  CVxRSAPrivateKey& same = moved;  // self-assignment changes nothing
  moved = same;
  EXPECT_EQ(moved.getKey(), before);
  moved = std::move(same);
  EXPECT_EQ(moved.getKey(), before);

  copy = moved;  // a moved-from object takes a copy again
  EXPECT_EQ(EVP_PKEY_eq(copy.getKey(), key().getKey()), 1);
  moved = std::move(copy);  // frees the old key first (LeakSanitizer checks)
  EXPECT_EQ(copy.getKey(), nullptr);

  CVxRSAPublicKey asPublic(key());  // a private key serves as public key
  EXPECT_EQ(str(asPublic.getPublicKey()), str(key().getPublicKey()));
}

TEST_F(RsaTest, KeysOfAnotherTypeCannotBeCopied) {
  EVP_PKEY* ec = EVP_EC_gen("P-256");
  ASSERT_NE(ec, nullptr);
  const std::string ecPem = pemFromOpenssl([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, ec); });
  EVP_PKEY_free(ec);

  const CVxRSAPublicKey ecKey{text(ecPem)};
  EXPECT_THROW(CVxRSAPublicKey{ecKey}, DuplicationError);
  EXPECT_THROW(CVxRSA_Seal{ecKey}, DuplicationError);
  EXPECT_THROW(CVxRSA_Verify{ecKey}, DuplicationError);
  CVxRSAPublicKey rsaKey(key());
  EXPECT_THROW(rsaKey = ecKey, DuplicationError);
  EXPECT_EQ(EVP_PKEY_get_base_id(rsaKey.getKey()), EVP_PKEY_RSA);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RsaTest, SealedEnvelopesOpen) {
  const size_t k = keySize();
  CVxRSA_Seal sealer(key());
  CVxRSA_Open opener(key());
  for (size_t length : {1u, 15u, 16u, 17u, 1000u, 65539u}) {
    Bytes data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    HandedOut envelope;
    const size_t size = sealer.seal(data.data(), data.size(), &envelope.p);
    ASSERT_EQ(size, kHeader + k + (length / 16 + 1) * 16) << length;
    const Bytes sealed(envelope.p, envelope.p + size);
    EXPECT_EQ(storedLength(sealed), static_cast<int32_t>(k));
    EXPECT_EQ(openBytes(opener, sealed), data) << length;
  }
}

TEST_F(RsaTest, EnvelopeOfNoDataOpensToZeroWithABuffer) {
  CVxRSA_Seal sealer(key());
  HandedOut envelope;
  const size_t size = sealer.seal(nullptr, 0, &envelope.p);
  ASSERT_EQ(size, 292u);  // 4 + 256 + 16 + one padding block

  CVxRSA_Open opener(key());
  HandedOut plain;
  EXPECT_EQ(opener.open(envelope.p, size, &plain.p), 0u);
  EXPECT_NE(plain.p, nullptr);  // success, nothing in it: the caller frees the buffer
}

TEST_F(RsaTest, TruncatedEnvelopesOfEveryLengthFail) {
  const size_t k = keySize();
  // 'A' blocks never end in valid padding, so every cut fails the same way.
  const Bytes envelope = sealBytes(key(), Bytes(48, 'A'));
  ASSERT_EQ(envelope.size(), kHeader + k + 64);
  CVxRSA_Open opener(key());
  unsigned char sentinel = 0;
  for (size_t length = 0; length <= k + 40; ++length) {
    Bytes cut(envelope.begin(), envelope.begin() + static_cast<long>(length));
    unsigned char* out = &sentinel;
    EXPECT_EQ(opener.open(cut.data(), cut.size(), &out), 0u) << length;
    if (length < kHeader + k)
      EXPECT_EQ(out, &sentinel) << length;  // refused before anything was allocated
    else
      EXPECT_EQ(out, nullptr) << length;
  }
}

TEST_F(RsaTest, FlippedBytesInEveryRegionNeverOpenToTheData) {
  const size_t k = keySize();
  const Bytes data(48, 'A');
  const Bytes envelope = sealBytes(key(), data);
  CVxRSA_Open opener(key());
  for (size_t pos = 0; pos < envelope.size(); ++pos) {
    Bytes tampered = envelope;
    tampered[pos] ^= 0x21;
    HandedOut out;
    const size_t n = opener.open(tampered.data(), tampered.size(), &out.p);
    if (pos < 4) {
      EXPECT_EQ(n, 0u) << pos;  // stored length no longer K
      EXPECT_EQ(out.p, nullptr) << pos;
    } else if (n == 0) {
      EXPECT_EQ(out.p, nullptr) << pos;
    } else {
      // CBC has no integrity check: a changed IV or cipher block may still
      // decrypt, but never to the sealed data.
      EXPECT_GE(pos, 4 + k) << "a changed wrapped key opened at " << pos;
      EXPECT_NE(Bytes(out.p, out.p + n), data) << pos;
    }
  }
  // The untouched envelope still opens with the same object.
  EXPECT_EQ(openBytes(opener, envelope), data);
}

TEST_F(RsaTest, ChangedWrappedKeyFails) {
  Bytes envelope = sealBytes(key(), Bytes(100, 'x'));
  envelope[4 + 100] ^= 0x01;
  CVxRSA_Open opener(key());
  unsigned char sentinel = 0;
  unsigned char* out = &sentinel;
  EXPECT_EQ(opener.open(envelope.data(), envelope.size(), &out), 0u);
  EXPECT_EQ(out, nullptr);
}

TEST_F(RsaTest, TamperedStoredLengthsAreRefused) {
  const auto k = static_cast<int32_t>(keySize());
  const Bytes data(40, 'z');
  Bytes envelope = sealBytes(key(), data);
  CVxRSA_Open opener(key());
  for (int32_t stored : {-1, 0, 1, k - 1, k + 1, k + 16, 0x7FFFFFFF, INT32_MIN}) {
    setStoredLength(envelope, stored);
    unsigned char sentinel = 0;
    unsigned char* out = &sentinel;
    EXPECT_EQ(opener.open(envelope.data(), envelope.size(), &out), 0u) << stored;
    EXPECT_EQ(out, nullptr) << stored;
  }
  setStoredLength(envelope, k);
  EXPECT_EQ(openBytes(opener, envelope), data);
}

TEST_F(RsaTest, OversizedAndMissingArgumentsAreRefused) {
  const size_t k = keySize();
  unsigned char small[512] = {};
  unsigned char sentinel = 0;
  unsigned char* out = &sentinel;
  CVxRSA_Seal sealer(key());
  CVxRSA_Open opener(key());
  CVxRSA_Sign signer(key());
  CVxRSA_Verify verifier(key());

  // Refused from the length alone, before any byte is read or allocated.
  EXPECT_EQ(sealer.seal(small, static_cast<size_t>(INT_MAX) + 1, &out), 0u);
  EXPECT_EQ(sealer.seal(small, static_cast<size_t>(INT_MAX) - (k + 36) + 1, &out), 0u);
  EXPECT_EQ(opener.open(small, static_cast<size_t>(INT_MAX) + 1, &out), 0u);
  EXPECT_EQ(out, &sentinel);

  EXPECT_EQ(sealer.seal(nullptr, 5, &out), 0u);
  EXPECT_EQ(sealer.seal(small, 5, nullptr), 0u);
  EXPECT_EQ(opener.open(nullptr, 300, &out), 0u);
  EXPECT_EQ(opener.open(small, sizeof small, nullptr), 0u);
  EXPECT_EQ(signer.sign(nullptr, 5, &out), 0u);
  EXPECT_EQ(signer.sign(small, 5, nullptr), 0u);
  EXPECT_EQ(out, &sentinel);
  EXPECT_FALSE(verifier.verify(small, 5, nullptr, 256));
  EXPECT_FALSE(verifier.verify(nullptr, 5, small, 256));
}

TEST_F(RsaTest, OperationObjectsCopyAndMove) {
  const Bytes data(33, 'q');
  CVxRSA_Seal sealer(key());
  CVxRSA_Seal sealerCopy(sealer);
  CVxRSA_Open opener(key());
  CVxRSA_Open openerCopy(opener);
  EXPECT_EQ(openBytes(openerCopy, sealBytes(key(), data)), data);

  HandedOut envelope;
  const size_t size = sealerCopy.seal(data.data(), data.size(), &envelope.p);
  ASSERT_GT(size, 0u);
  const Bytes sealed(envelope.p, envelope.p + size);

  CVxRSA_Open movedOpener(std::move(opener));
  EXPECT_EQ(openBytes(movedOpener, sealed), data);
  EXPECT_FALSE(openBytes(opener, sealed).has_value());  // moved from: no key, no context
  EXPECT_THROW(CVxRSA_Open{opener}, DuplicationError);
  opener = openerCopy;  // takes the key again, with a context of its own
  EXPECT_EQ(openBytes(opener, sealed), data);
  opener = std::move(openerCopy);  // keeps its own context
  EXPECT_EQ(openBytes(opener, sealed), data);

  CVxRSA_Seal movedSealer(std::move(sealer));
  HandedOut nothing;
  EXPECT_EQ(sealer.seal(data.data(), data.size(), &nothing.p), 0u);

  CVxRSA_Sign signer(key());
  CVxRSA_Sign signerCopy(signer);
  CVxRSA_Verify verifier(key());
  CVxRSA_Verify verifierCopy(verifier);
  HandedOut signature;
  ASSERT_EQ(signerCopy.sign(data.data(), data.size(), &signature.p), 256u);
  EXPECT_TRUE(verifierCopy.verify(data.data(), data.size(), signature.p, 256));
  CVxRSA_Verify movedVerifier(std::move(verifier));
  EXPECT_TRUE(movedVerifier.verify(data.data(), data.size(), signature.p, 256));
  EXPECT_FALSE(verifier.verify(data.data(), data.size(), signature.p, 256));
  verifier = verifierCopy;
  EXPECT_TRUE(verifier.verify(data.data(), data.size(), signature.p, 256));
  signer = std::move(signerCopy);
  HandedOut again;
  EXPECT_EQ(signer.sign(data.data(), data.size(), &again.p), 256u);
}

TEST_F(RsaTest, SignaturesVerifyWithThePublicKeyOnly) {
  const CVxRSAPublicKey publicKey{key().getPublicKey()};
  CVxRSA_Sign signer(key());
  CVxRSA_Verify verifier(publicKey);
  Bytes data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);

  HandedOut first;
  HandedOut second;
  ASSERT_EQ(signer.sign(data.data(), data.size(), &first.p), 256u);
  ASSERT_EQ(signer.sign(data.data(), data.size(), &second.p), 256u);
  EXPECT_EQ(std::memcmp(first.p, second.p, 256), 0);  // PKCS #1 v1.5 is deterministic
  EXPECT_TRUE(verifier.verify(data.data(), data.size(), first.p, 256));

  Bytes changed = data;
  changed[500] ^= 1;
  EXPECT_FALSE(verifier.verify(changed.data(), changed.size(), first.p, 256));
  EXPECT_FALSE(verifier.verify(data.data(), data.size() - 1, first.p, 256));
  Bytes longer(first.p, first.p + 256);
  longer.push_back(0);
  EXPECT_FALSE(verifier.verify(data.data(), data.size(), longer.data(), 257));
  EXPECT_FALSE(verifier.verify(data.data(), data.size(), first.p, 255));
  first.p[17] ^= 0x40;
  EXPECT_FALSE(verifier.verify(data.data(), data.size(), first.p, 256));

  HandedOut empty;
  ASSERT_EQ(signer.sign(nullptr, 0, &empty.p), 256u);
  EXPECT_TRUE(verifier.verify(nullptr, 0, empty.p, 256));

  // Another key's public half does not verify it.
  EVP_PKEY* other = EVP_RSA_gen(1024);
  ASSERT_NE(other, nullptr);
  const std::string otherPem = pemFromOpenssl([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, other); });
  EVP_PKEY_free(other);
  CVxRSA_Verify otherVerifier{CVxRSAPublicKey{text(otherPem)}};
  EXPECT_FALSE(otherVerifier.verify(nullptr, 0, empty.p, 256));
  EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RsaTest, FailuresKeepTheCallersErrorQueue) {
  ERR_raise(ERR_LIB_USER, 77);
  const unsigned long callers = ERR_peek_last_error();
  EXPECT_THROW(CVxRSAPublicKey{text("junk")}, NoKeypairLoaded);
  const CVxStringA wrong = text("nope");
  const CVxStringA right = text("right");
  EXPECT_THROW(CVxRSAPrivateKey(key().getPrivateKey(&right), &wrong), NoKeypairLoaded);
  Bytes envelope = sealBytes(key(), Bytes(20, 'e'));
  envelope[10] ^= 0xFF;
  CVxRSA_Open opener(key());
  EXPECT_FALSE(openBytes(opener, envelope).has_value());
  CVxRSA_Verify verifier(key());
  unsigned char junk[256] = {};
  EXPECT_FALSE(verifier.verify(junk, 1, junk, sizeof junk));

  EXPECT_EQ(ERR_get_error(), callers);
  EXPECT_EQ(ERR_get_error(), 0u);
}

// ------------------------------------------------------------- openssl command

class RsaOpensslTest : public RsaTest {
 protected:
  void SetUp() override { QDR_REQUIRE_TOOL("openssl"); }
  // Runs an openssl command line in the temporary folder; true on exit status 0.
  bool openssl(const std::string& arguments) const {
    return qdr_test::runCommand("cd '" + m_dir.path() + "' && openssl " + arguments + " 2>/dev/null").ok();
  }
  std::string readText(const std::string& name) const { return qdr_test::readText(m_dir.file(name)); }
  Bytes readBytes(const std::string& name) const { return qdr_test::readBytes(m_dir.file(name)); }
  void writeText(const std::string& name, const std::string& content) const {
    qdr_test::writeText(m_dir.file(name), content);
  }
  void writeBytes(const std::string& name, const unsigned char* data, size_t length) const {
    qdr_test::writeBytes(m_dir.file(name), data, length);
  }

  qdr_test::TempDir m_dir;
};

TEST_F(RsaOpensslTest, OpensslReadsLibraryKeys) {
  const CVxStringA passphrase = text("s3cret pass");
  writeText("pub.pem", str(key().getPublicKey()));
  writeText("priv.pem", str(key().getPrivateKey()));
  writeText("enc.pem", str(key().getPrivateKey(&passphrase)));

  EXPECT_TRUE(openssl("pkey -pubin -in pub.pem -noout"));
  EXPECT_TRUE(openssl("pkey -in priv.pem -pubout -out pub_from_priv.pem"));
  EXPECT_TRUE(openssl("pkey -in enc.pem -passin 'pass:s3cret pass' -pubout -out pub_from_enc.pem"));
  EXPECT_FALSE(openssl("pkey -in enc.pem -passin 'pass:s3cret pas' -noout"));
  EXPECT_EQ(readText("pub_from_priv.pem"), readText("pub.pem"));
  EXPECT_EQ(readText("pub_from_enc.pem"), readText("pub.pem"));
  EXPECT_TRUE(openssl("asn1parse -in enc.pem -i -out /dev/null"));
}

TEST_F(RsaOpensslTest, LibraryReadsOpensslKeys) {
  ASSERT_TRUE(openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out gen.pem"));
  ASSERT_TRUE(openssl("pkey -in gen.pem -pubout -out gen_pub.pem"));
  ASSERT_TRUE(openssl("pkey -in gen.pem -traditional -out trad.pem"));
  ASSERT_TRUE(openssl("pkey -in gen.pem -aes-256-cbc -passout pass:pw -out gen_enc.pem"));
  ASSERT_TRUE(openssl("pkey -in gen.pem -traditional -aes-256-cbc -passout pass:pw -out trad_enc.pem"));
  const std::string publicPem = readText("gen_pub.pem");
  ASSERT_TRUE(startsWith(readText("trad.pem"), "-----BEGIN RSA PRIVATE KEY-----"));

  const CVxStringA pw = text("pw");
  const struct {
    const char* file;
    const CVxStringA* passphrase;
  } cases[] = {{"gen.pem", nullptr}, {"trad.pem", nullptr}, {"gen_enc.pem", &pw}, {"trad_enc.pem", &pw}};
  for (const auto& c : cases) {
    const CVxRSAPrivateKey loaded(text(readText(c.file)), c.passphrase);
    EXPECT_EQ(str(loaded.getPublicKey()), publicPem) << c.file;
  }
  EXPECT_THROW(CVxRSAPrivateKey(text(readText("gen_enc.pem")), nullptr), NoKeypairLoaded);
  EXPECT_EQ(str(CVxRSAPublicKey{text(publicPem)}.getPublicKey()), publicPem);
}

TEST_F(RsaOpensslTest, SignaturesCrossVerify) {
  writeText("pub.pem", str(key().getPublicKey()));
  writeText("priv.pem", str(key().getPrivateKey()));
  const std::string data = "signed by both sides\n" + std::string(3000, 's');
  writeText("data.bin", data);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());

  CVxRSA_Sign signer(key());
  HandedOut signature;
  const size_t size = signer.sign(bytes, data.size(), &signature.p);
  ASSERT_EQ(size, 256u);
  writeBytes("lib.sig", signature.p, size);
  EXPECT_TRUE(openssl("dgst -sha256 -verify pub.pem -signature lib.sig data.bin"));

  ASSERT_TRUE(openssl("dgst -sha256 -sign priv.pem -out tool.sig data.bin"));
  const Bytes toolSignature = readBytes("tool.sig");
  CVxRSA_Verify verifier(key());
  EXPECT_TRUE(verifier.verify(bytes, data.size(), toolSignature.data(), toolSignature.size()));
}

TEST_F(RsaOpensslTest, EnvelopesCrossOpen) {
  const size_t k = keySize();
  writeText("pub.pem", str(key().getPublicKey()));
  writeText("priv.pem", str(key().getPrivateKey()));
  Bytes data(777);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13);

  // The library's envelope, taken apart and opened with the tool.
  const Bytes envelope = sealBytes(key(), data);
  ASSERT_FALSE(envelope.empty());
  writeBytes("wrapped.bin", envelope.data() + 4, k);
  writeBytes("cipher.bin", envelope.data() + 4 + k + 16, envelope.size() - 20 - k);
  ASSERT_TRUE(openssl("pkeyutl -decrypt -inkey priv.pem -in wrapped.bin -out aes.key"));
  const Bytes aesKey = readBytes("aes.key");
  ASSERT_EQ(aesKey.size(), 32u);
  ASSERT_TRUE(openssl("enc -d -aes-256-cbc -K " + crypto_test::toHex(aesKey.data(), 32) + " -iv " +
                      crypto_test::toHex(envelope.data() + 4 + k, 16) + " -in cipher.bin -out plain.bin"));
  EXPECT_EQ(readBytes("plain.bin"), data);

  // An envelope put together with the tool, opened by the library.
  unsigned char toolKey[32];
  unsigned char toolIv[16];
  for (int i = 0; i < 32; ++i) toolKey[i] = static_cast<unsigned char>(0xA0 + i);
  for (int i = 0; i < 16; ++i) toolIv[i] = static_cast<unsigned char>(0x10 * i + 1);
  writeBytes("tool.key", toolKey, 32);
  writeBytes("data.bin", data.data(), data.size());
  ASSERT_TRUE(openssl("pkeyutl -encrypt -pubin -inkey pub.pem -in tool.key -out tool_wrapped.bin"));
  ASSERT_TRUE(openssl("enc -aes-256-cbc -K " + crypto_test::toHex(toolKey, 32) + " -iv " +
                      crypto_test::toHex(toolIv, 16) + " -in data.bin -out tool_cipher.bin"));
  const Bytes wrapped = readBytes("tool_wrapped.bin");
  const Bytes cipher = readBytes("tool_cipher.bin");
  ASSERT_EQ(wrapped.size(), k);
  Bytes assembled(4);
  setStoredLength(assembled, static_cast<int32_t>(wrapped.size()));
  assembled.insert(assembled.end(), wrapped.begin(), wrapped.end());
  assembled.insert(assembled.end(), toolIv, toolIv + 16);
  assembled.insert(assembled.end(), cipher.begin(), cipher.end());
  CVxRSA_Open opener(key());
  EXPECT_EQ(openBytes(opener, assembled), data);
}

}  // namespace
