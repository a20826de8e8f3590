// SPDX-License-Identifier: Apache-2.0
// Whole pages through the exports, checked as the exact bytes of each
// handed-out list: line intake, the scheduler and the page end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/job_context.h"
#include "interface/phase_machine.h"
#include "support/job_driver.h"
#include "support/packbits_reference.h"
#include "support/stream_bytes.h"

namespace corvane_test {
namespace {

constexpr uint8_t C = 0x43, M = 0x4D, Y = 0x59, K = 0x4B, k = 0x6B;

// A job in colour mode 1 (C M Y k, one bit per pixel), eight pixels wide,
// in which each line carries one byte per plane.
class PageStream : public ::testing::Test {
 protected:
  void Open(const Settings& settings) {
    driver_ = std::make_unique<JobDriver>(settings);
    ASSERT_EQ(driver_->InitTwo(), ResultOk);
    ASSERT_EQ(driver_->InitPart(), ResultOk);
  }
  void SetUp() override { Open(SettingsR1(8)); }

  // Sends a line whose planes hold the given bytes (0 = a blank line).
  int16_t Line(int32_t number, std::vector<uint8_t> values) {
    std::vector<Bytes> lines;
    for (uint8_t v : values)
      lines.push_back(v ? Bytes{v} : Bytes{});
    lines_.push_back(lines);
    // One byte of pixels per plane at the plane's depth.
    const auto pixels = static_cast<int16_t>(1 << Context()->planes[0].pixelShift);
    LineBuilder builder{number, lines_.back(), std::vector<int16_t>(values.size(), pixels), {}, {}};
    return driver_->Produce(builder.Build());
  }
  int16_t Line(int32_t number, uint8_t value) {
    return Line(number, std::vector<uint8_t>(Context()->sourcePlaneCount, value));
  }

  const std::vector<Bytes>& LastList() { return driver_->lists().back().pieces; }
  corvane::JobContext* Context() {
    return reinterpret_cast<corvane::JobContext*>(*driver_->job().handle());
  }
  Bytes BlockBytes(const corvane::CommandBlock& block) { return Bytes(block.base, block.cursor); }

