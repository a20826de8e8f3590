// SPDX-License-Identifier: Apache-2.0
// The separation kernels' body, shared by their builds: each build is a
// source file of its own (separation_kernels_baseline.cpp, _avx2.cpp,
// _avx512.cpp) compiled with its own target flags, whose entry point picks
// among these templates. Everything here lies in an unnamed namespace, so
// that each build's file gets its own copy, compiled for its instruction
// set, and no build's code can stand in for another's at link time. So is
// all it calls: it reads the tables as plain arrays and calls no inline
// function or template of the standard library or of other headers (the
// curves' operator(), std::min, std::array's members), whose out-of-line
// copies every file would share; a test checks the builds' objects for that.
//
// Each pixel takes one of three roads (separation_engine.h). The kernel
// works on blocks of 256 pixels: paper white is found eight bytes at a time
// and takes white's inks, worked out once; a pixel that repeats the one
// before it (solid text, rules, fills) takes that one's inks (but for
// 8-bit device CMYK, whose inks are read from tables as fast); every other
// pixel is separated. With AVX2 or AVX-512 (__AVX2__, __AVX512BW__), 8-bit
// RGB on the Separate road and 8-bit CMYK on the Device road are separated
// eight or sixteen pixels at a time, each lane doing by table lookups
// (gathers) what the one-pixel code does, to the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/separation_kernels.h"

#if CORVANE_HOST_X86_BUILDS && (defined(__AVX2__) || defined(__AVX512BW__))
// GCC 12 takes the undefined source operand of some AVX-512 intrinsics for
// an uninitialised variable once they are inlined; the warnings concern the
// header's code, not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif

