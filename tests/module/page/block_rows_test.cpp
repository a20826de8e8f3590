// SPDX-License-Identifier: Apache-2.0
// Block rows: completing a plane's row with empty records, and the
// pending blocks that carry a line of the next row until the host has
// acknowledged the list of the row before.
#include "page/block_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/command_block.h"
#include "raster/line_encoder.h"

namespace corvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Differs from the 00 and 80 of an empty record, so a byte written past the cursor shows up.
inline constexpr uint8_t kGuardByte = 0xA5;

// The block points into the fixture's own buffer, so the fixture must outlive its use, and a copy
// would still point at the original's bytes.
struct FillFixture {
  Bytes first = Bytes(kRasterBlockCapacity, kGuardByte);
  JobContext context{};

  // Sets up the one plane under test. The base has to be set before RasterBlockReset, which puts
  // an empty header there.
  explicit FillFixture(int plane) {
    context.planesSetUp = true;
    context.linesPerBlock = 16;
    CommandBlock& head = context.planes[plane].rasterBlock;
    head.base = first.data();
    head.capacity = kRasterBlockCapacity;
    RasterBlockReset(&head);
    context.planes[plane].current = kFreshLineState;
  }
};

// An empty record is the pair 00 80, so setting the odd bytes suffices: a count of 2 gives 00 80
// 00 80.
Bytes EmptyRecords(size_t count) {
  Bytes records(2 * count, 0x00);
  for (size_t i = 1; i < records.size(); i += 2)
    records[i] = 0x80;
  return records;
}

TEST(FillBlockRow, RowWithNoLineGetsLinesPerBlockEmptyRecords) {
  FillFixture f(0);
  FillBlockRow(&f.context, 0);
  const CommandBlock& block = f.context.planes[0].rasterBlock;
  EXPECT_EQ(RasterBlockLength(block), 32);
  EXPECT_EQ(CommandBlockUsed(block), kRasterBlockHeaderSize + 32);
  EXPECT_EQ(Bytes(block.base + kRasterBlockHeaderSize, block.cursor), EmptyRecords(16));
  EXPECT_EQ(block.cursor[0], kGuardByte);
  EXPECT_EQ(f.context.planes[0].current.lineInBlock, 15);
}

TEST(FillBlockRow, CompletesThePartRowAfterTheLastFilledLine) {
  FillFixture f(3);
  f.context.planes[3].current.lineInBlock = 6;
  FillBlockRow(&f.context, 3);
  const CommandBlock& block = f.context.planes[3].rasterBlock;
  EXPECT_EQ(RasterBlockLength(block), 18);
  EXPECT_EQ(Bytes(block.base + kRasterBlockHeaderSize, block.cursor), EmptyRecords(9));
  EXPECT_EQ(f.context.planes[3].current.lineInBlock, 15);
}

TEST(FillBlockRow, FullRowGetsNothing) {
  FillFixture f(0);
  f.context.planes[0].current.lineInBlock = 15;
  FillBlockRow(&f.context, 0);
  EXPECT_EQ(RasterBlockLength(f.context.planes[0].rasterBlock), 0);
  EXPECT_EQ(CommandBlockUsed(f.context.planes[0].rasterBlock), kRasterBlockHeaderSize);
  EXPECT_EQ(f.context.planes[0].current.lineInBlock, 15);
}

// Two planes with their raster and pending blocks, the first line of block
// row 1 in hand: blank in plane 0, AA BB in plane 1, three rows into its row.
struct PendingFixture {
  // Indexed 2 * p + b: even entries back the raster blocks, odd ones the pending blocks.
  Bytes buffers[4];
  uint8_t line[2] = {0xAA, 0xBB};
  JobContext context{};

  PendingFixture() {
    context.planesSetUp = true;
    context.linesPerBlock = 16;
    context.planeCount = 2;
    for (int p = 0; p < 2; ++p) {
      CommandBlock* blocks[2] = {&context.planes[p].rasterBlock, &context.pendingBlocks[p]};
      for (int b = 0; b < 2; ++b) {
        Bytes& buffer = buffers[2 * p + b];
        buffer.assign(kRasterBlockCapacity, kGuardByte);
        blocks[b]->base = buffer.data();
        blocks[b]->capacity = kRasterBlockCapacity;
        RasterBlockReset(blocks[b]);
      }
      // The saved length has to cover the header from the start, because between calls it, not the
      // cursor, tells where a pending block ends.
      context.pendingBlocks[p].savedLength = kRasterBlockHeaderSize;
      LineState& next = context.planes[p].next;
      next = kFreshLineState;
      // The three numbers must agree: 19 = 1 * 16 + 3.
      next.lineNumber = 19;
      next.blockRow = 1;
      next.lineInBlock = 3;
      context.planes[p].current = kFreshLineState;
      // The current row stands at its last line, so it is complete and needs no more empty
      // records.
      context.planes[p].current.lineInBlock = 15;
    }
    // Plane 0 keeps the fresh state, which is blank. Plane 1 gets an inked extent whose last byte
    // is inclusive, so 0 to 1 covers both bytes of the line.
    LineState& inked = context.planes[1].next;
    inked.blank = kLineInked;
    inked.firstByte = 0;
    inked.lastByte = 1;
    context.lineExtents[1].data = line;
  }
  // Takes header and records up to the cursor, so it is valid only while the cursor is current.
  static Bytes Used(const CommandBlock& block) { return Bytes(block.base, block.cursor); }
};