  std::unique_ptr<JobDriver> driver_;
  std::vector<std::vector<Bytes>> lines_;
};

TEST_F(PageStream, FirstLineInsideRowZeroListsOnlyTheHeader) {
  ASSERT_EQ(Line(5, 0xA5), ResultOk);
  EXPECT_EQ(LastList(), std::vector<Bytes>{PageHeader()});
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(BlockBytes(Context()->planes[p].rasterBlock),
              RasterBlock(Cat({Repeat(kEmptyRecord, 5), SingleByteRecord(0xA5)})));
  }
  ASSERT_EQ(Line(6, 0x5A), ResultOk);
  EXPECT_TRUE(LastList().empty());
}

TEST_F(PageStream, LineInALaterRowListsTheFinishedRowAndTheSkipBetween) {
  ASSERT_EQ(Line(5, 0xA5), ResultOk);
  ASSERT_EQ(Line(6, 0x5A), ResultOk);
  ASSERT_EQ(Line(40, 0x0F), ResultOk);
  const Bytes row0 = RasterBlock(Cat({Repeat(kEmptyRecord, 5), SingleByteRecord(0xA5),
                                      SingleByteRecord(0x5A), Repeat(kEmptyRecord, 9)}));
  const std::vector<Bytes> expected = {Select({C, M, Y, k}), row0, row0, row0, row0, Skip(1)};
  EXPECT_EQ(LastList(), expected);
  // The acknowledgement moved the pending records into the raster block.
  const Bytes row2 = RasterBlock(Cat({Repeat(kEmptyRecord, 8), SingleByteRecord(0x0F)}));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(BlockBytes(Context()->planes[p].rasterBlock), row2);
    EXPECT_EQ(BlockBytes(Context()->pendingBlocks[p]), kBareRasterBlock);
    EXPECT_EQ(Context()->pendingBlocks[p].savedLength, 5);
  }
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const Bytes row2Full =
      RasterBlock(Cat({Repeat(kEmptyRecord, 8), SingleByteRecord(0x0F), Repeat(kEmptyRecord, 7)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{row2Full, row2Full, row2Full, row2Full}));
  EXPECT_TRUE(driver_->problems().empty());
}

TEST_F(PageStream, FirstLineBelowRowZeroOwesASkip) {
  ASSERT_EQ(Line(40, 0x80), ResultOk);
  EXPECT_EQ(LastList(), std::vector<Bytes>{PageHeader()});
  EXPECT_EQ(Context()->pendingSkip, 2);
  const Bytes blocks = RasterBlock(Cat({Repeat(kEmptyRecord, 8), SingleByteRecord(0x80)}));
  EXPECT_EQ(BlockBytes(Context()->planes[0].rasterBlock), blocks);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const Bytes row =
      RasterBlock(Cat({Repeat(kEmptyRecord, 8), SingleByteRecord(0x80), Repeat(kEmptyRecord, 7)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{Skip(2), Select({C, M, Y, k}), row, row, row, row}));
}

TEST_F(PageStream, AdjacentRowsNeedNoEmptyRecordsAndNoSkip) {
  ASSERT_EQ(Line(15, 0x01), ResultOk);
  ASSERT_EQ(Line(16, 0x02), ResultOk);
  const Bytes row0 = RasterBlock(Cat({Repeat(kEmptyRecord, 15), SingleByteRecord(0x01)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{Select({C, M, Y, k}), row0, row0, row0, row0}));
  EXPECT_EQ(BlockBytes(Context()->planes[0].rasterBlock), RasterBlock(SingleByteRecord(0x02)));
}

TEST_F(PageStream, BlankPlanesGetTheEmptyRecord) {
  // Null data, start equal to end, and all-zero bytes are all blank.
  Bytes zero = {0x00}, ink = {0x3C};
  std::vector<Bytes> lines = {Bytes{}, ink, zero, ink};
  LineBuilder builder{0, lines, {8, 8, 8, 8}, {0, 3, 0, 0}, {}};
  builder.ends[1] = 3;  // start == end
  ASSERT_EQ(driver_->Produce(builder.Build()), ResultOk);
  const corvane::JobContext* context = Context();
  EXPECT_EQ(BlockBytes(context->planes[0].rasterBlock), RasterBlock(kEmptyRecord));
  EXPECT_EQ(BlockBytes(context->planes[1].rasterBlock), RasterBlock(kEmptyRecord));
  EXPECT_EQ(BlockBytes(context->planes[2].rasterBlock), RasterBlock(kEmptyRecord));
  EXPECT_EQ(BlockBytes(context->planes[3].rasterBlock), RasterBlock(SingleByteRecord(0x3C)));
  // Only the k plane carries ink: the row lists the k selection and block.
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const Bytes kRow = RasterBlock(Cat({SingleByteRecord(0x3C), Repeat(kEmptyRecord, 15)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{Select({k}), kRow}));
}

TEST_F(PageStream, PageWithoutInkListsOnlyTheHeader) {
  ASSERT_EQ(Line(3, 0x00), ResultOk);
  ASSERT_EQ(Line(17, 0x00), ResultOk);
  EXPECT_TRUE(LastList().empty());
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_TRUE(LastList().empty());
  EXPECT_EQ(driver_->stream(), PageHeader());
}

TEST_F(PageStream, RowsBetweenTwoLinesAreSkippedEvenWithoutInk) {
  // Line intake sends the rows wholly between two lines itself; only the
  // rows the scheduler finds blank wait for the next ink.
  ASSERT_EQ(Line(3, 0x00), ResultOk);
  ASSERT_EQ(Line(50, 0x00), ResultOk);
  EXPECT_EQ(LastList(), std::vector<Bytes>{Skip(2)});
  EXPECT_EQ(Context()->pendingSkip, 1);
}

TEST_F(PageStream, FlushWithoutLinesListsTheHeader) {
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_EQ(LastList(), std::vector<Bytes>{PageHeader()});
}

TEST_F(PageStream, FlushCompletesTheLastRowWithEmptyRecords) {
  ASSERT_EQ(Line(5, 0x11), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const Bytes row =
      RasterBlock(Cat({Repeat(kEmptyRecord, 5), SingleByteRecord(0x11), Repeat(kEmptyRecord, 10)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{Select({C, M, Y, k}), row, row, row, row}));
  // The acknowledgement released the page's buffers.
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(Context()->planes[p].rasterBlock.base, nullptr);
  EXPECT_EQ(Context()->commonBlock.next, nullptr);
  EXPECT_EQ(Context()->commonBlock.cursor, Context()->commonBlock.base);
}

TEST_F(PageStream, SameSubsetAfterBlankRowsSkipsWithoutReselecting) {
  ASSERT_EQ(Line(0, 0x01), ResultOk);
  ASSERT_EQ(Line(16 * 4, 0x02), ResultOk);  // rows 1 to 3 blank
  ASSERT_EQ(Line(16 * 5, 0x03), ResultOk);
  const Bytes row4 = RasterBlock(Cat({SingleByteRecord(0x02), Repeat(kEmptyRecord, 15)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{row4, row4, row4, row4}));
  EXPECT_EQ(driver_->lists()[1].pieces.back(), Skip(3));
}

TEST_F(PageStream, BlankRowsBeforeTheFirstInkFoldIntoOneSkip) {
  ASSERT_EQ(Line(0, 0x00), ResultOk);   // row 0 blank
  ASSERT_EQ(Line(16, 0x00), ResultOk);  // row 1 blank
  ASSERT_EQ(Line(32, 0x44), ResultOk);
  EXPECT_TRUE(LastList().empty());
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_EQ(LastList().front(), Skip(2));
}

TEST_F(PageStream, SkipsLongerThanOneCommandAreSplit) {
  // 0x8000 rows without ink, then a row with ink.
  ASSERT_EQ(Line(0x8000 * 16, 0x55), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const std::vector<Bytes>& list = LastList();
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], Skip(0x7FFF));
  EXPECT_EQ(list[1], Skip(1));
  EXPECT_EQ(list[2], Select({C, M, Y, k}));
}

TEST_F(PageStream, ColourModeThreeListsBlankPlanesAsBareBlocks) {
  Open(SettingsR9(8));
  ASSERT_EQ(Line(0, {0x80, 0, 0, 0}), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const Bytes row = RasterBlock(Cat({SingleByteRecord(0x80), Repeat(kEmptyRecord, 15)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{Select({C, M, Y, K}), row, kBareRasterBlock,
                                            kBareRasterBlock, kBareRasterBlock}));
}

TEST_F(PageStream, ColourModeFourSelectsBlackSubsets) {
  Open(SettingsR13(4));                                  // five 2-bit planes: C M Y K k
  ASSERT_EQ(Line(0, {0, 0, 0, 0xC0, 0}), ResultOk);      // K only
  ASSERT_EQ(Line(16, {0, 0, 0, 0, 0x30}), ResultOk);     // k only
  ASSERT_EQ(Line(32, {0, 0, 0, 0x0C, 0x0C}), ResultOk);  // K and k
  ASSERT_EQ(Line(48, {0x01, 0, 0, 0, 0}), ResultOk);     // colour
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const auto row = [](uint8_t v) {
    return RasterBlock(Cat({SingleByteRecord(v), Repeat(kEmptyRecord, 15)}));
  };
  const auto& lists = driver_->lists();
  EXPECT_EQ(lists[1].pieces, (std::vector<Bytes>{Select({K}), row(0xC0)}));
  EXPECT_EQ(lists[2].pieces, (std::vector<Bytes>{Select({k}), row(0x30)}));
  EXPECT_EQ(lists[3].pieces, (std::vector<Bytes>{Select({K, k}), row(0x0C), row(0x0C)}));
  EXPECT_EQ(lists[4].pieces,
            (std::vector<Bytes>{Select({C, M, Y, K, k}), row(0x01), kBareRasterBlock,
                                kBareRasterBlock, kBareRasterBlock, kBareRasterBlock}));
}

TEST_F(PageStream, KAloneIsSelectedOncePerPage) {
  Open(SettingsR5(8));
  ASSERT_EQ(Line(0, 0x01), ResultOk);
  ASSERT_EQ(Line(16, 0x02), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_EQ(driver_->lists()[1].pieces.front(), Select({K}));
  EXPECT_EQ(LastList().size(), 1u);
}

TEST_F(PageStream, SecondPageSendsHeaderAndSelectionAgain) {
  ASSERT_EQ(Line(0, 0x01), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  ASSERT_EQ(Line(0, 0x01), ResultOk);
  EXPECT_EQ(LastList(), std::vector<Bytes>{PageHeader()});
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_EQ(LastList().front(), Select({C, M, Y, k}));
}

// Lines the module refuses change nothing: the page goes on as if the host
// had never sent them.
TEST_F(PageStream, LinesOutOfOrderAreRefused) {
  ASSERT_EQ(Line(20, 0x01), ResultOk);
  const size_t lists = driver_->lists().size();
  EXPECT_EQ(Line(-1, 0x02), ResultRefused);
  EXPECT_EQ(Line(20, 0x02), ResultRefused);
  EXPECT_EQ(Line(19, 0x02), ResultRefused);
  EXPECT_EQ(Line(2000000000, 0x02), ResultRefused);
  EXPECT_EQ(Line(0x7FFFFFFF, 0x02), ResultRefused);
  EXPECT_EQ(driver_->lists().size(), lists);
  EXPECT_EQ(Context()->phaseWord->phase, 3);
  ASSERT_EQ(Line(21, 0x03), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const Bytes row = RasterBlock(Cat({Repeat(kEmptyRecord, 4), SingleByteRecord(0x01),
                                     SingleByteRecord(0x03), Repeat(kEmptyRecord, 10)}));
  EXPECT_EQ(LastList(), (std::vector<Bytes>{Skip(1), Select({C, M, Y, k}), row, row, row, row}));
}

TEST_F(PageStream, FirstLineMayBeZeroOnEveryPage) {
  EXPECT_EQ(Line(0, 0x01), ResultOk);
  EXPECT_EQ(Line(0, 0x01), ResultRefused);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  ASSERT_EQ(driver_->InitPart(), ResultOk);
  EXPECT_EQ(Line(0, 0x01), ResultOk);
}

TEST_F(PageStream, DeepestAllowedLineFitsTheList) {
  // The deepest block row the module takes: its skips fill most of a list.
  const int32_t deepest = 96 * 0x7FFF * 16;
  ASSERT_EQ(Line(0, 0x01), ResultOk);
  ASSERT_EQ(Line(deepest + 15, 0x02), ResultOk);
  const std::vector<Bytes>& list = LastList();
  ASSERT_EQ(list.size(), 1u + 4u + 96u);
  int32_t rows = 0;
  for (size_t i = 5; i < list.size(); ++i)
    rows += (list[i][5] << 8) | list[i][6];
  EXPECT_EQ(rows, 96 * 0x7FFF - 1);
  EXPECT_EQ(Line(deepest + 16, 0x02), ResultRefused);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_TRUE(driver_->problems().empty());
}

TEST_F(PageStream, FirstLineAtTheDeepestRowFlushesWithinTheList) {
  ASSERT_EQ(Line(96 * 0x7FFF * 16, 0x01), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  EXPECT_EQ(LastList().size(), 96u + 1u + 4u);
}

// Wide 4-bit lines that do not compress: a block row holds only a few.
TEST(BlockCapacity, LineWhoseRecordWouldOverrunItsBlockIsRefused) {
  JobDriver driver(SettingsR4(32766));
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  ASSERT_EQ(driver.InitPart(), ResultOk);
  Bytes noise(16383);
  uint32_t state = 12345;
  for (uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>((state >> 16) | 1);
  }
  for (size_t i = 1; i < noise.size(); ++i) {
    if (noise[i] == noise[i - 1]) noise[i] ^= 0x40;
  }
  std::vector<Bytes> planes = {noise, noise, noise, noise};
  int accepted = 0;
  int32_t line = 0;
  for (; line < 16; ++line) {
    LineBuilder builder{line, planes, {32766, 32766, 32766, 32766}, {}, {}};
    const int16_t result = driver.Produce(builder.Build());
    if (result == ResultRefused) break;
    ASSERT_EQ(result, ResultOk);
    ++accepted;
  }
  EXPECT_EQ(accepted, 3);
  // The host may go on with a blank line, then the page ends cleanly.
  LineBuilder blank{line, {Bytes{}, Bytes{}, Bytes{}, Bytes{}}, {}, {}, {}};
  ASSERT_EQ(driver.Produce(blank.Build()), ResultOk);
  ASSERT_EQ(driver.Flush(), ResultOk);
  const Bytes& block = driver.lists().back().pieces.back();
  EXPECT_LE(block.size(), 62464u);
  EXPECT_EQ(static_cast<size_t>(block[3] | (block[4] << 8)) + 5, block.size());
  EXPECT_TRUE(driver.problems().empty());
}

// A noise line of `size` bytes with no two equal neighbours: it compresses
// to literals only.
Bytes NoiseLine(size_t size, uint32_t seed) {
  Bytes noise(size);
  for (uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>((seed >> 16) | 1);
  }
  for (size_t i = 1; i < noise.size(); ++i) {
    if (noise[i] == noise[i - 1]) noise[i] ^= 0x40;
  }
  return noise;
}

// The size of the record the printer receives for a line of `bytes`
// beginning at byte 0, by the tests' reference encoder.
size_t ReferenceRecordSize(const Bytes& bytes) {
  Bytes codes;
  ReferenceCompressSpan(bytes.data(), bytes.size(), &codes);
  return 2 + codes.size();
}

// A raster block is full at 62464 bytes. Three wide lines, twelve skipped
// lines, and a last line whose record ends exactly on the block's last byte
// are taken; the same last line one byte longer is refused and changes
// nothing, and the page still ends with the exact line.
TEST(BlockCapacity, RecordEndingOnTheBlocksLastByteFitsOneMoreDoesNot) {
  constexpr size_t kBlockBytes = 62464;
  constexpr size_t kWideBytes = 16383;  // 32766 pixels at 4 bits
  const Bytes wide = NoiseLine(kWideBytes, 12345);
  const size_t wideRecord = ReferenceRecordSize(wide);
  const size_t skipped = 12 * kEmptyRecord.size();
  const size_t lastRecord = kBlockBytes - 5 - 3 * wideRecord - skipped;

  // The longest noise line whose record still ends on the last byte, and
  // one byte more, whose record ends past it.
  const Bytes pool = NoiseLine(kWideBytes, 777);
  size_t fitting = 0;
  while (ReferenceRecordSize(Bytes(pool.begin(), pool.begin() + fitting + 1)) <= lastRecord)
    ++fitting;
  const Bytes exact(pool.begin(), pool.begin() + fitting);
  const Bytes over(pool.begin(), pool.begin() + fitting + 1);
  ASSERT_EQ(ReferenceRecordSize(exact), lastRecord) << "the noise reaches the byte exactly";
  ASSERT_GT(ReferenceRecordSize(over), lastRecord);

  JobDriver driver(SettingsR4(32766));
  ASSERT_EQ(driver.InitTwo(), ResultOk);
  ASSERT_EQ(driver.InitPart(), ResultOk);
  for (int32_t line = 0; line < 3; ++line) {
    LineBuilder builder{line, {wide, {}, {}, {}}, {32766}, {}, {}};
    ASSERT_EQ(driver.Produce(builder.Build()), ResultOk) << "line " << line;
  }
  const size_t lists = driver.lists().size();
  const Bytes stream = driver.stream();
  const auto last = [](const Bytes& bytes) {
    return LineBuilder{15, {bytes, {}, {}, {}}, {static_cast<int16_t>(bytes.size() * 2)}, {}, {}};
  };
  EXPECT_EQ(driver.Produce(last(over).Build()), ResultRefused);
  EXPECT_EQ(driver.lists().size(), lists);
  EXPECT_EQ(driver.stream(), stream);
  ASSERT_EQ(driver.Produce(last(exact).Build()), ResultOk);
  ASSERT_EQ(driver.Flush(), ResultOk);

  // The flush lists the selection and the four planes' blocks; plane 0's
  // block is exactly full and reads back as the lines sent.
  const std::vector<Bytes>& pieces = driver.lists().back().pieces;
  const Bytes& block = pieces[pieces.size() - 4];
  ASSERT_EQ(block.size(), kBlockBytes);
  EXPECT_EQ(static_cast<size_t>(block[3] | (block[4] << 8)), kBlockBytes - 5);
  size_t offset = 5;
  for (int line = 0; line < 16; ++line) {
    Bytes decoded;
    size_t size = 0;
    ASSERT_EQ(DecodeLineRecord(block.data() + offset, block.size() - offset, &decoded, &size),
              DecodeStatus::kOk)
        << "line " << line;
    const Bytes expected = line < 3 ? wide : line == 15 ? exact : Bytes{};
    EXPECT_EQ(decoded, expected) << "line " << line;
    offset += size;
  }
  EXPECT_EQ(offset, kBlockBytes);
  EXPECT_TRUE(driver.problems().empty());
}

}  // namespace
}  // namespace corvane_test