namespace corvane::host {
namespace {

constexpr uint32_t kFull = 65535;
constexpr uint32_t kNeutralSpread = kKernelNeutralRange;

inline uint32_t Min(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}
inline uint32_t Max(uint32_t a, uint32_t b) {
  return a < b ? b : a;
}

// A curve of 4097 points at v (0 .. 65535), as CurveTable reads it.
inline uint32_t CurveAt(const uint16_t* points, uint32_t v) {
  const uint32_t t = v * 65537u;
  const uint32_t index = t >> 20;
  const uint32_t fraction = (t >> 4) & 0xFFFFu;
  const uint32_t low = points[index];
  const uint32_t high = points[index + 1];
  if (high >= low) return (low + (((high - low) * fraction + 32768u) >> 16)) & 0xFFFFu;
  return (low - (((low - high) * fraction + 32768u) >> 16)) & 0xFFFFu;
}

constexpr bool IsBytes(PixelFormat f) {
  return f == PixelFormat::Gray8 || f == PixelFormat::Rgb8 || f == PixelFormat::Cmyk8;
}
constexpr bool IsGrayFormat(PixelFormat f) {
  return f == PixelFormat::Gray8 || f == PixelFormat::Gray16;
}
constexpr bool IsRgbFormat(PixelFormat f) {
  return f == PixelFormat::Rgb8 || f == PixelFormat::Rgb16;
}
constexpr bool IsCmykFormat(PixelFormat f) {
  return f == PixelFormat::Cmyk8 || f == PixelFormat::Cmyk16;
}
constexpr size_t PixelBytesOf(PixelFormat f) {
  return (f == PixelFormat::Gray8)    ? 1
         : (f == PixelFormat::Gray16) ? 2
         : (f == PixelFormat::Rgb8)   ? 3
         : (f == PixelFormat::Rgb16)  ? 6
         : (f == PixelFormat::Cmyk8)  ? 4
                                      : 8;
}

// Sample ch of the pixel at `pixel`, on 0 .. 65535.
template <PixelFormat kFormat>
inline uint32_t SampleOf(const uint8_t* pixel, int ch) {
  if constexpr (IsBytes(kFormat)) {
    return pixel[ch] * 257u;
  } else {
    uint16_t value;
    std::memcpy(&value, pixel + 2 * ch, sizeof value);
    return value;
  }
}

// The luminance of linear R, G, B (srgb_tables.h's weights).
inline uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
  return (13933u * r + 46871u * g + 4732u * b + 32768u) >> 16;
}

// The inks of a pixel of C, M, Y (0 .. 65535) that lies near the neutral
// axis (weight 1 .. 65536), its grey component on black: between the rich
// separation's removal and black and the whole grey component, by how
// neutral the pixel is; what differs from the grey (the pixel's colour)
// stays on C, M and Y.
inline void SeparateNearNeutral(const SeparationTables& t, uint32_t c, uint32_t m, uint32_t y,
                                uint32_t grey, uint32_t weight, uint32_t ink[5]) {
  const uint32_t richRemoved = CurveAt(t.underColour, grey);
  const uint32_t removed =
      richRemoved + static_cast<uint32_t>((uint64_t{grey - richRemoved} * weight) >> 16);
  const uint32_t richBlack = CurveAt(t.blackGeneration, grey);
  const uint32_t black =
      richBlack + static_cast<uint32_t>((uint64_t{grey - Min(grey, richBlack)} * weight) >> 16);
  ink[0] = CurveAt(t.ink[0], c - removed);
  ink[1] = CurveAt(t.ink[1], m - removed);
  ink[2] = CurveAt(t.ink[2], y - removed);
  ink[3] = CurveAt(t.neutralBlackCurve[0], black);
  ink[4] = CurveAt(t.neutralBlackCurve[1], black);
}

template <PixelFormat kFormat, SeparationRoad kRoad>
inline void SeparatePixel(const SeparationTables& t, const uint8_t* pixel, uint32_t ink[5]) {
  if constexpr (IsBytes(kFormat) && kRoad == SeparationRoad::Device) {
    const SeparationByteCurves& bytes = *t.bytes;
    ink[0] = bytes.ink[0][pixel[0]];
    ink[1] = bytes.ink[1][pixel[1]];
    ink[2] = bytes.ink[2][pixel[2]];
    ink[3] = bytes.ink[3][pixel[3]];
    ink[4] = bytes.ink[4][pixel[3]];
  } else if constexpr (IsBytes(kFormat) && kRoad == SeparationRoad::Separate) {
    const SeparationByteCurves& bytes = *t.bytes;
    uint32_t c, m, y;
    if constexpr (kFormat == PixelFormat::Gray8) {
      c = m = y = 255u - pixel[0];
    } else {
      c = 255u - pixel[0];
      m = 255u - pixel[1];
      y = 255u - pixel[2];
    }
    const uint32_t grey = Min(c, Min(m, y));
    if (t.neutralBlack && grey != 0) {
      const uint32_t spread = Max(c, Max(m, y)) - grey;
      if (spread == 0) {
        // A grey: black alone, from its own tables (C, M and Y at their
        // curves' start, which only a user's curve lifts above no ink).
        ink[0] = bytes.colourAfterRemoval[0][0];
        ink[1] = bytes.colourAfterRemoval[1][0];
        ink[2] = bytes.colourAfterRemoval[2][0];
        ink[3] = bytes.neutralInk[0][grey];
        ink[4] = bytes.neutralInk[1][grey];
        return;
      }
      const uint32_t weight = bytes.neutralWeight[spread];
      if (weight != 0) {
        // As SeparateNearNeutral, from the tables of 8-bit values and of
        // every 1/4096 of the scale.
        const uint32_t g = grey * 257;
        const uint32_t richRemoved = bytes.underColour[grey];
        const uint32_t removed = richRemoved + (((g - richRemoved) * weight) >> 16);
        const uint32_t richBlack = bytes.blackGeneration[grey];
        const uint32_t black = richBlack + (((g - richBlack) * weight) >> 16);
        ink[0] = bytes.colourAfterRemoval[0][(c * 257 - removed) >> 4];
        ink[1] = bytes.colourAfterRemoval[1][(m * 257 - removed) >> 4];
        ink[2] = bytes.colourAfterRemoval[2][(y * 257 - removed) >> 4];
        ink[3] = bytes.neutralBlackSteps[0][black >> 4];
        ink[4] = bytes.neutralBlackSteps[1][black >> 4];
        return;
      }
    }
    const uint32_t removed = bytes.underColour[grey];
    ink[0] = bytes.colourAfterRemoval[0][(c * 257 - removed) >> 4];
    ink[1] = bytes.colourAfterRemoval[1][(m * 257 - removed) >> 4];
    ink[2] = bytes.colourAfterRemoval[2][(y * 257 - removed) >> 4];
    ink[3] = bytes.ink[3][grey];
    ink[4] = bytes.ink[4][grey];
  } else if constexpr (kFormat == PixelFormat::Gray8 && kRoad == SeparationRoad::Luminance) {
    const SeparationByteCurves& bytes = *t.bytes;
    ink[0] = ink[1] = ink[2] = 0;
    ink[3] = bytes.ink[3][255 - pixel[0]];
    ink[4] = bytes.ink[4][255 - pixel[0]];
  } else if constexpr (kRoad == SeparationRoad::Device) {
    ink[0] = CurveAt(t.ink[0], SampleOf<kFormat>(pixel, 0));
    ink[1] = CurveAt(t.ink[1], SampleOf<kFormat>(pixel, 1));
    ink[2] = CurveAt(t.ink[2], SampleOf<kFormat>(pixel, 2));
    const uint32_t black = SampleOf<kFormat>(pixel, 3);
    ink[3] = CurveAt(t.ink[3], black);
    ink[4] = CurveAt(t.ink[4], black);
  } else {
    uint32_t c, m, y;
    if constexpr (IsGrayFormat(kFormat)) {
      c = m = y = kFull - SampleOf<kFormat>(pixel, 0);
    } else if constexpr (IsRgbFormat(kFormat)) {
      c = kFull - SampleOf<kFormat>(pixel, 0);
      m = kFull - SampleOf<kFormat>(pixel, 1);
      y = kFull - SampleOf<kFormat>(pixel, 2);
    } else {
      // Device CMYK seen as light: each colour's reflectance under its black.
      const uint32_t white = kFull - SampleOf<kFormat>(pixel, 3);
      c = kFull - ((kFull - SampleOf<kFormat>(pixel, 0)) * white + 32767) / kFull;
      m = kFull - ((kFull - SampleOf<kFormat>(pixel, 1)) * white + 32767) / kFull;
      y = kFull - ((kFull - SampleOf<kFormat>(pixel, 2)) * white + 32767) / kFull;
    }
    if constexpr (kRoad == SeparationRoad::Separate) {
      const uint32_t grey = Min(c, Min(m, y));
      if (t.neutralBlack && grey != 0) {
        const uint32_t spread = Max(c, Max(m, y)) - grey;
        if (spread < kNeutralSpread) {
          SeparateNearNeutral(t, c, m, y, grey, ((kNeutralSpread - spread) << 16) / kNeutralSpread,
                              ink);
          return;
        }
      }
      const uint32_t removed = CurveAt(t.underColour, grey);
      ink[0] = CurveAt(t.ink[0], c - removed);
      ink[1] = CurveAt(t.ink[1], m - removed);
      ink[2] = CurveAt(t.ink[2], y - removed);
      ink[3] = CurveAt(t.ink[3], grey);
      ink[4] = CurveAt(t.ink[4], grey);
    } else {
      uint32_t black;
      if constexpr (IsGrayFormat(kFormat)) {
        black = c;
      } else {
        uint32_t r, g, b;
        if constexpr (kFormat == PixelFormat::Rgb8) {
          r = t.srgbLinearOf8[pixel[0]];
          g = t.srgbLinearOf8[pixel[1]];
          b = t.srgbLinearOf8[pixel[2]];
        } else {
          r = CurveAt(t.srgbLinearOf16, kFull - c);
          g = CurveAt(t.srgbLinearOf16, kFull - m);
          b = CurveAt(t.srgbLinearOf16, kFull - y);
        }
        black = kFull - CurveAt(t.srgbEncodedOfLinear, Luminance(r, g, b));
      }
      ink[0] = ink[1] = ink[2] = 0;
      ink[3] = CurveAt(t.ink[3], black);
      ink[4] = CurveAt(t.ink[4], black);
    }
  }
}

// Brings a pixel whose total ink is over the limit down to it: the colours
// under the black give way first; when the black alone is over it, every
// ink gives way alike. Kept out of the loop, where few pixels come.
[[gnu::noinline]] void GiveWay(uint32_t ink[5], uint32_t total, uint32_t limit) {
  const uint32_t blacks = ink[3] + ink[4];
  if (blacks >= limit) {
    for (int i = 0; i < 5; ++i)
      ink[i] = static_cast<uint32_t>(uint64_t{ink[i]} * limit / total);
  } else {
    const uint32_t room = limit - blacks;
    const uint32_t colours = total - blacks;
    for (int i = 0; i < 3; ++i)
      ink[i] = static_cast<uint32_t>(uint64_t{ink[i]} * room / colours);
  }
}

// Holds the total ink of a pixel to the limit.
inline void LimitInk(uint32_t ink[5], uint32_t limit) {
  const uint32_t total = ink[0] + ink[1] + ink[2] + ink[3] + ink[4];
  if (total > limit) [[unlikely]] {
    GiveWay(ink, total, limit);
  }
}

// The place of the lowest set bit of a word that is not zero; the first
// differing byte of two words read from memory is the lowest in memory.
inline size_t FirstDifferingByte(uint64_t differs) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<size_t>(__builtin_clzll(differs)) / 8;
#else
  return static_cast<size_t>(__builtin_ctzll(differs)) / 8;
#endif
}

