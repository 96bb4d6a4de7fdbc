// CVxRSA.cpp - RSA keys, envelopes and signatures over OpenSSL 3.
#include "qdr_system/crypto/CVxRSA.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <stdexcept>

namespace {

// Loads, makes and stores RSA keys as PEM text, and uses them for sealed envelopes and SHA-256
// signatures. PEM text passes through a memory BIO, with one callback answering OpenSSL's
// passphrase requests. Sealing encrypts the data with a fresh AES key and wraps that key with RSA;
// opening reverses this from the same byte layout. Key handling reports failure by exception,
// while seal, open and sign return 0 and verify returns false. Result buffers come from malloc and
// pass to the caller, who releases them with free.
constexpr int kRsaKeyBits = 2048;
constexpr size_t kLengthFieldSize = 4;
constexpr size_t kIvSize = 16;  // AES block size
constexpr size_t kBlockSize = 16;
constexpr const char* kOverflowText = "data is larger than INT_MAX";

// Drops every OpenSSL error raised while the guard lives, and only those: a
// caller's own queued errors stay, ours do not leak into its next check.
class ErrorQueueScope {
 public:
  ErrorQueueScope() { ERR_set_mark(); }
  ~ErrorQueueScope() { ERR_pop_to_mark(); }
  // A copy would pop the mark a second time and take errors of an outer scope with it.
  ErrorQueueScope(const ErrorQueueScope&) = delete;
  ErrorQueueScope& operator=(const ErrorQueueScope&) = delete;
};

// What the PEM passphrase callback hands to OpenSSL.
struct PassphraseRequest {
  const CVxStringA* passphrase = nullptr;
  // Earlier versions handed over the passphrase with its last character
  // replaced by a zero byte; keys stored that way are read with that form.
  bool droppedLastCharacter = false;
  bool asked = false;  // OpenSSL wanted a passphrase (the key is encrypted)
};

// OpenSSL takes the return value as the passphrase length, so no terminator is needed, and -1
// makes the read or write fail.
int passphraseCallback(char* buffer, int size, int /*rwflag*/, void* userData) {
  auto* request = static_cast<PassphraseRequest*>(userData);
  if (request == nullptr) return 0;
  request->asked = true;
  if (request->passphrase == nullptr || buffer == nullptr || size <= 0) return 0;
  const size_t length = request->passphrase->GetLength();
  if (length == 0) return 0;
  const char* text = request->passphrase->GetString();
  if (request->droppedLastCharacter) {
    // Both length and size are at least 1 here, so n - 1 cannot wrap. For "secret" the buffer gets
    // "secre" and a zero byte, and the result is still 6.
    const size_t n = std::min(length, static_cast<size_t>(size));
    std::memcpy(buffer, text, n - 1);
    buffer[n - 1] = '\0';
    return static_cast<int>(n);
  }
  // Cutting a longer passphrase would make a key that opens with its prefix.
  if (length > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, text, length);
  return static_cast<int>(length);
}

bool isRsaKey(const EVP_PKEY* key) { return key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA; }

// A duplicate of an RSA key; DuplicationError for any other key or none.
EVP_PKEY* duplicateRsaKey(const EVP_PKEY* key) {
  // A holder that was moved from has a null key, so copying it ends here with DuplicationError.
  if (!isRsaKey(key)) throw DuplicationError();
  ErrorQueueScope errors;
  // The cast is needed because EVP_PKEY_dup takes a non-const pointer.
  EVP_PKEY* copy = EVP_PKEY_dup(const_cast<EVP_PKEY*>(key));
  if (copy == nullptr) throw DuplicationError();
  return copy;
}

// The key size in bytes (K of the envelope), 0 without a usable key.
size_t keySizeInBytes(const EVP_PKEY* key) {
  // OpenSSL may report 0 or a negative size for an unusable key; cast directly, a negative value
  // would become a huge length. A 2048-bit key gives 256.
  const int size = key != nullptr ? EVP_PKEY_get_size(key) : 0;
  return size > 0 ? static_cast<size_t>(size) : 0;
}

// Shifting byte by byte fixes the order on any host: 256 is stored as 00 01 00 00.
void writeInt32LittleEndian(unsigned char* target, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) target[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int32_t readInt32LittleEndian(const unsigned char* source) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(source[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// Frees a buffer handed out through *out and nulls the pointer: the failure
// form of seal, open and sign once they allocated.
size_t failAndRelease(unsigned char** out) {
  std::free(*out);
  *out = nullptr;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- exceptions

const char* ReadError::what() const noexcept { return "BIO reading failed."; }
const char* NoKeypairLoaded::what() const noexcept { return "No keypair loaded."; }
const char* DuplicationError::what() const noexcept { return "Keys not matching. Duplication failed."; }

// ---------------------------------------------------------------- SVxMemBio

SVxMemBio::~SVxMemBio() { BIO_free(m_pBio); }

// The BIO reads straight from the string's memory and makes no copy, so the text must stay alive
// and unchanged until reading is done. The length check comes before the old BIO is freed, because
// OpenSSL takes the length as an int.
void SVxMemBio::openRead(const CVxStringA& text) {
  if (text.GetLength() > static_cast<size_t>(INT_MAX)) throw std::overflow_error(kOverflowText);
  BIO_free(m_pBio);
  m_pBio = BIO_new_mem_buf(text.GetString(), static_cast<int>(text.GetLength()));
  if (m_pBio == nullptr) throw ReadError();
}

void SVxMemBio::openEmpty() {
  BIO_free(m_pBio);
  m_pBio = BIO_new(BIO_s_mem());
  if (m_pBio == nullptr) throw ReadError();
}

// Reading consumes what is pending, so a second call without new writes returns an empty text.
CVxStringA SVxMemBio::readAll() {
  if (m_pBio == nullptr) throw ReadError();
  const size_t pending = BIO_ctrl_pending(m_pBio);
  if (pending > static_cast<size_t>(INT_MAX)) throw std::overflow_error(kOverflowText);
  // An empty memory BIO reports "retry" (-1) on read; nothing pending is an empty text.
  if (pending == 0) return CVxStringA();
  std::string text(pending, '\0');
  const int got = BIO_read(m_pBio, text.data(), static_cast<int>(pending));
  if (got < 0) throw ReadError();
  text.resize(static_cast<size_t>(got));
  return CVxStringA(std::move(text));
}

// ---------------------------------------------------------------- CVxRSAPublicKey

CVxRSAPublicKey::CVxRSAPublicKey(const CVxStringA& pemText) {
  // Declared before the BIO and therefore destroyed after it, so errors queued while the BIO is
  // freed are dropped too, also when the constructor throws.
  ErrorQueueScope errors;
  SVxMemBio bio;
  bio.openRead(pemText);
  // Our callback also keeps OpenSSL from prompting on the terminal.
  PassphraseRequest request;
  m_pKey = PEM_read_bio_PUBKEY(bio.m_pBio, nullptr, passphraseCallback, &request);
  if (m_pKey == nullptr) throw NoKeypairLoaded();
}

CVxRSAPublicKey::CVxRSAPublicKey(const CVxRSAPublicKey& other) : m_pKey(duplicateRsaKey(other.m_pKey)) {}

CVxRSAPublicKey& CVxRSAPublicKey::operator=(const CVxRSAPublicKey& other) {
  if (this == &other) return *this;
  EVP_PKEY* copy = duplicateRsaKey(other.m_pKey);  // throws before anything changes
  EVP_PKEY_free(m_pKey);
  m_pKey = copy;
  return *this;
}

CVxRSAPublicKey::CVxRSAPublicKey(CVxRSAPublicKey&& other) noexcept : m_pKey(other.m_pKey) { other.m_pKey = nullptr; }

// The source ends up with a null key; getPublicKey on it throws ReadError and copying it throws
// DuplicationError.
CVxRSAPublicKey& CVxRSAPublicKey::operator=(CVxRSAPublicKey&& other) noexcept {
  if (this == &other) return *this;
  EVP_PKEY_free(m_pKey);
  m_pKey = other.m_pKey;
  other.m_pKey = nullptr;
  return *this;
}

CVxRSAPublicKey::~CVxRSAPublicKey() { EVP_PKEY_free(m_pKey); }

CVxStringA CVxRSAPublicKey::getPublicKey() const {
  ErrorQueueScope errors;
  SVxMemBio bio;
  bio.openEmpty();
  if (m_pKey == nullptr || PEM_write_bio_PUBKEY(bio.m_pBio, m_pKey) != 1) throw ReadError();
  return bio.readAll();
}

// ---------------------------------------------------------------- CVxRSAPrivateKey

void CVxRSAPrivateKey::initCipher() {
  if (EVP_get_cipherbyname("aes-256-cbc") == nullptr)
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

// Sets *key only on full success, so the constructor can tell failure by its pointer still being
// null. The calls are compared with > 0 because OpenSSL reports failure as 0 or as a negative
// number.
void CVxRSAPrivateKey::generateKeypair(EVP_PKEY** key) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  EVP_PKEY* made = nullptr;
  const bool ok = context != nullptr && EVP_PKEY_keygen_init(context) > 0 &&
                  EVP_PKEY_CTX_set_rsa_keygen_bits(context, kRsaKeyBits) > 0 && EVP_PKEY_keygen(context, &made) > 0;
  EVP_PKEY_CTX_free(context);
  if (ok && made != nullptr) {
    *key = made;
  } else {
    EVP_PKEY_free(made);
  }
}

CVxRSAPrivateKey::CVxRSAPrivateKey() {
  ErrorQueueScope errors;
  initCipher();
  generateKeypair(&m_pKey);
  if (m_pKey == nullptr) throw NoKeypairLoaded();
}

CVxRSAPrivateKey::CVxRSAPrivateKey(const CVxStringA& pemText, const CVxStringA* passphrase) {
  ErrorQueueScope errors;
  initCipher();
  SVxMemBio bio;
  bio.openRead(pemText);
  PassphraseRequest request;
  request.passphrase = passphrase;
  m_pKey = PEM_read_bio_PrivateKey(bio.m_pBio, nullptr, passphraseCallback, &request);
  // The asked flag separates an encrypted key from text that is no key at all, for which a second
  // try would be pointless. The first try has consumed the BIO, so it is opened again on the same
  // text.
  if (m_pKey == nullptr && request.asked && passphrase != nullptr && passphrase->GetLength() > 0) {
    // An encrypted key that the whole passphrase did not open: try the older form.
    bio.openRead(pemText);
    PassphraseRequest older;
    older.passphrase = passphrase;
    older.droppedLastCharacter = true;
    m_pKey = PEM_read_bio_PrivateKey(bio.m_pBio, nullptr, passphraseCallback, &older);
  }
  if (m_pKey == nullptr) throw NoKeypairLoaded();
}

CVxRSAPrivateKey::CVxRSAPrivateKey(const CVxRSAPrivateKey& other) = default;
CVxRSAPrivateKey& CVxRSAPrivateKey::operator=(const CVxRSAPrivateKey& other) = default;
CVxRSAPrivateKey::CVxRSAPrivateKey(CVxRSAPrivateKey&& other) noexcept = default;
CVxRSAPrivateKey& CVxRSAPrivateKey::operator=(CVxRSAPrivateKey&& other) noexcept = default;
CVxRSAPrivateKey::~CVxRSAPrivateKey() = default;

// Writes PKCS#8 PEM: plain without a passphrase, encrypted with AES-256-CBC when one is given. The
// request keeps its default of handing over the whole passphrase, so new text opens at the
// constructor's first try. A passphrase that does not fit OpenSSL's buffer makes the callback
// return -1 and ends in ReadError.
CVxStringA CVxRSAPrivateKey::getPrivateKey(const CVxStringA* passphrase) const {
  ErrorQueueScope errors;
  SVxMemBio bio;
  bio.openEmpty();
  PassphraseRequest request;
  request.passphrase = passphrase;
  const EVP_CIPHER* cipher = passphrase != nullptr ? EVP_aes_256_cbc() : nullptr;
  if (m_pKey == nullptr || PEM_write_bio_PKCS8PrivateKey(bio.m_pBio, m_pKey, cipher, nullptr, 0,
                                                         passphrase != nullptr ? passphraseCallback : nullptr,
                                                         passphrase != nullptr ? &request : nullptr) != 1)
    throw ReadError();
  return bio.readAll();
}

// ---------------------------------------------------------------- contexts

namespace qdr_internal {

namespace {
// The argument is not used; its type alone picks the overload, so the template below can make
// either kind of context.
EVP_CIPHER_CTX* makeContext(EVP_CIPHER_CTX*) { return EVP_CIPHER_CTX_new(); }
EVP_MD_CTX* makeContext(EVP_MD_CTX*) { return EVP_MD_CTX_new(); }
void freeContext(EVP_CIPHER_CTX* context) { EVP_CIPHER_CTX_free(context); }
void freeContext(EVP_MD_CTX* context) { EVP_MD_CTX_free(context); }
}  // namespace

// A context that cannot be made stays null: the operations then return 0.
template <typename Context>
OwnedContext<Context>::OwnedContext() : m_pContext(makeContext(static_cast<Context*>(nullptr))) {}

// Copying makes a fresh context and takes over nothing of the other's state. That is enough
// because each operation sets up its context again before use.
template <typename Context>
OwnedContext<Context>::OwnedContext(const OwnedContext&) : OwnedContext() {}

template <typename Context>
OwnedContext<Context>::OwnedContext(OwnedContext&& other) noexcept : m_pContext(other.m_pContext) {
  other.m_pContext = nullptr;
}

// An existing context is kept, since it holds no state worth replacing; one is made only where an
// earlier attempt had failed.
template <typename Context>
OwnedContext<Context>& OwnedContext<Context>::operator=(const OwnedContext&) {
  if (m_pContext == nullptr) m_pContext = makeContext(static_cast<Context*>(nullptr));
  return *this;
}

// Goes through the copy form, so both sides keep the contexts they have.
template <typename Context>
OwnedContext<Context>& OwnedContext<Context>::operator=(OwnedContext&& other) noexcept {
  return *this = static_cast<const OwnedContext&>(other);
}

template <typename Context>
OwnedContext<Context>::~OwnedContext() {
  freeContext(m_pContext);
}

// Exported through the declarations in the header.
template class OwnedContext<EVP_CIPHER_CTX>;
template class OwnedContext<EVP_MD_CTX>;

}  // namespace qdr_internal

// ---------------------------------------------------------------- CVxRSA_Seal

CVxRSA_Seal::CVxRSA_Seal(const CVxRSAPublicKey& key) : m_key(key) {}

// Envelope layout: 4 bytes of wrapped-key length, the wrapped key, a 16-byte IV, then the
// ciphertext. With a 2048-bit key the header is 4 + 256 + 16 = 276 bytes, so 10 bytes of data give
// 276 + 16 = 292. The early checks return 0 without touching *out; once the buffer is stored
// there, a failure frees it and sets *out to null.
size_t CVxRSA_Seal::seal(const unsigned char* data, size_t length, unsigned char** out) {
  EVP_PKEY* key = m_key.getKey();
  EVP_CIPHER_CTX* context = m_context.get();
  const size_t keySize = keySizeInBytes(key);
  if (keySize == 0 || context == nullptr || out == nullptr || (data == nullptr && length != 0)) return 0;
  // The envelope must stay below 2^31 bytes, or it could not be opened again.
  const size_t overhead = kLengthFieldSize + keySize + kIvSize + kBlockSize;
  // Subtracting on the right keeps the test free of overflow for any length, and it also makes the
  // int cast for EVP_EncryptUpdate fit.
  if (length > static_cast<size_t>(INT_MAX) - overhead) return 0;

  auto* buffer = static_cast<unsigned char*>(std::malloc(length + overhead));
  if (buffer == nullptr) return 0;
  *out = buffer;

  ErrorQueueScope errors;
  unsigned char* wrappedKey = buffer + kLengthFieldSize;
  unsigned char* iv = wrappedKey + keySize;
  unsigned char* cipherText = iv + kIvSize;
  int wrappedLength = 0;
  // Makes a random AES key and IV, and writes the wrapped key and the IV straight into their
  // places. Success is the number of recipients, here 1. The wrapped length must equal keySize
  // because the positions of the IV and the ciphertext were computed from it.
  if (EVP_SealInit(context, EVP_aes_256_cbc(), &wrappedKey, &wrappedLength, iv, &key, 1) != 1 ||
      static_cast<size_t>(wrappedLength) != keySize)
    return failAndRelease(out);
  writeInt32LittleEndian(buffer, wrappedLength);

  int updateLength = 0;
  // Empty data skips this call, since data may be null then; EVP_SealFinal still writes one full
  // block of padding.
  if (length != 0 && EVP_EncryptUpdate(context, cipherText, &updateLength, data, static_cast<int>(length)) != 1)
    return failAndRelease(out);
  int finalLength = 0;
  // The final block goes right behind what the update wrote. For 20 bytes of data the update gives
  // 16 and this call another 16.
  if (EVP_SealFinal(context, cipherText + updateLength, &finalLength) != 1) return failAndRelease(out);
  return kLengthFieldSize + keySize + kIvSize + static_cast<size_t>(updateLength) + static_cast<size_t>(finalLength);
}

// ---------------------------------------------------------------- CVxRSA_Open

CVxRSA_Open::CVxRSA_Open(const CVxRSAPrivateKey& key) : m_key(key) {}

// Returns the plaintext length, which is also 0 for an envelope of empty data. In that case *out
// holds a buffer, so a caller that sets *out to null beforehand can tell success from failure and
// must free the buffer.
size_t CVxRSA_Open::open(const unsigned char* envelope, size_t length, unsigned char** out) {
  EVP_PKEY* key = m_key.getKey();
  EVP_CIPHER_CTX* context = m_context.get();
  const size_t keySize = keySizeInBytes(key);
  if (keySize == 0 || context == nullptr || out == nullptr || envelope == nullptr) return 0;
  const size_t headerSize = kLengthFieldSize + keySize + kIvSize;
  // The header must be complete before its fields are read, and it keeps the subtraction for
  // cipherLength from wrapping. The upper bound makes the int cast of the ciphertext length fit.
  if (length < headerSize || length > static_cast<size_t>(INT_MAX)) return 0;

  // The stored length comes from outside: only the key's own size is valid.
  const int32_t wrappedLength = readInt32LittleEndian(envelope);
  if (wrappedLength < 0 || static_cast<size_t>(wrappedLength) != keySize) {
    *out = nullptr;
    return 0;
  }

  const size_t cipherLength = length - headerSize;
  // The extra block is room that EVP_DecryptUpdate may need beyond its input length, and it keeps
  // the request above zero bytes.
  auto* buffer = static_cast<unsigned char*>(std::malloc(cipherLength + kBlockSize));
  if (buffer == nullptr) return 0;
  *out = buffer;

  ErrorQueueScope errors;
  const unsigned char* wrappedKey = envelope + kLengthFieldSize;
  const unsigned char* iv = wrappedKey + keySize;
  const unsigned char* cipherText = iv + kIvSize;
  // Success is a positive number that need not be 1, unlike the other calls here, so the test is
  // for zero or less.
  if (EVP_OpenInit(context, EVP_aes_256_cbc(), wrappedKey, wrappedLength, iv, key) <= 0) return failAndRelease(out);
  int updateLength = 0;
  if (cipherLength != 0 &&
      EVP_DecryptUpdate(context, buffer, &updateLength, cipherText, static_cast<int>(cipherLength)) != 1)
    return failAndRelease(out);
  int finalLength = 0;
  // The last block is held back until now because its padding tells the true length: for 20 bytes
  // of plaintext the update gives 16 and this call 4. Missing ciphertext or wrong padding fails
  // here.
  if (EVP_OpenFinal(context, buffer + updateLength, &finalLength) != 1) return failAndRelease(out);
  return static_cast<size_t>(updateLength) + static_cast<size_t>(finalLength);
}

// ---------------------------------------------------------------- CVxRSA_Sign

CVxRSA_Sign::CVxRSA_Sign(const CVxRSAPrivateKey& key) : m_key(key) {}

size_t CVxRSA_Sign::sign(const unsigned char* data, size_t length, unsigned char** out) {
  EVP_PKEY* key = m_key.getKey();
  EVP_MD_CTX* context = m_context.get();
  if (key == nullptr || context == nullptr || out == nullptr || (data == nullptr && length != 0)) return 0;
  ErrorQueueScope errors;
  size_t signatureLength = 0;
  // The reset clears what an earlier signature left in the reused context. The last call, with a
  // null buffer, only asks for the largest signature size; nothing is signed yet.
  if (EVP_MD_CTX_reset(context) != 1 || EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSignUpdate(context, data, length) != 1 ||
      EVP_DigestSignFinal(context, nullptr, &signatureLength) != 1 || signatureLength == 0)
    return 0;
  auto* buffer = static_cast<unsigned char*>(std::malloc(signatureLength));
  *out = buffer;
  if (buffer == nullptr) return 0;
  // Takes the buffer size in signatureLength and replaces it with the length really written, which
  // is what the method returns.
  if (EVP_DigestSignFinal(context, buffer, &signatureLength) != 1) return failAndRelease(out);
  return signatureLength;
}

// ---------------------------------------------------------------- CVxRSA_Verify

CVxRSA_Verify::CVxRSA_Verify(const CVxRSAPublicKey& key) : m_key(key) {}

bool CVxRSA_Verify::verify(const unsigned char* data, size_t length, const unsigned char* signature,
                           size_t signatureLength) {
  EVP_PKEY* key = m_key.getKey();
  EVP_MD_CTX* context = m_context.get();
  if (key == nullptr || context == nullptr || (data == nullptr && length != 0) || signature == nullptr) return false;
  ErrorQueueScope errors;
  // EVP_DigestVerifyFinal gives 0 for a signature that does not match and may give a negative
  // value for other errors, so each result is compared with 1; a plain truth test would accept the
  // negative ones. Digest and padding defaults must stay the same as in sign.
  return EVP_MD_CTX_reset(context) == 1 && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerifyUpdate(context, data, length) == 1 &&
         EVP_DigestVerifyFinal(context, signature, signatureLength) == 1;
}
