// CVxCrypto.cpp - AES-CBC buffers over the library's engine, CRC-32 through zlib.

#include "qdr_system/crypto/CVxCrypto.h"

#include "qdr_system/crypto/CVxRijndael.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Encrypts and decrypts whole AES blocks in CBC mode, with a key that the caller sets or that is
// built on first need from a process-wide setting. Run is the common path: IsInitialized supplies
// the key, the length is checked, and a CVxRijndael engine that lives for that one call does the
// work. The key material and the fill table sit behind one mutex, and their users work on local
// copies. The string-buffer filling and the CRC-32 do not touch an object's key.
constexpr unsigned int kBlockSize = 16;

// Built-in defaults of the two installation settings.
constexpr unsigned char kDefaultKeyMaterial[CVxCrypto::kSettingSize] = {
    0x3a, 0x4a, 0x2d, 0x42, 0x04, 0x3b, 0x97, 0xc2, 0x7c, 0x13, 0x37, 0x08, 0x0c, 0x2e, 0xcb, 0xd4,
    0x6a, 0x6a, 0xb1, 0xe8, 0x62, 0xf0, 0xa9, 0xb7, 0xcb, 0xbc, 0xbe, 0x27, 0x15, 0x55, 0x25, 0xeb};
constexpr unsigned char kDefaultFillTable[CVxCrypto::kSettingSize] = {
    0xd7, 0x77, 0x2a, 0x02, 0x17, 0xad, 0xe5, 0x90, 0x04, 0x5b, 0xb9, 0x64, 0x2e, 0xea, 0x34, 0x5f,
    0x04, 0x69, 0xaf, 0xe6, 0xbb, 0xd4, 0x45, 0x7e, 0x97, 0x9c, 0xc2, 0xef, 0x04, 0xc2, 0x03, 0x49};

// The current settings; a copy is taken under the lock for each use.
struct CryptoSettings {
  std::mutex mutex;
  unsigned char keyMaterial[CVxCrypto::kSettingSize];
  unsigned char fillTable[CVxCrypto::kSettingSize];
  CryptoSettings() {
    std::memcpy(keyMaterial, kDefaultKeyMaterial, sizeof keyMaterial);
    std::memcpy(fillTable, kDefaultFillTable, sizeof fillTable);
  }
};

// A function-local static, so the settings exist before their first use, even when that use comes
// from another file's static initialiser.
CryptoSettings& settings() {
  static CryptoSettings instance;
  return instance;
}

// A null value restores the built-in default. The copy runs under the lock, so readSetting gets
// the old or the new setting whole, not a mixture.
void copySetting(unsigned char* target, const unsigned char* value, const unsigned char* fallback) {
  CryptoSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::memcpy(target, value ? value : fallback, CVxCrypto::kSettingSize);
}

void readSetting(unsigned char* out, const unsigned char* setting) {
  CryptoSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::memcpy(out, setting, CVxCrypto::kSettingSize);
}

// A fresh C-heap copy of `length` key bytes, or null when the heap is out.
unsigned char* copyKey(const unsigned char* key, unsigned int length) {
  auto* copy = static_cast<unsigned char*>(std::malloc(length));
  if (copy) std::memcpy(copy, key, length);
  return copy;
}

}  // namespace

CVxCrypto::CVxCrypto() = default;

CVxCrypto::CVxCrypto(bool useDefaultKey) : m_bUseDefaultKey(useDefaultKey) {}

CVxCrypto::CVxCrypto(const CVxCrypto& other) { *this = other; }

CVxCrypto& CVxCrypto::operator=(const CVxCrypto& other) {
  if (this == &other) return *this;
  // ReleaseKey wipes m_uiKeyLength bytes, so it has to run before the length is overwritten. With
  // a 32-byte key replaced by a 16-byte one, the other order would leave 16 old bytes in the freed
  // memory.
  ReleaseKey();
  m_bUseDefaultKey = other.m_bUseDefaultKey;
  m_uiKeyLength = other.m_uiKeyLength;
  if (other.m_pKey) m_pKey = copyKey(other.m_pKey, other.m_uiKeyLength);
  return *this;
}

CVxCrypto::~CVxCrypto() {
  ReleaseKey();
  std::free(m_pInitialVector);
}

void CVxCrypto::ReleaseKey() {
  if (m_pKey) {
    explicit_bzero(m_pKey, m_uiKeyLength);
    std::free(m_pKey);
    m_pKey = nullptr;
  }
}

// The old key is dropped before the checks, so a refused length or a null key leaves the object
// without a key of its own.
int CVxCrypto::SetKey(const unsigned char* key, unsigned int length) {
  ReleaseKey();
  if (!IsSupportedKeyLength(length)) return VX_E_NOTFOUND;
  if (!VX_ASSERT(key != nullptr, u"CVxCrypto::SetKey needs key bytes")) return VX_E_BADARG;
  m_pKey = copyKey(key, length);
  if (!m_pKey) return VX_E_OUTOFMEMORY;
  m_uiKeyLength = length;
  return VX_OK;
}