// How many whole pixels from `pixels` on, at most `most`, have every byte
// equal to kWhite: eight bytes compared at a time.
template <size_t kPixelBytes, uint8_t kWhite>
inline int WhitePixels(const uint8_t* pixels, size_t most) {
  const size_t bytes = most * kPixelBytes;
  constexpr uint64_t kPattern = kWhite ? ~uint64_t{0} : 0;
  size_t b = 0;
  while (b + 8 <= bytes) {
    uint64_t word;
    std::memcpy(&word, pixels + b, sizeof word);
    const uint64_t differs = word ^ kPattern;
    if (differs != 0) return static_cast<int>((b + FirstDifferingByte(differs)) / kPixelBytes);
    b += 8;
  }
  while (b < bytes && pixels[b] == kWhite)
    ++b;
  return static_cast<int>(b / kPixelBytes);
}

// Whether all `count` pixels are paper white: the common case of a page's
// margins and the space between lines of text. The bytes are read in one
// pass with no exit, which the compiler turns into vector compares (a block
// is a kilobyte at most, already in the cache).
template <size_t kPixelBytes, uint8_t kWhite>
inline bool AllWhite(const uint8_t* pixels, size_t count) {
  const size_t bytes = count * kPixelBytes;
  uint8_t differs = 0;
  for (size_t b = 0; b < bytes; ++b)
    differs |= static_cast<uint8_t>(pixels[b] ^ kWhite);
  return differs == 0;
}

