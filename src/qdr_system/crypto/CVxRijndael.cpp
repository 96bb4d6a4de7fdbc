// CVxRijndael.cpp - Rijndael with 32-bit table rounds, unrolled per
// (block, rounds) pair through a compile-time template; 128-bit blocks run on
// the processor's AES instructions when it has them (chosen at run time, in
// functions compiled for that target only, so the rest of the build needs no
// extra instruction set).

#include "qdr_system/crypto/CVxRijndael.h"
#include "qdr_system/crypto/CVxRijndael_testing.h"

#include "w32_system/internal/VxBytes.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QDR_RIJNDAEL_AESNI 1
#define QDR_AESNI_TARGET __attribute__((target("aes,sse4.1")))
#endif

namespace {

// Every table the engine uses, computed at run time from GF(2^8) arithmetic.
struct RijndaelTables {
  alignas(64) uint32_t T[4][256];   // round tables "T0".."T3"
  alignas(64) uint32_t TS[4][256];  // S-box word tables, "T4" is TS[0]
  alignas(64) uint32_t I[4][256];   // inverse round tables "I0".."I3"
  alignas(64) uint32_t IS[4][256];  // inverse S-box word tables, "I4" is IS[0]
  uint32_t rcon[60];
  uint8_t inv[256];
  uint8_t sbox[256];
  uint8_t invSbox[256];
};

RijndaelTables g_tables;
std::atomic<bool> g_tablesBuilt{false};
std::mutex g_tablesMutex;  // serialises builds and checks of g_tables

inline uint32_t rotl32(uint32_t x, int r) { return std::rotl(x, r); }

inline uint32_t loadLE32(const unsigned char* p) { return qdr_internal::w32::loadLE<uint32_t>(p); }
inline void storeLE32(unsigned char* p, uint32_t v) { qdr_internal::w32::storeLE(p, v); }

inline uint32_t bytesToWord(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// Computes every table into `t`, in the order of the build.
void computeTables(RijndaelTables& t) {
  t.inv[0] = 0;
  for (int x = 1; x < 256; ++x) {
    int y = 1;
    while (y < 256 && CVxRijndael::GFMultiply(uint8_t(x), uint8_t(y)) != 1) ++y;
    t.inv[x] = uint8_t(y);
  }
  for (int x = 0; x < 256; ++x) {
    const unsigned b = t.inv[x];
    unsigned s = 0;
    for (int i = 0; i < 8; ++i) {
      const unsigned bit =
          ((b >> i) ^ (b >> ((i + 4) & 7)) ^ (b >> ((i + 5) & 7)) ^ (b >> ((i + 6) & 7)) ^ (b >> ((i + 7) & 7))) & 1u;
      s |= bit << i;
    }
    t.sbox[x] = uint8_t(s ^ 0x63);
  }
  for (int y = 0; y < 256; ++y) {
    int x = 0;
    while (x < 256 && t.sbox[x] != y) ++x;
    t.invSbox[y] = uint8_t(x);
  }
  t.rcon[0] = 0;
  t.rcon[1] = 1;
  for (int k = 2; k <= 58; ++k) t.rcon[k] = CVxRijndael::GFMultiply(uint8_t(t.rcon[k - 1]), 2);
  t.rcon[59] = 0;
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = t.sbox[x];
    const uint8_t i = t.invSbox[x];
    const uint32_t t0 = bytesToWord(CVxRijndael::GFMultiply(s, 2), s, s, CVxRijndael::GFMultiply(s, 3));
    const uint32_t i0 = bytesToWord(CVxRijndael::GFMultiply(i, 14), CVxRijndael::GFMultiply(i, 9),
                                    CVxRijndael::GFMultiply(i, 13), CVxRijndael::GFMultiply(i, 11));
    for (int k = 0; k < 4; ++k) {
      t.T[k][x] = rotl32(t0, 8 * k);
      t.I[k][x] = rotl32(i0, 8 * k);
      t.TS[k][x] = uint32_t(s) << (8 * k);
      t.IS[k][x] = uint32_t(i) << (8 * k);
    }
  }
}

// Compares the stored tables with a fresh computation: a difference in the
// byte tables makes the result false and the check goes on; a difference in
// "RCon" or a word table ends the whole check at once.
bool checkTables(const RijndaelTables& fresh, bool& stopAtOnce) {
  const RijndaelTables& st = g_tables;
  bool ok = true;
  stopAtOnce = false;
  ok &= std::memcmp(fresh.inv, st.inv, sizeof st.inv) == 0;
  ok &= std::memcmp(fresh.sbox, st.sbox, sizeof st.sbox) == 0;
  ok &= std::memcmp(fresh.invSbox, st.invSbox, sizeof st.invSbox) == 0;
  if (std::memcmp(fresh.rcon, st.rcon, sizeof st.rcon) != 0 || std::memcmp(fresh.T, st.T, sizeof st.T) != 0 ||
      std::memcmp(fresh.TS, st.TS, sizeof st.TS) != 0 || std::memcmp(fresh.I, st.I, sizeof st.I) != 0 ||
      std::memcmp(fresh.IS, st.IS, sizeof st.IS) != 0) {
    stopAtOnce = true;
    return false;
  }
  return ok;
}

void dumpByteTable(std::FILE* f, const char* label, const uint8_t* v) {
  std::fprintf(f, "%s\n", label);
  for (int i = 0; i < 256; ++i) {
    std::fprintf(f, "0x%02x,", unsigned(v[i]));
    if ((i + 1) % 16 == 0) std::fputc('\n', f);
  }
}

void dumpWordTable(std::FILE* f, const char* label, const uint32_t* v, int count) {
  std::fprintf(f, "%s\n", label);
  for (int i = 0; i < count; ++i) {
    std::fprintf(f, "0x%08x,", unsigned(v[i]));
    if ((i + 1) % 8 == 0) std::fputc('\n', f);
  }
}

void dumpTables(const char* path) {
  std::FILE* f = std::fopen(path ? path : "Tables.dat", "w");
  if (!f) return;
  const RijndaelTables& t = g_tables;
  dumpByteTable(f, "gf2_8_inv", t.inv);
  std::fputs("\n\n", f);
  dumpByteTable(f, "byte_sub", t.sbox);
  std::fputs("\n\n", f);
  dumpByteTable(f, "inv_byte_sub", t.invSbox);
  std::fputs("\n\n", f);
  dumpWordTable(f, "RCon", t.rcon, 60);
  static const char* const kWordLabels[] = {"T0", "T1", "T2", "T3", "T4", "I0", "I1", "I2", "I3", "I4"};
  const uint32_t* const words[] = {t.T[0], t.T[1], t.T[2], t.T[3], t.TS[0], t.I[0], t.I[1], t.I[2], t.I[3], t.IS[0]};
  for (int k = 0; k < 10; ++k) {
    std::fputs("\n\n", f);
    dumpWordTable(f, kWordLabels[k], words[k], 256);
  }
  std::fclose(f);
}

// Column offsets of ShiftRows for rows 1, 2 and 3.
template <int NB>
struct Shifts {
  static constexpr int C1 = 1;
  static constexpr int C2 = NB == 8 ? 3 : 2;
  static constexpr int C3 = NB == 8 ? 4 : 3;
};

// The rounds of one block on a state already combined with round key 0. The
// inverse cipher takes byte k of a new column from column c - Ck instead of
// c + Ck and the inverse tables.
template <int NB, int NR, bool INVERSE>
inline void runRounds(const uint32_t* rk, uint32_t (&s)[NB]) {
  constexpr int C1 = INVERSE ? NB - Shifts<NB>::C1 : Shifts<NB>::C1;
  constexpr int C2 = INVERSE ? NB - Shifts<NB>::C2 : Shifts<NB>::C2;
  constexpr int C3 = INVERSE ? NB - Shifts<NB>::C3 : Shifts<NB>::C3;
  const uint32_t(&R)[4][256] = INVERSE ? g_tables.I : g_tables.T;
  const uint32_t(&L)[4][256] = INVERSE ? g_tables.IS : g_tables.TS;
  uint32_t t[NB];
#pragma GCC unroll 16
  for (int r = 1; r < NR; ++r) {
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c) {
      t[c] = R[0][s[c] & 0xff] ^ R[1][(s[(c + C1) % NB] >> 8) & 0xff] ^ R[2][(s[(c + C2) % NB] >> 16) & 0xff] ^
             R[3][s[(c + C3) % NB] >> 24] ^ rk[r * NB + c];
    }
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c) s[c] = t[c];
  }
