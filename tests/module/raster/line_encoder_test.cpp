// SPDX-License-Identifier: Apache-2.0
// The line encoder: the cases of the format, round trips through the independent
// decoder, byte-for-byte equality with the plain reference encoder, the
// size and bound of every record, and that nothing is written past it.
#include "raster/line_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/command_block.h"
#include "raster/span_rules.h"
#include "support/packbits_reference.h"

namespace corvane {
namespace {

using Bytes = std::vector<uint8_t>;
using corvane_test::DecodeCodes;
using corvane_test::DecodeLineRecord;
using corvane_test::DecodeStatus;
using corvane_test::DecodeStatusName;
using corvane_test::ReferenceCompressSpan;
using corvane_test::ReferenceLeadingBlank;
using corvane_test::ReferenceLineRecord;

inline constexpr uint8_t kGuardByte = 0xA5;
inline constexpr size_t kGuardSize = 16;

std::string Hex(const Bytes& bytes) {
  std::string text;
  char piece[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += piece;
  }
  return text;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Repeated(size_t copies, uint8_t value) {
  return Bytes(copies, value);
}

// `count` bytes in which no two neighbours are equal and none is EE.
Bytes Different(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(1 + i % 200);
  return bytes;
}

size_t SpanBound(size_t count) {
  return count + (count + 125) / 126;
}

// The production CompressSpan of `source`, read from an exactly sized heap
// copy and written into a buffer filled with guard bytes; fails the test if
// anything behind the returned size was touched or the bound was exceeded.
Bytes Compress(const Bytes& source) {
  auto input = std::make_unique<uint8_t[]>(source.size() + 1);  // +1: make_unique of 0
  std::copy(source.begin(), source.end(), input.get());
  const size_t bound = SpanBound(source.size());
  Bytes out(bound + kGuardSize, kGuardByte);
  const uint16_t size = CompressSpan(out.data(), input.get(), static_cast<int32_t>(source.size()));
  EXPECT_LE(size, bound) << "span of " << source.size() << " bytes";
  for (size_t i = size; i < out.size(); ++i) {
    EXPECT_EQ(out[i], kGuardByte) << "byte " << i << " written behind a span code of " << size;
  }
  out.resize(size);
  return out;
}

// The module's coder of the grouping rules, which every build is held to.
// It must itself give what the tests' independent reading of the rules
// gives.
Bytes Reference(const Bytes& source) {
  Bytes rules(static_cast<size_t>(SpanCodesBound(static_cast<int32_t>(source.size()))) + 1);
  rules.resize(CompressSpanByRules(rules.data(), source.data(), source.size()));
  Bytes independent;
  ReferenceCompressSpan(source.data(), source.size(), &independent);
  EXPECT_EQ(rules, independent) << "the rules' coder on a span of " << source.size() << " bytes";
  return rules;
}

// A raster block over a buffer the test owns, with guard bytes past its
// capacity.
struct TestBlock {
  Bytes buffer = Bytes(kRasterBlockCapacity + kGuardSize, kGuardByte);
  CommandBlock block{};

  TestBlock() {
    block.base = buffer.data();
    block.cursor = block.base;
    block.capacity = kRasterBlockCapacity;
    RasterBlockReset(&block);
  }
  Bytes Records() const { return Bytes(block.base + kRasterBlockHeaderSize, block.cursor); }
  int32_t Used() const { return CommandBlockUsed(block); }
  // Nothing was written past the block's capacity.
  bool GuardIntact() const {
    return std::all_of(buffer.begin() + kRasterBlockCapacity, buffer.end(),
                       [](uint8_t byte) { return byte == kGuardByte; });
  }
};

LineState DataLine(int32_t firstByte, int32_t lastByte) {
  LineState line = kFreshLineState;
  line.blank = kLineInked;
  line.firstByte = firstByte;
  line.lastByte = lastByte;
  return line;
}

LineState BlankLine() {
  return kFreshLineState;
}

// ---------------------------------------------------------------------------
// Known cases of the format

struct SpanCase {
  const char* name;
  Bytes source;
  Bytes codes;
};

TEST(CompressSpan, KnownCases) {
  const SpanCase cases[] = {
      {"AA", {0xAA}, {0x00, 0xAA}},
      {"AA AA", {0xAA, 0xAA}, {0xFF, 0xAA}},
      {"AA BB", {0xAA, 0xBB}, {0x01, 0xAA, 0xBB}},
      {"AA AA BB", {0xAA, 0xAA, 0xBB}, {0xFF, 0xAA, 0x00, 0xBB}},
      {"AA AA BB BB", {0xAA, 0xAA, 0xBB, 0xBB}, {0xFF, 0xAA, 0xFF, 0xBB}},
      {"AA BB BB CC", {0xAA, 0xBB, 0xBB, 0xCC}, {0x03, 0xAA, 0xBB, 0xBB, 0xCC}},
      {"AA BB BB BB CC", {0xAA, 0xBB, 0xBB, 0xBB, 0xCC}, {0x00, 0xAA, 0xFE, 0xBB, 0x00, 0xCC}},
      {"AA BB AA AA AA AA", {0xAA, 0xBB, 0xAA, 0xAA, 0xAA, 0xAA}, {0x01, 0xAA, 0xBB, 0xFD, 0xAA}},
      {"129 bytes 11", Repeated(129, 0x11), {0x81, 0x11, 0x00, 0x11}},
      {"130 bytes 11", Repeated(130, 0x11), {0x81, 0x11, 0xFF, 0x11}},
      {"256 bytes 11", Repeated(256, 0x11), {0x81, 0x11, 0x81, 0x11}},
      {"257 bytes 11", Repeated(257, 0x11), {0x81, 0x11, 0x81, 0x11, 0x00, 0x11}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Compress(c.source)), Hex(c.codes)) << c.name;
    EXPECT_EQ(Hex(Reference(c.source)), Hex(c.codes)) << "reference: " << c.name;
  }
}

TEST(CompressSpan, LiteralCountBoundaries) {
  const Bytes pair = {0xEE, 0xEE};
  const Bytes different = Different(129);
  const SpanCase cases[] = {
      {"129 different bytes", different,
       Cat({{0x7F}, Bytes(different.begin(), different.begin() + 128), {0x00}, {different[128]}})},
      {"124 different bytes, then EE EE", Cat({Different(124), pair}),
       Cat({{0x7D}, Different(124), pair})},
      {"125 different bytes, then EE EE", Cat({Different(125), pair}),
       Cat({{0x7E}, Different(125), pair})},
      {"126 different bytes, then EE EE", Cat({Different(126), pair}),
       Cat({{0x7D}, Different(126), {0x01}, pair})},
      {"128 different bytes, then EE EE", Cat({Different(128), pair}),
       Cat({{0x7F}, Different(128), {0xFF, 0xEE}})},
  };
  const size_t sizes[] = {131, 127, 128, 130, 131};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(c.codes.size(), sizes[i]) << c.name;
    EXPECT_EQ(Hex(Compress(c.source)), Hex(c.codes)) << c.name;
    EXPECT_EQ(Hex(Reference(c.source)), Hex(c.codes)) << "reference: " << c.name;
  }
}

TEST(CompressSpan, CountZeroWritesNothing) {
  uint8_t out[4] = {kGuardByte, kGuardByte, kGuardByte, kGuardByte};
  const uint8_t source[1] = {0x12};
  EXPECT_EQ(CompressSpan(out, source, 0), 0);
  EXPECT_EQ(out[0], kGuardByte);
}

TEST(EncodeLeadingBlank, KnownCases) {
  const struct {
    int32_t count;
    Bytes codes;
  } cases[] = {
      {1, {0x00, 0x00}},
      {2, {0xFF, 0x00}},
      {127, {0x82, 0x00}},
      {128, {0x81, 0x00}},
      {129, {0x81, 0x00, 0x00, 0x00}},
      {256, {0x81, 0x00, 0x81, 0x00}},
      {300, {0x81, 0x00, 0x81, 0x00, 0xD5, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes out(c.codes.size() + kGuardSize, kGuardByte);
    const int16_t size = EncodeLeadingBlank(out.data(), c.count);
    ASSERT_EQ(size, static_cast<int16_t>(c.codes.size())) << c.count;
    EXPECT_EQ(Hex(Bytes(out.begin(), out.begin() + size)), Hex(c.codes)) << c.count;
    EXPECT_EQ(Bytes(out.begin() + size, out.end()), Bytes(kGuardSize, kGuardByte)) << c.count;
  }
}

TEST(EncodeLeadingBlank, EveryCountMatchesReferenceAndDecodesToZeros) {
  Bytes out(2 * 256 + kGuardSize);
  Bytes expected;
  Bytes decoded;
  for (int32_t count = 1; count <= 32767; ++count) {
    std::fill(out.begin(), out.end(), kGuardByte);
    const int16_t size = EncodeLeadingBlank(out.data(), count);
    ASSERT_EQ(size, 2 * ((count + 127) / 128)) << count;
    expected.clear();
    ReferenceLeadingBlank(count, &expected);
    ASSERT_EQ(Bytes(out.begin(), out.begin() + size), expected) << count;
    ASSERT_EQ(out[size], kGuardByte) << count;
    if (count % 97 == 1 || count >= 32640) {
      decoded.clear();
      ASSERT_EQ(DecodeCodes(out.data(), static_cast<size_t>(size), &decoded), DecodeStatus::kOk);
      ASSERT_EQ(decoded, Bytes(static_cast<size_t>(count), 0x00)) << count;
    }
  }
}

TEST(AppendLineRecord, DocumentedExample) {
  const Bytes line = {0x00, 0x00, 0x00, 0x12, 0x34, 0x34, 0x34, 0x34, 0x56, 0x00};
  TestBlock block;
  AppendLineRecord(&block.block, DataLine(3, 8), line.data());
  EXPECT_EQ(Hex(block.Records()), "00 FE 00 00 12 FD 34 00 56 80");
  EXPECT_EQ(RasterBlockLength(block.block), 10);
  EXPECT_EQ(block.Used(), kRasterBlockHeaderSize + 10);
  EXPECT_EQ(LineRecordSize(DataLine(3, 8), line.data()), 10);
}

TEST(AppendLineRecord, BlankLineIsTheEmptyRecord) {
  const Bytes line = {0x12, 0x34};
  TestBlock block;
  AppendLineRecord(&block.block, BlankLine(), line.data());
  EXPECT_EQ(Hex(block.Records()), "00 80");
  EXPECT_EQ(RasterBlockLength(block.block), 2);
  EXPECT_EQ(LineRecordSize(BlankLine(), line.data()), kEmptyRecordSize);
}

TEST(AppendLineRecord, FirstByteZeroHasNoLeadingBlankCodes) {
  const Bytes line = {0x12, 0x34, 0x00};
  TestBlock block;
  AppendLineRecord(&block.block, DataLine(0, 1), line.data());
  EXPECT_EQ(Hex(block.Records()), "00 01 12 34 80");
  EXPECT_EQ(RasterBlockLength(block.block), 5);
}

TEST(AppendLineRecord, BytesBeforeFirstByteAreEncodedAsZeros) {
  const Bytes line = {0xFF, 0xFF, 0xFF, 0x12, 0x34};
  TestBlock block;
  AppendLineRecord(&block.block, DataLine(3, 4), line.data());
  EXPECT_EQ(Hex(block.Records()), "00 FE 00 01 12 34 80");
}

TEST(AppendLineRecord, RecordsFollowEachOtherAndTheLengthCountsThemAll) {
  const Bytes line = {0x00, 0x00, 0x00, 0x12, 0x34, 0x34, 0x34, 0x34, 0x56, 0x00};
  TestBlock block;
  AppendLineRecord(&block.block, DataLine(3, 8), line.data());
  AppendEmptyLine(&block.block);
  AppendLineRecord(&block.block, DataLine(3, 8), line.data());
  EXPECT_EQ(Hex(block.Records()),
            "00 FE 00 00 12 FD 34 00 56 80 00 80 00 FE 00 00 12 FD 34 00 56 80");
  EXPECT_EQ(RasterBlockLength(block.block), 22);
}

TEST(AppendLineRecord, PayloadLengthWrapsModulo65536) {
  const Bytes line = {0x00, 0x00, 0x00, 0x12, 0x34, 0x34, 0x34, 0x34, 0x56, 0x00};
  TestBlock block;
  block.block.base[3] = 0xFA;
  block.block.base[4] = 0xFF;
  AppendLineRecord(&block.block, DataLine(3, 8), line.data());
  EXPECT_EQ(RasterBlockLength(block.block), 0x0004);
  AppendEmptyLine(&block.block);
  EXPECT_EQ(RasterBlockLength(block.block), 0x0006);
}

TEST(AppendEmptyLine, WritesZeroEightyAndCountsTwo) {
  TestBlock block;
  AppendEmptyLine(&block.block);
  EXPECT_EQ(Hex(block.Records()), "00 80");
  EXPECT_EQ(RasterBlockLength(block.block), 2);
  EXPECT_EQ(block.buffer[kRasterBlockHeaderSize + 2], kGuardByte);
}

TEST(LineRecordBound, IsTheDocumentedFormula) {
  EXPECT_EQ(LineRecordBound(0, 0), 2 + 1 + 1);
  EXPECT_EQ(LineRecordBound(3, 8), 2 + 2 + 6 + 1);
  EXPECT_EQ(LineRecordBound(128, 253), 2 + 2 + 126 + 1);
  EXPECT_EQ(LineRecordBound(129, 255), 2 + 4 + 127 + 2);
}

// ---------------------------------------------------------------------------
// The reference decoder itself

TEST(PackBitsReference, DecodesTheConvention) {
  Bytes bytes;
  size_t size = 0;
  const Bytes record = {0x00, 0x01, 0x80, 0x12, 0xFE, 0x80, 0x81, 0x00, 0x80, 0xFF};
  ASSERT_EQ(DecodeLineRecord(record.data(), record.size(), &bytes, &size), DecodeStatus::kOk);
  EXPECT_EQ(size, 9u);  // the byte after 80 is not part of the record
  EXPECT_EQ(bytes, Cat({{0x80, 0x12}, Repeated(3, 0x80), Repeated(128, 0x00)}));
}

TEST(PackBitsReference, ReportsMalformedRecords) {
  const struct {
    Bytes record;
    DecodeStatus status;
  } cases[] = {
      {{}, DecodeStatus::kMissingLineStart},
      {{0x01, 0x80}, DecodeStatus::kMissingLineStart},
      {{0x00}, DecodeStatus::kMissingLineEnd},
      {{0x00, 0x01, 0xAA, 0xBB}, DecodeStatus::kMissingLineEnd},
      {{0x00, 0x02, 0xAA, 0xBB}, DecodeStatus::kTruncated},
      {{0x00, 0xFE}, DecodeStatus::kTruncated},
  };
  for (const auto& c : cases) {
    Bytes bytes;
    size_t size = 0;
    EXPECT_EQ(DecodeLineRecord(c.record.data(), c.record.size(), &bytes, &size), c.status)
        << Hex(c.record);
  }
  Bytes bytes;
  EXPECT_EQ(DecodeCodes(Bytes{0x80}.data(), 1, &bytes), DecodeStatus::kStrayLineEnd);
  EXPECT_EQ(DecodeCodes(Bytes{0x00, 0x11, 0xFF}.data(), 3, &bytes), DecodeStatus::kTruncated);
}

// ---------------------------------------------------------------------------
// Round trips and equality

// Fills spans with content in which runs occur: a small alphabet, a bias to
// repeat the previous byte, or a stream of runs whose lengths cluster at the
// one- and two-byte runs that the literal rules treat specially.
class SpanSource {
 public:
  explicit SpanSource(uint64_t seed) : rng_(seed) {}

  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  void Fill(uint8_t* out, size_t count) {
    static constexpr uint8_t kSpecial[] = {0x00, 0x80, 0xFF, 0x7F, 0x81, 0x01, 0xEE, 0x55};
    static constexpr uint32_t kAlphabetSizes[] = {1, 2, 3, 4, 16, 256};
    static constexpr uint32_t kRepeatPercent[] = {0, 20, 50, 80, 95};
    uint8_t alphabet[256];
    const uint32_t size = kAlphabetSizes[Below(std::size(kAlphabetSizes))];
    for (uint32_t i = 0; i < size; ++i) {
      alphabet[i] = size <= 8 && Below(2) == 0 ? kSpecial[Below(8)] : static_cast<uint8_t>(rng_());
    }
    if (Below(4) == 0) {
      FillRuns(out, count, alphabet, size);
      return;
    }
    const uint32_t repeat = kRepeatPercent[Below(std::size(kRepeatPercent))];
    for (size_t i = 0; i < count; ++i) {
      out[i] = i > 0 && Below(100) < repeat ? out[i - 1] : alphabet[Below(size)];
    }
  }

  // Fills with the pieces the coders tell apart, at lengths around the
  // limits where their coding changes and around the 64-byte words the
  // coders work in: leading pairs, literals of single bytes with pairs
  // among them, and runs. Neighbouring pieces never merge.
  void FillPieces(uint8_t* out, size_t count) {
    static constexpr size_t kLengths[] = {1,  2,   3,   4,   5,   30,  61,  62,  63,  64,  65,
                                          66, 124, 125, 126, 127, 128, 129, 130, 200, 256, 257};
    static constexpr size_t kPairs[] = {1, 2, 3, 8, 31, 32, 33, 64};
    size_t i = 0;
    uint8_t last = 0;
    const auto put = [&](uint8_t value) {
      if (i < count) out[i++] = value;
    };
    const auto fresh = [&] {
      const auto value = static_cast<uint8_t>(rng_());
      last = value == last ? static_cast<uint8_t>(value + 1) : value;
      return last;
    };
    while (i < count) {
      switch (Below(3)) {
        case 0:
          for (size_t k = kPairs[Below(std::size(kPairs))]; k > 0; --k) {
            const uint8_t value = fresh();
            put(value);
            put(value);
          }
          break;
        case 1:
          for (size_t k = kLengths[Below(std::size(kLengths))]; k > 0; --k) {
            const uint8_t value = fresh();
            put(value);
            if (Below(6) == 0) put(value);
          }
          break;
        default: {
          const uint8_t value = fresh();
          for (size_t k = std::max<size_t>(3, kLengths[Below(std::size(kLengths))]); k > 0; --k)
            put(value);
          break;
        }
      }
    }
  }

 private:
  void FillRuns(uint8_t* out, size_t count, const uint8_t* alphabet, uint32_t size) {
    for (size_t i = 0; i < count;) {
      const uint32_t pick = Below(100);
      size_t length = pick < 45 ? 1 : pick < 85 ? 2 : pick < 95 ? 3 + Below(3) : 1 + Below(300);
      length = std::min(length, count - i);
      uint8_t value = alphabet[Below(size)];
      if (i > 0 && value == out[i - 1]) value = static_cast<uint8_t>(value + 1);
      for (size_t k = 0; k < length; ++k)
        out[i + k] = value;
      i += length;
    }
  }

  std::mt19937_64 rng_;
};

// Checks a line through AppendLineRecord: the record decodes to firstByte
// zeros and the line's bytes firstByte..lastByte, equals the plain
// reference, has the size LineRecordSize gives and at most the bound, moves
// the cursor and the payload length by its size, and writes nothing past
// the block's capacity. (The block's free room behind the record is the
// encoder's to use while it codes.)
void CheckRecord(TestBlock& block, const uint8_t* line, const LineState& state) {
  const bool blank = state.blank == kLineBlank;
  const int32_t bound = blank ? kEmptyRecordSize : LineRecordBound(state.firstByte, state.lastByte);
  uint8_t* const records = block.block.base + kRasterBlockHeaderSize;
  std::fill(records, records + bound + kGuardSize, kGuardByte);
  block.block.cursor = records;
  block.block.base[3] = 0x34;
  block.block.base[4] = 0x12;

  AppendLineRecord(&block.block, state, line);
  const auto size = static_cast<int32_t>(block.block.cursor - records);
  const Bytes record(records, block.block.cursor);
  const std::string where =
      "first " + std::to_string(state.firstByte) + " last " + std::to_string(state.lastByte);

  ASSERT_EQ(size, LineRecordSize(state, line)) << where;
  ASSERT_LE(size, bound) << where;
  ASSERT_EQ(RasterBlockLength(block.block), static_cast<uint16_t>(0x1234 + size)) << where;
  ASSERT_TRUE(block.GuardIntact()) << where;
  ASSERT_EQ(record, ReferenceLineRecord(line, blank, state.firstByte, state.lastByte)) << where;

  Bytes decoded;
  size_t recordSize = 0;
  const DecodeStatus status = DecodeLineRecord(records, bound, &decoded, &recordSize);
  ASSERT_EQ(status, DecodeStatus::kOk) << DecodeStatusName(status) << ", " << where;
  ASSERT_EQ(recordSize, static_cast<size_t>(size)) << where;
  Bytes expected;
  if (!blank) {
    expected.assign(static_cast<size_t>(state.firstByte), 0x00);
    expected.insert(expected.end(), line + state.firstByte, line + state.lastByte + 1);
  }
  ASSERT_EQ(decoded, expected) << where;
}

// A line of the given bytes, with its extent found by a plain scan.
void CheckLine(TestBlock& block, const Bytes& line) {
  LineState state = BlankLine();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == 0) continue;
    state = DataLine(static_cast<int32_t>(i), static_cast<int32_t>(i));
    for (size_t j = line.size(); j-- > i;) {
      if (line[j] != 0) {
        state.lastByte = static_cast<int32_t>(j);
        break;
      }
    }
    break;
  }
  auto exact = std::make_unique<uint8_t[]>(line.size());
  std::copy(line.begin(), line.end(), exact.get());
  CheckRecord(block, exact.get(), state);
}

// Where the room left in the block is too small for the encoder to work in
// behind the record, the record is put together aside: nothing past it is
// written, up to a record that ends the block exactly.
TEST(AppendLineRecord, RecordsNearTheBlocksEndWriteNothingPastThem) {
  SpanSource source(0x5EED);
  Bytes line(3000);
  for (int trial = 0; trial < 40; ++trial) {
    source.Fill(line.data(), line.size());
    line.front() = 0x11;  // ink from the first byte to the last
    line.back() = 0x22;
    const LineState state = DataLine(0, static_cast<int32_t>(line.size()) - 1);
    const int32_t size = LineRecordSize(state, line.data());
    for (const int32_t spare : {0, 1, 100, 255}) {
      TestBlock block;
      uint8_t* const end = block.block.base + kRasterBlockCapacity;
      block.block.cursor = end - size - spare;
      AppendLineRecord(&block.block, state, line.data());
      ASSERT_EQ(block.block.cursor, end - spare) << "trial " << trial;
      ASSERT_EQ(Bytes(end - size - spare, end - spare),
                ReferenceLineRecord(line.data(), false, 0, state.lastByte))
          << "trial " << trial;
      ASSERT_TRUE(std::all_of(end - spare, end + kGuardSize,
                              [](uint8_t byte) { return byte == kGuardByte; }))
          << "trial " << trial << ", " << spare << " bytes spare";
    }
  }
}

TEST(AppendLineRecord, RandomLinesRoundTrip) {
  SpanSource source(0xC0FFEE);
  TestBlock block;
  Bytes line;
  for (int trial = 0; trial < 6000; ++trial) {
    const uint32_t pick = source.Below(100);
    const size_t width = pick < 60   ? 1 + source.Below(64)
                         : pick < 95 ? 1 + source.Below(1200)
                                     : 1 + source.Below(3800);
    line.assign(width, 0x00);
    // Blank margins of random width around the ink, sometimes none.
    const size_t lead = source.Below(3) == 0 ? 0 : source.Below(static_cast<uint32_t>(width));
    const size_t trail =
        source.Below(3) == 0 ? 0 : source.Below(static_cast<uint32_t>(width - lead));
    if (source.Below(20) != 0) source.Fill(line.data() + lead, width - lead - trail);
    ASSERT_NO_FATAL_FAILURE(CheckLine(block, line)) << "trial " << trial;
  }
}

TEST(AppendLineRecord, StructuredLinesRoundTrip) {
  TestBlock block;
  std::vector<Bytes> lines;
  // Long runs, and runs at the repeat-code limits, alone and between other bytes.
  for (size_t run : {3, 127, 128, 129, 130, 255, 256, 257, 383, 384, 385, 1000, 3800}) {
    lines.push_back(Repeated(run, 0x11));
    lines.push_back(Cat({{0x22}, Repeated(run, 0x11), {0x33}}));
    lines.push_back(Cat({Different(10), Repeated(run, 0xEE), {0x33, 0x33}}));
    lines.push_back(Cat({{0x22, 0x22}, Repeated(run, 0x11), {0x33}, {0x44, 0x44}}));
  }
  // Pairs, single bytes and runs of three at every count the open literal can have.
  for (size_t different = 1; different <= 260; ++different) {
    lines.push_back(Cat({Different(different), {0xEE, 0xEE}}));
    lines.push_back(Cat({Different(different), {0xEE, 0xEE}, {0x11, 0x22}}));
    lines.push_back(Cat({Different(different), {0xEE, 0xEE}, {0xCC, 0xCC}, {0x11}}));
    lines.push_back(Cat({Different(different), {0xEE, 0xEE, 0xEE}, {0x11}}));
    lines.push_back(Cat({{0xEE, 0xEE}, Different(different), {0xEE, 0xEE}}));
    lines.push_back(Cat({Repeated(129, 0xEE), Different(different), {0xEE, 0xEE}}));
  }
  // Long literal stretches made only of pairs, and of pairs between singles.
  {
    Bytes pairs;
    Bytes mixed;
    for (size_t i = 0; i < 600; ++i) {
      const auto v = static_cast<uint8_t>(1 + i % 200);
      pairs.insert(pairs.end(), {v, v});
      mixed.insert(mixed.end(), {v, static_cast<uint8_t>(v + 50), static_cast<uint8_t>(v + 50)});
    }
    lines.push_back(pairs);
    lines.push_back(Cat({{0x01}, pairs}));
    lines.push_back(mixed);
    lines.push_back(Cat({{0x99}, mixed}));
  }
  for (const auto& line : lines)
    ASSERT_NO_FATAL_FAILURE(CheckLine(block, line)) << Hex(line);

  // Leading blanks at the repeat-code limits and the longest one.
  for (int32_t lead : {1, 2, 127, 128, 129, 255, 256, 257, 32767}) {
    for (const Bytes& ink : {Bytes{0x12}, Bytes{0x12, 0x34}, Repeated(5, 0x7F), Different(130)}) {
      ASSERT_NO_FATAL_FAILURE(
          CheckLine(block, Cat({Repeated(static_cast<size_t>(lead), 0x00), ink})))
          << "lead " << lead;
    }
  }
}

TEST(CompressSpan, LongestSpanOfOneByte) {
  const Bytes codes = Compress(Repeated(65535, 0x44));
  ASSERT_EQ(codes.size(), 1024u);
  EXPECT_EQ(codes, Reference(Repeated(65535, 0x44)));
  Bytes decoded;
  ASSERT_EQ(DecodeCodes(codes.data(), codes.size(), &decoded), DecodeStatus::kOk);
  EXPECT_EQ(decoded, Repeated(65535, 0x44));
}

// Random spans, mostly short, through CompressSpan against the plain
// reference. Each span sits at the very end of an exactly sized heap buffer,
// so a sanitizer build catches a read past the span.
void CheckRandomSpans(uint32_t seed, int trials, bool pieces = false) {
  constexpr size_t kLongest = 8192;
  SpanSource source(seed);
  auto input = std::make_unique<uint8_t[]>(kLongest);
  Bytes out(SpanBound(kLongest) + kGuardSize);
  Bytes expected;
  Bytes decoded;
  for (int trial = 0; trial < trials; ++trial) {
    const uint32_t pick = source.Below(1000);
    const size_t count = pick < 900   ? source.Below(48)
                         : pick < 995 ? source.Below(700)
                                      : source.Below(kLongest + 1);
    uint8_t* span = input.get() + kLongest - count;
    if (pieces) {
      source.FillPieces(span, count);
    } else {
      source.Fill(span, count);
    }

    const size_t bound = SpanBound(count);
    std::fill(out.begin(), out.begin() + bound + kGuardSize, kGuardByte);
    const uint16_t size = CompressSpan(out.data(), span, static_cast<int32_t>(count));
    expected.clear();
    ReferenceCompressSpan(span, count, &expected);

    ASSERT_EQ(size, expected.size()) << "trial " << trial << " count " << count;
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
        << "trial " << trial << ": " << Hex(Bytes(span, span + count));
    ASSERT_LE(size, bound) << "trial " << trial;
    for (size_t i = size; i < bound + kGuardSize; ++i) {
      ASSERT_EQ(out[i], kGuardByte) << "trial " << trial << " byte " << i;
    }
    if (trial % 16 == 0) {
      decoded.clear();
      ASSERT_EQ(DecodeCodes(out.data(), size, &decoded), DecodeStatus::kOk) << "trial " << trial;
      ASSERT_TRUE(decoded.size() == count && std::equal(decoded.begin(), decoded.end(), span))
          << "trial " << trial;
    }
  }
}

TEST(CompressSpan, AgreesWithPlainReferenceOnRandomSpans) {
  CheckRandomSpans(20240611, 250000);
}

TEST(CompressSpan, AgreesWithPlainReferenceAtPieceLimits) {
  CheckRandomSpans(20261220, 60000, true);
}

// Makes each build of the span coder the one in use while it lives, and
// puts back the one before.
class SpanCoderInUse {
 public:
  explicit SpanCoderInUse(SpanCoder coder) : before_(ActiveSpanCoder()) {
    selected_ = SelectSpanCoder(coder);
  }
  ~SpanCoderInUse() { SelectSpanCoder(before_); }
  bool selected() const { return selected_; }

