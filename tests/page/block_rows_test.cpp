// Block rows: completing a plane's row with empty records, and the
// pending blocks that carry a line of the next row until the host has
// acknowledged the list of the row before.
#include "page/block_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/command_block.h"

namespace corvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills the buffer before a test, so a write past the expected end shows up as a changed byte.
inline constexpr uint8_t kGuardByte = 0xA5;

// A context with one plane's raster block set up over a buffer the fixture owns. The block keeps a
// raw pointer into first, so the fixture must stay alive and in place while the context is used.
struct FillFixture {
  Bytes first = Bytes(kRasterBlockCapacity, kGuardByte);
  JobContext context{};

  explicit FillFixture(int plane) {
    context.planesSetUp = true;
    context.linesPerBlock = 16;
    CommandBlock& head = context.planes[plane].rasterBlock;
    head.base = first.data();
    head.capacity = kRasterBlockCapacity;
    // The reset comes after base and capacity are set, since it prepares the block for use with
    // them.
    RasterBlockReset(&head);
    context.planes[plane].current = kFreshLineState;
  }
};

Bytes EmptyRecords(size_t count) {
  Bytes records;
  for (size_t i = 0; i < count; ++i)
    records.insert(records.end(), {0x00, 0x80});
  return records;
}

// Sixteen records of two bytes make 32. The guard byte at the cursor shows that nothing was
// written beyond them, and lineInBlock ends at 15, the last index of a 16-line row.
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

// lineInBlock is the index of the last filled line, so 6 means seven lines are done and 16 - 7 = 9
// records, 18 bytes, are missing.
TEST(FillBlockRow, CompletesThePartRowAfterTheLastFilledLine) {
  FillFixture f(3);
  f.context.planes[3].current.lineInBlock = 6;
  FillBlockRow(&f.context, 3);
  const CommandBlock& block = f.context.planes[3].rasterBlock;
  EXPECT_EQ(RasterBlockLength(block), 18);
  EXPECT_EQ(Bytes(block.base + kRasterBlockHeaderSize, block.cursor), EmptyRecords(9));
  EXPECT_EQ(f.context.planes[3].current.lineInBlock, 15);
}

// Index 15 is the last of 16 lines, so the block keeps its bare header and the line state does not
// move.
TEST(FillBlockRow, FullRowGetsNothing) {
  FillFixture f(0);
  f.context.planes[0].current.lineInBlock = 15;
  FillBlockRow(&f.context, 0);
  EXPECT_EQ(RasterBlockLength(f.context.planes[0].rasterBlock), 0);
  EXPECT_EQ(CommandBlockUsed(f.context.planes[0].rasterBlock), kRasterBlockHeaderSize);
  EXPECT_EQ(f.context.planes[0].current.lineInBlock, 15);
}

}  // namespace
}  // namespace corvane
