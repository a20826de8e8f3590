// SPDX-License-Identifier: Apache-2.0
// The span coder's body, shared by its builds: each build is a source file
// of its own (span_coder_baseline.cpp, span_coder_avx2.cpp,
// span_coder_avx512.cpp) compiled with its own target flags, whose entry
// points instantiate these templates. Everything here lies in an unnamed
// namespace, so each build's file gets its own copy, compiled for its
// instruction set, and no build's code can stand in for another's at link
// time. So is all it calls: the scan helpers are file-local too, and it
// calls no inline function or template of the standard library (std::min,
// std::countr_zero, std::array's members), whose out-of-line copies every
// file would share; a test checks the builds' objects for shared copies.
// With AVX2 enabled (__AVX2__), the masks and copies go 32 bytes at a time
// and the shifts take a register count without flags; the codes are the
// same in every build, the rules' (raster/span_rules.h).
//
// How the coder finds its way. Only runs of one and two bytes interact
// with an open literal run, and a run of three or more always closes it. So
// the span falls into stretches of short runs, each ended by a run of three
// or more. For the 128 bytes ahead the coder keeps a bit mask, one bit per
// byte, of "equals the next byte", made 16 bytes a compare. Seen from the
// coder's position, the mask ANDed with itself one place on marks the bytes
// that start three equal bytes: its lowest set bit is the next long run, and
// the ones that follow it in the mask give the run's length, with no test of
// single bytes. The ones at even places from the position count the pairs
// the stretch begins with.
//
// A stretch of at most kShortStretch bytes (nearly every one in a halftone)
// is coded without a branch on its content: its leading pairs become repeat
// codes FF v, the rest one literal run. Both are, byte for byte, the source
// shifted by one place with FF over the even places of the pairs and the
// count byte in front of the literal, so the coder copies 64 source bytes
// one place on, patches those few bytes, and moves its output on by the
// bytes that count. These wide stores run past the codes. The codes are put
// together in the writer's room when it holds the most they can take and
// the stores' slack behind them: the stores then land where later codes go,
// and nothing is copied. Otherwise they are put together in a small buffer
// on the stack and handed over exactly, so nothing behind them is written.
// Longer stretches and runs go through plain loops that scan 16 bytes a
// compare.
//
// The last bytes of a span are coded the same way from a copy padded behind
// its end, so that the mask can look ahead; the padding reads as three equal
// bytes, which stops the coder at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/instruction_sets.h"
#include "raster/span_rules.h"
#include "raster/word_scan.h"

#if defined(__AVX2__) && CORVANE_X86_BUILDS
#define CORVANE_SPAN_AVX2 1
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
#else
#define CORVANE_SPAN_AVX2 0
#endif

namespace corvane {
namespace {

inline constexpr uint64_t kEvenBits = 0x5555555555555555ull;

// Bytes of source one mask word covers, and the longest stretch that one
// read of them codes: the stretch and the first two bytes of the run that
// ends it must lie among them.
inline constexpr size_t kMaskWordBytes = 64;
inline constexpr size_t kShortStretch = kMaskWordBytes - 2;
static_assert(kShortStretch == 62);

// The smaller and the larger of two counts, as std::min and std::max give
// them.
template <class T>
constexpr const T& Min(const T& a, const T& b) {
  if (b < a) return b;
  return a;
}
template <class T>
constexpr const T& Max(const T& a, const T& b) {
  if (a < b) return b;
  return a;
}

// ---------------------------------------------------------------------------
// Sinks

// Writes the codes into the buffer at `out`. When `end` is set, the bytes
// from `out` up to it are the writer's own room, and the span coder may put
// its codes together right there.
struct CodeWriter {
  uint8_t* out;
  uint8_t* end = nullptr;

  void Byte(uint8_t value) { *out++ = value; }
  // copies from 1 to 128: 1 - copies; one copy gives 00 v, a literal of one byte.
  void Repeat(size_t copies, uint8_t value) {
    out[0] = static_cast<uint8_t>(1 - copies);
    out[1] = value;
    out += 2;
  }
  // Codes put together in place are already where they belong.
  void Append(const uint8_t* codes, size_t size) {
    if (codes != out) std::memcpy(out, codes, size);
    out += size;
  }
};

// Counts the bytes the writer would write.
struct CodeCounter {
  size_t size = 0;

