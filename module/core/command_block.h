// SPDX-License-Identifier: Apache-2.0
// Chained byte buffers that hold the command stream, and the raster block
// frame inside them. Every byte the host is handed lives in one of these.
#pragma once

#include <cstdint>

namespace corvane {

// A byte buffer with a write cursor, optionally chained to further blocks.
struct CommandBlock {
  uint8_t* base;        // the block's buffer; null once released
  CommandBlock* next;   // the following block of the chain
  uint8_t* cursor;      // where the next byte goes
  int32_t capacity;     // size of the buffer in bytes
  int32_t savedLength;  // bytes in use remembered between calls (pending blocks only)
};

inline constexpr int32_t kCommonBlockCapacity = 80;
inline constexpr int32_t kRasterBlockCapacity = 0xF400;  // 62464
inline constexpr int32_t kRasterBlockHeaderSize = 5;

// Bytes in use: the distance from base to cursor.
inline int32_t CommandBlockUsed(const CommandBlock& block) {
  return static_cast<int32_t>(block.cursor - block.base);
}

inline bool CommandBlockIsEmpty(const CommandBlock& block) {
  return block.cursor == block.base;
}

// Allocates a block of `capacity` bytes and links it behind `after`; null
// (and `after` unchanged) when an allocation fails.
CommandBlock* CommandBlockCreate(CommandBlock* after, int32_t capacity);

// The first empty block of the chain, appending an 80-byte block when there
// is none; null when that allocation fails.
CommandBlock* CommandBlockFirstEmpty(CommandBlock* head);

// Makes sure the chain holds at least `count` empty blocks, appending 80-byte
// blocks as needed. On an allocation failure it releases the blocks it
// appended and returns false, leaving the chain as it was.
bool CommandBlockReserveEmpty(CommandBlock* head, int32_t count);

// Releases the head's buffer and every block behind it; the head record
// keeps its cursor, capacity and savedLength.
void CommandBlockRelease(CommandBlock* head);

// Releases the blocks behind the head and rewinds the head to empty.
void CommandBlockRewind(CommandBlock* head);

// The payload length of a raster block: bytes 3 and 4, little-endian.
inline uint16_t RasterBlockLength(const CommandBlock& block) {
  return static_cast<uint16_t>(block.base[3] | (block.base[4] << 8));
}

// Adds n (mod 65536) to a raster block's payload length.
inline void RasterBlockAddLength(CommandBlock* block, int32_t n) {
  const auto length = static_cast<uint16_t>(RasterBlockLength(*block) + n);
  block->base[3] = static_cast<uint8_t>(length & 0xFF);
  block->base[4] = static_cast<uint8_t>(length >> 8);
}

// Writes the raster block header (ESC ( F, length 0) at base and puts the
// cursor behind it: the block holds no line record.
void RasterBlockReset(CommandBlock* block);

}  // namespace corvane