// How many whole pixels from `pixels` on, at most `most`, repeat the pixel
// just before them: a run repeats its pixel when every byte equals the byte
// one pixel back, so eight bytes are compared with the eight one pixel back
// at a time.
template <size_t kPixelBytes>
inline int RepeatedPixels(const uint8_t* pixels, size_t most) {
  const size_t bytes = most * kPixelBytes;
  const uint8_t* before = pixels - kPixelBytes;
  size_t b = 0;
  while (b + 8 <= bytes) {
    uint64_t word, back;
    std::memcpy(&word, pixels + b, sizeof word);
    std::memcpy(&back, before + b, sizeof back);
    const uint64_t differs = word ^ back;
    if (differs != 0) return static_cast<int>((b + FirstDifferingByte(differs)) / kPixelBytes);
    b += 8;
  }
  while (b < bytes && pixels[b] == before[b])
    ++b;
  return static_cast<int>(b / kPixelBytes);
}

// The pixels of the kernel's blocks, and the room behind a block's row that
// a fill may write past its end.
constexpr int kBlockPixels = 256;
constexpr int kFillStep = 8;
using InkBlock = uint16_t[5][kBlockPixels + kFillStep];

// Puts the same inks on `count` pixels of the block from place i on, eight
// at a time: what it writes past them, up to seven places, the pixels that
// follow write again.
inline void FillInks(InkBlock& block, int i, int count, const uint16_t inks[5]) {
  for (int k = 0; k < 5; ++k) {
    uint16_t* to = &block[k][i];
    const uint16_t value = inks[k];
    for (int j = 0; j < count; j += kFillStep) {
      for (int s = 0; s < kFillStep; ++s)
        to[j + s] = value;
    }
  }
}

// Copies n tones, sixteen bytes at a time (a block's row is short: the
// string copy a compiler puts in for memcpy costs more than it moves).
inline void CopyTones(uint16_t* to, const uint16_t* from, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8)
    std::memcpy(to + j, from + j, 16);
  for (; j < n; ++j)
    to[j] = from[j];
}

// Holds the pixels of block places i .. i + lanes - 1 whose bits are set in
// `over` to the ink limit, as the one-pixel code does.
inline void LimitLanes(InkBlock& block, int i, uint32_t over, uint32_t limit) {
  while (over != 0) {
    const int lane = __builtin_ctz(over);
    over &= over - 1;
    uint32_t ink[5];
    for (int k = 0; k < 5; ++k)
      ink[k] = block[k][i + lane];
    LimitInk(ink, limit);
    for (int k = 0; k < 5; ++k)
      block[k][i + lane] = static_cast<uint16_t>(ink[k]);
  }
}

// --- Vector lanes ------------------------------------------------------------