#pragma GCC unroll 8
  for (int c = 0; c < NB; ++c) {
    t[c] = L[0][s[c] & 0xff] ^ L[1][(s[(c + C1) % NB] >> 8) & 0xff] ^ L[2][(s[(c + C2) % NB] >> 16) & 0xff] ^
           L[3][s[(c + C3) % NB] >> 24] ^ rk[NR * NB + c];
  }
#pragma GCC unroll 8
  for (int c = 0; c < NB; ++c) s[c] = t[c];
}

template <int NB, int NR, bool INVERSE>
void runBlocks(const uint32_t* rk, const unsigned char* in, unsigned char* out, size_t n, int mode) {
  constexpr size_t kBlock = NB * 4;
  uint32_t s[NB];
  if (mode == CVxRijndael::kModeECB) {
    for (size_t b = 0; b < n; ++b, in += kBlock, out += kBlock) {
      for (int c = 0; c < NB; ++c) s[c] = loadLE32(in + 4 * c) ^ rk[c];
      runRounds<NB, NR, INVERSE>(rk, s);
      for (int c = 0; c < NB; ++c) storeLE32(out + 4 * c, s[c]);
    }
  } else if constexpr (!INVERSE) {
    // CBC: the state after a block is the next chaining value; the zero
    // initial vector makes the first block plain ECB.
    for (int c = 0; c < NB; ++c) s[c] = 0;
    for (size_t b = 0; b < n; ++b, in += kBlock, out += kBlock) {
      for (int c = 0; c < NB; ++c) s[c] ^= loadLE32(in + 4 * c) ^ rk[c];
      runRounds<NB, NR, false>(rk, s);
      for (int c = 0; c < NB; ++c) storeLE32(out + 4 * c, s[c]);
    }
  } else {
    // CBC: the previous cipher block is kept before its output is written, so
    // decrypting in place gives the right plaintext.
    uint32_t prev[NB] = {};
    uint32_t cur[NB];
    for (size_t b = 0; b < n; ++b, in += kBlock, out += kBlock) {
      for (int c = 0; c < NB; ++c) {
        cur[c] = loadLE32(in + 4 * c);
        s[c] = cur[c] ^ rk[c];
      }
      runRounds<NB, NR, true>(rk, s);
      for (int c = 0; c < NB; ++c) {
        storeLE32(out + 4 * c, s[c] ^ prev[c]);
        prev[c] = cur[c];
      }
    }
  }
}

