// CVxRSA.h - RSA key pairs read from and written to PEM text, envelope
// encryption (a random AES-256 key wrapped with the RSA public key, the data in
// AES-256-CBC) and SHA-256 signatures, over OpenSSL 3 (libcrypto).
//
// What a caller must know:
// - Constructors and the PEM conversions report failure by exception
//   (ReadError, NoKeypairLoaded, DuplicationError, std::overflow_error); an
//   exception from a constructor leaves no object. seal, open and sign return 0
//   on failure, verify returns false. Failures leave OpenSSL's error queue as
//   it was before the call.
// - Buffers handed out by seal, open and sign come from malloc(); the caller
//   frees them with free().
// - No locks: an object belongs to one thread at a time; different objects may
//   be used on different threads.
// - Copies are deep (the key is duplicated); an operation object's copy makes a
//   cipher or digest context of its own.
//
// Envelope layout (K = the RSA key size in bytes, 256 for a 2048-bit key):
//   0       4   wrapped-key length, signed 32-bit little-endian (always K)
//   4       K   the AES-256 key, RSA PKCS #1 v1.5 encrypted
//   4+K     16  the AES-CBC initialisation vector
//   20+K    ... the data in AES-256-CBC with PKCS #7 padding (1 to 16 bytes)
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringA.h"

#include <openssl/types.h>

#include <cstddef>
#include <exception>

// Thrown when a memory BIO cannot be made or read, or a key cannot be written
// as PEM.
class QDR_API ReadError : public std::exception {
 public:
  const char* what() const noexcept override;  // "BIO reading failed."
};

// Thrown when PEM text or key generation gives no key.
class QDR_API NoKeypairLoaded : public std::exception {
 public:
  const char* what() const noexcept override;  // "No keypair loaded."
};

// Thrown when a key to be copied is not an RSA key (or there is none).
class QDR_API DuplicationError : public std::exception {
 public:
  const char* what() const noexcept override;  // "Keys not matching. Duplication failed."
};

// Holder of one OpenSSL memory BIO, freed with the holder. Not copyable.
struct QDR_API SVxMemBio {
  SVxMemBio() = default;
  ~SVxMemBio();
  SVxMemBio(const SVxMemBio&) = delete;
  SVxMemBio& operator=(const SVxMemBio&) = delete;

  // A read-only BIO over the text's bytes; the text must outlive the BIO.
  // Throws std::overflow_error for text over INT_MAX bytes, ReadError when no
  // BIO can be made.
  void openRead(const CVxStringA& text);
  // A fresh empty BIO to write into. Throws ReadError when none can be made.
  void openEmpty();
  // Everything pending in the BIO as a new string. Throws std::overflow_error
  // for more than INT_MAX bytes, ReadError when the BIO cannot be read.
  CVxStringA readAll();

  BIO* m_pBio = nullptr;
};

namespace qdr_internal {

// Owns one OpenSSL context (EVP_CIPHER_CTX or EVP_MD_CTX) of an operation
// object. A copy makes a fresh context; an assignment keeps this object's own
// context, making one when it has none (after it was moved from); a move
// takes the context. Instantiated in the library for both context types.
template <typename Context>
class QDR_API OwnedContext {
 public:
  OwnedContext();
  OwnedContext(const OwnedContext& other);
  OwnedContext(OwnedContext&& other) noexcept;
  OwnedContext& operator=(const OwnedContext& other);
  OwnedContext& operator=(OwnedContext&& other) noexcept;
  ~OwnedContext();

  Context* get() const { return m_pContext; }

 private:
  Context* m_pContext = nullptr;
};

// Exported explicitly: the hidden OpenSSL argument types would hide them.
extern template class QDR_API OwnedContext<EVP_CIPHER_CTX>;
extern template class QDR_API OwnedContext<EVP_MD_CTX>;

}  // namespace qdr_internal

// An RSA public key (or any key read from PEM). Holds no key only after it was
// moved from. Copy: deep (EVP_PKEY_dup), RSA keys only.
class QDR_API CVxRSAPublicKey {
 public:
  // Reads PEM SubjectPublicKeyInfo ("BEGIN PUBLIC KEY"). Throws NoKeypairLoaded
  // when the text holds no key.
  explicit CVxRSAPublicKey(const CVxStringA& pemText);
  // Throw DuplicationError when the source holds no RSA key; a failed
  // assignment keeps the old key.
  CVxRSAPublicKey(const CVxRSAPublicKey& other);
  CVxRSAPublicKey& operator=(const CVxRSAPublicKey& other);
  // Take the key and leave the source without one.
  CVxRSAPublicKey(CVxRSAPublicKey&& other) noexcept;
  CVxRSAPublicKey& operator=(CVxRSAPublicKey&& other) noexcept;
  virtual ~CVxRSAPublicKey();

  // The public half as PEM SubjectPublicKeyInfo. Throws ReadError.
  CVxStringA getPublicKey() const;
  // The key, still owned by this object; null after a move.
  EVP_PKEY* getKey() const { return m_pKey; }

