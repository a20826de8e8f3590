// SPDX-License-Identifier: Apache-2.0
// The stream decoder against hand-built command streams: how rows land on
// pages, which inks the blocks belong to, where pages begin and end, and that
// every kind of malformed or cut-short stream is refused at the right byte.
#include "corvane/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corvane::decode::DecodeOptions;
using corvane::decode::DecodeResult;
using corvane::decode::DecodeStream;
using corvane::decode::Ink;
using corvane::decode::Page;
using corvane::decode::Plane;
using Bytes = std::vector<uint8_t>;

// Parts are appended in the order given and an empty part adds nothing, so streams, prefixes and
// cut-off tails can all be put together here without separators.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// A command is five head bytes followed by its parameters: ESC, '(', the letter, then the
// parameter count with its low byte first. 300 parameter bytes give 0x2C 0x01. The count has two
// bytes, so a caller must keep the parameters at 65535 bytes or fewer.
Bytes Command(uint8_t letter, const Bytes& parameters) {
  Bytes command;
  command.reserve(5 + parameters.size());
  for (const uint8_t byte :
       {uint8_t{0x1B}, uint8_t{0x28}, letter, static_cast<uint8_t>(parameters.size() & 0xFF),
        static_cast<uint8_t>(parameters.size() >> 8)}) {
    command.push_back(byte);
  }
  command.insert(command.end(), parameters.begin(), parameters.end());
  return command;
}

// One header is two commands of six bytes each, and the decoder is expected to take them as a
// pair: either one alone is refused in the malformed cases, and the statistics count the pair as
// one header.
Bytes PageHeader(uint8_t linesPerBlock = 16) {
  return Join({Command('I', {0x01}), Command('J', {linesPerBlock})});
}

Bytes Select(const Bytes& letters) {
  return Command('L', letters);
}
const Bytes kCMYK = {'C', 'M', 'Y', 'K'};
const Bytes kCMYk = {'C', 'M', 'Y', 'k'};
const Bytes kCMYKk = {'C', 'M', 'Y', 'K', 'k'};
// The last four bytes are the letters C, M, Y and k with the top bit set; the selection test
// expects them to decode to C2, M2, Y2 and k2.
const Bytes kEightInks = {'C', 'M', 'Y', 'k', 0xC3, 0xCD, 0xD9, 0xEB};

// The row count goes high byte first, the reverse of the length in the command head: Skip(3)
// carries 00 03. Counts of 0 and 0x8000 can be built too, because the malformed cases need them
// refused.
Bytes Skip(int rows) {
  return Command('e', {static_cast<uint8_t>(rows >> 8), static_cast<uint8_t>(rows & 0xFF)});
}

const Bytes kFormFeed = {0x0C};

// A line record in the plain way: runs of two or more bytes as repeat codes,
// everything else as literals. A line without bytes is the empty record.
Bytes Record(const Bytes& line) {
  // Each record opens with 00 and closes with 0x80, so a line without bytes becomes 00 80. The
  // line AA BB AA AA becomes 00 01 AA BB FF AA 80: a literal of two, then a repeat of two.
  Bytes record = {0x00};
  size_t i = 0;
  while (i < line.size()) {
    size_t run = 1;
    // The run stops at 128 because the repeat code is 257 minus the length. A run of 2 gives 0xFF
    // and one of 128 gives 0x81; 129 would give 0x80, the byte that closes a record.
    while (i + run < line.size() && line[i + run] == line[i] && run < 128)
      ++run;
    if (run >= 2) {
      record.push_back(static_cast<uint8_t>(257 - run));
      record.push_back(line[i]);
      i += run;
      continue;
    }
    const size_t start = i;
    // The literal ends before a byte that equals its successor, leaving that pair for the next
    // pass to send as a repeat. It takes at least one byte, since a run of one at i means the next
    // byte differs or the line has ended, so the outer loop cannot stall.
    while (i < line.size() && i - start < 128 && !(i + 1 < line.size() && line[i + 1] == line[i])) {
      ++i;
    }
    // Literal codes hold the length minus one, so 1 to 128 bytes map to 0x00 to 0x7F and stay
    // clear of the closing 0x80.
    record.push_back(static_cast<uint8_t>(i - start - 1));
    record.insert(record.end(), line.begin() + static_cast<std::ptrdiff_t>(start),
                  line.begin() + static_cast<std::ptrdiff_t>(i));
  }
  record.push_back(0x80);
  return record;
}

