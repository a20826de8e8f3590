// The line encoder: turns one output line into its line record, written
// straight into the plane's raster block at its cursor. The grouping of the
// span into literal and repeat codes is written once, as templates over a
// sink; the writer puts the codes into the block, the counter only sizes
// them, so LineRecordSize cannot disagree with AppendLineRecord.
//
// The span coder does not walk the source run by run. Only runs of one and
// two bytes interact with an open literal run, so it looks for the next run
// of three or more equal bytes a word at a time, codes the stretch before it
// (mostly whole literal runs copied with memcpy), and then measures that run
// a word at a time. The tests hold it to a byte-at-a-time reference.
#include "raster/line_encoder.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "commands/block_rows.h"

namespace corvane {
namespace {

inline constexpr uint8_t kLineStart = 0x00;
inline constexpr uint8_t kLineEnd = 0x80;
inline constexpr size_t kMaxCopies = 128;   // of one repeat code
inline constexpr size_t kMaxLiteral = 128;  // bytes of one literal run (count byte 7F)
// A stretch of short runs no longer than this joins one literal run whole.
inline constexpr size_t kLiteralJoinLimit = 127;

// Eight source bytes as one word; memcpy makes the unaligned load legal and
// compiles to a single move.
inline uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Memory index (0..7) of the first non-zero byte of a non-zero word.
inline size_t FirstNonZeroLane(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(word) >> 3;
  return std::countl_zero(word) >> 3;
}

// 80 in every byte of the word that is 00, 00 in every other byte. Exact, with
// no false hits: a lane's low seven bits plus 7F stay below 100, so no carry
// crosses into the next lane.
inline uint64_t ZeroLanes(uint64_t word) {
  constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLowSeven) + kLowSeven) | word | kLowSeven);
}

// Where the next run of three or more equal bytes starts, at or after `from`;
// `count` when there is none. Lane k of (w0 ^ w1) | (w1 ^ w2), with w1 and w2
// the words one and two bytes further on, is zero exactly when bytes k, k + 1
// and k + 2 are equal, so one step tests eight starting positions.
//
// Started at the first byte of a run, the position found is itself the first
// byte of its run: were the byte before it equal, three equal bytes would
// start one earlier.
size_t FindRunOfThree(const uint8_t* source, size_t from, size_t count) {
  size_t i = from;
  for (; i + 10 <= count; i += 8) {
    const uint64_t next = LoadWord(source + i + 1);
    const uint64_t differ = (LoadWord(source + i) ^ next) | (next ^ LoadWord(source + i + 2));
    if (const uint64_t hits = ZeroLanes(differ)) return i + FirstNonZeroLane(hits);
  }
  for (; i + 2 < count; ++i) {
    if (source[i] == source[i + 1] && source[i] == source[i + 2]) return i;
  }
  return count;
}

// The length of the run that starts at `from`, known to be at least three
// bytes long: the first word lane that differs from the run's byte repeated.
size_t RunLength(const uint8_t* source, size_t from, size_t count) {
  const uint8_t value = source[from];
  const uint64_t repeated = value * 0x0101010101010101ull;
  size_t i = from + 3;
  for (; i + 8 <= count; i += 8) {
    if (const uint64_t differ = LoadWord(source + i) ^ repeated) {
      return i + FirstNonZeroLane(differ) - from;
    }
  }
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
  void Literal(const uint8_t* bytes, size_t length) {
    out[0] = static_cast<uint8_t>(length - 1);
    std::memcpy(out + 1, bytes, length);
    out += length + 1;
  }
};

// Counts the bytes the writer would write.
struct CodeCounter {
  size_t size = 0;

  void Byte(uint8_t) { size += 1; }
  void Repeat(size_t, uint8_t) { size += 2; }
  void Literal(const uint8_t*, size_t length) { size += length + 1; }
};

// Repeat codes for `count` zero bytes.
template <class Sink>
void CodeLeadingBlank(Sink& sink, int32_t count) {
  size_t zeros = static_cast<size_t>(count);
  for (; zeros > kMaxCopies; zeros -= kMaxCopies)
    sink.Repeat(kMaxCopies, 0);
  sink.Repeat(zeros, 0);
}

// Codes the bytes from..to-1, which hold no three equal bytes in a row and
// end where a run ends. No literal run is open at `from`. A pair met with no
// literal open is a repeat code; a single byte opens a literal run.
template <class Sink>
void CodeStretch(Sink& sink, const uint8_t* source, size_t from, size_t to) {
  bool literalOpen = false;
  for (size_t i = from; i < to;) {
    if (!literalOpen && i + 1 < to && source[i] == source[i + 1]) {
      sink.Repeat(2, source[i]);
      i += 2;
      continue;
    }
    const size_t length = LiteralLength(source + i, to - i);
    sink.Literal(source + i, length);
    i += length;
    // Short of 128 bytes, a literal stops only for a pair that no longer fits;
    // that pair opens the next literal run.
    literalOpen = length < kMaxLiteral;
  }
}

// Codes `count` source bytes: stretches of short runs, each ended by a run of
// three or more equal bytes, which closes any literal and becomes repeat codes.
template <class Sink>
void CodeSpan(Sink& sink, const uint8_t* source, size_t count) {
  size_t i = 0;
  while (i < count) {
    const size_t run = FindRunOfThree(source, i, count);
    CodeStretch(sink, source, i, run);
    if (run == count) return;
    size_t copies = RunLength(source, run, count);
    i = run + copies;
    for (; copies > kMaxCopies; copies -= kMaxCopies)
      sink.Repeat(kMaxCopies, source[run]);
    if (copies == 1) {
      // A single copy left over opens a literal run: code it as the first
      // byte of the next stretch (the byte after it differs).
      --i;
    } else {
      sink.Repeat(copies, source[run]);
    }
  }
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
  CodeSpan(sink, data + line.firstByte, SpanCount(line));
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