 protected:
  CVxRSAPublicKey() = default;  // holds no key
  EVP_PKEY* m_pKey = nullptr;
};

// An RSA key pair. Copy: deep, as for the public key.
class QDR_API CVxRSAPrivateKey : public CVxRSAPublicKey {
 public:
  // Generates a new 2048-bit key pair. Throws NoKeypairLoaded when that fails.
  CVxRSAPrivateKey();
  // Reads any PEM private-key form (PKCS #8 plain or encrypted, traditional
  // RSA). The passphrase may be null; for an encrypted key the whole
  // passphrase is tried first, then the form that puts a zero byte in place of
  // its last character (keys stored that way by earlier versions; it also lets
  // one extra trailing character pass). Throws NoKeypairLoaded when no key
  // results, std::overflow_error / ReadError as SVxMemBio.
  CVxRSAPrivateKey(const CVxStringA& pemText, const CVxStringA* passphrase = nullptr);
  CVxRSAPrivateKey(const CVxRSAPrivateKey& other);
  CVxRSAPrivateKey& operator=(const CVxRSAPrivateKey& other);
  CVxRSAPrivateKey(CVxRSAPrivateKey&& other) noexcept;
  CVxRSAPrivateKey& operator=(CVxRSAPrivateKey&& other) noexcept;
  ~CVxRSAPrivateKey() override;

  // The key pair as PEM PKCS #8: encrypted with aes-256-cbc under the whole
  // passphrase when one is given, plain when it is null. Throws ReadError.
  CVxStringA getPrivateKey(const CVxStringA* passphrase = nullptr) const;

 private:
  // Stores a new 2048-bit key in *key; on failure stores nothing.
  static void generateKeypair(EVP_PKEY** key);
  // Makes sure the AES-256-CBC cipher can be found by name.
  static void initCipher();
};

// Seals buffers into envelopes with a public key.
// Copy: a copy of the key (DuplicationError as for the keys) and a fresh
// cipher context; an assignment keeps this object's own context; a move takes
// key and context and leaves the source without them (its calls then fail).
class QDR_API CVxRSA_Seal {
 public:
  // Throws DuplicationError when the key holds no RSA key.
  explicit CVxRSA_Seal(const CVxRSAPublicKey& key);

  // Seals length bytes into a new envelope stored in *out (free with free());
  // returns its size. 0 on failure: *out is then null, or untouched when
  // nothing was allocated. Data so long that the envelope would exceed
  // INT_MAX bytes is refused.
  size_t seal(const unsigned char* data, size_t length, unsigned char** out);

 private:
  CVxRSAPublicKey m_key;
  qdr_internal::OwnedContext<EVP_CIPHER_CTX> m_context;  // freed before the key
};

// Opens envelopes with a private key. Copy and move as CVxRSA_Seal.
class QDR_API CVxRSA_Open {
 public:
  // Throws DuplicationError when the key holds no RSA key.
  explicit CVxRSA_Open(const CVxRSAPrivateKey& key);

  // Opens an envelope into a new buffer stored in *out (free with free());
  // returns the data size. Returns 0 on failure: an envelope shorter than
  // K + 20 bytes (or of 2^31 bytes or more) leaves *out untouched; any other
  // failure (a stored length other than K, a key that does not unwrap, bad
  // padding) sets *out to null. An envelope of empty data also returns 0, but
  // *out then holds a buffer that the caller frees.
  size_t open(const unsigned char* envelope, size_t length, unsigned char** out);

 private:
  CVxRSAPrivateKey m_key;
  qdr_internal::OwnedContext<EVP_CIPHER_CTX> m_context;  // freed before the key
};

// Makes SHA-256 signatures (PKCS #1 v1.5 for RSA). Copy and move as CVxRSA_Seal.
class QDR_API CVxRSA_Sign {
 public:
  // Throws DuplicationError when the key holds no RSA key.
  explicit CVxRSA_Sign(const CVxRSAPrivateKey& key);

  // Signs the bytes into a new buffer stored in *out (free with free());
  // returns the signature size (K). 0 on failure: *out is then null, or
  // untouched when nothing was allocated.
  size_t sign(const unsigned char* data, size_t length, unsigned char** out);

 private:
  CVxRSAPrivateKey m_key;
  qdr_internal::OwnedContext<EVP_MD_CTX> m_context;  // freed before the key
};

// Verifies SHA-256 signatures. Copy and move as CVxRSA_Seal.
class QDR_API CVxRSA_Verify {
 public:
  // Throws DuplicationError when the key holds no RSA key.
  explicit CVxRSA_Verify(const CVxRSAPublicKey& key);

  // True only when the signature is a valid one of the data for this key.
  bool verify(const unsigned char* data, size_t length, const unsigned char* signature, size_t signatureLength);

 private:
  CVxRSAPublicKey m_key;
  qdr_internal::OwnedContext<EVP_MD_CTX> m_context;  // freed before the key
};