// A raster block with the given records as its payload.
Bytes BlockOfRecords(const std::vector<Bytes>& records) {
  // The records follow each other with no count or padding between them; the decoder has to find
  // each end from the codes.
  Bytes payload;
  for (const Bytes& record : records)
    payload.insert(payload.end(), record.begin(), record.end());
  return Command('F', payload);
}

// A raster block of a block row: one line per entry, lines past the list blank.
Bytes Block(const std::vector<Bytes>& lines, size_t linesPerBlock = 16) {
  // Blank lines still get a record, so Block({}) carries sixteen 00 80 records, 32 bytes, and is
  // not the same stream as kEmptyBlock. Entries beyond linesPerBlock are dropped.
  std::vector<Bytes> records;
  for (size_t i = 0; i < linesPerBlock; ++i)
    records.push_back(Record(i < lines.size() ? lines[i] : Bytes{}));
  return BlockOfRecords(records);
}

// No payload at all: the block is just its five head bytes. It still takes its ink's turn in the
// row, which lets tests step past an ink without writing records.
const Bytes kEmptyBlock = Command('F', {});

DecodeResult Decode(const Bytes& stream, const DecodeOptions& options = {}) {
  return DecodeStream(stream.data(), stream.size(), options);
}

// An absent plane and a blank line both come back empty. A test that must tell them apart has to
// ask FindPlane or look at the plane's lines itself.
Bytes LineOf(const Page& page, Ink ink, int64_t line) {
  const Plane* plane = page.FindPlane(ink);
  if (plane == nullptr) return {};
  const auto bytes = plane->LineBytes(line);
  return Bytes(bytes.begin(), bytes.end());
}

// What a single-line block row decodes to, from its raw record codes.
struct RecordCase {
  const char* name;
  Bytes record;
  Bytes line;
};

TEST(StreamDecoderRecords, CodesDecodeToTheLineFromByteZero) {
  // The values 1 to 128 have no equal neighbours, and 128 is the most one literal code can
  // announce: 0x7F plus one.
  const Bytes ramp = [] {
    Bytes bytes;
    for (int i = 1; i <= 128; ++i)
      bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
  }();
  Bytes longLiteral = {0x00, 0x7F};
  longLiteral.insert(longLiteral.end(), ramp.begin(), ramp.end());
  longLiteral.push_back(0x80);
  // The codes are spelled out by hand instead of going through Record, so a mistake in that helper
  // cannot cancel out the same mistake in the decoder.
  const RecordCase cases[] = {
      {"one literal", {0x00, 0x00, 0xAA, 0x80}, {0xAA}},
      {"pair as repeat", {0x00, 0xFF, 0xAA, 0x80}, {0xAA, 0xAA}},
      {"longest repeat", {0x00, 0x81, 0x11, 0x80}, Bytes(128, 0x11)},
      {"longest literal", longLiteral, ramp},
      {"literal then repeat",
       {0x00, 0x01, 0xAA, 0xBB, 0xFD, 0xAA, 0x80},
       {0xAA, 0xBB, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"leading blank as repeat of zero",
       {0x00, 0xFE, 0x00, 0x00, 0x12, 0xFD, 0x34, 0x00, 0x56, 0x80},
       {0x00, 0x00, 0x00, 0x12, 0x34, 0x34, 0x34, 0x34, 0x56}},
      {"long leading blank",
       {0x00, 0x81, 0x00, 0x81, 0x00, 0xD5, 0x00, 0x00, 0x01, 0x80},
       [] {
         // The three repeat codes add up to the 300 zeros: 0x81 stands for 128, twice, and 0xD5
         // for 257 - 213 = 44.
         Bytes line(300, 0x00);
         line.push_back(0x01);
         return line;
       }()},
      {"empty record is blank", {0x00, 0x80}, {}},
      {"zeros only are blank", {0x00, 0xFF, 0x00, 0x80}, {}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeResult result =
        Decode(Join({PageHeader(1), Select({'K'}), BlockOfRecords({c.record})}));
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.pages.size(), 1u);
    EXPECT_EQ(LineOf(result.pages[0], Ink::K, 0), c.line);
  }
}

TEST(StreamDecoderPages, OneRowLandsAtTheTopOfThePage) {
  const DecodeResult result =
      Decode(Join({PageHeader(), Select({'K'}), Block({{0x80}, {}, {0x00, 0x01}})}));
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.pages.size(), 1u);
  const Page& page = result.pages[0];
  EXPECT_EQ(page.linesPerBlock, 16);
  EXPECT_EQ(page.blockRows, 1);
  EXPECT_EQ(page.heightLines, 16);
  EXPECT_EQ(page.WidthBytes(), 2u);
  EXPECT_EQ(LineOf(page, Ink::K, 0), Bytes({0x80}));
  EXPECT_EQ(LineOf(page, Ink::K, 1), Bytes());
  EXPECT_EQ(LineOf(page, Ink::K, 2), Bytes({0x00, 0x01}));
  ASSERT_EQ(page.planes.size(), 1u);
  EXPECT_EQ(page.planes[0].lines.size(), 2u);
}