#if CORVANE_HOST_X86_BUILDS && defined(__AVX512BW__) && defined(__AVX512F__)
#define CORVANE_SEPARATION_LANES 1
// Sixteen 32-bit lanes.
struct Lanes {
  using V = __m512i;
  using Mask = __mmask16;
  static constexpr int kCount = 16;
  static V Set(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_epi32(a, b); }
  static V MulLo(V a, V b) { return _mm512_mullo_epi32(a, b); }
  static V Min(V a, V b) { return _mm512_min_epu32(a, b); }
  static V Max(V a, V b) { return _mm512_max_epu32(a, b); }
  static V MaxSigned(V a, V b) { return _mm512_max_epi32(a, b); }
  static V And(V a, V b) { return _mm512_and_si512(a, b); }
  template <int kShift>
  static V Right(V a) {
    return _mm512_srli_epi32(a, kShift);
  }
  static Mask Equal(V a, V b) { return _mm512_cmpeq_epu32_mask(a, b); }
  static Mask Above(V a, V b) { return _mm512_cmpgt_epu32_mask(a, b); }
  static Mask Both(Mask a, Mask b) { return static_cast<Mask>(a & b); }
  static uint32_t Bits(Mask m) { return m; }
  // ifTrue where m is set, ifFalse elsewhere.
  static V Select(Mask m, V ifTrue, V ifFalse) {
    return _mm512_mask_blend_epi32(m, ifFalse, ifTrue);
  }
  // 16-bit table values at the lanes' places (32 bits read, the high half
  // dropped).
  static V Gather16(const uint16_t* table, V index) {
    return _mm512_and_si512(_mm512_i32gather_epi32(index, table, 2), Set(0xFFFF));
  }
  static V Gather32(const uint32_t* table, V index) {
    return _mm512_i32gather_epi32(index, table, 4);
  }
  // Pixels of 3 bytes: lane j holds pixel j's bytes, nothing on top; no
  // byte past the last pixel is read. Each quarter takes 12 bytes, then
  // each 3 of them go to a lane of their own.
  static V LoadTriples(const uint8_t* pixels) {
    const V bytes = _mm512_maskz_loadu_epi8(0x0000FFFFFFFFFFFFull, pixels);
    const V quarters = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0), bytes);
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm512_shuffle_epi8(quarters, _mm512_broadcast_i32x4(spread));
  }
  static V LoadQuads(const uint8_t* pixels) { return _mm512_loadu_si512(pixels); }
  static void Store16(uint16_t* to, V v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtepi32_epi16(v));
  }
};
#elif CORVANE_HOST_X86_BUILDS && defined(__AVX2__)
#define CORVANE_SEPARATION_LANES 1
// Eight 32-bit lanes; a mask is a lane of all ones or all zeros.
struct Lanes {
  using V = __m256i;
  using Mask = __m256i;
  static constexpr int kCount = 8;
  static V Set(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V MulLo(V a, V b) { return _mm256_mullo_epi32(a, b); }
  static V Min(V a, V b) { return _mm256_min_epu32(a, b); }
  static V Max(V a, V b) { return _mm256_max_epu32(a, b); }
  static V MaxSigned(V a, V b) { return _mm256_max_epi32(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  template <int kShift>
  static V Right(V a) {
    return _mm256_srli_epi32(a, kShift);
  }
  static Mask Equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  // Unsigned a > b: a differs from the larger of the two.
  static Mask Above(V a, V b) {
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(a, b), b), Set(~0u));
  }
  static Mask Both(Mask a, Mask b) { return _mm256_and_si256(a, b); }
  static uint32_t Bits(Mask m) {
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
  }
  static V Select(Mask m, V ifTrue, V ifFalse) { return _mm256_blendv_epi8(ifFalse, ifTrue, m); }
  static V Gather16(const uint16_t* table, V index) {
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 2),
                            Set(0xFFFF));
  }
  static V Gather32(const uint32_t* table, V index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
  }
  // As above: six 32-bit words read, no byte past the last pixel.
  static V LoadTriples(const uint8_t* pixels) {
    const V bytes = _mm256_maskload_epi32(reinterpret_cast<const int*>(pixels),
                                          _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0));
    const V halves = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
    const V spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                      -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(halves, spread);
  }
  static V LoadQuads(const uint8_t* pixels) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  }
  static void Store16(uint16_t* to, V v) {
    // Pack to 16 bits (every value fits), then the two halves together.
    const __m256i packed = _mm256_packus_epi32(v, v);
    const __m256i ordered = _mm256_permute4x64_epi64(packed, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(ordered));
  }
};
#else
#define CORVANE_SEPARATION_LANES 0
#endif

