// SPDX-License-Identifier: Apache-2.0
// The eight-plane colour mode through the exports: the split values, the
// cleaning of the host's line, and lines that do not fit their plane.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/job_context.h"
#include "interface/phase_machine.h"
#include "raster/plane_split.h"
#include "support/job_driver.h"
#include "support/stream_bytes.h"

namespace corvane_test {
namespace {

class PlaneSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = std::make_unique<JobDriver>(SettingsR16(kWidth));
    ASSERT_EQ(driver_->InitTwo(), ResultOk);
    ASSERT_EQ(driver_->InitPart(), ResultOk);
  }
  corvane::JobContext* Context() {
    return reinterpret_cast<corvane::JobContext*>(*driver_->job().handle());
  }
  // Sends line 0 with `bytes` as source plane `plane` and blank others.
  int16_t Send(int plane, Bytes& bytes, int16_t end, int16_t start = 0, int16_t tail = 0) {
    LineInput input;
    std::memset(&input, 0, sizeof input);
    input.planeLines[plane] = PlaneLine{bytes.data(), end, start, tail, 0};
    return driver_->Produce(input);
  }
  Bytes Buffer(int plane, size_t n) {
    return Bytes(Context()->lineBuffers[plane], Context()->lineBuffers[plane] + n);
  }
  Bytes Block(int plane) {
    const corvane::CommandBlock& block = Context()->planes[plane].rasterBlock;
    return Bytes(block.base + 5, block.cursor);
  }

  static constexpr int16_t kWidth = 16;
  std::unique_ptr<JobDriver> driver_;
};

TEST(SplitTables, LevelsBeyondTheLimitGiveZero) {
  for (int plane = 0; plane < 8; ++plane) {
    for (int level = corvane::LevelLimit[plane]; level < 8; ++level) {
      EXPECT_EQ(corvane::SplitTable[plane][level], 0) << plane << " " << level;
    }
  }
}

// The value every source level gives on each output plane, written out
// from the printer's split table rather than taken from the module's.
// Rows are output planes 0 to 7 (planes 0 to 3 the first value of source
// planes 0 to 3, planes 4 to 7 the second); columns are levels 0 to 15.
constexpr uint8_t kSplitValues[8][16] = {
    {0x0, 0x1, 0x2, 0x2, 0x5, 0x5, 0x7, 0x9, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x0, 0x0, 0x3, 0x4, 0x5, 0x6, 0x8, 0xA, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x0, 0x1, 0x2, 0x2, 0x5, 0x5, 0x7, 0x8, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x0, 0x0, 0x3, 0x4, 0x5, 0x0, 0x0, 0x0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x0, 0x0, 0x3, 0x4, 0x5, 0x6, 0x8, 0xA, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x0, 0x1, 0x2, 0x2, 0x5, 0x5, 0x7, 0x9, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x0, 0x0, 0x3, 0x4, 0x5, 0x6, 0x6, 0x8, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x0, 0x1, 0x2, 0x2, 0x5, 0x0, 0x0, 0x0, 0, 0, 0, 0, 0, 0, 0, 0},
};

TEST_F(PlaneSplit, EveryLevelOfEverySourcePlaneGivesItsWrittenOutValues) {
  // One line per source plane holding the sixteen levels in order; both
  // output planes of that source get the written-out value of each.
  for (int source = 0; source < 4; ++source) {
    SCOPED_TRACE(testing::Message() << "source plane " << source);
    Bytes levels = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    LineInput input;
    std::memset(&input, 0, sizeof input);
    input.lineNumber = source;
    input.planeLines[source] = PlaneLine{levels.data(), 16, 0, 0, 0};
    ASSERT_EQ(driver_->Produce(input), ResultOk);
    for (int output : {source, source + 4}) {
      Bytes expected;
      for (int k = 0; k < 8; ++k) {
        expected.push_back(static_cast<uint8_t>(kSplitValues[output][2 * k] << 4 |
                                                kSplitValues[output][2 * k + 1]));
      }
      EXPECT_EQ(Buffer(output, 8), expected) << "output plane " << output;
    }
  }
}

TEST_F(PlaneSplit, SplitsEachSourcePixelIntoTwoPlanes) {
  Bytes source = {0x37, 0x00, 0x9F};
  ASSERT_EQ(Send(0, source, 6), ResultOk);
  EXPECT_EQ(Buffer(0, 3), (Bytes{0x29, 0x00, 0x00}));
  EXPECT_EQ(Buffer(4, 3), (Bytes{0x4A, 0x00, 0x00}));
  EXPECT_EQ(Block(0), (Bytes{0x00, 0x00, 0x29, 0x80}));
  EXPECT_EQ(Block(4), (Bytes{0x00, 0x00, 0x4A, 0x80}));
  EXPECT_EQ(source, (Bytes{0x37, 0x00, 0x9F})) << "the source keeps its bytes";
  for (int p : {1, 2, 3, 5, 6, 7})
    EXPECT_EQ(Block(p), kEmptyRecord) << p;
}