TEST(StreamDecoderPages, SkipsMoveTheNextRowDown) {
  // 0x7FFF is the largest count one skip may carry, so a longer gap takes several skips in a row,
  // and their counts must add up.
  const DecodeResult result = Decode(Join({PageHeader(), Skip(3), Select({'K'}), Block({{0x01}}),
                                           Skip(0x7FFF), Skip(1), Block({{0x02}})}));
  ASSERT_TRUE(result.ok) << result.error;
  const Page& page = result.pages.at(0);
  EXPECT_EQ(LineOf(page, Ink::K, 3 * 16), Bytes({0x01}));
  // Three rows skipped, one printed, then 0x7FFF + 1 skipped put the second block on row 32772,
  // whose first line is 524352. The line number is kept in 64 bits.
  const int64_t secondRow = 3 + 1 + 0x8000;
  EXPECT_EQ(LineOf(page, Ink::K, secondRow * 16), Bytes({0x02}));
  EXPECT_EQ(page.blockRows, secondRow + 1);
  EXPECT_EQ(page.heightLines, (secondRow + 1) * 16);
  EXPECT_EQ(result.stats.rowsSkipped, 3u + 0x8000u);
}

// Which ink each block of a row belongs to, for every selection the printer knows.
struct SelectionCase {
  const char* name;
  Bytes letters;
  std::vector<Ink> inks;
};

TEST(StreamDecoderPages, BlocksBelongToTheSelectedInksInOrder) {
  const SelectionCase cases[] = {
      {"K", {'K'}, {Ink::K}},
      {"k", {'k'}, {Ink::k}},
      {"K k", {'K', 'k'}, {Ink::K, Ink::k}},
      {"C M Y k", kCMYk, {Ink::C, Ink::M, Ink::Y, Ink::k}},
      {"C M Y K", kCMYK, {Ink::C, Ink::M, Ink::Y, Ink::K}},
      {"C M Y K k", kCMYKk, {Ink::C, Ink::M, Ink::Y, Ink::K, Ink::k}},
      {"eight planes",
       kEightInks,
       {Ink::C, Ink::M, Ink::Y, Ink::k, Ink::C2, Ink::M2, Ink::Y2, Ink::k2}},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = Join({PageHeader(), Select(c.letters)});
    for (size_t i = 0; i < c.inks.size(); ++i) {
      stream = Join({stream, Block({{}, {static_cast<uint8_t>(0x10 + i)}})});
    }
    const DecodeResult result = Decode(stream);
    ASSERT_TRUE(result.ok) << result.error;
    const Page& page = result.pages.at(0);
    // One block for each selected ink completes a row, so however many inks are selected the page
    // stays one block row high.
    EXPECT_EQ(page.blockRows, 1);
    EXPECT_EQ(page.planes.size(), c.inks.size());
    for (size_t i = 0; i < c.inks.size(); ++i) {
      EXPECT_EQ(LineOf(page, c.inks[i], 1), Bytes({static_cast<uint8_t>(0x10 + i)}))
          << corvane::decode::InkName(c.inks[i]);
    }
  }
}

TEST(StreamDecoderPages, SelectionStaysInForceUntilTheNextOne) {
  const DecodeResult result = Decode(Join({
      PageHeader(),
      Select({'K'}),
      Block({{0x01}}),
      Block({{0x02}}),
      Select(kCMYK),
      kEmptyBlock,
      kEmptyBlock,
      Block({{0x03}}),
      Block({{0x04}}),
      Select({'k'}),
      Block({{0x05}}),
  }));
  ASSERT_TRUE(result.ok) << result.error;
  const Page& page = result.pages.at(0);
  EXPECT_EQ(LineOf(page, Ink::K, 0), Bytes({0x01}));
  EXPECT_EQ(LineOf(page, Ink::K, 16), Bytes({0x02}));
  EXPECT_EQ(LineOf(page, Ink::Y, 32), Bytes({0x03}));
  EXPECT_EQ(LineOf(page, Ink::K, 32), Bytes({0x04}));
  EXPECT_EQ(LineOf(page, Ink::k, 48), Bytes({0x05}));
  EXPECT_EQ(page.blockRows, 4);
  // The empty blocks still make their planes part of the page.
  EXPECT_NE(page.FindPlane(Ink::C), nullptr);
  EXPECT_TRUE(page.FindPlane(Ink::C)->lines.empty());
}