 private:
  SpanCoder before_;
  bool selected_ = false;
};

TEST(SpanCoder, BaselineIsAlwaysAvailable) {
  EXPECT_TRUE(SpanCoderAvailable(SpanCoder::kBaseline));
  SpanCoderInUse baseline(SpanCoder::kBaseline);
  EXPECT_TRUE(baseline.selected());
  EXPECT_EQ(ActiveSpanCoder(), SpanCoder::kBaseline);
}

const char* SpanCoderName(SpanCoder coder) {
  return coder == SpanCoder::kBaseline ? "baseline build"
         : coder == SpanCoder::kWide   ? "wide build"
                                       : "word build";
}

inline constexpr SpanCoder kEveryCoder[] = {SpanCoder::kBaseline, SpanCoder::kWide,
                                            SpanCoder::kWords};

// Says which builds this processor cannot run, so that a run on a machine
// without AVX2 or AVX-512 does not pass for a test of those builds.
void NoteUnavailableCoders() {
  for (const SpanCoder coder : kEveryCoder) {
    if (!SpanCoderAvailable(coder)) {
      std::printf("[ NOTE     ] the %s does not run here and is not tested\n",
                  SpanCoderName(coder));
    }
  }
}

// Holds every build the processor runs to the reference on each span.
void ExpectEveryBuildAgrees(const std::vector<Bytes>& spans) {
  NoteUnavailableCoders();
  for (const SpanCoder coder : kEveryCoder) {
    SpanCoderInUse inUse(coder);
    if (!inUse.selected()) continue;
    SCOPED_TRACE(SpanCoderName(coder));
    for (size_t k = 0; k < spans.size(); ++k) {
      ASSERT_EQ(Compress(spans[k]), Reference(spans[k]))
          << "span " << k << " of " << spans[k].size() << " bytes";
    }
  }
}

// Distinct neighbours, none 00 (the runs below) nor FE (the pairs).
Bytes Singles(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>((i * 7) % 251 + 1);
  return bytes;
}

Bytes Pairs(size_t pairs) {
  Bytes bytes;
  for (size_t i = 0; i < pairs; ++i) {
    const auto value = static_cast<uint8_t>(i % 2 == 0 ? 0xFE : 0xFD);
    bytes.push_back(value);
    bytes.push_back(value);
  }
  return bytes;
}

// Spans that put the hard cases of the word coder where it changes words:
// at a word's first and last bytes, and where its seventh and eighth words
// meet (it classifies eight words at once but codes seven), at 448k - 64.
// A run in front places what follows at the chosen byte.
TEST(SpanCoder, EveryBuildAgreesWhereTheWordCoderChangesWords) {
  std::vector<Bytes> spans;
  for (const size_t at : {size_t{64}, size_t{384}, size_t{832}}) {
    for (const size_t offset : {size_t{0}, size_t{1}, size_t{62}, size_t{63}}) {
      const Bytes lead = Repeated(at + offset, 0x00);
      // The literal at its limit: 126 single bytes, then a pair.
      spans.push_back(Cat({lead, Singles(126), Bytes{0xFE, 0xFE}, Repeated(5, 0x00)}));
      spans.push_back(Cat({lead, Singles(125), Bytes{0xFE, 0xFE}, Singles(3)}));
      spans.push_back(Cat({lead, Singles(128), Bytes{0xFE, 0xFE}}));
      // Leading pairs through more than two whole words, then a single.
      spans.push_back(Cat({lead, Pairs(70), Singles(1), Singles(40)}));
      // Runs of 129 and 65 beginning at the chosen byte, after a literal.
      spans.push_back(Cat({Singles(at + offset), Repeated(129, 0x00), Singles(9)}));
      spans.push_back(Cat({Singles(at + offset), Repeated(65, 0x00), Pairs(3), Singles(2)}));
    }
  }
  // Spans whose last word is the eighth of the eight classified.
  for (size_t count = 449; count <= 512; ++count) {
    spans.push_back(Cat({Singles(count - 40), Repeated(20, 0x00), Pairs(10)}));
    spans.push_back(Singles(448 + count));
  }
  // The longest spans: single bytes (as many as keep the codes within the
  // 16-bit size CompressSpan returns), and a literal ending in a pair.
  spans.push_back(Singles(65000));
  spans.push_back(Cat({Repeated(65535 - 130, 0x00), Singles(128), Bytes{0xFE, 0xFE}}));

  ExpectEveryBuildAgrees(spans);
}

// Literals longer than 127 bytes are cut where the grouping rules cut them:
// before a pair 126 or 127 bytes on, or after 128 bytes, where what follows
// begins afresh with its own leading pairs. The shapes below put each kind
// of cut, several in a row and pairs to the stretch's end, at places where
// the word coder changes words and groups of words.
TEST(SpanCoder, EveryBuildCutsLongLiteralsAsTheReferenceDoes) {
  const Bytes pair{0xFE, 0xFE};
  const Bytes run = Repeated(5, 0x00);
  std::vector<Bytes> shapes;
  for (const size_t length : {127, 128, 129, 200, 255, 256, 257, 383, 384, 385, 1000})
    shapes.push_back(Cat({Singles(length), run}));
  for (const size_t before : {124, 125, 126, 127}) {
    shapes.push_back(Cat({Singles(before), pair, run}));
    shapes.push_back(Cat({Singles(before), pair, Singles(60), run}));
    shapes.push_back(Cat({Singles(before), pair, Singles(before), pair, Singles(200)}));
  }
  for (const size_t pairs : {1, 2, 31, 32, 33, 70}) {
    shapes.push_back(Cat({Singles(128), Pairs(pairs), Singles(150), run}));
    shapes.push_back(Cat({Singles(128), Pairs(pairs), run}));
    shapes.push_back(Cat({Singles(128), Pairs(pairs)}));
    shapes.push_back(Cat({Singles(255), Pairs(pairs), Singles(1)}));
  }
  // A literal opened by a pair, as a cut leaves it, that is cut again.
  shapes.push_back(Cat({Singles(126), pair, Singles(124), pair, Singles(3), run}));
  shapes.push_back(Cat({Singles(127), pair, Singles(125), Pairs(2), Singles(129)}));

  std::vector<Bytes> spans;
  for (const size_t at : {size_t{0}, size_t{1}, size_t{63}, size_t{126}, size_t{383}, size_t{447},
                          size_t{448}, size_t{830}}) {
    for (const Bytes& shape : shapes)
      spans.push_back(Cat({Repeated(at, 0x00), shape}));
  }
  // Long literals one after the other, with only a short run between.
  spans.push_back(
      Cat({Singles(300), run, Singles(129), run, Singles(128), Pairs(3), Singles(400)}));

  ExpectEveryBuildAgrees(spans);
}

// A run that goes on through a whole word is one repeat code while it is at
// most 128 bytes long, and several past that. The runs below begin at each
// kind of place in a word (its first bytes, its middle, its last), in the
// words where the word coder begins and ends a group of eight (words 0, 6,
// 7, 13 and 14: it codes seven of the eight it classifies), and have the
// lengths about the limit for each start; what follows them is another run,
// a literal, leading pairs or the span's end. What comes before them is
// short runs, which the word coder codes itself: a long run there would
// hand the coding over to the run-by-run coder before the run is reached.
TEST(SpanCoder, EveryBuildCodesRunsThroughAWordAsTheReferenceDoes) {
  const Bytes tails[] = {Bytes{}, Repeated(4, 0x33), Singles(5), Cat({Pairs(2), Singles(3)})};
  std::vector<Bytes> spans;
  for (const size_t word : {0, 1, 5, 6, 7, 13, 14}) {
    Bytes lead;
    for (size_t k = 0; k < 16 * word; ++k)
      lead = Cat({lead, Repeated(4, k % 2 == 0 ? 0x44 : 0x55)});
    for (const size_t offset : {0, 1, 2, 30, 61, 62, 63}) {
      for (const size_t length : {64, 65, 66, 100, 126, 127, 128, 129, 130, 191, 192, 193, 300}) {
        for (const Bytes& tail : tails)
          spans.push_back(Cat({lead, Singles(offset), Repeated(length, 0x22), tail}));
      }
    }
  }
  ExpectEveryBuildAgrees(spans);
}

TEST(SpanCoder, EveryAvailableBuildAgreesWithPlainReference) {
  NoteUnavailableCoders();
  for (const SpanCoder coder : kEveryCoder) {
    SpanCoderInUse inUse(coder);
    if (!inUse.selected()) continue;
    SCOPED_TRACE(SpanCoderName(coder));
    ASSERT_NO_FATAL_FAILURE(CheckRandomSpans(7 + static_cast<uint32_t>(coder), 100000));
    ASSERT_NO_FATAL_FAILURE(CheckRandomSpans(70 + static_cast<uint32_t>(coder), 30000, true));
    SpanSource source(0xBEEF + static_cast<uint32_t>(coder));
    TestBlock block;
    Bytes line;
    for (int trial = 0; trial < 3000; ++trial) {
      line.assign(1 + source.Below(2500), 0x00);
      source.Fill(line.data(), line.size());
      ASSERT_NO_FATAL_FAILURE(CheckLine(block, line)) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace corvane
