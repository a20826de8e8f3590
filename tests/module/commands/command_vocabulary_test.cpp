// SPDX-License-Identifier: Apache-2.0
// The command vocabulary: every template's bytes, the split of long skips
// into pieces, and the K and k planes of each colour mode.
#include "commands/command_vocabulary.h"

#include <gtest/gtest.h>

#include "core/command_block.h"
#include "interface/job_lifecycle.h"
#include "support/allocation_guard.h"
#include "support/stream_bytes.h"

namespace corvane {
namespace {

using corvane_test::Bytes;

// A job context with just its command chain and output list, as OutputOpen
// leaves them.
class CommonChain : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so no test sees blocks or list entries left by another;
  // a failed JobCreate ends the test here, before its body uses the pointer.
  void SetUp() override {
    context_ = JobCreate();
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override { JobDestroy(context_); }
  // Copies the bytes of each listed entry in list order, so a later rewind of the chain cannot
  // alter what a test compares.
  std::vector<Bytes> Listed() const {
    std::vector<Bytes> pieces;
    const OutputDescriptor& list = *context_->outputList->descriptor;
    for (int16_t i = 0; i < list.count; ++i) {
      const OutputEntry& e = context_->outputList->entries[i];
      pieces.emplace_back(e.data, e.data + e.length);
    }
    return pieces;
  }
  JobContext* context_ = nullptr;
};

// Runs one emitter on a lone block of 80 bytes, the capacity the chain's added blocks have too.
// The result ends at the cursor, so an emitter that wrote its bytes but did not advance the cursor
// would fail as well. The parameter is a plain function pointer, so the lambdas passed here can
// capture nothing.
Bytes Written(void (*write)(CommandBlock*)) {
  uint8_t buffer[80] = {};
  CommandBlock block{buffer, nullptr, buffer, 80, 0};
  write(&block);
  return Bytes(buffer, block.cursor);
}

TEST(CommandVocabulary, PageHeaderCarriesLinesPerBlock) {
  EXPECT_EQ(Written([](CommandBlock* b) { EmitPageHeader(b, 16); }),
            corvane_test::PageHeader(0x10));
  EXPECT_EQ(Written([](CommandBlock* b) { EmitPageHeader(b, 0); }), corvane_test::PageHeader(0x00));
}

// 0x0123 has two different bytes, so swapped ones would show: 01 must come before 23. 0x7FFF is
// the largest count a single piece carries when EmitSkipRows splits a long skip.
TEST(CommandVocabulary, SkipCountIsBigEndian) {
  EXPECT_EQ(Written([](CommandBlock* b) { EmitSkip(1, b); }),
            (Bytes{0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Written([](CommandBlock* b) { EmitSkip(0x0123, b); }),
            (Bytes{0x1B, 0x28, 0x65, 0x02, 0x00, 0x01, 0x23}));
  EXPECT_EQ(Written([](CommandBlock* b) { EmitSkip(0x7FFF, b); }),
            (Bytes{0x1B, 0x28, 0x65, 0x02, 0x00, 0x7F, 0xFF}));
}

TEST(CommandVocabulary, InkSubsetSelections) {
  // Subsets 1 and 2 give the same letter in both modes tried, while the letters of subset 4 follow
  // the colour mode. In mode 5 the last four letters are the first four with the high bit set:
  // 0x43 becomes 0xC3.
  struct Case {
    int16_t subset, colourMode;
    Bytes letters;
  } cases[] = {
      {1, 1, {0x4B}},
      {1, 4, {0x4B}},
      {2, 1, {0x6B}},
      {2, 5, {0x6B}},
      {3, 4, {0x4B, 0x6B}},
      {4, 1, {0x43, 0x4D, 0x59, 0x6B}},
      {4, 2, {0x4B}},
      {4, 3, {0x43, 0x4D, 0x59, 0x4B}},
      {4, 4, {0x43, 0x4D, 0x59, 0x4B, 0x6B}},
      {4, 5, {0x43, 0x4D, 0x59, 0x6B, 0xC3, 0xCD, 0xD9, 0xEB}},
  };
  for (const Case& c : cases) {
    uint8_t buffer[80] = {};
    CommandBlock block{buffer, nullptr, buffer, 80, 0};
    EmitInkSubset(c.subset, c.colourMode, &block);
    // Three fixed bytes, the number of letters, then a zero: {4, 3} has four letters and so takes
    // 5 + 4 = 9 bytes.
    Bytes expected = {0x1B, 0x28, 0x4C, static_cast<uint8_t>(c.letters.size()), 0x00};
    expected.insert(expected.end(), c.letters.begin(), c.letters.end());
    EXPECT_EQ(Bytes(buffer, block.cursor), expected) << c.subset << "/" << c.colourMode;
    // The size is worked out apart from the writing, so the two must agree for every pair of
    // subset and mode.
    EXPECT_EQ(InkSubsetCommandSize(c.subset, c.colourMode), static_cast<int32_t>(expected.size()));
    // The longest case is mode 5 with eight letters, 5 + 8 = 13 bytes.
    EXPECT_LE(expected.size(), 13u);
  }
}

// Both tables are indexed by colour mode, and -1 means the mode has no such plane. In modes 1 to 5
// an index is also the letter's position in the subset 4 lists above: mode 4 lists C, M, Y, K, k,
// so K is plane 3 and k is plane 4.
TEST(CommandVocabulary, BlackPlanesOfEachColourMode) {
  const int16_t upper[] = {-1, -1, 0, 3, 3, -1};
  const int16_t lower[] = {-1, 3, -1, -1, 4, 3};
  for (int16_t mode = 0; mode <= 5; ++mode) {
    EXPECT_EQ(UpperKPlaneIndex(mode), upper[mode]) << mode;
    EXPECT_EQ(LowerKPlaneIndex(mode), lower[mode]) << mode;
  }
}

// 0x10000 rows need three pieces, as two of 0x7FFF cover 65534 and leave 2. Zero and negative
// counts give no piece at all, and reserving no blocks must still succeed.
TEST_F(CommonChain, LongSkipsBecomeOnePiecePer0x7FFFRows) {
  struct Case {
    int32_t rows;
    std::vector<uint16_t> pieces;
  } cases[] = {
      {0, {}},
      {-3, {}},
      {1, {1}},
      {0x7FFF, {0x7FFF}},
      {0x8000, {0x7FFF, 1}},
      {0xFFFE, {0x7FFF, 0x7FFF}},
      {0x10000, {0x7FFF, 0x7FFF, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // All cases share one context, so the count goes back to zero or Listed would return the
    // pieces of earlier cases too.
    context_->outputList->descriptor->count = 0;
    ASSERT_EQ(SkipCommandCount(c.rows), static_cast<int32_t>(c.pieces.size()));
    // Blocks are reserved before anything is emitted, one for each piece, as EmitSkipRows reports
    // no failure to its caller.
    ASSERT_TRUE(CommandBlockReserveEmpty(&context_->commonBlock, SkipCommandCount(c.rows)));
    EmitSkipRows(&context_->commonBlock, context_->outputList, c.rows);
    std::vector<Bytes> expected;
    for (uint16_t n : c.pieces)
      expected.push_back(corvane_test::Skip(n));
    EXPECT_EQ(Listed(), expected);
    // Empties the head and drops the added blocks, so the next case reserves from the same start.
    CommandBlockRewind(&context_->commonBlock);
  }
}

TEST_F(CommonChain, EveryCommandTakesABlockOfItsOwn) {
  // Three blocks for three commands: the header, a skip of 5 rows, which is a single piece, and
  // the form feed.
  ASSERT_TRUE(CommandBlockReserveEmpty(&context_->commonBlock, 3));
  EmitPageHeaderEntry(&context_->commonBlock, context_->outputList, context_->linesPerBlock);
  EmitSkipRows(&context_->commonBlock, context_->outputList, 5);
  EmitFormFeed(&context_->commonBlock, context_->outputList);
  const std::vector<Bytes> expected = {corvane_test::PageHeader(0x00), corvane_test::Skip(5),
                                       Bytes{0x0C}};
  EXPECT_EQ(Listed(), expected);
  int blocks = 0;
  for (CommandBlock* b = &context_->commonBlock; b != nullptr; b = b->next)
    ++blocks;
  EXPECT_EQ(blocks, 3);
  CommandBlockRewind(&context_->commonBlock);
  EXPECT_EQ(context_->commonBlock.next, nullptr);
  EXPECT_EQ(context_->commonBlock.cursor, context_->commonBlock.base);
}

// A reservation asks for a number of empty blocks in total, not for that many more. After the
// first call the head is still empty, so asking for two adds just one.
TEST_F(CommonChain, ReservationCountsTheEmptyBlocksAlreadyThere) {
  ASSERT_TRUE(CommandBlockReserveEmpty(&context_->commonBlock, 1));
  EXPECT_EQ(context_->commonBlock.next, nullptr) << "the empty head serves";
  ASSERT_TRUE(CommandBlockReserveEmpty(&context_->commonBlock, 2));
  ASSERT_NE(context_->commonBlock.next, nullptr);
  EXPECT_EQ(context_->commonBlock.next->capacity, 80);
  EXPECT_EQ(context_->commonBlock.next->next, nullptr);
}

TEST_F(CommonChain, FailedReservationLeavesTheChainAsItWas) {
  // The head holds a command, so all three blocks must be added; each takes
  // two allocations (its record and its buffer). Whichever of them fails,
  // the blocks added before it go again and the chain keeps its one block.
  context_->commonBlock.cursor += 7;
  const auto chainLength = [this] {
    int blocks = 0;
    for (const CommandBlock* b = &context_->commonBlock; b != nullptr; b = b->next)
      ++blocks;
    return blocks;
  };
  for (int64_t failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
    corvane_test::AllocationScope scope;
    scope.FailAt(failing);
    EXPECT_FALSE(CommandBlockReserveEmpty(&context_->commonBlock, 3));
    EXPECT_EQ(chainLength(), 1);
    EXPECT_EQ(context_->commonBlock.next, nullptr);
    // Nothing allocated within the scope may remain, which also catches a record kept after its
    // buffer could not be had.
    EXPECT_EQ(scope.outstanding(), 0);
  }
  // The last scope has ended, so no allocation is made to fail: the used head and three new blocks
  // make four.
  ASSERT_TRUE(CommandBlockReserveEmpty(&context_->commonBlock, 3));
  EXPECT_EQ(chainLength(), 4);
}

TEST(CommandBlock, ReleasingAReleasedHeadChangesNothing) {
  CommandBlock head{};
  CommandBlockRelease(&head);
  EXPECT_EQ(head.base, nullptr);
  EXPECT_EQ(head.next, nullptr);
}

// 0xFFFF + 3 is 0x10002, of which the 16-bit length keeps 2. The reset has to come first, as it
// writes the bare block whose length the additions then change.
TEST(CommandBlock, RasterBlockLengthWrapsAt16Bits) {
  uint8_t buffer[8] = {};
  CommandBlock block{buffer, nullptr, buffer, 8, 0};
  RasterBlockReset(&block);
  EXPECT_EQ(Bytes(buffer, block.cursor), corvane_test::kBareRasterBlock);
  RasterBlockAddLength(&block, 0xFFFF);
  EXPECT_EQ(RasterBlockLength(block), 0xFFFF);
  RasterBlockAddLength(&block, 3);
  EXPECT_EQ(RasterBlockLength(block), 2);
}

}  // namespace
}  // namespace corvane