TEST_F(PlaneSplit, PixelsBeforeTheRangeAreCleanedFromTheHostLine) {
  Bytes source = {0x52, 0x37};
  ASSERT_EQ(Send(0, source, 4, 1), ResultOk);
  EXPECT_EQ(source, (Bytes{0x02, 0x37}));
  EXPECT_EQ(Buffer(0, 2), (Bytes{0x02, 0x29}));
  EXPECT_EQ(Block(0), (Bytes{0x00, 0x01, 0x02, 0x29, 0x80}));
  EXPECT_EQ(Block(4), (Bytes{0x00, 0x01, 0x03, 0x4A, 0x80}));
}

TEST_F(PlaneSplit, WholeBytesBeforeTheRangeAreZeroed) {
  Bytes source = {0x00, 0x00, 0x52, 0x37};
  ASSERT_EQ(Send(0, source, 8, 5), ResultOk);
  EXPECT_EQ(source, (Bytes{0x00, 0x00, 0x02, 0x37}));
  EXPECT_EQ(Buffer(0, 4), (Bytes{0x00, 0x00, 0x02, 0x29}));
  EXPECT_EQ(Context()->planes[0].current.firstByte, 2);
  EXPECT_EQ(Context()->planes[0].current.lastByte, 3);
  EXPECT_EQ(Block(0), (Bytes{0x00, 0xFF, 0x00, 0x01, 0x02, 0x29, 0x80}));
}

TEST_F(PlaneSplit, CleaningStopsAtTheSpanAndTheRange) {
  // Ink before the range in a byte of its own is zeroed; the pixel after
  // the span in the span's last byte is cleared; bytes past the range stay.
  Bytes source = {0x77, 0x03, 0x21, 0x66};
  ASSERT_EQ(Send(0, source, 8, 3, 3), ResultOk);  // examines pixels 3 and 4
  EXPECT_EQ(source, (Bytes{0x00, 0x03, 0x20, 0x66}));
}

TEST_F(PlaneSplit, LevelsBeyondTheirLimitVanishOnTheBlackPlanes) {
  Bytes source = {0x45, 0x00};
  ASSERT_EQ(Send(3, source, 4), ResultOk);
  EXPECT_EQ(Buffer(3, 2), (Bytes{0x50, 0x00}));
  EXPECT_EQ(Buffer(7, 2), (Bytes{0x50, 0x00}));
}

TEST_F(PlaneSplit, OddEndLeavesTheExtraOutputByteZero) {
  Bytes source = {0x11, 0x11, 0x11, 0x11};
  ASSERT_EQ(Send(2, source, 5), ResultOk);
  EXPECT_EQ(Buffer(2, 4), (Bytes{0x11, 0x11, 0x10, 0x00}));
  EXPECT_EQ(Context()->planes[2].current.lastByte, 2);
}

TEST_F(PlaneSplit, BlankSourceLinesGiveEmptyRecords) {
  LineInput input;
  std::memset(&input, 0, sizeof input);
  Bytes ink = {0x77};
  input.planeLines[1] = PlaneLine{ink.data(), 2, 2, 0, 0};  // start == end
  ASSERT_EQ(driver_->Produce(input), ResultOk);
  for (int p = 0; p < 8; ++p)
    EXPECT_EQ(Block(p), kEmptyRecord) << p;
  EXPECT_EQ(ink, Bytes{0x77});
}

TEST_F(PlaneSplit, EmptyExaminedRangeGivesBlankPlanes) {
  // Pixels 2 to 3 are not examined and pixel 2 is the start: nothing lies
  // in the range, and the whole byte before it is cleared.
  Bytes source = {0x77, 0x77};
  ASSERT_EQ(Send(0, source, 4, 2, 2), ResultOk);
  EXPECT_EQ(Block(0), kEmptyRecord);
  EXPECT_EQ(Block(4), kEmptyRecord);
  EXPECT_EQ(source, (Bytes{0x00, 0x77}));
}

TEST_F(PlaneSplit, LinesThatDoNotFitThePlaneAreRefusedUntouched) {
  struct Case {
    const char* what;
    int16_t end, start, tail;
  } cases[] = {
      {"end beyond the raster width", kWidth + 2, 0, 0},
      {"negative start", 8, -2, 0},
      {"negative tail", 8, 0, -4},
      {"start beyond end", 4, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes source(12, 0x35);
    const Bytes before = source;
    const Bytes buffer = Buffer(0, 9);
    ASSERT_EQ(Send(0, source, c.end, c.start, c.tail), ResultRefused);
    EXPECT_EQ(source, before);
    EXPECT_EQ(Buffer(0, 9), buffer);
    EXPECT_EQ(Context()->phaseWord->phase, 3);
  }
  Bytes good = {0x37};
  EXPECT_EQ(Send(0, good, 2), ResultOk);
}

TEST_F(PlaneSplit, SelectionNamesAllEightPlanes) {
  Bytes source = {0x70};
  ASSERT_EQ(Send(1, source, 2), ResultOk);
  ASSERT_EQ(driver_->Flush(), ResultOk);
  const std::vector<Bytes>& list = driver_->lists().back().pieces;
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0], Select({0x43, 0x4D, 0x59, 0x6B, 0xC3, 0xCD, 0xD9, 0xEB}));
}

}  // namespace
}  // namespace corvane_test