#if CORVANE_SEPARATION_LANES
// Lanes::kCount pixels of 8-bit RGB on the Separate road into block places
// i on, as SeparatePixel<Rgb8, Separate> does each.
inline void SeparateRgbLanes(const SeparationTables& t, const uint8_t* pixels, InkBlock& block,
                             int i) {
  using L = Lanes;
  using V = L::V;
  const SeparationByteCurves& bytes = *t.bytes;
  const V byte = L::Set(255);
  const V samples = L::LoadTriples(pixels);
  const V c = L::Sub(byte, L::And(samples, byte));
  const V m = L::Sub(byte, L::And(L::Right<8>(samples), byte));
  const V y = L::Sub(byte, L::And(L::Right<16>(samples), byte));
  const V grey = L::Min(c, L::Min(m, y));
  const V scale = L::Set(257);
  const V g = L::MulLo(grey, scale);
  const V low = L::Set(0xFFFF);
  const V removalAndBlack = L::Gather32(bytes.removalAndBlack, grey);
  const V richRemoved = L::And(removalAndBlack, low);
  V removed = richRemoved;
  V blackPlace = grey;
  if (t.neutralBlack) {
    // The weight of the neutral axis: none off it and at no grey, all on
    // it, which makes the removal and the black the whole grey component.
    // With the range 8192 of 65535 (a spread of 32 of 255), the weight's
    // table is 65536 - 2056 * spread, down to nothing.
    static_assert(kNeutralSpread == 8192, "the weight is worked out for this range");
    const V zero = L::Set(0);
    const V spread = L::Sub(L::Max(c, L::Max(m, y)), grey);
    const V weight =
        L::Select(L::Equal(grey, zero), zero,
                  L::MaxSigned(L::Sub(L::Set(65536), L::MulLo(spread, L::Set(2056))), zero));
    const auto nearAxis = L::Above(weight, zero);
    removed = L::Add(richRemoved, L::Right<16>(L::MulLo(L::Sub(g, richRemoved), weight)));
    const V richBlack = L::Right<16>(removalAndBlack);
    const V black = L::Add(richBlack, L::Right<16>(L::MulLo(L::Sub(g, richBlack), weight)));
    blackPlace = L::Select(
        nearAxis, L::Add(L::Set(SeparationByteCurves::kNearNeutralAt), L::Right<4>(black)), grey);
    blackPlace = L::Select(L::Both(nearAxis, L::Equal(spread, zero)),
                           L::Add(L::Set(SeparationByteCurves::kNeutralGreyAt), grey), blackPlace);
  }
  const V ink0 =
      L::Gather16(bytes.colourAfterRemoval[0], L::Right<4>(L::Sub(L::MulLo(c, scale), removed)));
  const V ink1 =
      L::Gather16(bytes.colourAfterRemoval[1], L::Right<4>(L::Sub(L::MulLo(m, scale), removed)));
  const V ink2 =
      L::Gather16(bytes.colourAfterRemoval[2], L::Right<4>(L::Sub(L::MulLo(y, scale), removed)));
  const V blacks = L::Gather32(bytes.blacksByPlace, blackPlace);
  const V ink3 = L::And(blacks, low);
  const V ink4 = L::Right<16>(blacks);
  L::Store16(&block[0][i], ink0);
  L::Store16(&block[1][i], ink1);
  L::Store16(&block[2][i], ink2);
  L::Store16(&block[3][i], ink3);
  L::Store16(&block[4][i], ink4);
  if (t.limitApplies) {
    const V total = L::Add(L::Add(L::Add(ink0, ink1), L::Add(ink2, ink3)), ink4);
    const uint32_t over = L::Bits(L::Above(total, L::Set(t.inkLimit)));
    if (over != 0) [[unlikely]] {
      LimitLanes(block, i, over, t.inkLimit);
    }
  }
}

#if defined(__AVX512BW__)
// Thirty-two pixels of 8-bit CMYK on the Device road, as
// SeparatePixel<Cmyk8, Device> does each. A table of 256 16-bit values is
// eight registers; the value at each 16-bit lane's sample is picked by
// permutes among pairs of them and blends by the sample's top two bits,
// with no reads from memory.
constexpr int kCmykLanes = 32;

inline __m512i LookUpWords(const uint16_t* table, __m512i samples) {
  const __m512i t0 = _mm512_loadu_si512(table);
  const __m512i t1 = _mm512_loadu_si512(table + 32);
  const __m512i t2 = _mm512_loadu_si512(table + 64);
  const __m512i t3 = _mm512_loadu_si512(table + 96);
  const __m512i t4 = _mm512_loadu_si512(table + 128);
  const __m512i t5 = _mm512_loadu_si512(table + 160);
  const __m512i t6 = _mm512_loadu_si512(table + 192);
  const __m512i t7 = _mm512_loadu_si512(table + 224);
  const __mmask32 bit6 = _mm512_test_epi16_mask(samples, _mm512_set1_epi16(64));
  const __mmask32 bit7 = _mm512_test_epi16_mask(samples, _mm512_set1_epi16(128));
  const __m512i low = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(t0, samples, t1),
                                              _mm512_permutex2var_epi16(t2, samples, t3));
  const __m512i high = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(t4, samples, t5),
                                               _mm512_permutex2var_epi16(t6, samples, t7));
  return _mm512_mask_blend_epi16(bit7, low, high);
}

// Which of 16 pixels' five inks (16-bit lanes 0 .. 15 of each, widened)
// add up to more than the limit.
inline uint32_t OverLimit(const __m256i ink[5], uint32_t limit) {
  __m512i total = _mm512_cvtepu16_epi32(ink[0]);
  for (int k = 1; k < 5; ++k)
    total = _mm512_add_epi32(total, _mm512_cvtepu16_epi32(ink[k]));
  return _mm512_cmpgt_epu32_mask(total, _mm512_set1_epi32(static_cast<int>(limit)));
}

