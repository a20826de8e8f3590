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
// bytes that count. These wide stores run past the codes. A record is put
// together in the block itself when the block's free room holds the most
// its codes can take and the stores' slack behind them: the stores then
// land where later codes go, and nothing is copied. Otherwise, and for
// CompressSpan, which knows no room behind its codes, the codes are put
// together in a small buffer on the stack and handed over exactly, so
// nothing behind them is written. Longer stretches and runs go
// through plain loops that scan 16 bytes a compare.
//
// The last bytes of a span are coded the same way from a copy padded behind
// its end, so that the mask can look ahead; the padding reads as three equal
// bytes, which stops the coder at the end. The tests hold every path to a
// byte-at-a-time reference.
#include "raster/line_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>  // test builds: the chosen span coder
#include <bit>
#include <cstddef>
#include <cstring>

#include "raster/word_scan.h"

// On x86-64 with GCC or Clang the span coder is built a second time for
// processors with AVX2 and BMI2, and chosen when the processor has them.
#if CORVANE_SCAN_SSE2 && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
// GCC 12 takes the undefined source operand of some AVX-512 intrinsics for
// an uninitialised variable once they are inlined; the warnings concern the
// header's code, not this file's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#define CORVANE_SPAN_WIDE_BUILT 1
#else
#define CORVANE_SPAN_WIDE_BUILT 0
#endif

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

// In the writer's room when it holds the most the codes of `count` source
// bytes can take and the slack behind them; the wide stores then land in
// room the codes have not reached, and nothing is copied.
inline void StageStart(CodeWriter& writer, Stage& stage, size_t count) {
  const auto most = static_cast<size_t>(SpanCodesBound(static_cast<int32_t>(count)));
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

// ---------------------------------------------------------------------------
// The span coder, in its builds

namespace baseline {
#define CORVANE_SPAN_WIDE 0
#include "raster/span_coder_body.h"
#undef CORVANE_SPAN_WIDE
}  // namespace baseline

#if CORVANE_SPAN_WIDE_BUILT
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,lzcnt,popcnt")
#endif
namespace wide {
#define CORVANE_SPAN_WIDE 1
#include "raster/span_coder_body.h"
#undef CORVANE_SPAN_WIDE
}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The word coder, with the AVX2 build's helpers for the rare long pieces.
#if defined(__clang__)
#pragma clang attribute push(                                                              \
    __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt,avx512f,avx512bw,avx512vl,avx512cd," \
                          "avx512vbmi,avx512vbmi2,avx512vpopcntdq"))),                     \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target( \
    "avx2,bmi,bmi2,lzcnt,popcnt,avx512f,avx512bw,avx512vl,avx512cd,avx512vbmi,avx512vbmi2,avx512vpopcntdq")
#endif
namespace words {
#define CORVANE_SPAN_WIDE 1
#include "raster/span_coder_body.h"
#include "raster/span_word_coder.h"
#undef CORVANE_SPAN_WIDE
}  // namespace words
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

#ifdef CORVANE_TEST_SEAMS
// Test builds only: the build a test or benchmark chose; -1 for none.
std::atomic<int> chosenSpanCoder{-1};
#endif

// The fastest build the processor runs, decided once and never changed.
SpanCoder FastestSpanCoder() {
#if CORVANE_SPAN_WIDE_BUILT
  static const SpanCoder fastest = SpanCoderAvailable(SpanCoder::kWords)  ? SpanCoder::kWords
                                   : SpanCoderAvailable(SpanCoder::kWide) ? SpanCoder::kWide
                                                                          : SpanCoder::kBaseline;
  return fastest;
#else
  return SpanCoder::kBaseline;
#endif
}

template <class Sink>
void CodeSpan(Sink& sink, const uint8_t* source, size_t count) {
#if CORVANE_SPAN_WIDE_BUILT
  switch (ActiveSpanCoder()) {
    case SpanCoder::kWords:
      words::CodeSpanByWords(sink, source, count);
      return;
    case SpanCoder::kWide:
      wide::CodeSpan(sink, source, count);
      return;
    case SpanCoder::kBaseline:
      break;
  }
#endif
  baseline::CodeSpan(sink, source, count);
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

bool SpanCoderAvailable(SpanCoder coder) {
  if (coder == SpanCoder::kBaseline) return true;
#if CORVANE_SPAN_WIDE_BUILT
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  if (coder == SpanCoder::kWide) return wide;
  return coder == SpanCoder::kWords && wide && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vpopcntdq");
#else
  return false;
#endif
}

SpanCoder ActiveSpanCoder() {
#ifdef CORVANE_TEST_SEAMS
  const int chosen = chosenSpanCoder.load(std::memory_order_relaxed);
  if (chosen >= 0) return static_cast<SpanCoder>(chosen);
#endif
  return FastestSpanCoder();
}

#ifdef CORVANE_TEST_SEAMS
bool SelectSpanCoder(SpanCoder coder) {
  if (!SpanCoderAvailable(coder)) return false;
  chosenSpanCoder.store(static_cast<int>(coder), std::memory_order_relaxed);
  return true;
}
#endif

void AppendLineRecord(CommandBlock* block, const LineState& line, const uint8_t* data) {
  if (line.blank == kLineBlank) {
    AppendEmptyLine(block);
    return;
  }
  // The span coder may put the codes together in the block's free room, and
  // store past them there, when the room behind the whole record, its line
  // end included, takes those stores; otherwise it puts them together aside
  // and writes nothing past the record.
  CodeWriter writer{block->cursor, block->base + block->capacity - 1};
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