TEST(StreamDecoderPages, HeadersAndFormFeedsSeparatePages) {
  // The second header ends page 0 and the first form feed ends page 1. The block after it opens
  // page 2 without a header, and the second form feed ends that page. The header that follows
  // opens page 3 and leaves no empty page in between, hence four pages.
  const DecodeResult result = Decode(Join({
      PageHeader(),
      Select({'K'}),
      Block({{0x01}}),
      PageHeader(),
      Skip(2),
      Block({{0x02}}),
      kFormFeed,
      Block({{0x03}}),
      kFormFeed,
      PageHeader(0),
      kFormFeed,
  }));
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.pages.size(), 4u);
  EXPECT_EQ(LineOf(result.pages[0], Ink::K, 0), Bytes({0x01}));
  EXPECT_FALSE(result.pages[0].endedByFormFeed);
  EXPECT_EQ(LineOf(result.pages[1], Ink::K, 32), Bytes({0x02}));
  EXPECT_EQ(result.pages[1].blockRows, 3);
  EXPECT_TRUE(result.pages[1].endedByFormFeed);
  // After a form feed the next page starts at the top with the same lines
  // per block row and the same selection.
  EXPECT_EQ(result.pages[2].linesPerBlock, 16);
  EXPECT_EQ(LineOf(result.pages[2], Ink::K, 0), Bytes({0x03}));
  // The job that prints nothing: a header giving 0 lines per block row, then a form feed.
  EXPECT_EQ(result.pages[3].linesPerBlock, 0);
  EXPECT_EQ(result.pages[3].heightLines, 0);
  EXPECT_TRUE(result.pages[3].planes.empty());
}

TEST(StreamDecoderPages, FormFeedPagesReadRepeatedHeadersAsOnePage) {
  const Bytes stream = Join({
      PageHeader(),
      Select(kCMYk),
      Block({{0x01}}),
      kEmptyBlock,
      kEmptyBlock,
      kEmptyBlock,
      Skip(1),
      PageHeader(),
      kEmptyBlock,
      kEmptyBlock,
      kEmptyBlock,
      Block({{0x02}}),
      kFormFeed,
      PageHeader(),
      Select({'k'}),
      Block({{0x03}}),
  });
  DecodeOptions options;
  // Headers no longer cut pages, which leaves the form feed as the one page break in this stream.
  options.headerStartsPage = false;
  const DecodeResult result = Decode(stream, options);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.pages.size(), 2u);
  EXPECT_EQ(LineOf(result.pages[0], Ink::C, 0), Bytes({0x01}));
  EXPECT_EQ(LineOf(result.pages[0], Ink::k, 32), Bytes({0x02}));
  EXPECT_EQ(result.pages[0].blockRows, 3);
  EXPECT_EQ(LineOf(result.pages[1], Ink::k, 0), Bytes({0x03}));
  // By default every header starts a page.
  EXPECT_EQ(Decode(stream).pages.size(), 3u);
}

// Random planes sent as a driver would send them (blank block rows as skips,
// planes without ink as empty blocks) come back as the same dense images.
TEST(StreamDecoderPages, DensePlanesRoundTrip) {
  // A fixed seed gives the same stream on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const size_t width = 40;
  const int rows = 12;
  const std::vector<Ink> inks = {Ink::C, Ink::M, Ink::Y, Ink::K};
  std::vector<Bytes> images(inks.size(), Bytes(width * rows * 16, 0));
  Bytes stream = Join({PageHeader(), Select(kCMYK)});
  // Blank rows are gathered and sent as one skip before the next printed row. Blank rows at the
  // very end are not sent, so the decoded page may be shorter than the twelve rows, and DensePlane
  // must fill the remainder with zeros.
  int pendingSkip = 0;
  for (int row = 0; row < rows; ++row) {
    if (random() % 3 == 0) {
      ++pendingSkip;
      continue;
    }
    if (pendingSkip > 0) stream = Join({stream, Skip(pendingSkip)});
    pendingSkip = 0;
    for (size_t p = 0; p < inks.size(); ++p) {
      // Even a plane without ink sends a block, because the row is complete only after all four
      // inks have had theirs. Its part of the image stays zero.
      if (random() % 4 == 0) {
        stream = Join({stream, kEmptyBlock});
        continue;
      }
      std::vector<Bytes> lines(16);
      for (size_t line = 0; line < 16; ++line) {
        // The line stays empty here and its image bytes stay zero, so a blank record must decode
        // to a full line of zeros.
        if (random() % 3 == 0) continue;
        const size_t last = random() % width;
        for (size_t b = 0; b <= last; ++b) {
          const uint8_t value = random() % 2 ? 0 : static_cast<uint8_t>(random());
          images[p][(row * 16 + line) * width + b] = value;
          lines[line].push_back(value);
        }
      }
      stream = Join({stream, Block(lines)});
    }
  }
  const DecodeResult result = Decode(stream);
  ASSERT_TRUE(result.ok) << result.error;
  for (size_t p = 0; p < inks.size(); ++p) {
    EXPECT_EQ(corvane::decode::DensePlane(result.pages.at(0), inks[p], width, rows * 16), images[p])
        << corvane::decode::InkName(inks[p]);
  }
}

