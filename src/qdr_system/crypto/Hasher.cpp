// Hasher.cpp - the streaming hasher over libxxhash and the library's own
// 128- and 256-bit states.

#include "qdr_system/crypto/Hasher.h"

#include "qdr_system/crypto/HashState.h"

#include <xxhash.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace xxHash {

// Holds the one state of its kind (none for a kind out of range, or when the
// state could not be allocated).
struct Hasher::Impl {
  // At most one of these pointers is set, the one matching eKind. A null pointer for a valid kind
  // records a failed allocation.
  XXH32_state_t* pState32 = nullptr;
  XXH64_state_t* pState64 = nullptr;
  State128* pState128 = nullptr;
  State256* pState256 = nullptr;
  EVxType eKind;

  explicit Impl(EVxType kind) : eKind(kind) {
    switch (kind) {
      case eType32: pState32 = XXH32_createState(); break;
      case eType64: pState64 = XXH64_createState(); break;
      // Raw memory with indeterminate contents, which the reset at the end of the constructor has
      // to fill before any update or digest.
      case eType128: pState128 = static_cast<State128*>(std::malloc(sizeof(State128))); break;
      case eType256: pState256 = static_cast<State256*>(std::malloc(sizeof(State256))); break;
      default: break;
    }
    reset();
  }

  ~Impl() {
    if (pState32) XXH32_freeState(pState32);
    if (pState64) XXH64_freeState(pState64);
    // Each state goes back to the allocator it came from; free accepts null, so these two need no
    // test.
    std::free(pState128);
    std::free(pState256);
  }

  // A copy would share the state pointers and release them twice.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Chooses by kind rather than by pointer, which lets a failed allocation be reported as out of
  // memory and an unknown kind as a plain failure.
  int update(const void* data, size_t length) {
    switch (eKind) {
      case eType32:
        if (!pState32) return VX_E_OUTOFMEMORY;
        return XXH32_update(pState32, data, length) == XXH_OK ? VX_OK : VX_E_NOTFOUND;
      case eType64:
        if (!pState64) return VX_E_OUTOFMEMORY;
        return XXH64_update(pState64, data, length) == XXH_OK ? VX_OK : VX_E_NOTFOUND;
      case eType128:
        if (!pState128) return VX_E_OUTOFMEMORY;
        return Update(*pState128, data, length);
      case eType256:
        if (!pState256) return VX_E_OUTOFMEMORY;
        return Update(*pState256, data, length);
      default: return VX_E_FAIL;
    }
  }

  // Writes getSize() bytes and leaves the state unchanged, so hashing can continue. Without a
  // state, out is left untouched.
  void get(void* out) const {
    if (!out) return;
    if (pState32) {
      const XXH32_hash_t h = XXH32_digest(pState32);
      std::memcpy(out, &h, sizeof h);
    } else if (pState64) {
      const XXH64_hash_t h = XXH64_digest(pState64);
      std::memcpy(out, &h, sizeof h);
    } else if (pState128) {
      Digest(*pState128, out);
    } else if (pState256) {
      Digest(*pState256, out);
    }
  }

  // Depends on the kind alone: a 128-bit hasher whose allocation failed still answers 16, although
  // get writes nothing.
  size_t getSize() const {
    switch (eKind) {
      case eType32: return 4;
      case eType64: return 8;
      case eType128: return 16;
      case eType256: return 32;
      default: return 0;
    }
  }

  // The seed is fixed at 0, so a streamed digest matches the one-shot function of the same width
  // called with seed 0.
  void reset() {
    if (pState32) XXH32_reset(pState32, 0);
    if (pState64) XXH64_reset(pState64, 0);
    if (pState128) Reset(*pState128, 0);
    if (pState256) Reset(*pState256, 0);
  }
};

namespace {
void destroyImpl(Hasher::Impl* impl) { delete impl; }
}  // namespace

// If the holder itself cannot be allocated the pointer is null and no exception is thrown; update
// then returns VX_E_FAIL and getSize returns 0.
Hasher::Hasher(EVxType kind) : m_pImpl(new (std::nothrow) Impl(kind), destroyImpl) {}

// The source is left without a holder, so its methods take the same null branches as after a
// failed allocation.
Hasher::Hasher(Hasher&& other) noexcept : m_pImpl(std::move(other.m_pImpl)) {}

Hasher& Hasher::operator=(Hasher&& other) noexcept {
  // unique_ptr's move assignment takes the holder and the deleter and releases
  // the previous holder with the previous deleter; a self-move changes nothing.
  if (this != &other) m_pImpl = std::move(other.m_pImpl);
  return *this;
}

Hasher::~Hasher() = default;

int Hasher::update(const void* data, size_t length) { return m_pImpl ? m_pImpl->update(data, length) : VX_E_FAIL; }

void Hasher::get(void* out) const {
  if (m_pImpl) m_pImpl->get(out);
}

size_t Hasher::getSize() const { return m_pImpl ? m_pImpl->getSize() : 0; }

void Hasher::reset() {
  if (m_pImpl) m_pImpl->reset();
}

// Needs no Hasher and no allocated state, and unlike the streaming route it takes the caller's
// seed.
unsigned int Hash32(const void* data, size_t length, unsigned int seed) { return XXH32(data, length, seed); }

unsigned long long Hash64(const void* data, size_t length, unsigned long long seed) {
  return XXH64(data, length, seed);
}

}  // namespace xxHash
