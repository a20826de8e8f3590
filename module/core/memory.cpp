// SPDX-License-Identifier: Apache-2.0
// The zero-filling allocator behind every buffer of the module, on the
// platform's own heap (platform/system_heap.cpp). Test builds
// (CORVANE_ALLOCATION_SEAM) can make chosen allocations fail; the shipped
// libraries contain no such seam.
#include "core/memory.h"

#include "platform/system_heap.h"

#ifdef CORVANE_ALLOCATION_SEAM
#include "core/allocation_seam.h"
#endif

namespace corvane {

void* MemAlloc(int32_t size) {
  if (size <= 0) return nullptr;
#ifdef CORVANE_ALLOCATION_SEAM
  if (!AllocationSeamAllows(size)) return nullptr;
#endif
  return SystemHeapAllocZeroed(static_cast<size_t>(size));
}

void MemFree(void* block) {
#ifdef CORVANE_ALLOCATION_SEAM
  if (block != nullptr) AllocationSeamCountRelease();
#endif
  SystemHeapRelease(block);
}

}  // namespace corvane