int CVxCrypto::SetInitialVector(const unsigned char*, unsigned int) { return VX_E_NOTFOUND; }

bool CVxCrypto::IsSupportedKeyLength(unsigned int length) { return length == 16 || length == 24 || length == 32; }

// Builds the default key lazily: the shared material is copied, shaken and stored as this object's
// key. A later change of the setting does not reach an object that already holds a key.
bool CVxCrypto::IsInitialized() {
  if (m_pKey) return true;
  if (!m_bUseDefaultKey) return false;
  unsigned char work[kSettingSize];
  readSetting(work, settings().keyMaterial);
  ShakeKey(work, kSettingSize);
  m_pKey = copyKey(work, kSettingSize);
  explicit_bzero(work, sizeof work);
  if (!m_pKey) return false;
  m_uiKeyLength = kSettingSize;
  return true;
}

int CVxCrypto::Run(const unsigned char* in, unsigned char* out, size_t length, bool encrypt) {
  // The key check comes first, so an object without a key reports VX_E_NOTSET even for empty
  // input. Empty input with a key succeeds before the pointers are looked at, so they may be null
  // then.
  if (!IsInitialized()) return VX_E_NOTSET;
  if (length % kBlockSize != 0) return VX_E_BADARG;
  if (length == 0) return VX_OK;
  if (!VX_ASSERT(in != nullptr && out != nullptr, u"CVxCrypto needs input and output buffers")) return VX_E_BADARG;
  // The chaining value starts anew with each engine run, so data encrypted in one call must also
  // be decrypted from its first block; two calls on two halves do not equal one call on the whole.
  CVxRijndael engine;
  engine.SetParameters(int(m_uiKeyLength * 8), 128);
  if (encrypt) {
    engine.ExpandKey(m_pKey);
    engine.EncryptBlocks(in, out, length / kBlockSize, CVxRijndael::kModeCBC);
  } else {
    engine.ExpandDecryptionKey(m_pKey);
    engine.DecryptBlocks(in, out, length / kBlockSize, CVxRijndael::kModeCBC);
  }
  // The round keys are derived from the key, so they are cleared before the engine leaves the
  // stack.
  engine.Wipe();
  return VX_OK;
}

int CVxCrypto::Encrypt(const unsigned char* in, unsigned char* out, size_t length) {
  return Run(in, out, length, true);
}

int CVxCrypto::Decrypt(const unsigned char* in, unsigned char* out, size_t length) {
  return Run(in, out, length, false);
}

// Swaps the two halves, adding 1 to bytes that move down and taking 1 from bytes that move up,
// modulo 256. For example, 10 20 30 40 becomes 31 41 9 19, and a second call restores it. The last
// byte of an odd length stays as it is.
void CVxCrypto::ShakeKey(unsigned char* buffer, unsigned int length) {
  if (!buffer || length < 2) return;
  const unsigned int half = length / 2;
  for (unsigned int i = 0; i < half; ++i) {
    const unsigned char a = buffer[i];
    buffer[i] = static_cast<unsigned char>(buffer[i + half] + 1);
    buffer[i + half] = static_cast<unsigned char>(a - 1);
  }
}

void CVxCrypto::FillStringBufferEmptySpace(unsigned char* buffer, size_t size) {
  if (!VX_ASSERT(buffer != nullptr || size == 0, u"CVxCrypto::FillStringBufferEmptySpace needs a buffer")) return;
  if (size == 0) return;
  // The string must end inside the buffer: never search past its end.
  const void* zero = std::memchr(buffer, 0, size);
  if (!zero) return;
  const size_t stringLength = static_cast<size_t>(static_cast<const unsigned char*>(zero) - buffer);
  if (stringLength == 0) return;
  unsigned char fill[kSettingSize];
  readSetting(fill, settings().fillTable);
  size_t j = 0;
  unsigned int k = 0;
  // Starts behind the terminator, so the string still reads the same. For "ab" in 8 bytes,
  // positions 3, 4 and 5 get 'a' + fill[0], 'b' + fill[1] and 'a' + fill[2]: text and table wrap
  // independently.
  for (size_t p = stringLength + 1; p < size; ++p) {
    buffer[p] = static_cast<unsigned char>(buffer[j] + fill[k]);
    k = (k + 1) % kSettingSize;
    if (++j == stringLength) j = 0;
  }
}

void CVxCrypto::SetDefaultKeyMaterial(const unsigned char* material) {
  copySetting(settings().keyMaterial, material, kDefaultKeyMaterial);
}

void CVxCrypto::SetFillTable(const unsigned char* table) {
  copySetting(settings().fillTable, table, kDefaultFillTable);
}

unsigned int VX_Crc32(const void* data, size_t length) {
  // zlib's value for no data (crc32_z(0, Z_NULL, 0)) is 0; crc32_z takes the
  // whole length, so buffers of 4 GiB and more are right.
  if (length == 0 || data == nullptr) return 0;
  return static_cast<unsigned int>(crc32_z(0L, static_cast<const Bytef*>(data), length));
}
