// SPDX-License-Identifier: Apache-2.0
// The system heap under the module's allocator: every block comes back
// zero-filled, also where the heap hands out memory it had before, and on
// Windows the blocks are the global heap's.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "platform/system_heap.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace corvane_test {
namespace {

bool AllZero(const void* block, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Blocks of the module's sizes (an entry array, a command block, a raster
// block) are dirtied, released and asked for again: a heap that reuses the
// memory must still hand it out zeroed.
TEST(SystemHeap, ReusedBlocksComeBackZeroed) {
  for (const size_t size : {size_t{1}, size_t{80}, size_t{1760}, size_t{62464}}) {
    SCOPED_TRACE(size);
    for (int round = 0; round < 4; ++round) {
      std::vector<void*> blocks;
      for (int i = 0; i < 8; ++i) {
        void* block = corvane::SystemHeapAllocZeroed(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AllZero(block, size));
        std::memset(block, 0xA5, size);
        blocks.push_back(block);
      }
      for (void* block : blocks)
        corvane::SystemHeapRelease(block);
    }
  }
  corvane::SystemHeapRelease(nullptr);
}

#ifdef _WIN32
TEST(SystemHeap, MemAllocHandsOutGlobalHeapBlocks) {
  void* block = corvane::MemAlloc(62464);
  ASSERT_NE(block, nullptr);
  // A fixed global block is its own handle, of at least the size asked for.
  EXPECT_EQ(GlobalHandle(block), block);
  EXPECT_GE(GlobalSize(block), SIZE_T{62464});
  corvane::MemFree(block);
}
#endif

}  // namespace
}  // namespace corvane_test