TEST(StreamDecoderPages, LinesAreCutOrPaddedToTheRequestedWidth) {
  const DecodeResult result = Decode(Join({PageHeader(1), Select({'K'}), Block({{1, 2, 3}}, 1)}));
  ASSERT_TRUE(result.ok) << result.error;
  const Plane& plane = *result.pages.at(0).FindPlane(Ink::K);
  EXPECT_EQ(plane.LinePadded(0, 5), Bytes({1, 2, 3, 0, 0}));
  EXPECT_EQ(plane.LinePadded(0, 2), Bytes({1, 2}));
  EXPECT_EQ(plane.LinePadded(7, 2), Bytes({0, 0}));
  EXPECT_EQ(corvane::decode::DensePlane(result.pages[0], Ink::K, 2, 2), Bytes({1, 2, 0, 0}));
  // Ink C has no plane on this page, and its dense image is zeros of the requested size.
  EXPECT_EQ(corvane::decode::DensePlane(result.pages[0], Ink::C, 2, 1), Bytes({0, 0}));
}

// Sizes whose product does not fit a size_t are refused rather than wrapped
// into a small image that the lines would then be copied past.
TEST(StreamDecoderPages, DensePlaneRefusesAnImageWhoseSizeDoesNotFit) {
  const DecodeResult result = Decode(Join({PageHeader(1), Select({'K'}), Block({{1, 2, 3}}, 1)}));
  ASSERT_TRUE(result.ok) << result.error;
  constexpr size_t kMost = std::numeric_limits<size_t>::max();
  // Unchecked, the four products would wrap to kMost - 1, 0, 2 and 0. The middle cases matter
  // most: each width is the smallest whose product with its height overflows.
  const struct {
    size_t widthBytes;
    int64_t heightLines;
  } cases[] = {{kMost, 2}, {kMost / 2 + 1, 2}, {kMost / 3 + 1, 3}, {kMost / 16 + 1, 1 << 20}};
  for (const auto& c : cases) {
    EXPECT_THROW(corvane::decode::DensePlane(result.pages[0], Ink::K, c.widthBytes, c.heightLines),
                 std::length_error)
        << c.widthBytes << " bytes by " << c.heightLines << " lines";
  }
}

TEST(StreamDecoderStats, CountsCommandsRowsAndInk) {
  // Two rows are printed. The first has ink in K and none in k; the second sends two blocks whose
  // records are all blank, so it counts as printed and as without ink. The skips of 2 and 1 give
  // the three skipped rows.
  const DecodeResult result = Decode(Join({
      PageHeader(),
      Skip(2),
      Select({'K', 'k'}),
      Block({{0x0F, 0x00, 0x01}}),
      Block({}),
      Skip(1),
      Block({}),
      Block({}),
      kFormFeed,
  }));
  ASSERT_TRUE(result.ok) << result.error;
  const auto& stats = result.stats;
  EXPECT_EQ(stats.commands.pageHeaders, 1u);
  EXPECT_EQ(stats.commands.selections, 1u);
  EXPECT_EQ(stats.commands.skips, 2u);
  EXPECT_EQ(stats.commands.rasterBlocks, 4u);
  EXPECT_EQ(stats.commands.formFeeds, 1u);
  EXPECT_EQ(stats.rowsPrinted, 2u);
  EXPECT_EQ(stats.rowsWithoutInk, 1u);
  EXPECT_EQ(stats.rowsSkipped, 3u);
  ASSERT_EQ(stats.planes.size(), 2u);
  EXPECT_EQ(stats.planes[0].ink, Ink::K);
  EXPECT_EQ(stats.planes[0].blocks, 2u);
  // A block made of sixteen empty records counts as blank although it has a payload.
  EXPECT_EQ(stats.planes[0].blankBlocks, 1u);
  EXPECT_EQ(stats.planes[0].inkedLines, 1u);
  // The one inked line is 0F 00 01: three decoded bytes, of which the two that are not zero count
  // as inked.
  EXPECT_EQ(stats.planes[0].decodedBytes, 3u);
  EXPECT_EQ(stats.planes[0].inkedBytes, 2u);
  EXPECT_EQ(stats.planes[1].ink, Ink::k);
  EXPECT_EQ(stats.planes[1].blankBlocks, 2u);
}

