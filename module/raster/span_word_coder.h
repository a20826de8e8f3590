// SPDX-License-Identifier: Apache-2.0
// The word coder: the span coder for processors with AVX-512 VBMI2, built
// by span_coder_avx512.cpp. It uses the helpers of the shared body for what
// is rare in a halftone, and like them lies in an unnamed namespace.
//
// It codes the span 64 bytes at a time with no loop over runs. From the
// span's bits of "equals the next byte" a few word operations tell, for
// each of the 64 bytes, what the grouping rules make of it:
//
//   - a byte of a run of three or more: its first byte gives the repeat code
//     (count and value), the others give nothing;
//   - a byte of the pairs that begin a stretch of short runs, before its
//     first single byte: the first of each pair gives FF and the value, the
//     second nothing;
//   - any other byte of a stretch belongs to the stretch's literal run: it
//     gives itself, and the literal's first byte gives the count byte first.
//
// The leading pairs of every stretch are found at once by one addition: in
// the mask of paired bytes, adding the stretch starts that are paired
// carries through exactly the leading pairs. These masks are made for eight
// words at a time, one word in each 64-bit lane of a vector, with the carry
// of the addition passed from lane to lane by one more addition of lane
// masks. Every byte then stands for a prefix byte and itself, either of
// which is kept or not. The prefixes (FF, a repeat count or a literal
// count) are made in a vector, the counts from the lane of each run's or
// literal's end, paired with its start by a compress and an expand. The 128
// candidate bytes are interleaved and the kept ones compressed together.
//
// Those rules hold while no literal exceeds 127 bytes and no run 128. A
// longer one covers the whole next word. A run that goes on through the
// next word is coded as one repeat code when it ends early enough in the
// word after; when it goes on further, or a literal reaches through the
// next word too far, the coder codes up to the start of that piece and
// hands over to a run-by-run coder. That one codes the long piece and hands
// back just after a run that no long run follows.
//
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/span_coder_body.h"

#if !defined(__AVX512VBMI2__) || !defined(__AVX512BW__) || !CORVANE_SPAN_AVX2
#error "the word coder is compiled with the AVX-512 target flags (see CMakeLists.txt)"
#endif