  void Byte(uint8_t) { size += 1; }
  void Repeat(size_t, uint8_t) { size += 2; }
  void Append(const uint8_t*, size_t count) { size += count; }
};

// Where the span's codes are put together before they go to the sink: the
// writer's own room when it has enough, else a buffer on the stack. A step
// of the coder may store up to kStageSlack bytes beyond its codes.
inline constexpr size_t kStageFill = 1024;
inline constexpr size_t kStageSlack = 256;

struct Stage {
  uint8_t* at;     // the end of the codes put together
  uint8_t* begin;  // their start
  uint8_t* full;   // the codes go to the sink once `at` reaches this
  bool inPlace;    // put together in the writer's room
  uint8_t bytes[kStageFill + kStageSlack];
};

inline void StageOnStack(Stage& stage) {
  stage.begin = stage.at = stage.bytes;
  stage.full = stage.bytes + kStageFill;
  stage.inPlace = false;
}

// A counter has no room of its own.
template <class Sink>
void StageStart(Sink&, Stage& stage, size_t) {
  StageOnStack(stage);
}

// SpanCodesBound, this file's own copy.
constexpr int32_t MostCodeBytes(int32_t n) {
  constexpr auto cut = static_cast<int32_t>(kShortestCutLiteral);
  return n + (n + cut - 1) / cut;
}
constexpr bool MostCodeBytesIsTheBound() {
  for (int32_t n = 0; n <= 65535; ++n) {
    if (MostCodeBytes(n) != SpanCodesBound(n)) return false;
  }
  return true;
}
static_assert(MostCodeBytesIsTheBound());

// In the writer's room when it holds the most the codes of `count` source
// bytes can take and the slack behind them; the wide stores then land in
// room the codes have not reached, and nothing is copied.
inline void StageStart(CodeWriter& writer, Stage& stage, size_t count) {
  const auto most = static_cast<size_t>(MostCodeBytes(static_cast<int32_t>(count)));
  if (writer.end == nullptr || static_cast<size_t>(writer.end - writer.out) < most + kStageSlack) {
    StageOnStack(stage);
    return;
  }
  stage.begin = stage.at = writer.out;
  stage.full = writer.end - kStageSlack;
  stage.inPlace = true;
}

template <class Sink>
void StageFlush(Sink& sink, Stage& stage) {
  sink.Append(stage.begin, static_cast<size_t>(stage.at - stage.begin));
  if (stage.inPlace) {
    stage.begin = stage.at;
  } else {
    stage.at = stage.begin;
  }
}

// Makes sure one more step fits behind the staged codes.
template <class Sink>
void StageMakeRoom(Sink& sink, Stage& stage) {
  if (stage.at >= stage.full) StageFlush(sink, stage);
}

// A repeat code of 1 to 128 copies at `at`; returns the byte after it.
inline uint8_t* PutRepeat(uint8_t* at, size_t copies, uint8_t value) {
  at[0] = static_cast<uint8_t>(1 - copies);
  at[1] = value;
  return at + 2;
}

// ---------------------------------------------------------------------------
// The window coder

// FF at the even places below 2m, for m leading pairs from 0 up (a 16-byte
// piece holds at most 8; a stretch of at most kShortStretch bytes begins
// with at most half as many pairs).
inline constexpr size_t kMostLeadingPairs = kShortStretch / 2;
struct PairMasks {
  uint8_t mask[kMostLeadingPairs + 1][16];
};
constexpr PairMasks MakePairMasks() {
  PairMasks masks{};
  for (size_t m = 0; m <= kMostLeadingPairs; ++m) {
    for (size_t k = 0; k < 2 * m && k < 16; k += 2)
      masks.mask[m][k] = 0xFF;
  }
  return masks;
}
inline constexpr auto kPairMasks = MakePairMasks();

// Bit k set when bytes k and k + 1 are equal, for k from 0 to 63: reads the
// 65 bytes p[0..64].
inline uint64_t EqualNextBits(const uint8_t* p) {
#if CORVANE_SPAN_AVX2
  const __m256i low =
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)));
  const __m256i high =
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33)));
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
#else
  return scan::EqualNextBits(p);
