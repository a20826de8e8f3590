// The line encoder: turns one output line into its line record, written
// straight into the plane's raster block at its cursor. The grouping of the
// span into literal and repeat codes is written once, as templates over a
// sink; the writer puts the codes into the block, the counter only sizes
// them, so LineRecordSize cannot disagree with AppendLineRecord.
//
// How the span coder finds its way. Only runs of one and two bytes interact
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
// A stretch shorter than 63 bytes (nearly every one in a halftone) is coded
// without a branch on its content: its leading pairs become repeat codes
// FF v, the rest one literal run. Both are, byte for byte, the source
// shifted by one place with FF over the even places of the pairs and the
// count byte in front of the literal, so the coder copies 64 source bytes
// one place on, patches those few bytes, and moves its output on by the
// bytes that count. These wide stores run past the codes; they go to a small
// staging buffer on the stack, which is handed to the sink exactly, so
// nothing behind the record is ever written. Longer stretches and runs go
// through plain loops that scan 16 bytes a compare.
//
// The last bytes of a span are coded the same way from a copy padded behind
// its end, so that the mask can look ahead; the padding reads as three equal
// bytes, which stops the coder at the end. The tests hold every path to a
// byte-at-a-time reference.
#include "raster/line_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "commands/block_rows.h"
#include "raster/word_scan.h"

namespace corvane {
namespace {

inline constexpr uint8_t kLineStart = 0x00;
inline constexpr uint8_t kLineEnd = 0x80;
inline constexpr size_t kMaxCopies = 128;   // of one repeat code
inline constexpr size_t kMaxLiteral = 128;  // bytes of one literal run (count byte 7F)
// A stretch of short runs no longer than this joins one literal run whole.
inline constexpr size_t kLiteralJoinLimit = 127;

inline constexpr uint64_t kEvenBits = 0x5555555555555555ull;

// ---------------------------------------------------------------------------
// Sinks

// Writes the codes into the buffer at `out`.
struct CodeWriter {
  uint8_t* out;

  void Byte(uint8_t value) { *out++ = value; }
  // copies from 1 to 128: 1 - copies; one copy gives 00 v, a literal of one byte.
  void Repeat(size_t copies, uint8_t value) {
    out[0] = static_cast<uint8_t>(1 - copies);
    out[1] = value;
    out += 2;
  }
  void Append(const uint8_t* codes, size_t size) {
    std::memcpy(out, codes, size);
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

// Where the span's codes are put together before they go to the sink. A step
// of the coder may store up to kStageSlack bytes beyond its codes.
inline constexpr size_t kStageFill = 1024;
inline constexpr size_t kStageSlack = 256;

struct Stage {
  uint8_t* at;
  uint8_t bytes[kStageFill + kStageSlack];
};

template <class Sink>
void StageFlush(Sink& sink, Stage& stage) {
  sink.Append(stage.bytes, static_cast<size_t>(stage.at - stage.bytes));
  stage.at = stage.bytes;
}

// Makes sure one more step fits behind the staged codes.
template <class Sink>
void StageMakeRoom(Sink& sink, Stage& stage) {
  if (stage.at - stage.bytes >= static_cast<ptrdiff_t>(kStageFill)) StageFlush(sink, stage);
}

// A repeat code of 1 to 128 copies at `at`; returns the byte after it.
inline uint8_t* PutRepeat(uint8_t* at, size_t copies, uint8_t value) {
  at[0] = static_cast<uint8_t>(1 - copies);
  at[1] = value;
  return at + 2;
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
size_t FindRunOfThree(const uint8_t* source, size_t from, size_t count) {
  size_t i = from;
#if CORVANE_SCAN_SSE2
  for (; i + 18 <= count; i += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(source + i);
    const __m128i here = _mm_loadu_si128(at);
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 2));
    const __m128i three = _mm_and_si128(_mm_cmpeq_epi8(here, next), _mm_cmpeq_epi8(next, after));
    if (const int hits = _mm_movemask_epi8(three)) {
      return i + static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(hits)));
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
size_t RunLength(const uint8_t* source, size_t from, size_t count) {
  const uint8_t value = source[from];
  size_t i = from + 1;
#if CORVANE_SCAN_SSE2
  const __m128i repeated = _mm_set1_epi8(static_cast<char>(value));
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, repeated));
    if (same != 0xFFFF) {
      return i + static_cast<size_t>(std::countr_one(static_cast<uint32_t>(same))) - from;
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
size_t LiteralLength(const uint8_t* source, size_t available) {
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

// Codes the run of three or more that starts at `from` as repeat codes and
// returns where coding goes on: after the run, or at its last byte when a
// single copy is left over, which then opens a literal run (the byte after
// it differs).
template <class Sink>
size_t CodeLongRun(Sink& sink, Stage& stage, const uint8_t* source, size_t from, size_t count) {
  const uint8_t value = source[from];
  size_t copies = RunLength(source, from, count);
  const size_t after = from + copies;
  for (; copies > kMaxCopies; copies -= kMaxCopies) {
    StageMakeRoom(sink, stage);
    stage.at = PutRepeat(stage.at, kMaxCopies, value);
  }
  if (copies == 1) return after - 1;
  stage.at = PutRepeat(stage.at, copies, value);
  return after;
}

// ---------------------------------------------------------------------------
// The window coder

// FF at the even places below 2m, for m leading pairs from 0 up (a 16-byte
// piece holds at most 8; a stretch of at most 62 bytes begins with at most 31).
constexpr std::array<std::array<uint8_t, 16>, 32> MakePairMasks() {
  std::array<std::array<uint8_t, 16>, 32> masks{};
  for (size_t m = 0; m < masks.size(); ++m) {
    for (size_t k = 0; k < 2 * m && k < 16; k += 2)
      masks[m][k] = 0xFF;
  }
  return masks;
}
inline constexpr auto kPairMasks = MakePairMasks();

// Codes a stretch of `length` bytes (at most 62) of short runs, with no
// literal open, at `at`: the stretch's `pairs` leading pairs as FF v each,
// then the rest as one literal run. Reads the 64 bytes source[0..63]; stores
// up to 80 bytes from `at`. Returns the end of the codes. The repeat code of
// the run of three or more behind the stretch then needs only its count
// byte: the copy puts source byte t at at + 1 + t, so the run's second byte
// already stands just behind the returned end, as does its first one when no
// literal precedes it.
inline uint8_t* PutShortStretch(uint8_t* at, const uint8_t* source, size_t pairs, size_t length) {
#if CORVANE_SCAN_SSE2
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 1), first);
  for (size_t c = 1; c < 4; ++c) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 1 + 16 * c),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * c)));
  }
  // The source one place on, with FF over the even places of the pairs.
  const auto mask = [](size_t m) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairMasks[m].data()));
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