namespace corvane {
namespace {

inline constexpr size_t kMaxSpanWords = (65535 + 63) / 64;

// Counted from the first byte of the word in which a piece starts, at byte
// 63 - z: a run that ends at byte 128 + t holds 66 + t + z bytes, and a
// literal that ends at byte 127 + r holds 65 + r + z. Above these sums the
// piece is longer than one code takes.
inline constexpr size_t kLongRunSum = kMaxRepeat - 66;
inline constexpr size_t kLongLiteralSum = kLiteralJoinLimit - 65;
static_assert(kLongRunSum == 62 && kLongLiteralSum == 62);
// Words read past the span's last word, for the lookahead of the last
// eight words classified.
inline constexpr size_t kWordsPast = 11;
// The equality bits of a span, with the word before it (no byte there).
inline constexpr size_t kEqualBitsWords = 1 + kMaxSpanWords + kWordsPast;

// The bits below `n` (0 to 64).
inline uint64_t LowBits(size_t n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// The 64 bytes of word w of the span, those past its end read as zero; the
// loads are masked, so nothing past the end is touched.
inline __m512i WordBytes(const uint8_t* source, size_t count, size_t w) {
  const size_t base = 64 * w;
  return _mm512_maskz_loadu_epi8(LowBits(count - base), source + base);
}

// Fills `equal` (bit k of word w: byte 64w + k equals byte 64w + k + 1) for
// the span's words and kWordsPast after them; equal[-1] must be writable.
// The span's last byte has no equal after it, and every bit past it is set:
// the bytes past the end read as one long run, which ends the coding there.
inline void FillEqualBits(const uint8_t* source, size_t count, uint64_t* equal) {
  equal[-1] = 0;
  // Words whose 65 bytes (with the first of the next word) lie in the span.
  const size_t direct = count >= 65 ? (count - 65) / 64 + 1 : 0;
  for (size_t w = 0; w < direct; ++w) {
    scan::ReadAhead(source + 64 * w);
    equal[w] = EqualNextBits(source + 64 * w);
  }
  // The word or two at the end, read under masks of the bytes in the span.
  const size_t words = (count + 63) / 64;
  for (size_t w = direct; w < words; ++w) {
    const size_t inSpan = count - 64 * w;  // 1 to 64
    const __m512i bytes = WordBytes(source, count, w);
    const __m512i next = _mm512_maskz_loadu_epi8(LowBits(inSpan - 1), source + 64 * w + 1);
    const uint64_t same = _mm512_cmpeq_epi8_mask(bytes, next);
    equal[w] = (same & LowBits(inSpan - 1)) | ~LowBits(inSpan);
  }
  for (size_t w = words; w < words + kWordsPast; ++w)
    equal[w] = ~uint64_t{0};
}

// The 64 equality bits from position `at` on.
inline uint64_t EqualFrom(const uint64_t* equal, size_t at) {
  return BitsFrom(equal[at / 64], equal[at / 64 + 1], at % 64);
}

// Bits of a word marking the first of three equal bytes, from its own
// equality bits and those of the next word.
inline uint64_t ThreeBits(uint64_t word, uint64_t after) {
  return word & ((word >> 1) | (after << 63));
}

// The bytes of word w that belong to runs of three or more.
inline uint64_t RunBytes(const uint64_t* equal, size_t w) {
  const uint64_t* at = equal + w;  // at[-1] is readable, word 0 too
  const uint64_t three = ThreeBits(at[0], at[1]);
  const uint64_t before = ThreeBits(at[-1], at[0]);
  return three | (three << 1) | (three << 2) | (before >> 63) | (before >> 62);
}

// ---------------------------------------------------------------------------
// Eight words at a time, one in each 64-bit lane

inline __m512i Or(__m512i a, __m512i b) {
  return _mm512_or_si512(a, b);
}
inline __m512i And(__m512i a, __m512i b) {
  return _mm512_and_si512(a, b);
}
// a & ~b
inline __m512i AndNot(__m512i a, __m512i b) {
  return _mm512_andnot_si512(b, a);
}
inline __m512i Not(__m512i a) {
  return _mm512_ternarylogic_epi64(a, a, a, 0x55);
}
inline __m512i Ones() {
  return _mm512_set1_epi64(-1);
}
// Shifts every lane toward its high bits (Up) or its low bits (Down).
template <unsigned kBits>
inline __m512i Up(__m512i v) {
  return _mm512_slli_epi64(v, kBits);
}
template <unsigned kBits>
inline __m512i Down(__m512i v) {
  return _mm512_srli_epi64(v, kBits);
}

// Lane by lane, as ThreeBits.
inline __m512i ThreeLanes(__m512i word, __m512i after) {
  return And(word, Or(Down<1>(word), Up<63>(after)));
}

// Lane by lane, the run bytes from the three bits of a word and the word
// before it.
inline __m512i RunLanes(__m512i three, __m512i threeBefore) {
  const __m512i own = Or(three, Or(Up<1>(three), Up<2>(three)));
  return Or(own, Or(Down<63>(threeBefore), Down<62>(threeBefore)));
}

// Lane by lane, the trailing zero bits (64 for none).
inline __m512i TrailingZeros(__m512i x) {
  return _mm512_popcnt_epi64(AndNot(_mm512_sub_epi64(x, _mm512_set1_epi64(1)), x));
}

// Word i + 1 in lane i (lane 7 is left over).
inline __m512i NextLane(__m512i v) {
  return _mm512_alignr_epi64(v, v, 1);
}

// What the word coder needs of eight words w0 .. w0 + 7, lane i for word
// w0 + i, bit k for byte k of the word. The lookahead of lane 7 is not
// known, so only lanes 0 to 6 are coded; lane 7 is classified again as
// lane 0 of the next eight.
struct WordCodes {
  alignas(64) uint64_t starts[8];      // first bytes of runs and literals
  alignas(64) uint64_t ends[8];        // their last bytes, of those begun in the word
  alignas(64) uint64_t runStart[8];    // first bytes of runs of three or more
  alignas(64) uint64_t pairs[8];       // first bytes of leading pairs
  alignas(64) uint64_t literal[8];     // bytes coded in literal runs
  alignas(64) uint64_t keepPrefix[8];  // bytes whose prefix is coded
  alignas(64) uint64_t keepByte[8];    // bytes coded themselves
  alignas(64) uint64_t later[8];       // the end of a run or literal going on past the word
  uint32_t handOver;                   // lanes 0..6 that begin a piece too long to code
  uint32_t pairCarry;                  // leading pairs go on from lane 6 into lane 7
};

// Classifies words w0 .. w0 + 7. `pairCarry` tells that leading pairs go on
// into word w0 from the word before, and `literalBefore` is the literal
// mask of that word.
inline void ClassifyWords(const uint64_t* equal, size_t w0, uint32_t pairCarry,
                          uint64_t literalBefore, WordCodes* codes) {
  const __m512i before = _mm512_loadu_si512(equal + w0 - 1);
  const __m512i word = _mm512_loadu_si512(equal + w0);
  const __m512i after = _mm512_loadu_si512(equal + w0 + 1);

  const __m512i threeBefore = ThreeLanes(before, word);
  const __m512i three = ThreeLanes(word, after);
  const __m512i equalBefore = Or(Up<1>(word), Down<63>(before));
  const __m512i runStart = AndNot(three, equalBefore);
  const __m512i run = RunLanes(three, threeBefore);
  const __m512i runEnd = AndNot(run, word);
  const __m512i stretch = Not(run);
  const __m512i pairFirst = And(stretch, word);
  const __m512i paired = Or(pairFirst, And(stretch, equalBefore));
  // Whether the byte before the word is in a stretch; the span's first
  // byte has none before it.
  __m512i stretchBefore =
      Down<63>(Not(Or(threeBefore, Or(Up<1>(threeBefore), Up<2>(threeBefore)))));
  if (w0 == 0) stretchBefore = _mm512_maskz_mov_epi64(0xFE, stretchBefore);
  const __m512i stretchStart = AndNot(stretch, Or(Up<1>(stretch), stretchBefore));

  // Adding the paired stretch starts to the paired bytes, with the carry
  // passed from word to word: a lane carries into the next when its own
  // sum overflows, or when a carry comes in and its sum is all ones. The
  // carries into lanes follow from those two masks by one addition.
  __m512i sum = _mm512_add_epi64(paired, And(stretchStart, paired));
  const uint32_t overflows = _mm512_cmplt_epu64_mask(sum, paired);
  const uint32_t allOnes = _mm512_cmpeq_epi64_mask(sum, Ones());
  const uint32_t carries = (allOnes + ((overflows << 1) | pairCarry)) ^ allOnes;
  sum = _mm512_mask_add_epi64(sum, static_cast<__mmask8>(carries), sum, _mm512_set1_epi64(1));
  const __m512i leading = And(_mm512_xor_si512(sum, paired), paired);
  const __m512i pairs = And(leading, pairFirst);
  const __m512i literal = AndNot(stretch, leading);

  const __m512i literalPrevious =
      _mm512_alignr_epi64(literal, _mm512_set1_epi64(static_cast<int64_t>(literalBefore)), 7);
  const __m512i literalNext = NextLane(literal);
  const __m512i literalStart = AndNot(literal, Or(Up<1>(literal), Down<63>(literalPrevious)));
  const __m512i literalEnd = AndNot(literal, Or(Down<1>(literal), Up<63>(literalNext)));
  const __m512i starts = Or(runStart, literalStart);
  // The ends at or after the first start.
  const __m512i firstStart = And(starts, _mm512_sub_epi64(_mm512_setzero_si512(), starts));
  const __m512i ends =
      AndNot(Or(runEnd, literalEnd), _mm512_sub_epi64(firstStart, _mm512_set1_epi64(1)));

  // Where the run or literal that goes on into the next word ends: a run
  // at its first unequal byte; a literal where the next word's literal
  // stops, or, when it fills that word, at the first run in the word after.
  const __m512i runGoesOn = _mm512_add_epi64(TrailingZeros(Not(after)), _mm512_set1_epi64(64));
  const __m512i literalGoesOn =
      _mm512_add_epi64(TrailingZeros(Not(literalNext)), _mm512_set1_epi64(63));
  const __mmask8 runAtEnd = _mm512_test_epi64_mask(run, _mm512_set1_epi64(INT64_MIN));
  const __mmask8 literalFillsNext =
      _mm512_mask_cmpeq_epi64_mask(static_cast<__mmask8>(~runAtEnd), literalNext, Ones());
  __m512i later = _mm512_mask_blend_epi64(runAtEnd, literalGoesOn, runGoesOn);

  // A run that goes on through the whole next word ends in the word after
  // it, at 128 + t (t trailing ones of that word's equality bits), or later
  // still. From its start at 63 - z (z leading zeros of the run starts) it
  // is longer than 128 bytes when t + z > kLongRunSum; only then is it handed over
  // (a run begun in an earlier word has no start here, z = 64, and always is).
  // A literal filling the next word is longer than 127 when from its start
  // at 63 - z (z leading zeros of the literal starts) to its end at 127 + r
  // (r the first run byte of the word after) there are more than 127 bytes:
  // r + z > kLongLiteralSum.
  const __mmask8 runThroughNext = _mm512_mask_cmpeq_epi64_mask(
      _mm512_mask_test_epi64_mask(runAtEnd, word, _mm512_set1_epi64(INT64_MIN)), after, Ones());
  // Both need the equality bits of the word after next.
  const __m512i after2 = _mm512_loadu_si512(equal + w0 + 2);
  __mmask8 longRun = 0;
  if (runThroughNext != 0) [[unlikely]] {
    const __m512i runEndAfterNext = TrailingZeros(Not(after2));
    later = _mm512_mask_add_epi64(later, runThroughNext, runEndAfterNext, _mm512_set1_epi64(128));
    longRun = _mm512_mask_cmpgt_epu64_mask(
        runThroughNext, _mm512_add_epi64(runEndAfterNext, _mm512_lzcnt_epi64(runStart)),
        _mm512_set1_epi64(kLongRunSum));
  }
  __mmask8 longLiteral = 0;
  if (literalFillsNext != 0) [[unlikely]] {
    const __m512i after3 = _mm512_loadu_si512(equal + w0 + 3);
    const __m512i runAfterNext = RunLanes(ThreeLanes(after2, after3), ThreeLanes(after, after2));
    const __m512i runOffset = TrailingZeros(runAfterNext);
    later = _mm512_mask_mov_epi64(later, literalFillsNext,
                                  _mm512_add_epi64(runOffset, _mm512_set1_epi64(127)));
    longLiteral = _mm512_mask_cmpgt_epu64_mask(
        _mm512_mask_test_epi64_mask(literalFillsNext, literalStart, literalStart),
        _mm512_add_epi64(runOffset, _mm512_lzcnt_epi64(literalStart)),
        _mm512_set1_epi64(kLongLiteralSum));
  }
  codes->handOver = static_cast<uint32_t>(longRun | longLiteral) & 0x7F;
  codes->pairCarry = (carries >> 7) & 1;

  _mm512_store_si512(codes->starts, starts);
  _mm512_store_si512(codes->ends, ends);
  _mm512_store_si512(codes->runStart, runStart);
  _mm512_store_si512(codes->pairs, pairs);
  _mm512_store_si512(codes->literal, literal);
  _mm512_store_si512(codes->keepPrefix, Or(Or(runStart, pairs), literalStart));
  _mm512_store_si512(codes->keepByte, Or(Or(runStart, pairs), literal));
  _mm512_store_si512(codes->later, later);
}

// Lane k holds k.
alignas(64) inline constexpr uint8_t kLaneIndex[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// Interleaves prefixes (lanes 0..63) and bytes (64..127): prefix k, byte k.
struct Interleave {
  alignas(64) uint8_t lane[128];
};
constexpr Interleave MakeInterleave() {
  Interleave order{};
  for (size_t k = 0; k < 64; ++k) {
    order.lane[2 * k] = static_cast<uint8_t>(k);
    order.lane[2 * k + 1] = static_cast<uint8_t>(64 + k);
  }
  return order;
}
inline constexpr Interleave kInterleave = MakeInterleave();

// Spreads the low 32 bits of `bits` over the even (odd false) or odd
// places of 64.
inline uint64_t Spread(uint64_t bits, bool odd) {
  return _pdep_u64(bits & 0xFFFFFFFFu, odd ? ~kEvenBits : kEvenBits);
}

// Writes the codes of lane i of `codes`, whose 64 source bytes are
// `source`, at `at` and returns their end; stores up to 128 bytes from
// `at`.
inline uint8_t* PutWordCodes(uint8_t* at, __m512i source, const WordCodes& codes, size_t i,
                             uint64_t keep) {
  const __m512i lanes = _mm512_load_si512(kLaneIndex);
  // For the lane of each start, the lane of its end: pieces do not nest,
  // so the i-th start pairs with the i-th end; a piece that goes on past
  // the word ends at `later`.
  const __m512i packed = _mm512_mask_compress_epi8(
      _mm512_set1_epi8(static_cast<char>(codes.later[i])), codes.ends[i], lanes);
  const __m512i end = _mm512_maskz_expand_epi8(codes.starts[i], packed);
  // A run of c bytes from k ends at k + c - 1: its code 1 - c is k - end.
  // A literal of n bytes from k ends at k + n - 1: its count n - 1 is end - k.
  __m512i prefix = _mm512_mask_blend_epi8(codes.runStart[i], _mm512_sub_epi8(end, lanes),
                                          _mm512_sub_epi8(lanes, end));
  prefix = _mm512_mask_mov_epi8(prefix, codes.pairs[i], _mm512_set1_epi8(-1));
  const uint64_t keepPrefix = codes.keepPrefix[i] & keep;
  const uint64_t keepByte = codes.keepByte[i] & keep;

  const __m512i low = _mm512_permutex2var_epi8(prefix, _mm512_load_si512(kInterleave.lane), source);
  const __m512i high =
      _mm512_permutex2var_epi8(prefix, _mm512_load_si512(kInterleave.lane + 64), source);
  const uint64_t keepLow = Spread(keepPrefix, false) | Spread(keepByte, true);
  const uint64_t keepHigh = Spread(keepPrefix >> 32, false) | Spread(keepByte >> 32, true);
  _mm512_storeu_si512(at, _mm512_maskz_compress_epi8(keepLow, low));
  at += scan::CountOnes(keepLow);
  _mm512_storeu_si512(at, _mm512_maskz_compress_epi8(keepHigh, high));
  return at + scan::CountOnes(keepHigh);
}

// Bits from..to-1 of a word (0 <= from <= 64, 0 <= to <= 64).
inline uint64_t BitRange(size_t from, size_t to) {
  return LowBits(to) & ~LowBits(from);
}

// Run-by-run coding from `pos`, where no literal is open, until just after
// a run the word coder can take over, or to the end; returns where it
// stopped.
template <class Sink>
size_t CodeRunByRun(Sink& sink, Stage& stage, const uint8_t* source, size_t count,
                    const uint64_t* equal, size_t pos) {
  uint8_t* at = stage.at;
  uint8_t* const full = stage.full;
  size_t w = pos / 64;
  // Run starts: the first of three equal bytes that differs from the byte
  // before it.
  const auto runStarts = [&](size_t word) {
    const uint64_t* bits = equal + word;  // bits[-1] is readable, word 0 too
    return ThreeBits(bits[0], bits[1]) & ~((bits[0] << 1) | (bits[-1] >> 63));
  };
  uint64_t starts = runStarts(w) & BitRange(pos % 64, 64);
  for (;;) {
    while (starts == 0)
      starts = runStarts(++w);
    const size_t run = 64 * w + static_cast<size_t>(scan::CountTrailingZeros(starts));
    starts &= starts - 1;
    if (at >= full) {
      stage.at = at;
      StageFlush(sink, stage);
      at = stage.at;
    }
    const size_t length = run - pos;
    if (length <= kShortStretch) {
      const auto pairs =
          Min(static_cast<size_t>(scan::CountTrailingZeros(~EqualFrom(equal, pos) & kEvenBits)),
              length) >>
          1;
      if (pos + 64 <= count) {
        at = PutShortStretch(at, source + pos, pairs, length);
      } else {
        // Near the end the 64 bytes the stretch coder reads come from a copy.
        alignas(64) uint8_t near[64];
        _mm512_store_si512(near, _mm512_maskz_loadu_epi8(LowBits(count - pos), source + pos));
        at = PutShortStretch(at, near, pairs, length);
      }
    } else {
      stage.at = at;
      CodeLongStretch(sink, stage, source, pos, run, count);
      at = stage.at;
    }
    if (run >= count) {
      stage.at = at;
      return count;
    }
    const uint64_t same = EqualFrom(equal, run);
    if (~same != 0) {
      const size_t copies = static_cast<size_t>(scan::CountTrailingOnes(same)) + 1;
      at = PutRepeat(at, copies, source[run]);
      pos = run + copies;
      // The word coder takes any byte after a run; it is left to go on
      // while a long run may follow.
      if (pos >= count || RunBytes(equal, pos / 64 + 1) != ~uint64_t{0}) {
        stage.at = at;
        return pos;
      }
    } else {
      // A run of 65 or more, which may end in a single copy that opens a
      // literal; the loop goes on from wherever it leaves off. Its end is
      // the first clear equality bit, 64 bytes a word.
      size_t last = run + 64;
      while (EqualFrom(equal, last) == ~uint64_t{0})
        last += 64;
      last += static_cast<size_t>(scan::CountTrailingOnes(EqualFrom(equal, last)));
      stage.at = at;
      pos = CodeRunOf(sink, stage, source[run], run, last - run + 1);
      at = stage.at;
    }
  }
}

// Codes `count` (at least 1) source bytes, word by word, with the long runs
// and literals run by run. The masks of eight words stay in use across a
// run-by-run stretch that ends among them: the run-by-run coder hands back
// just after a run, where no leading pairs or literal reach from before,
// so the masks hold for the bytes from there on as they are.
template <class Sink>
void CodeSpanByWords(Sink& sink, const uint8_t* source, size_t count) {
  uint64_t equalBits[kEqualBitsWords];
  uint64_t* const equal = equalBits + 1;
  FillEqualBits(source, count, equal);
  Stage stage;
  StageStart(sink, stage, count);
  uint8_t* at = stage.at;
  uint8_t* const full = stage.full;
  size_t pos = 0;  // where coding goes on
  size_t w0 = 0;   // the first of the eight words classified
  WordCodes codes;
  ClassifyWords(equal, w0, 0, 0, &codes);
  for (;;) {
    // The words from the one holding pos up to the first that hands over.
    const size_t from = pos / 64 - w0;
    const uint32_t handOver = codes.handOver & ~((uint32_t{1} << from) - 1);
    size_t lanes = 7;
    size_t stop = 64 * (w0 + lanes);
    if (handOver != 0) {
      // Stop where the piece that reaches into the next word begins: that
      // word's first byte, or the last run, literal or pair this word
      // begins. A word the coder takes always begins one at or after pos;
      // the bounds only keep the range sound.
      const auto i = static_cast<size_t>(scan::CountTrailingZeros(handOver));
      lanes = i + 1;
      const size_t base = 64 * (w0 + i);
      const uint64_t nextBegins = codes.runStart[i + 1] | codes.pairs[i + 1] |
                                  (codes.literal[i + 1] & ~(codes.literal[i] >> 63));
      const uint64_t begins = codes.keepPrefix[i];
      stop = (nextBegins & 1) != 0 ? base + 64
             : begins != 0 ? base + 63 - static_cast<size_t>(scan::CountLeadingZeros(begins))
                           : pos;
      stop = Max(stop, pos);
    }
    stop = Min(stop, count);
    // Only the bytes from pos to stop are coded: all of them in every word
    // but the first and the last.
    const size_t last = 64 * (w0 + lanes - 1);
    const uint64_t lastKeep = BitRange(0, stop > last ? Min<size_t>(stop - last, 64) : 0);
    for (size_t i = from; i < lanes; ++i) {
      if (at >= full) {
        stage.at = at;
        StageFlush(sink, stage);
        at = stage.at;
      }
      uint64_t keep = i + 1 == lanes ? lastKeep : ~uint64_t{0};
      if (i == from) keep &= BitRange(pos - 64 * (w0 + i), 64);
      at = PutWordCodes(at, WordBytes(source, count, w0 + i), codes, i, keep);
    }
    pos = stop;
    if (pos >= count) break;
    if (handOver != 0) {
      stage.at = at;
      pos = CodeRunByRun(sink, stage, source, count, equal, pos);
      at = stage.at;
      if (pos >= count) break;
      // Back among these eight words, or the eight from the word of pos.
      if (pos < 64 * (w0 + 7)) continue;
      w0 = pos / 64;
      ClassifyWords(equal, w0, 0, 0, &codes);
      continue;
    }
    const uint32_t pairCarry = codes.pairCarry;
    const uint64_t literalBefore = codes.literal[6];
    w0 += 7;
    ClassifyWords(equal, w0, pairCarry, literalBefore, &codes);
  }
  stage.at = at;
  StageFlush(sink, stage);
}

}  // namespace
}  // namespace corvane