#endif
}

// Copies `count` (at most 128) bytes; in 16-byte pieces, which may store up
// to 15 bytes past them, when `readable` source bytes allow the reads.
inline void CopyLiteralBytes(uint8_t* to, const uint8_t* from, size_t count, size_t readable) {
#if CORVANE_SCAN_SSE2
  if ((count + 15) / 16 * 16 <= readable) {
    for (size_t k = 0; k < count; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    }
    return;
  }
#else
  (void)readable;
#endif
  std::memcpy(to, from, count);
}

// ---------------------------------------------------------------------------
// Plain scans, for long stretches and long runs

// Where the next run of three or more equal bytes starts, at or after `from`;
// `count` when there is none. Started where no such run began just before,
// the position found is the first byte of its run.
inline size_t FindRunOfThree(const uint8_t* source, size_t from, size_t count) {
  size_t i = from;
#if CORVANE_SCAN_SSE2
  for (; i + 18 <= count; i += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(source + i);
    const __m128i here = _mm_loadu_si128(at);
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 2));
    const __m128i three = _mm_and_si128(_mm_cmpeq_epi8(here, next), _mm_cmpeq_epi8(next, after));
    if (const int hits = _mm_movemask_epi8(three)) {
      return i + static_cast<size_t>(scan::CountTrailingZeros(static_cast<uint32_t>(hits)));
    }
  }
#else
  // Lane k of (w0 ^ w1) | (w1 ^ w2), with w1 and w2 the words one and two
  // bytes further on, is zero exactly when bytes k, k + 1 and k + 2 are equal.
  for (; i + 10 <= count; i += 8) {
    const uint64_t next = scan::LoadWord(source + i + 1);
    const uint64_t differ =
        (scan::LoadWord(source + i) ^ next) | (next ^ scan::LoadWord(source + i + 2));
    if (const uint64_t hits = scan::ZeroLanes(differ)) {
      return i + static_cast<size_t>(scan::FirstNonZeroLane(hits));
    }
  }
#endif
  for (; i + 2 < count; ++i) {
    if (source[i] == source[i + 1] && source[i] == source[i + 2]) return i;
  }
  return count;
}

// The length of the run that starts at `from`.
inline size_t RunLength(const uint8_t* source, size_t from, size_t count) {
  const uint8_t value = source[from];
  size_t i = from + 1;
#if CORVANE_SCAN_SSE2
  const __m128i repeated = _mm_set1_epi8(static_cast<char>(value));
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, repeated));
    if (same != 0xFFFF) {
      return i + static_cast<size_t>(scan::CountTrailingOnes(static_cast<uint32_t>(same))) - from;
    }
  }
#else
  const uint64_t repeated = value * 0x0101010101010101ull;
  for (; i + 8 <= count; i += 8) {
    if (const uint64_t differ = scan::LoadWord(source + i) ^ repeated) {
      return i + static_cast<size_t>(scan::FirstNonZeroLane(differ)) - from;
    }
  }
#endif
  while (i < count && source[i] == value)
    ++i;
  return i - from;
}

// The bytes a literal run opened at source[0] takes, when the `available`
// bytes ahead consist of runs of one and two bytes only. While the literal
// holds at most 125 bytes every run joins it, so a stretch of at most 127
// bytes joins whole, and a longer one gives at least 126 bytes without
// looking. From there the literal grows a byte at a time: the first byte of
// a pair stops it at 126 or 127 bytes (count 7D or 7E; the pair opens the
// next literal), any other byte joins, closing it at 128. The byte at 126 may
// be the second of a pair begun at 125; such a pair joins by the rules, and
// so does that byte here, as it differs from the byte after it.
inline size_t LiteralLength(const uint8_t* source, size_t available) {
  if (available <= kLiteralJoinLimit) return available;
  size_t length = kLiteralJoinLimit - 1;
  while (length < kMaxLiteral &&
         !(length + 1 < available && source[length] == source[length + 1])) {
    ++length;
  }
  return length;
}

