// SPDX-License-Identifier: Apache-2.0
// The system heap under the module's allocator: zero-filled blocks from
// the process heap of the platform the module runs on.
#pragma once

#include <cstddef>

namespace corvane {

// A new zero-filled block of `size` bytes (at least 1), or null when the
// heap refuses.
void* SystemHeapAllocZeroed(size_t size);

// Gives a block from SystemHeapAllocZeroed back; does nothing for null.
void SystemHeapRelease(void* block);

}  // namespace corvane
