// SPDX-License-Identifier: Apache-2.0
// The module's one allocator. Every byte the module owns comes from
// MemAlloc, zero-filled; the module relies on fresh memory being zero.
#pragma once

#include <cstdint>

namespace corvane {

// A new zero-filled block of `size` bytes; null for a size of 0 or less, or
// when the heap refuses.
void* MemAlloc(int32_t size);

// Releases a block from MemAlloc; does nothing for null.
void MemFree(void* block);

}  // namespace corvane