// Codes the bytes from..to-1, which hold no three equal bytes in a row and
// end where a run ends, into the stage. No literal run is open at `from`. A
// pair met with no literal open is a repeat code; a single byte opens a
// literal run. Source bytes up to `readable` may be read.
template <class Sink>
void CodeLongStretch(Sink& sink, Stage& stage, const uint8_t* source, size_t from, size_t to,
                     size_t readable) {
  bool literalOpen = false;
  for (size_t i = from; i < to;) {
    StageMakeRoom(sink, stage);
    if (!literalOpen && i + 1 < to && source[i] == source[i + 1]) {
      stage.at = PutRepeat(stage.at, 2, source[i]);
      i += 2;
      continue;
    }
    const size_t length = LiteralLength(source + i, to - i);
    stage.at[0] = static_cast<uint8_t>(length - 1);
    CopyLiteralBytes(stage.at + 1, source + i, length, readable - i);
    stage.at += length + 1;
    i += length;
    // Short of 128 bytes, a literal stops only for a pair that no longer fits;
    // that pair opens the next literal run.
    literalOpen = length < kMaxLiteral;
  }
}

// Codes the run of three or more that starts at `from`, `copies` bytes of
// `value` (CodeRunOf) or as long as it goes (CodeLongRun), as repeat codes
// and returns where coding goes on: after the run, or at its last byte when
// a single copy is left over, which then opens a literal run (the byte after
// it differs).
template <class Sink>
size_t CodeRunOf(Sink& sink, Stage& stage, uint8_t value, size_t from, size_t copies) {
  const size_t after = from + copies;
  for (; copies > kMaxRepeat; copies -= kMaxRepeat) {
    StageMakeRoom(sink, stage);
    stage.at = PutRepeat(stage.at, kMaxRepeat, value);
  }
  if (copies == 1) return after - 1;
  stage.at = PutRepeat(stage.at, copies, value);
  return after;
}

template <class Sink>
size_t CodeLongRun(Sink& sink, Stage& stage, const uint8_t* source, size_t from, size_t count) {
  return CodeRunOf(sink, stage, source[from], from, RunLength(source, from, count));
}

// Codes a stretch of `length` bytes (at most kShortStretch) of short runs, with no
// literal open, at `at`: the stretch's `pairs` leading pairs as FF v each,
// then the rest as one literal run. Reads the 64 bytes source[0..63]; stores
// up to 80 bytes from `at`. Returns the end of the codes. The repeat code of
// the run of three or more behind the stretch then needs only its count
// byte: the copy puts source byte t at at + 1 + t, so the run's second byte
// already stands just behind the returned end, as does its first one when no
// literal precedes it.
inline uint8_t* PutShortStretch(uint8_t* at, const uint8_t* source, size_t pairs, size_t length) {
#if CORVANE_SPAN_AVX2
  const __m256i front = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 1), front);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 33),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32)));
  const __m128i first = _mm256_castsi256_si128(front);
#elif CORVANE_SCAN_SSE2
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 1), first);
  for (size_t c = 1; c < 4; ++c) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 1 + 16 * c),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * c)));
  }
#endif
#if CORVANE_SCAN_SSE2
  // The source one place on, with FF over the even places of the pairs.
  const auto mask = [](size_t m) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairMasks.mask[m]));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                   _mm_or_si128(_mm_slli_si128(first, 1), mask(pairs)));
  if (pairs > 8) [[unlikely]] {
    for (size_t k = 16; k < 2 * pairs; k += 16) {
      const __m128i shifted = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k - 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k),
                       _mm_or_si128(shifted, mask(pairs - k / 2)));
    }
  }
#else
  std::memcpy(at + 1, source, 64);
  for (size_t k = 0; k < 2 * pairs; k += 2)
    at[k] = 0xFF;
#endif
  const size_t literal = length - 2 * pairs;
  at[2 * pairs] = static_cast<uint8_t>(literal - 1);  // overwritten when there is no literal
  return at + length + (literal != 0 ? 1 : 0);
}

// Bytes the two mask windows read from their first byte: two mask words
// and the byte after them.
inline constexpr size_t kWindowReach = 2 * kMaskWordBytes + 1;

// 64 mask bits from bit k of the pair lo, hi (k from 0 to 63).
inline uint64_t BitsFrom(uint64_t lo, uint64_t hi, size_t k) {
  return (lo >> k) | ((hi << 1) << (63 - k));
}

