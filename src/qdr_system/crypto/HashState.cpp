// HashState.cpp - the 128- and 256-bit digests: XXH64's stripe stage with a
// finish of their own. One stripe stage and one finish per width serve both
// the streaming states and the one-shot forms.

#include "qdr_system/crypto/HashState.h"

#include "qdr_system/crypto/Hasher.h"

#include "w32_system/internal/VxBytes.h"

#include <bit>
#include <cstring>

namespace xxHash {
namespace {

// Four 64-bit lanes consume the input in 32-byte stripes; the 0 to 31 bytes left over, the total
// length and the seed then go to a finish that folds everything into 16 or 32 bytes. A streaming
// state has to be Reset before its first Update, carries the lanes and the partial stripe from one
// Update to the next, and is only read by Digest. The one-shot calls keep the lanes on the stack
// and pass the tail in place, so both routes hand the finish equal values and give equal digests.
constexpr uint64_t P1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t P3 = 0x165667B19E3779F9ULL;
constexpr uint64_t P4 = 0x85EBCA77C2B2AE63ULL;
constexpr uint64_t P5 = 0x27D4EB2F165667C5ULL;
constexpr size_t kStripe = 32;

inline uint64_t rotl(uint64_t x, int r) { return std::rotl(x, r); }

inline uint64_t readLE64(const unsigned char* p) { return qdr_internal::w32::loadLE<uint64_t>(p); }

// Digest words go out in the host's byte order, and memcpy lets the output buffer have any
// alignment.
inline void writeHost64(unsigned char* p, uint64_t v) { std::memcpy(p, &v, 8); }

inline uint64_t round(uint64_t acc, uint64_t w) { return rotl(acc + w * P2, 31) * P1; }
inline uint64_t M(uint64_t x, int r) { return rotl(x * P2, r) * P1; }
inline uint64_t mix(uint64_t x, int r, uint64_t m, uint64_t k) { return (rotl(x, r) + x) * m + k; }

struct Lanes {
  uint64_t v1, v2, v3, v4;
};

// The sums and s - P1 wrap modulo 2^64, which the digest values depend on.
inline Lanes lanesFromSeed(uint64_t s) { return {s + P1 + P2, s + P2, s, s - P1}; }

// Runs every whole stripe of [p, p + length); returns the bytes consumed.
inline size_t runStripes(Lanes& l, const unsigned char* p, size_t length) {
  const unsigned char* const start = p;
  // Rounds down to whole stripes: a length of 70 stops at 64 and leaves 6 bytes to the caller, and
  // a length below 32 runs nothing and returns 0.
  const unsigned char* const limit = p + (length - length % kStripe);
  uint64_t v1 = l.v1, v2 = l.v2, v3 = l.v3, v4 = l.v4;
  while (p < limit) {
    v1 = round(v1, readLE64(p));
    v2 = round(v2, readLE64(p + 8));
    v3 = round(v3, readLE64(p + 16));
    v4 = round(v4, readLE64(p + 24));
    p += kStripe;
  }
  l = {v1, v2, v3, v4};
  return size_t(p - start);
}

// Tail group g: bytes 8g up to 8g + 7 (or the last one) as a little-endian integer.
inline uint64_t tailGroup(const unsigned char* tail, size_t tailLength, int g) {
  const size_t first = size_t(g) * 8;
  // With a tail of 11 bytes, group 1 covers bytes 8 to 10 only; the clamp keeps the loop from
  // reading past the tail, and the missing high bytes count as zero.
  const size_t end = first + 8 < tailLength ? first + 8 : tailLength;
  uint64_t v = 0;
  for (size_t i = end; i > first; --i) v = (v << 8) | tail[i - 1];
  return v;
}

// Rounds up, so 0 bytes give 0 groups, 8 give 1, 9 give 2 and the longest tail, 31 bytes, gives 4.
inline int groupCount(size_t tailLength) { return int((tailLength + 7) / 8); }

void finish128(const Lanes& l, uint64_t n, uint64_t s, const unsigned char* tail, size_t t, unsigned char* out) {
  uint64_t h1, h2;
  // Below one stripe no lane has absorbed any input, so h1 and h2 start from the seed and the
  // whole message arrives as the tail.
  if (n < kStripe) {
    h1 = s + P1;
    h2 = s + P5;
  } else {
    const uint64_t a = M(l.v1, 31);
    const uint64_t b = mix(a, 27, P1, P4) ^ M(l.v2, 33);
    const uint64_t c = a ^ mix(b, 27, P1, P4) ^ M(l.v3, 29);
    h1 = b ^ mix(c, 27, P1, P4) ^ M(l.v4, 27);
    h2 = c ^ mix(h1, 27, P1, P4);
  }
  // Groups are folded from last to first, odd ones into h1 and even ones into h2, each also
  // stirring the other half. A 20-byte tail takes bytes 16 to 19 into h2, 8 to 15 into h1, then 0
  // to 7 into h2. The order affects the digest.
  for (int g = groupCount(t) - 1; g >= 0; --g) {
    const uint64_t v = tailGroup(tail, t, g);
    if (g % 2 == 1) {
      h1 ^= v;
      h2 ^= rotl(h1 * P2, 11) * P1;
    } else {
      h2 ^= v;
      h1 ^= rotl(h2 * (g == 0 ? P5 : P2), 11) * P1;
    }
  }
  // Adding n separates inputs that differ only in trailing zero bytes, since a short group is
  // padded with zeros.
  const uint64_t x = rotl(h1, 27) * P1 + P4 + n;
  const uint64_t y = ((h1 + n) ^ (x >> 33)) * P2;
  const uint64_t z = ((y >> 29) ^ x) * P3;
  writeHost64(out, z);
  writeHost64(out + 8, (z >> 32) ^ y);
}

void finish256(const Lanes& l, uint64_t n, uint64_t s, const unsigned char* tail, size_t t, unsigned char* out) {
  uint64_t A, B, C, D;
  if (n < kStripe) {
    A = s + P1;
    B = s + P5;
    C = s + P4;
    D = s + P2;
  } else {
    const uint64_t a = M(l.v1, 31);
    A = mix(a, 27, P1, P2) ^ M(l.v2, 33);
    C = mix(A, 29, P2, P3) ^ M(l.v3, 29);
    D = mix(C, 31, P3, P4) ^ M(l.v4, 27);
    B = a ^ mix(D, 33, P4, P5);
  }
  // The steps below form a chain: group 3 enters D and stirs C before C takes group 2, and so on
  // through A and B back to D. A shorter tail joins the chain later, so the order of the blocks
  // must stay.
  const int groups = groupCount(t);
  if (groups > 3) {
    D ^= tailGroup(tail, t, 3);
    C ^= rotl(D * P5, 17) * P1;
  }
  if (groups > 2) {
    C ^= tailGroup(tail, t, 2);
    A ^= rotl(C * P5, 13) * P1;
  }
  if (groups > 1) {
    A ^= tailGroup(tail, t, 1);
    B ^= rotl(A * P5, 11) * P1;
  }
  if (groups > 0) {
    B ^= tailGroup(tail, t, 0);
    D ^= rotl(B * P5, 7) * P1;
  }
  const uint64_t E = A ^ mix(B, 27, P1, P4);
  const uint64_t F = C ^ mix(E, 29, P2, P3);
  const uint64_t G = D ^ mix(F, 31, P3, P2);
  const uint64_t H = (mix(G, 33, P4, P1) ^ B) + n;
  const uint64_t u1 = ((F + n) ^ ((E + n) >> 33)) * P2;
  const uint64_t u2 = ((G + n) ^ (H >> 33)) * P2;
  const uint64_t w1 = ((u1 >> 29) ^ (E + n)) * P3;
  const uint64_t w2 = ((u2 >> 29) ^ H) * P3;
  writeHost64(out, w2);
  writeHost64(out + 8, w1);
  writeHost64(out + 16, (w1 >> 32) ^ u1);
  writeHost64(out + 24, (w2 >> 32) ^ u2);
}

using Finish = void (*)(const Lanes&, uint64_t, uint64_t, const unsigned char*, size_t, unsigned char*);

template <class State>
void resetState(State& st, uint64_t seed) {
  const Lanes l = lanesFromSeed(seed);
  // The stripe buffer needs no clearing, because bytes at or beyond bufferedCount are never read.
  st.totalLength = 0;
  st.seed = seed;
  st.lane1 = l.v1;
  st.lane2 = l.v2;
  st.lane3 = l.v3;
  st.lane4 = l.v4;
  st.bufferedCount = 0;
}

template <class State>
int updateState(State& st, const void* data, size_t length) {
  // Returns before data is touched, so a null pointer is acceptable with a zero length.
  if (length == 0) return VX_OK;
  const auto* p = static_cast<const unsigned char*>(data);
  st.totalLength += length;
  // bufferedCount stays below 32 between calls. With 20 bytes held and 50 arriving, 12 complete
  // the buffered stripe, 32 more run straight from the input and the last 6 are buffered.
  if (st.bufferedCount + length < kStripe) {
    std::memcpy(st.stripeBuffer + st.bufferedCount, p, length);
    st.bufferedCount += uint32_t(length);
    return VX_OK;
  }
  Lanes l{st.lane1, st.lane2, st.lane3, st.lane4};
  if (st.bufferedCount > 0) {
    const size_t fill = kStripe - st.bufferedCount;
    std::memcpy(st.stripeBuffer + st.bufferedCount, p, fill);
    runStripes(l, st.stripeBuffer, kStripe);
    p += fill;
    length -= fill;
  }
  const size_t used = runStripes(l, p, length);
  st.bufferedCount = uint32_t(length - used);
  std::memcpy(st.stripeBuffer, p + used, st.bufferedCount);
  st.lane1 = l.v1;
  st.lane2 = l.v2;
  st.lane3 = l.v3;
  st.lane4 = l.v4;
  return VX_OK;
}

template <class State>
void digestState(const State& st, void* out, Finish finish) {
  // Works on a copy of the lanes, so more data can be added after a digest has been taken.
  const Lanes l{st.lane1, st.lane2, st.lane3, st.lane4};
  finish(l, st.totalLength, st.seed, st.stripeBuffer, st.bufferedCount, static_cast<unsigned char*>(out));
}

void oneShot(const void* data, size_t length, uint64_t seed, void* out, Finish finish) {
  const auto* p = static_cast<const unsigned char*>(data);
  Lanes l = lanesFromSeed(seed);
  // The tail starts where the stripes ended; for short input that is data itself, with the lanes
  // still at their seeded values.
  const size_t used = length >= kStripe ? runStripes(l, p, length) : 0;
  finish(l, length, seed, p + used, length - used, static_cast<unsigned char*>(out));
}

}  // namespace

void Reset(State128& state, uint64_t seed) { resetState(state, seed); }
void Reset(State256& state, uint64_t seed) { resetState(state, seed); }
int Update(State128& state, const void* data, size_t length) { return updateState(state, data, length); }
int Update(State256& state, const void* data, size_t length) { return updateState(state, data, length); }
void Digest(const State128& state, void* out) { digestState(state, out, finish128); }
void Digest(const State256& state, void* out) { digestState(state, out, finish256); }

void Hash128(const void* data, size_t length, unsigned long long seed, void* out) {
  oneShot(data, length, seed, out, finish128);
}

void Hash256(const void* data, size_t length, unsigned long long seed, void* out) {
  oneShot(data, length, seed, out, finish256);
}

}  // namespace xxHash
