// SPDX-License-Identifier: Apache-2.0
// Chained command blocks: creation, the common chain's search for an empty
// block, reservation ahead of a producing call, rewinding and release.
#include "core/command_block.h"

#include "core/memory.h"

namespace corvane {
namespace {

constexpr uint8_t kRasterBlockHeader[kRasterBlockHeaderSize] = {0x1B, 0x28, 0x46, 0x00, 0x00};

// Releases every block behind `head` (buffer, then record) and unlinks them.
void CommandBlockReleaseChained(CommandBlock* head) {
  CommandBlock* block = head->next;
  while (block != nullptr) {
    CommandBlock* following = block->next;
    MemFree(block->base);
    MemFree(block);
    block = following;
  }
  head->next = nullptr;
}

}  // namespace

CommandBlock* CommandBlockCreate(CommandBlock* after, int32_t capacity) {
  auto* block = static_cast<CommandBlock*>(MemAlloc(sizeof(CommandBlock)));
  if (block == nullptr) return nullptr;
  block->base = static_cast<uint8_t*>(MemAlloc(capacity));
  if (block->base == nullptr) {
    MemFree(block);
    return nullptr;
  }
  block->cursor = block->base;
  block->capacity = capacity;
  block->next = nullptr;
  block->savedLength = 0;
  after->next = block;
  return block;
}

CommandBlock* CommandBlockFirstEmpty(CommandBlock* head) {
  CommandBlock* block = head;
  for (;;) {
    if (CommandBlockIsEmpty(*block)) return block;
    if (block->next == nullptr) return CommandBlockCreate(block, kCommonBlockCapacity);
    block = block->next;
  }
}

bool CommandBlockReserveEmpty(CommandBlock* head, int32_t count) {
  CommandBlock* last = head;
  int32_t empty = 0;
  for (CommandBlock* block = head; block != nullptr; block = block->next) {
    if (CommandBlockIsEmpty(*block)) ++empty;
    last = block;
  }
  CommandBlock* const lastBefore = last;
  for (; empty < count; ++empty) {
    last = CommandBlockCreate(last, kCommonBlockCapacity);
    if (last == nullptr) {
      CommandBlockReleaseChained(lastBefore);
      return false;
    }
  }
  return true;
}

void CommandBlockRelease(CommandBlock* head) {
  MemFree(head->base);
  head->base = nullptr;
  CommandBlockReleaseChained(head);
}

void CommandBlockRewind(CommandBlock* head) {
  CommandBlockReleaseChained(head);
  head->cursor = head->base;
  head->savedLength = 0;
}

void RasterBlockReset(CommandBlock* block) {
  for (int32_t i = 0; i < kRasterBlockHeaderSize; ++i)
    block->base[i] = kRasterBlockHeader[i];
  block->cursor = block->base + kRasterBlockHeaderSize;
}

}  // namespace corvane