// Codes source[from..end) through the mask windows while they can be read
// (source bytes up to `readable`). No literal is open at `from`, and no run
// of three began just before it. Returns `end` when the span is coded, or a
// position from which the rest is to be coded in the same way, fewer than
// kWindowReach bytes before `readable`. In a padded tail (kTail) three equal
// bytes follow the end, which stops the coder there.
template <bool kTail, class Sink>
size_t CodeByWindows(Sink& sink, Stage& stage, const uint8_t* source, size_t from, size_t end,
                     size_t readable) {
  if (from + kWindowReach > readable) return from;
  const size_t lastBase = readable - kWindowReach;
  size_t i = from;
  size_t base = i;
  // Bit k: byte base + k equals the byte after it; lo for the 64 bytes from
  // base, hi for the 64 after them.
  uint64_t lo = EqualNextBits(source + base);
  uint64_t hi = EqualNextBits(source + base + 64);
  uint8_t* at = stage.at;
  uint8_t* const full = stage.full;
  for (;;) {
    if (at >= full) {
      stage.at = at;
      StageFlush(sink, stage);
      at = stage.at;
    }
    // From byte i on: which bytes equal the next (64 exact bits), and which
    // start three equal bytes (63 exact bits; the top one reads as no).
    const uint64_t equal = BitsFrom(lo, hi, i - base);
    const uint64_t three = equal & (equal >> 1);
    size_t resume;
    if (three == 0) [[unlikely]] {
      // No run of three begins among the next 63 bytes.
      const size_t run = FindRunOfThree(source, i + 63, end);
      stage.at = at;
      CodeLongStretch(sink, stage, source, i, run, readable);
      if (run == end) return end;
      resume = CodeLongRun(sink, stage, source, run, end);
      at = stage.at;
    } else {
      const auto run = static_cast<unsigned>(scan::CountTrailingZeros(three));
      // Pairs at the even places from i; bit 63 only stops the count.
      const auto pairs = Min(static_cast<unsigned>(scan::CountTrailingZeros((~equal & kEvenBits) |
                                                                            (uint64_t{1} << 63))),
                             run) >>
                         1;
      at = PutShortStretch(at, source + i, pairs, run);
      if constexpr (kTail) {
        if (i + run == end) {
          stage.at = at;
          return end;
        }
      }
      const uint64_t differs = ~equal >> run;
      if (differs != 0) [[likely]] {
        // The run ends inside the window: at most 64 copies, one code.
        const size_t copies = static_cast<size_t>(scan::CountTrailingZeros(differs)) + 1;
        at[0] = static_cast<uint8_t>(1 - copies);
        at += 2;
        i += run + copies;
        while (i - base >= 64) {
          base += 64;
          lo = hi;
          if (base > lastBase) {
            stage.at = at;
            return i;
          }
          scan::ReadAhead(source + base + 64);
          hi = EqualNextBits(source + base + 64);
        }
        continue;
      }
      stage.at = at;
      resume = CodeLongRun(sink, stage, source, i + run, end);
      at = stage.at;
    }
    // After a long stretch or run the windows start again where coding goes on.
    i = resume;
    base = i;
    if (base > lastBase) {
      stage.at = at;
      return i;
    }
    lo = EqualNextBits(source + base);
    hi = EqualNextBits(source + base + 64);
  }
}

// Codes `count` source bytes: the window coder on the span itself while its
// windows fit, then on a padded copy of the last bytes.
template <class Sink>
void CodeSpan(Sink& sink, const uint8_t* source, size_t count) {
  Stage stage;
  StageStart(sink, stage, count);
  const size_t done = CodeByWindows<false>(sink, stage, source, 0, count, count);
  if (done < count) {
    // Fewer than kWindowReach bytes are left. Behind them the copy holds
    // one byte value unlike the span's last: no run reaches into it, and it
    // reads as three equal bytes at the end.
    uint8_t tail[2 * kWindowReach + 16];
    const size_t rest = count - done;
    std::memcpy(tail, source + done, rest);
    std::memset(tail + rest, tail[rest - 1] ^ 1, sizeof tail - rest);
    CodeByWindows<true>(sink, stage, tail, 0, rest, sizeof tail);
  }
  StageFlush(sink, stage);
}

}  // namespace
}  // namespace corvane