// The payload length is stored low byte first and the high byte is fixed at 0, so this serves for
// at most 255 bytes of records. Four empty records give the header 1B 28 46 08 00.
Bytes RasterBlockOf(const Bytes& records) {
  Bytes block(kRasterBlockHeaderSize + records.size());
  const uint8_t header[kRasterBlockHeaderSize] = {0x1B, 0x28, 0x46,
                                                  static_cast<uint8_t>(records.size()), 0x00};
  std::copy(header, header + kRasterBlockHeaderSize, block.begin());
  std::copy(records.begin(), records.end(), block.begin() + kRasterBlockHeaderSize);
  return block;
}

TEST(PendingBlocks, TakeTheLineOfTheNextRowAndLeaveTheListedBlocksAlone) {
  PendingFixture f;
  // Gives the raster blocks some content, so that a pending line written to the wrong block would
  // change it.
  for (int p = 0; p < 2; ++p)
    AppendEmptyLine(&f.context.planes[p].rasterBlock);  // the listed row's records
  const Bytes listed = PendingFixture::Used(f.context.planes[1].rasterBlock);
  FillPendingBlocks(&f.context);

  Bytes blank = EmptyRecords(4);
  Bytes inked = EmptyRecords(3);
  // Three empty records take 6 bytes. The inked one adds 5: the start 00, the literal code 01 for
  // two bytes, AA BB, and the end 80. That is the 11 expected in the saved length.
  for (const uint8_t byte : {0x00, 0x01, 0xAA, 0xBB, 0x80})
    inked.push_back(byte);
  EXPECT_EQ(PendingFixture::Used(f.context.pendingBlocks[0]), RasterBlockOf(blank));
  EXPECT_EQ(PendingFixture::Used(f.context.pendingBlocks[1]), RasterBlockOf(inked));
  EXPECT_EQ(f.context.pendingBlocks[1].savedLength, kRasterBlockHeaderSize + 11);
  EXPECT_EQ(PendingFixture::Used(f.context.planes[1].rasterBlock), listed);
}

TEST(PendingBlocks, DrainIntoTheResetRasterBlocksAtTheAcknowledgement) {
  PendingFixture f;
  FillPendingBlocks(&f.context);
  // Copied before the drain, which puts the pending blocks back to bare headers.
  const Bytes pending[2] = {PendingFixture::Used(f.context.pendingBlocks[0]),
                            PendingFixture::Used(f.context.pendingBlocks[1])};
  // Between the calls a pending block's cursor is not trusted: the length
  // saved with it says where its records end.
  f.context.pendingBlocks[1].cursor = f.context.pendingBlocks[1].base;
  // The reset comes before the drain so that the moved records begin right behind the raster
  // block's header. Afterwards the current state must be in row 1.
  ResetListedRows(&f.context, ListedRowsEnd(&f.context, 1));
  DrainPendingBlocks(&f.context);
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(f.context.planes[p].current.blockRow, 1);
    EXPECT_EQ(PendingFixture::Used(f.context.planes[p].rasterBlock), pending[p]);
    EXPECT_EQ(PendingFixture::Used(f.context.pendingBlocks[p]), RasterBlockOf({}));
    EXPECT_EQ(f.context.pendingBlocks[p].savedLength, kRasterBlockHeaderSize);
  }
}

// The result is the row after the one held, capped by the second argument. With row 4 current, the
// end is 4 before setup, 4 + 1 = 5 after it, and 4 again under a limit of 4.
TEST(BlockRows, AJobWithoutPlaneSetupHoldsNoRow) {
  JobContext context{};
  context.planes[0].current.blockRow = 4;
  EXPECT_EQ(ListedRowsEnd(&context, 100), 4);
  context.planesSetUp = true;
  EXPECT_EQ(ListedRowsEnd(&context, 100), 5);
  EXPECT_EQ(ListedRowsEnd(&context, 4), 4);
}

}  // namespace
}  // namespace corvane