inline void SeparateCmykLanes(const SeparationTables& t, const uint8_t* pixels, InkBlock& block,
                              int i) {
  const SeparationByteCurves& bytes = *t.bytes;
  const __m512i first = _mm512_loadu_si512(pixels);        // pixels 0 .. 15
  const __m512i second = _mm512_loadu_si512(pixels + 64);  // pixels 16 .. 31
  // Packing 32-bit lanes to 16 bits goes by 128-bit quarters, four pixels
  // of each source at a time: put pixels 8q .. 8q + 3 in quarter q of one
  // and 8q + 4 .. 8q + 7 in quarter q of the other, so the packed words
  // come out in pixel order.
  const __m512i front =
      _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 4, 5, 8, 9, 12, 13), second);
  const __m512i back =
      _mm512_permutex2var_epi64(first, _mm512_setr_epi64(2, 3, 6, 7, 10, 11, 14, 15), second);
  const __m512i byte = _mm512_set1_epi32(255);
  auto channel = [&](int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    return _mm512_packus_epi32(_mm512_and_si512(_mm512_srl_epi32(front, count), byte),
                               _mm512_and_si512(_mm512_srl_epi32(back, count), byte));
  };
  const __m512i black = channel(24);
  const __m512i ink[5] = {LookUpWords(bytes.ink[0], channel(0)),
                          LookUpWords(bytes.ink[1], channel(8)),
                          LookUpWords(bytes.ink[2], channel(16)), LookUpWords(bytes.ink[3], black),
                          LookUpWords(bytes.ink[4], black)};
  for (int k = 0; k < 5; ++k)
    _mm512_storeu_si512(&block[k][i], ink[k]);
  if (t.limitApplies) {
    __m256i low[5], high[5];
    for (int k = 0; k < 5; ++k) {
      low[k] = _mm512_castsi512_si256(ink[k]);
      high[k] = _mm512_extracti64x4_epi64(ink[k], 1);
    }
    const uint32_t over = OverLimit(low, t.inkLimit) | (OverLimit(high, t.inkLimit) << 16);
    if (over != 0) [[unlikely]] {
      LimitLanes(block, i, over, t.inkLimit);
    }
  }
}
#else
constexpr int kCmykLanes = Lanes::kCount;

// Lanes::kCount pixels of 8-bit CMYK on the Device road, as
// SeparatePixel<Cmyk8, Device> does each.
inline void SeparateCmykLanes(const SeparationTables& t, const uint8_t* pixels, InkBlock& block,
                              int i) {
  using L = Lanes;
  using V = L::V;
  const SeparationByteCurves& bytes = *t.bytes;
  const V byte = L::Set(255);
  const V samples = L::LoadQuads(pixels);
  const V black = L::Right<24>(samples);
  const V ink0 = L::Gather16(bytes.ink[0], L::And(samples, byte));
  const V ink1 = L::Gather16(bytes.ink[1], L::And(L::Right<8>(samples), byte));
  const V ink2 = L::Gather16(bytes.ink[2], L::And(L::Right<16>(samples), byte));
  const V ink3 = L::Gather16(bytes.ink[3], black);
  const V ink4 = L::Gather16(bytes.ink[4], black);
  L::Store16(&block[0][i], ink0);
  L::Store16(&block[1][i], ink1);
  L::Store16(&block[2][i], ink2);
  L::Store16(&block[3][i], ink3);
  L::Store16(&block[4][i], ink4);
  if (t.limitApplies) {
    const V total = L::Add(L::Add(L::Add(ink0, ink1), L::Add(ink2, ink3)), ink4);
    const uint32_t over = L::Bits(L::Above(total, L::Set(t.inkLimit)));
    if (over != 0) [[unlikely]] {
      LimitLanes(block, i, over, t.inkLimit);
    }
  }
}
#endif
#endif

// Whether this build separates pixels of kFormat on kRoad in lanes.
template <PixelFormat kFormat, SeparationRoad kRoad>
constexpr bool InLanes() {
#if CORVANE_SEPARATION_LANES
  return (kFormat == PixelFormat::Rgb8 && kRoad == SeparationRoad::Separate) ||
         (kFormat == PixelFormat::Cmyk8 && kRoad == SeparationRoad::Device);
#else
  return false;
#endif
}