TEST(StreamDecoderStats, CoverageFollowsTheGivenDepth) {
  const DecodeResult result =
      Decode(Join({PageHeader(1), Select({'K'}), Block({{0xF0, 0x03}}, 1)}));
  ASSERT_TRUE(result.ok) << result.error;
  const Plane& plane = *result.pages.at(0).FindPlane(Ink::K);
  struct {
    int bits;
    uint64_t inkedPixels, levelSum;
    // The highest level the depth can hold, not the highest found: at 8 bits it is 255, while the
    // bytes are 240 and 3. At 2 bits F0 03 reads as 3 3 0 0 0 0 0 3, three inked pixels with a sum
    // of 9. A depth of 3 measures nothing and reports 1.
    int maxLevel;
  } const cases[] = {{1, 6, 6, 1}, {2, 3, 9, 3}, {4, 2, 18, 15}, {8, 2, 243, 255}, {3, 0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const auto coverage = corvane::decode::MeasureCoverage(plane, c.bits);
    EXPECT_EQ(coverage.inkedPixels, c.inkedPixels);
    EXPECT_EQ(coverage.levelSum, c.levelSum);
    EXPECT_EQ(coverage.maxLevel, c.maxLevel);
  }
  corvane::decode::PixelDepths depths;
  depths.all = 2;
  // Two bytes at 2 bits are eight pixels. A depth set for one ink then overrides the common one,
  // so K at 8 bits gives two.
  EXPECT_EQ(corvane::decode::PageWidthPixels(result.pages[0], depths), 8);
  depths.Set(Ink::K, 8);
  EXPECT_EQ(corvane::decode::PageWidthPixels(result.pages[0], depths), 2);
}

TEST(StreamDecoderStats, PiecesReadAsOneStream) {
  const Bytes first = Join({PageHeader(), Select({'K'})});
  const Bytes second = Block({{0x01}});
  // The last piece stops after two bytes of a command head, to make the decoder report an offset
  // in it.
  const Bytes third = {0x1B, 0x28};
  const std::span<const uint8_t> pieces[] = {first, second, third};
  const DecodeResult result = corvane::decode::DecodePieces(pieces);
  EXPECT_FALSE(result.ok);
  // Offsets count through all the pieces as if they were joined, and a command cut short is
  // reported at its first byte.
  EXPECT_EQ(result.errorOffset, first.size() + second.size());
  // A refused stream still hands back what was decoded before the fault.
  EXPECT_EQ(LineOf(result.pages.at(0), Ink::K, 0), Bytes({0x01}));
}

// A malformed stream, where it must be refused and a word of the message.
struct MalformedCase {
  const char* name;
  Bytes prefix;  // holds no fault of its own; the fault lies in rest
  Bytes rest;
  // Counted from the first byte of rest; the test adds the prefix length, so a case stays right
  // when its prefix changes.
  size_t offsetInRest;
  const char* message;
  DecodeOptions options = {};
};

// The total counts decoded line bytes over the whole stream: lines of 4 and 3 bytes together break
// a limit of 6. The page limit is in lines, not block rows, so a skip of 3 rows of 16 lines breaks
// a limit of 32.
DecodeOptions Limits(size_t lineBytes, int64_t pageLines, uint64_t totalBytes) {
  DecodeOptions options;
  options.maxLineBytes = lineBytes;
  options.maxPageLines = pageLines;
  options.maxTotalBytes = totalBytes;
  return options;
}

TEST(StreamDecoderMalformed, EachFaultIsRefusedAtItsOffset) {
  const Bytes page = Join({PageHeader(), Select({'K'})});
  const Bytes pageCMYK = Join({PageHeader(), Select(kCMYK)});
  // With one line per block row a single record fills the block, so a case can break that record
  // without also having too few of them.
  const Bytes pageOneLine = Join({PageHeader(1), Select({'K'})});
  // By default a header here would start a new page, and the change from 16 to 8 lines would be
  // allowed. Reading headers as part of the page is what brings out that refusal.
  DecodeOptions formFeedPages;
  formFeedPages.headerStartsPage = false;
  // Faults of a whole command are expected at its ESC, offset 0. Faults in a payload come after
  // the five head bytes: 5 is the first record's 00 and 6 its first code. The over-wide line is
  // refused at 8, the repeat code that would take it from 1 to 5 bytes. A stream ending inside a
  // row is refused at its end, 10 after two empty blocks.
  const MalformedCase cases[] = {
      // Commands out of place.
      {"raster block before any page header", {}, Block({}), 0, "before the first page header"},
      {"selection before any page header", {}, Select({'K'}), 0, "before the first page header"},
      {"skip before any page header", {}, Skip(1), 0, "before the first page header"},
      {"form feed before any page header", {}, kFormFeed, 0, "before the first page header"},
      {"raster block before any selection", PageHeader(), Block({}), 0, "before any ink-subset"},
      {"selection inside a row", Join({pageCMYK, Block({})}), Select({'K'}), 0, "inside a row"},
      {"skip inside a row", Join({pageCMYK, Block({})}), Skip(1), 0, "inside a row"},
      {"page header inside a row", Join({pageCMYK, kEmptyBlock}), PageHeader(), 0, "inside a row"},
      {"form feed inside a row", Join({pageCMYK, kEmptyBlock}), kFormFeed, 0, "inside a row"},
      {"stream ends inside a row", pageCMYK, Join({kEmptyBlock, kEmptyBlock}), 10,
       "2 of 4 raster blocks"},
      {"raster block with 0 lines per block row", Join({PageHeader(0), Select({'K'})}), kEmptyBlock,
       0, "0 lines per block row"},
      {"lines per block change inside a form-feed page", Join({page, Block({})}), PageHeader(8), 0,
       "from 16 to 8", formFeedPages},
      // Command framing.
      {"byte that starts no command", page, {0x00}, 0, "does not start a command"},
      {"ESC without '('", page, {0x1B, 0x29, 0x46, 0x00, 0x00}, 0, "instead of '('"},
      {"unknown command letter", page, Command('X', {}), 0, "unknown command letter 0x58"},
      {"command cut short in its head", page, {0x1B, 0x28, 0x46, 0x00}, 0, "cut short"},
      {"parameters cut short",
       page,
       {0x1B, 0x28, 0x46, 0x04, 0x00, 0x00, 0x80},
       0,
       "needs 4 parameter bytes; the stream has 2"},
      {"skip with three parameter bytes", page, Command('e', {0x00, 0x00, 0x01}), 0,
       "with 3 parameter bytes"},
      {"selection with three letters", PageHeader(), Command('L', {'C', 'M', 'Y'}), 0,
       "with 3 parameter bytes"},
      {"page header with two parameter bytes", page, Command('I', {0x01, 0x00}), 0,
       "with 2 parameter bytes"},
      {"page header with a value other than 01", page,
       Join({Command('I', {0x02}), Command('J', {16})}), 0, "carries 0x02"},
      {"page header without its second command", page, Join({Command('I', {0x01}), Skip(1)}), 0,
       "not followed by ESC ( J"},
      {"page header cut short", page, Join({Command('I', {0x01}), Bytes{0x1B, 0x28}}), 0,
       "cut short"},
      {"second header command alone", page, Command('J', {16}), 0, "outside a page header"},
      // Selections and skips.
      {"unknown ink letter", PageHeader(), Select({'K', 'A'}), 0, "unknown ink 0x41"},
      {"letters in the wrong order", PageHeader(), Select({'k', 'K'}), 0, "selection k K is not"},
      {"letter set no colour mode sends", PageHeader(), Select({'C', 'M', 'Y', 'K', 0xEB}), 0,
       "C M Y K k2 is not"},
      {"skip of 0 rows", page, Skip(0), 0, "skip of 0 block rows"},
      {"skip above 0x7FFF rows", page, Skip(0x8000), 0, "skip of 32768 block rows"},
      // Line records.
      {"record not starting with 00", page, Command('F', {0x01, 0x80}), 5, "starts with 0x01"},
      {"literal past the block", pageOneLine, Command('F', {0x00, 0x05, 0xAA, 0x80}), 6,
       "literal of 6 bytes runs past"},
      {"repeat without its byte", pageOneLine, Command('F', {0x00, 0xFF}), 6,
       "repeat of 2 bytes runs past"},
      {"record not closed", pageOneLine, Command('F', {0x00, 0x00, 0xAA}), 5, "not closed"},
      {"fewer records than lines", Join({PageHeader(2), Select({'K'})}), Command('F', {0x00, 0x80}),
       0, "ends after 1 of 2 line records"},
      {"bytes after the last record", pageOneLine, Command('F', {0x00, 0x80, 0x00, 0x80}), 7,
       "continues after its last line record"},
      // Limits.
      {"line wider than the limit", pageOneLine, Command('F', {0x00, 0x00, 0x01, 0xFD, 0x02, 0x80}),
       8, "wider than 4 bytes", Limits(4, 1 << 22, 1 << 30)},
      {"skip past the page height limit", page, Skip(3), 0, "past 32 lines",
       Limits(64, 32, 1 << 30)},
      {"row past the page height limit", Join({page, Skip(2)}), Block({}), 0, "past 32 lines",
       Limits(64, 32, 1 << 30)},
      {"lines past the total limit", Join({pageOneLine, Block({{1, 2, 3, 4}}, 1)}),
       Block({{1, 2, 3}}, 1), 5, "exceed 6 bytes", Limits(64, 32, 6)},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Join({c.prefix, c.rest});
    const DecodeResult result = Decode(stream, c.options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorOffset, c.prefix.size() + c.offsetInRest) << result.error;
    EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    // At most the prefix ends inside a row, so the fault found lies in rest.
    const DecodeResult prefix = Decode(c.prefix, c.options);
    // An open row is reported at the end of the stream, so a prefix refused by itself must be
    // refused exactly at its own length. A smaller offset would mean the prefix has a fault that
    // hides the one under test.
    EXPECT_TRUE(prefix.ok || prefix.errorOffset == c.prefix.size()) << prefix.error;
  }
}

TEST(StreamDecoderMalformed, LimitsAcceptTheirExactValue) {
  // The longest line has 4 bytes, the page is 3 lines high with the skipped one, and 4 + 2 bytes
  // are stored, so Limits(4, 3, 6) just fits. Each call after the first lowers one of the three by
  // one, which must be enough to refuse the stream.
  const Bytes stream =
      Join({PageHeader(1), Select({'K'}), Block({{1, 2, 3, 4}}, 1), Skip(1), Block({{5, 6}}, 1)});
  EXPECT_TRUE(Decode(stream, Limits(4, 3, 6)).ok);
  EXPECT_FALSE(Decode(stream, Limits(3, 3, 6)).ok);
  EXPECT_FALSE(Decode(stream, Limits(4, 2, 6)).ok);
  EXPECT_FALSE(Decode(stream, Limits(4, 3, 5)).ok);
}

// A stream built from pieces, each marked with whether the stream may end
// right after it.
struct Unit {
  Bytes bytes;
  bool mayEndAfter;
};

TEST(StreamDecoderMalformed, EveryTruncationIsRefusedOrEndsOnABoundary) {
  // The flags follow the rows: with four inks selected the first three blocks leave the row open
  // and the fourth closes it, and with K and k the second block does. Headers, skips, selections
  // and form feeds stand between rows, so the stream may end after them.
  const std::vector<Unit> units = {
      {PageHeader(), true},        {Skip(2), true},
      {Select(kCMYk), true},       {Block({{0x01, 0x02}, {}, {0x00, 0x00, 0x03}}), false},
      {kEmptyBlock, false},        {Block({Bytes(200, 0x55)}), false},
      {kEmptyBlock, true},         {Select({'k'}), true},
      {Block({{}, {0x09}}), true}, {kFormFeed, true},
      {PageHeader(), true},        {Select({'K', 'k'}), true},
      {Block({{0x07}}), false},    {Block({}), true},
  };
  Bytes stream;
  // Indexed by stream length, so it holds one entry more than the stream has bytes. The first
  // entry is for the empty stream, which is accepted.
  std::vector<bool> mayEnd = {true};
  for (const Unit& unit : units) {
    stream.insert(stream.end(), unit.bytes.begin(), unit.bytes.end());
    // This adds false for each length that ends within the unit, and the push adds the entry for
    // its end. The twelve-byte header takes the vector from 1 entry to 12, then to 13, with its
    // flag at index 12. A cut between the header's two commands, at 6, is therefore expected to be
    // refused.
    mayEnd.resize(stream.size(), false);
    mayEnd.push_back(unit.mayEndAfter);
  }
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    // A buffer of exactly the cut's size, so reading past it is caught.
    auto bytes = std::make_unique<uint8_t[]>(cut);
    std::copy_n(stream.begin(), cut, bytes.get());
    const DecodeResult result = DecodeStream(bytes.get(), cut, {});
    EXPECT_EQ(result.ok, mayEnd[cut]) << "cut at " << cut << ": " << result.error;
    if (!result.ok) {
      // The offset may equal the cut, as it does when the stream ends inside a row, but must not
      // point beyond the bytes given.
      EXPECT_LE(result.errorOffset, cut) << "cut at " << cut;
    }
  }
}

}  // namespace