std::atomic<bool> g_forceTables{false};

bool cpuHasAesNi() {
#ifdef QDR_RIJNDAEL_AESNI
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
#else
  return false;
#endif
}

// AES-NI takes 128-bit blocks only; the other block sizes keep the tables.
bool hardwareFor(uint32_t nb) { return nb == 4 && !g_forceTables.load(std::memory_order_relaxed) && cpuHasAesNi(); }

#ifdef QDR_RIJNDAEL_AESNI

// The instructions work on the state as 16 bytes in memory order; the round
// keys hold little-endian words, so each 16-byte slice of them is the round key.
QDR_AESNI_TARGET inline __m128i loadBlock(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QDR_AESNI_TARGET inline void storeBlock(unsigned char* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// SubWord of the key schedule: with the word in every column ShiftRows moves
// nothing, so the last encryption round with a zero key is SubBytes alone.
QDR_AESNI_TARGET uint32_t subWordNi(uint32_t w) {
  return uint32_t(_mm_cvtsi128_si32(_mm_aesenclast_si128(_mm_set1_epi32(int(w)), _mm_setzero_si128())));
}

// InvMixColumns of the middle round keys, for the equivalent inverse cipher.
QDR_AESNI_TARGET void invMixRoundKeysNi(uint32_t* roundKeys, uint32_t nr) {
  for (uint32_t r = 1; r < nr; ++r) {
    auto* p = reinterpret_cast<unsigned char*>(roundKeys + 4 * r);
    storeBlock(p, _mm_aesimc_si128(loadBlock(p)));
  }
}

constexpr int kLanes = 8;  // blocks in flight: covers the instructions' latency

template <int NR, bool INVERSE>
QDR_AESNI_TARGET inline __m128i roundsNi(__m128i s, const __m128i (&k)[NR + 1]) {
#pragma GCC unroll 14
  for (int r = 1; r < NR; ++r) s = INVERSE ? _mm_aesdec_si128(s, k[r]) : _mm_aesenc_si128(s, k[r]);
  return INVERSE ? _mm_aesdeclast_si128(s, k[NR]) : _mm_aesenclast_si128(s, k[NR]);
}

// LANES independent blocks at a time; `chain` (CBC decryption) is xored into
// each result: the cipher block before it. All inputs are read before any
// output is written, so `out` may be `in`.
template <int NR, bool INVERSE, bool CHAIN, int LANES>
QDR_AESNI_TARGET inline void lanesNi(const __m128i (&k)[NR + 1], const unsigned char* in, unsigned char* out,
                                     __m128i& chain) {
  __m128i c[LANES], s[LANES];
#pragma GCC unroll 8
  for (int i = 0; i < LANES; ++i) {
    c[i] = loadBlock(in + 16 * i);
    s[i] = _mm_xor_si128(c[i], k[0]);
  }
#pragma GCC unroll 14
  for (int r = 1; r < NR; ++r) {
#pragma GCC unroll 8
    for (int i = 0; i < LANES; ++i) s[i] = INVERSE ? _mm_aesdec_si128(s[i], k[r]) : _mm_aesenc_si128(s[i], k[r]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < LANES; ++i) {
    s[i] = INVERSE ? _mm_aesdeclast_si128(s[i], k[NR]) : _mm_aesenclast_si128(s[i], k[NR]);
    if constexpr (CHAIN) s[i] = _mm_xor_si128(s[i], i == 0 ? chain : c[i - 1]);
  }
  if constexpr (CHAIN) chain = c[LANES - 1];
#pragma GCC unroll 8
  for (int i = 0; i < LANES; ++i) storeBlock(out + 16 * i, s[i]);
}

// ECB or CBC decryption: full groups of kLanes blocks, then the rest one by one.
template <int NR, bool INVERSE, bool CHAIN>
QDR_AESNI_TARGET void independentBlocksNi(const __m128i (&k)[NR + 1], const unsigned char* in, unsigned char* out,
                                          size_t n) {
  __m128i chain = _mm_setzero_si128();  // the zero initial vector
  size_t b = 0;
  for (; b + kLanes <= n; b += kLanes, in += 16 * kLanes, out += 16 * kLanes)
    lanesNi<NR, INVERSE, CHAIN, kLanes>(k, in, out, chain);
  for (; b < n; ++b, in += 16, out += 16) lanesNi<NR, INVERSE, CHAIN, 1>(k, in, out, chain);
}

template <int NR, bool INVERSE>
QDR_AESNI_TARGET void runBlocksNi(const uint32_t* roundKeys, const unsigned char* in, unsigned char* out, size_t n,
                                  int mode) {
  __m128i k[NR + 1];
  for (int r = 0; r <= NR; ++r) k[r] = loadBlock(reinterpret_cast<const unsigned char*>(roundKeys + 4 * r));
  if (mode == CVxRijndael::kModeECB) {
    independentBlocksNi<NR, INVERSE, false>(k, in, out, n);
  } else if constexpr (INVERSE) {
    independentBlocksNi<NR, true, true>(k, in, out, n);
  } else {
    // Each block needs the one before it: no lanes; the key is folded into the
    // plaintext first so the chain waits on one xor only.
    __m128i chain = _mm_setzero_si128();  // the zero initial vector
    for (size_t b = 0; b < n; ++b, in += 16, out += 16) {
      chain = roundsNi<NR, false>(_mm_xor_si128(chain, _mm_xor_si128(loadBlock(in), k[0])), k);
      storeBlock(out, chain);
    }
  }
}

#endif  // QDR_RIJNDAEL_AESNI

using RunFunction = void (*)(const uint32_t*, const unsigned char*, unsigned char*, size_t, int);

// The unrolled run for the engine's (Nb, Nr) pair; null for refused parameters.
template <bool INVERSE>
RunFunction selectRun(uint32_t nb, uint32_t nr) {
#ifdef QDR_RIJNDAEL_AESNI
  if (hardwareFor(nb)) {
    switch (nr) {
      case 10: return runBlocksNi<10, INVERSE>;
      case 12: return runBlocksNi<12, INVERSE>;
      case 14: return runBlocksNi<14, INVERSE>;
      default: return nullptr;
    }
  }
#endif
  switch (nb * 100 + nr) {
    case 410: return runBlocks<4, 10, INVERSE>;
    case 412: return runBlocks<4, 12, INVERSE>;
    case 414: return runBlocks<4, 14, INVERSE>;
    case 612: return runBlocks<6, 12, INVERSE>;
    case 614: return runBlocks<6, 14, INVERSE>;
    case 814: return runBlocks<8, 14, INVERSE>;
    default: return nullptr;
  }
}

bool validMode(int mode) { return mode == CVxRijndael::kModeECB || mode == CVxRijndael::kModeCBC; }

}  // namespace

CVxRijndael::CVxRijndael() { EnsureTables(); }

void CVxRijndael::EnsureTables() {
  if (g_tablesBuilt.load(std::memory_order_acquire)) return;
  CreateTables(1, 0);
  if (!g_tablesBuilt.load(std::memory_order_acquire)) throw "Tables failed to initialize";
}

bool CVxRijndael::CreateTables(unsigned char mode, unsigned char dump, const char* dumpPath) {
  RijndaelTables fresh;
  computeTables(fresh);
  std::lock_guard<std::mutex> lock(g_tablesMutex);
  bool result;
  if (mode == 1 && !g_tablesBuilt.load(std::memory_order_relaxed)) {
    g_tables = fresh;
    g_tablesBuilt.store(true, std::memory_order_release);
    result = true;
  } else {
    bool stopAtOnce = false;
    result = checkTables(fresh, stopAtOnce);
    if (stopAtOnce) return false;
  }
  if (dump == 1) dumpTables(dumpPath);
  return result;
}

unsigned char CVxRijndael::GFMultiply(unsigned char a, unsigned char b) {
  unsigned product = 0;
  unsigned x = a;
  for (int bit = 0; bit < 8; ++bit) {
    if (b & (1u << bit)) product ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11B;
  }
  return uint8_t(product);
}

uint32_t CVxRijndael::RoundConstant(unsigned index) {
  if (index >= 60 || !g_tablesBuilt.load(std::memory_order_acquire)) return 0;
  return g_tables.rcon[index];
}

void CVxRijndael::SetParameters(int keyBits, int blockBits) {
  Nb = Nk = Nr = 0;
  auto valid = [](int bits) { return bits == 128 || bits == 192 || bits == 256; };
  if (!valid(keyBits) || !valid(blockBits)) return;
  Nk = uint32_t(keyBits / 32);
  Nb = uint32_t(blockBits / 32);
  Nr = (Nb > Nk ? Nb : Nk) + 6;
}

bool CVxRijndael::HardwareAvailable() { return hardwareFor(4); }

bool qdr_internal::RijndaelForceTablesForTest(bool force) { return g_forceTables.exchange(force); }

void CVxRijndael::ExpandKey(const unsigned char* key) {
  if (!VX_ASSERT(Nb != 0 && key != nullptr, u"Rijndael key schedule without accepted parameters or key")) return;
  const RijndaelTables& tb = g_tables;
  const uint32_t total = (Nr + 1) * Nb;
  for (uint32_t i = 0; i < Nk; ++i) roundKeys[i] = loadLE32(key + 4 * i);
  // The hardware S-box does no key-dependent lookups, so the schedule of a
  // hardware engine stays constant-time as well.
  const bool hardware = hardwareFor(Nb);
  auto subWord = [&](uint32_t w) {
#ifdef QDR_RIJNDAEL_AESNI
    if (hardware) return subWordNi(w);
#else
    (void)hardware;
#endif
    return bytesToWord(tb.sbox[w & 0xff], tb.sbox[(w >> 8) & 0xff], tb.sbox[(w >> 16) & 0xff], tb.sbox[w >> 24]);
  };
  // column and round are i % Nk and i / Nk, counted: the schedule runs on
  // every CVxCrypto call, where a division per word shows at 4 KiB.
  uint32_t column = 0, round = 1;
  for (uint32_t i = Nk; i < total; ++i) {
    uint32_t t = roundKeys[i - 1];
    if (column == 0) {
      t = subWord(std::rotr(t, 8)) ^ tb.rcon[round];
    } else if (Nk > 6 && column == 4) {
      t = subWord(t);
    }
    roundKeys[i] = roundKeys[i - Nk] ^ t;
    if (++column == Nk) {
      column = 0;
      ++round;
    }
  }
}

void CVxRijndael::ExpandDecryptionKey(const unsigned char* key) {
  ExpandKey(key);
  if (Nb == 0 || key == nullptr) return;
  const RijndaelTables& tb = g_tables;
#ifdef QDR_RIJNDAEL_AESNI
  const bool hardware = hardwareFor(Nb);
  if (hardware) invMixRoundKeysNi(roundKeys, Nr);
#else
  const bool hardware = false;
#endif
  // InvMixColumns through the inverse round tables: I_k[S[b]] is the column
  // contribution of byte k without the inverse S-box.
  for (uint32_t i = Nb; !hardware && i < Nr * Nb; ++i) {
    const uint32_t w = roundKeys[i];
    roundKeys[i] = tb.I[0][tb.sbox[w & 0xff]] ^ tb.I[1][tb.sbox[(w >> 8) & 0xff]] ^ tb.I[2][tb.sbox[(w >> 16) & 0xff]] ^
                   tb.I[3][tb.sbox[w >> 24]];
  }
  for (uint32_t r = 0; r < Nr / 2; ++r) {
    for (uint32_t c = 0; c < Nb; ++c) {
      const uint32_t tmp = roundKeys[r * Nb + c];
      roundKeys[r * Nb + c] = roundKeys[(Nr - r) * Nb + c];
      roundKeys[(Nr - r) * Nb + c] = tmp;
    }
  }
}

void CVxRijndael::EncryptBlock(const unsigned char* in, unsigned char* out) const {
  EncryptBlocks(in, out, 1, kModeECB);
}

void CVxRijndael::DecryptBlock(const unsigned char* in, unsigned char* out) const {
  DecryptBlocks(in, out, 1, kModeECB);
}

void CVxRijndael::EncryptBlocks(const unsigned char* in, unsigned char* out, size_t blockCount, int mode) const {
  if (blockCount == 0 || !validMode(mode)) return;
  const RunFunction run = selectRun<false>(Nb, Nr);
  if (!VX_ASSERT(run != nullptr, u"Rijndael block operation without accepted parameters")) return;
  run(roundKeys, in, out, blockCount, mode);
}

void CVxRijndael::DecryptBlocks(const unsigned char* in, unsigned char* out, size_t blockCount, int mode) const {
  if (blockCount == 0 || !validMode(mode)) return;
  const RunFunction run = selectRun<true>(Nb, Nr);
  if (!VX_ASSERT(run != nullptr, u"Rijndael block operation without accepted parameters")) return;
  run(roundKeys, in, out, blockCount, mode);
}

void CVxRijndael::Wipe() {
  // explicit_bzero is not removed by the optimiser as a dead store.
  const uint32_t used = (Nr + 1) * Nb;
  explicit_bzero(roundKeys, (used != 0 && used <= 120 ? used : 120) * sizeof(uint32_t));
}
