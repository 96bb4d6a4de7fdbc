// BenchInput.h - the deterministic input bytes of the crypto benchmarks.
#pragma once

#include <cstddef>
#include <vector>

namespace crypto_bench {

inline std::vector<unsigned char> pattern(size_t size) {
  std::vector<unsigned char> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<unsigned char>(i * 131 + 7);
  return v;
}

}  // namespace crypto_bench
