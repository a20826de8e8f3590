// SPDX-License-Identifier: Apache-2.0
// Word- and vector-wide looks at raster bytes, shared by the extent finder
// and the line encoder: several bytes are loaded at once and compared, and
// the answer comes back as a bit per byte, byte k of memory at bit k, so
// that counting zero bits finds the first byte in question.
//
// x86-64 always has SSE2, so it is used there (16 bytes a compare); every
// other target, and a build with CORVANE_PORTABLE_SCANS defined, gets plain
// 64-bit words, which give the same bits.
//
// The processor-specific builds of the span coder and the split use these
// helpers too, compiled with their own target flags. So everything here lies
// in an unnamed namespace: each file gets its own copies, and the linker can
// never keep a copy built for AVX where a baseline file calls one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)) && !defined(CORVANE_PORTABLE_SCANS)
#include <emmintrin.h>
#define CORVANE_SCAN_SSE2 1
#endif

namespace corvane::scan {
namespace {

// How far ahead of a scan's reads it asks for raster bytes. A host's raster
// lies line after line, so the bytes two kilobytes on belong to the lines
// the host sends next; asking for them while the present line is read keeps
// their cache misses, and the crossings into new memory pages, off the path
// of the reads that follow. The forward extent scan, the span coders' first
// pass over a span and the split ask as they go.
inline constexpr uintptr_t kReadAhead = 2048;

// Asks the processor to start loading the bytes at `address`. A hint only:
// the address may lie anywhere, a prefetch never faults, and nothing is
// read through it.
inline void Prefetch(uintptr_t address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(reinterpret_cast<const void*>(address));
#elif CORVANE_SCAN_SSE2
  _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
#else
  (void)address;
#endif
}

// Asks for the bytes kReadAhead past `bytes`.
inline void ReadAhead(const uint8_t* bytes) {
  Prefetch(reinterpret_cast<uintptr_t>(bytes) + kReadAhead);
}

// Eight bytes as one word; memcpy makes the unaligned load legal and
// compiles to a single move.
inline uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Bit counts with the results of std::countr_zero, std::countl_zero and
// std::popcount (the word's width for a zero word). Those are templates,
// whose out-of-line copies every file shares; under GCC and Clang these are
// the builtins the library itself uses, so each file keeps its own.
#if defined(__GNUC__) || defined(__clang__)
inline int CountTrailingZeros(uint32_t word) {
  return word == 0 ? 32 : __builtin_ctz(word);
}
inline int CountTrailingZeros(uint64_t word) {
  return word == 0 ? 64 : __builtin_ctzll(word);
}
inline int CountLeadingZeros(uint64_t word) {
  return word == 0 ? 64 : __builtin_clzll(word);
}
inline int CountOnes(uint64_t word) {
  return __builtin_popcountll(word);
}
#else
inline int CountTrailingZeros(uint32_t word) {
  return std::countr_zero(word);
}
inline int CountTrailingZeros(uint64_t word) {
  return std::countr_zero(word);
}
inline int CountLeadingZeros(uint64_t word) {
  return std::countl_zero(word);
}
inline int CountOnes(uint64_t word) {
  return std::popcount(word);
}
#endif
inline int CountTrailingOnes(uint32_t word) {
  return CountTrailingZeros(static_cast<uint32_t>(~word));
}
inline int CountTrailingOnes(uint64_t word) {
  return CountTrailingZeros(~word);
}

// Memory index (0..7) of the first non-zero byte of a non-zero word.
inline int32_t FirstNonZeroLane(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return CountTrailingZeros(word) >> 3;
  return CountLeadingZeros(word) >> 3;
}

// Memory index (0..7) of the last non-zero byte of a non-zero word.
inline int32_t LastNonZeroLane(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return 7 - (CountLeadingZeros(word) >> 3);
  return 7 - (CountTrailingZeros(word) >> 3);
}

// 80 in every byte of the word that is 00, 00 in every other byte. Exact, with
// no false hits: a lane's low seven bits plus 7F stay below 100, so no carry
// crosses into the next lane.
inline uint64_t ZeroLanes(uint64_t word) {
  constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLowSeven) + kLowSeven) | word | kLowSeven);
}

// The lanes of a ZeroLanes result as eight bits, memory byte k at bit k.
inline uint32_t LaneBits(uint64_t lanes) {
  if constexpr (std::endian::native == std::endian::little) {
    // Bit 8k of lanes >> 7 is lane k; the multiplier gathers bit 8k into
    // bit 56 + k without carries between the products.
    return static_cast<uint32_t>(((lanes >> 7) * 0x0102040810204080ull) >> 56);
  }
  uint32_t bits = 0;
  for (int k = 0; k < 8; ++k)
    bits |= static_cast<uint32_t>((lanes >> (63 - 8 * k)) & 1) << k;
  return bits;
}

// Bit k set when bytes k and k + 1 are equal, for k from 0 to 63: reads the
// 65 bytes p[0..64].
inline uint64_t EqualNextBits(const uint8_t* p) {
#if CORVANE_SCAN_SSE2
  const auto equal16 = [p](int at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
    return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)))};
  };
  return equal16(0) | equal16(16) << 16 | equal16(32) << 32 | equal16(48) << 48;
#else
  uint64_t bits = 0;
  for (int c = 0; c < 8; ++c) {
    const uint64_t differ = LoadWord(p + 8 * c) ^ LoadWord(p + 8 * c + 1);
    bits |= uint64_t{LaneBits(ZeroLanes(differ))} << (8 * c);
  }
  return bits;
#endif
}

// Whether any of the 64 bytes p[0..63] is non-zero.
inline bool AnyNonZero64(const uint8_t* p) {
#if CORVANE_SCAN_SSE2
  const auto* v = reinterpret_cast<const __m128i*>(p);
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                   _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
#else
  uint64_t any = 0;
  for (int c = 0; c < 8; ++c)
    any |= LoadWord(p + 8 * c);
  return any != 0;
#endif
}

// Bit k set when byte k of p[0..63] is non-zero.
inline uint64_t NonZeroBits64(const uint8_t* p) {
#if CORVANE_SCAN_SSE2
  uint64_t zero = 0;
  for (int c = 0; c < 4; ++c) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c));
    zero |= uint64_t{static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())))}
            << (16 * c);
  }
  return ~zero;
#else
  uint64_t zero = 0;
  for (int c = 0; c < 8; ++c)
    zero |= uint64_t{LaneBits(ZeroLanes(LoadWord(p + 8 * c)))} << (8 * c);
  return ~zero;
#endif
}

}  // namespace
}  // namespace corvane::scan