// Bytes the two mask windows read from their first byte: 64 + 64 + 1.
inline constexpr size_t kWindowReach = 129;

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
  uint64_t lo = scan::EqualNextBits(source + base);
  uint64_t hi = scan::EqualNextBits(source + base + 64);
  uint8_t* at = stage.at;
  uint8_t* const full = stage.bytes + kStageFill;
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
      const auto run = static_cast<unsigned>(std::countr_zero(three));
      // Pairs at the even places from i; bit 63 only stops the count.
      const auto pairs =
          std::min(
              static_cast<unsigned>(std::countr_zero((~equal & kEvenBits) | (uint64_t{1} << 63))),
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
        const size_t copies = static_cast<size_t>(std::countr_zero(differs)) + 1;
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
          hi = scan::EqualNextBits(source + base + 64);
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
    lo = scan::EqualNextBits(source + base);
    hi = scan::EqualNextBits(source + base + 64);
  }
}

// Codes `count` source bytes: the window coder on the span itself while its
// windows fit, then on a padded copy of the last bytes.
template <class Sink>
void CodeSpan(Sink& sink, const uint8_t* source, size_t count) {
  Stage stage;
  stage.at = stage.bytes;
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

// ---------------------------------------------------------------------------
// Records

// Repeat codes for `count` zero bytes.
template <class Sink>
void CodeLeadingBlank(Sink& sink, int32_t count) {
  size_t zeros = static_cast<size_t>(count);
  for (; zeros > kMaxCopies; zeros -= kMaxCopies)
    sink.Repeat(kMaxCopies, 0);
  sink.Repeat(zeros, 0);
}

// The span count of a data record, formed in 16 bits.
inline size_t SpanCount(const LineState& line) {
  return static_cast<uint16_t>(line.lastByte - line.firstByte + 1);
}

// The whole data record: line start, leading blank, span, line end.
template <class Sink>
void CodeDataRecord(Sink& sink, const LineState& line, const uint8_t* data) {
  sink.Byte(kLineStart);
  if (line.firstByte > 0) CodeLeadingBlank(sink, line.firstByte);
  const size_t count = SpanCount(line);
  if (count > 0) CodeSpan(sink, data + line.firstByte, count);
  sink.Byte(kLineEnd);
}

}  // namespace

void AppendLineRecord(CommandBlock* block, const LineState& line, const uint8_t* data) {
  if (line.blank == kLineBlank) {
    AppendEmptyLine(block);
    return;
  }
  CodeWriter writer{block->cursor};
  CodeDataRecord(writer, line, data);
  const auto size = static_cast<int32_t>(writer.out - block->cursor);
  block->cursor = writer.out;
  RasterBlockAddLength(block, size);
}

void AppendEmptyLine(CommandBlock* block) {
  block->cursor[0] = kLineStart;
  block->cursor[1] = kLineEnd;
  block->cursor += kEmptyRecordSize;
  RasterBlockAddLength(block, kEmptyRecordSize);
}

void FillBlockRow(JobContext* context, int plane) {
  LineState& current = context->planes[plane].current;
  CommandBlock* block = CommandBlockForRow(context, plane, current.blockRow);
  const int16_t lastRow = static_cast<int16_t>(context->linesPerBlock - 1);
  for (int16_t row = current.lineInBlock; row < lastRow; ++row)
    AppendEmptyLine(block);
  current.lineInBlock = lastRow;
}

int16_t EncodeLeadingBlank(uint8_t* out, int32_t count) {
  if (count < 1) return 0;
  CodeWriter writer{out};
  CodeLeadingBlank(writer, count);
  return static_cast<int16_t>(writer.out - out);
}

uint16_t CompressSpan(uint8_t* out, const uint8_t* source, int32_t count) {
  if (count <= 0) return 0;
  CodeWriter writer{out};
  CodeSpan(writer, source, static_cast<size_t>(count));
  return static_cast<uint16_t>(writer.out - out);
}

int32_t LineRecordSize(const LineState& line, const uint8_t* data) {
  if (line.blank == kLineBlank) return kEmptyRecordSize;
  CodeCounter counter;
  CodeDataRecord(counter, line, data);
  return static_cast<int32_t>(counter.size);
}

}  // namespace corvane
