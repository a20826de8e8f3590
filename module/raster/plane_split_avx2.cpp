// SPDX-License-Identifier: Apache-2.0
// The split's AVX2 build: compiled with the AVX2 target flag and run only
// where the processor has it. Each output byte is the high nibble's value
// shuffled from one table ORed with the low nibble's from another, 32 source
// bytes at a time.
#include "raster/instruction_sets.h"
#include "raster/split_tables.h"

#if CORVANE_X86_BUILDS
#if !defined(__AVX2__)
#error "the split's AVX2 build is compiled with its target flag (see CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "raster/word_scan.h"

namespace corvane::split_builds {

int32_t SplitBytesAvx2(const NibbleTables& tables, const uint8_t* source, int32_t from, int32_t to,
                       uint8_t* first, uint8_t* second) {
  const __m256i nibbles = _mm256_set1_epi8(0x0F);
  const __m256i firstLow =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.low[0])));
  const __m256i firstHigh = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.high[0])));
  const __m256i secondLow =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.low[1])));
  const __m256i secondHigh = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.high[1])));
  int32_t k = from;
  for (; to - k >= 32; k += 32) {
    scan::ReadAhead(source + k);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
    const __m256i low = _mm256_and_si256(bytes, nibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibbles);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(first + k),
        _mm256_or_si256(_mm256_shuffle_epi8(firstHigh, high), _mm256_shuffle_epi8(firstLow, low)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second + k),
                        _mm256_or_si256(_mm256_shuffle_epi8(secondHigh, high),
                                        _mm256_shuffle_epi8(secondLow, low)));
  }
  return k;
}

}  // namespace corvane::split_builds
#endif