template <PixelFormat kFormat, SeparationRoad kRoad>
void RunKernel(const SeparationTables& t, const uint8_t* pixels, int count, uint16_t* const* tones,
               int offset) {
  constexpr size_t kPixelBytes = PixelBytesOf(kFormat);
  // The inks of a run of pixels are worked out into a small block on the
  // stack (a fixed place for every ink, so the loop keeps no pointers), then
  // the mode's inks are copied to their planes.
  InkBlock block;
  const uint32_t limit = t.inkLimit;
  const bool limited = t.limitApplies;
  // Paper white, the most common pixel of a page, is found many bytes at a
  // time and takes the inks of white, worked out once.
  constexpr uint8_t kWhiteByte = IsCmykFormat(kFormat) ? 0x00 : 0xFF;
  uint16_t white[5];
  {
    uint8_t pixel[8];
    std::memset(pixel, kWhiteByte, sizeof pixel);
    uint32_t ink[5];
    SeparatePixel<kFormat, kRoad>(t, pixel, ink);
    if (limited) LimitInk(ink, limit);
    for (int k = 0; k < 5; ++k)
      white[k] = static_cast<uint16_t>(ink[k]);
  }
  // So is any pixel that repeats the one before it (solid text, rules, flat
  // fills): a run takes the inks of the pixel it repeats, separated once.
  // Not 8-bit device CMYK, whose inks are five reads of tables by its bytes:
  // read directly they cost less than finding the run (a seventh less on
  // the benchmark's document page, the same on a photo).
  constexpr bool kFindRuns = !(kFormat == PixelFormat::Cmyk8 && kRoad == SeparationRoad::Device);
  // The inks of the last pixel of a block, for a run that goes on into the
  // next.
  uint16_t last[5] = {};
  for (int x0 = 0; x0 < count; x0 += kBlockPixels) {
    const int n = count - x0 < kBlockPixels ? count - x0 : kBlockPixels;
    const uint8_t* run = pixels + kPixelBytes * static_cast<size_t>(x0);
    if (*run == kWhiteByte && AllWhite<kPixelBytes, kWhiteByte>(run, static_cast<size_t>(n))) {
      // A block of paper white: white's inks straight into the planes.
      for (int p = 0; p < t.planeCount; ++p) {
        uint16_t* to = tones[p] + offset + x0;
        const uint16_t value = white[t.planeInk[p]];
        for (int j = 0; j < n; ++j)
          to[j] = value;
      }
      for (int k = 0; k < 5; ++k)
        last[k] = white[k];
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const uint8_t* pixel = run + kPixelBytes * static_cast<size_t>(i);
      if (*pixel == kWhiteByte) {
        const int whites = WhitePixels<kPixelBytes, kWhiteByte>(pixel, static_cast<size_t>(n - i));
        if (whites > 0) {
          FillInks(block, i, whites, white);
          i += whites - 1;
          continue;
        }
      }
      if (kFindRuns && x0 + i > 0 && std::memcmp(pixel, pixel - kPixelBytes, kPixelBytes) == 0) {
        const int repeats = RepeatedPixels<kPixelBytes>(pixel, static_cast<size_t>(n - i));
        if (i > 0) {
          for (int k = 0; k < 5; ++k)
            last[k] = block[k][i - 1];
        }
        FillInks(block, i, repeats, last);
        i += repeats - 1;
        continue;
      }
#if CORVANE_SEPARATION_LANES
      if constexpr (InLanes<kFormat, kRoad>()) {
        constexpr int kLanes = kFormat == PixelFormat::Cmyk8 ? kCmykLanes : Lanes::kCount;
        if (i + kLanes <= n) {
          if constexpr (kFormat == PixelFormat::Rgb8) {
            SeparateRgbLanes(t, pixel, block, i);
          } else {
            SeparateCmykLanes(t, pixel, block, i);
          }
          i += kLanes - 1;
          continue;
        }
      }
#endif
      uint32_t ink[5];
      SeparatePixel<kFormat, kRoad>(t, pixel, ink);
      if (limited) LimitInk(ink, limit);
      for (int k = 0; k < 5; ++k)
        block[k][i] = static_cast<uint16_t>(ink[k]);
    }
    for (int k = 0; k < 5; ++k)
      last[k] = block[k][n - 1];
    for (int p = 0; p < t.planeCount; ++p)
      CopyTones(tones[p] + offset + x0, block[t.planeInk[p]], n);
  }
}

// The kernel for what it reads and its road.
SeparationKernel ChooseKernel(PixelFormat stage, SeparationRoad road) {
  using F = PixelFormat;
  using R = SeparationRoad;
#define CORVANE_KERNEL_FOR(format_, road_) \
  if (stage == F::format_ && road == R::road_) return &RunKernel<F::format_, R::road_>;
  CORVANE_KERNEL_FOR(Gray8, Separate)
  CORVANE_KERNEL_FOR(Gray16, Separate)
  CORVANE_KERNEL_FOR(Rgb8, Separate)
  CORVANE_KERNEL_FOR(Rgb16, Separate)
  CORVANE_KERNEL_FOR(Cmyk8, Device)
  CORVANE_KERNEL_FOR(Cmyk16, Device)
  CORVANE_KERNEL_FOR(Gray8, Luminance)
  CORVANE_KERNEL_FOR(Gray16, Luminance)
  CORVANE_KERNEL_FOR(Rgb8, Luminance)
  CORVANE_KERNEL_FOR(Rgb16, Luminance)
  CORVANE_KERNEL_FOR(Cmyk8, Luminance)
  CORVANE_KERNEL_FOR(Cmyk16, Luminance)
#undef CORVANE_KERNEL_FOR
  return nullptr;
}

}  // namespace
}  // namespace corvane::host
