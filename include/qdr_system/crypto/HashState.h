// HashState.h - the streaming states of the library's own 128- and 256-bit
// digests.
//
// Both digests run the stripe stage of XXH64 (its primes, four lanes and
// 32-byte stripes) and then merge the lanes and fold in the tail their own
// way: their values are those of no xxHash function. xxHash::Hasher drives
// these states; xxHash::Hash128 and xxHash::Hash256 are the one-shot forms and
// give the same digest however the bytes are split over Update calls.
//
// What a caller must know: a state is a plain record that owns nothing (copy
// it freely); it must be Reset before its first Update; one user at a time.
// Digests are 64-bit words in host byte order, word 0 first.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>
#include <cstdint>

namespace xxHash {

// The fields of both states, in this order.
struct State128 {
  uint64_t totalLength;  // bytes fed since the last Reset
  uint64_t seed;         // seed of the last Reset
  uint64_t lane1, lane2, lane3, lane4;
  unsigned char stripeBuffer[32];  // bytes of an incomplete stripe
  uint32_t bufferedCount;          // bytes held in stripeBuffer, 0 to 31
};

struct State256 {
  uint64_t totalLength;
  uint64_t seed;
  uint64_t lane1, lane2, lane3, lane4;
  unsigned char stripeBuffer[32];
  uint32_t bufferedCount;
};

// Starts a new message with `seed`.
QDR_API void Reset(State128& state, uint64_t seed);
QDR_API void Reset(State256& state, uint64_t seed);

// Feeds `length` bytes; always VX_OK.
QDR_API int Update(State128& state, const void* data, size_t length);
QDR_API int Update(State256& state, const void* data, size_t length);

// Writes the 16- or 32-byte digest of everything fed since the last Reset;
// the state is not changed, so feeding can go on.
QDR_API void Digest(const State128& state, void* out);
QDR_API void Digest(const State256& state, void* out);

}  // namespace xxHash
