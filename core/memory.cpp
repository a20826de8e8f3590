// The zero-filling allocator behind every buffer of the module. Test builds
// (CORVANE_ALLOCATION_SEAM) can make chosen allocations fail; the shipped
// libraries contain no such seam.
#include "core/memory.h"

#include <cstdlib>

#ifdef CORVANE_ALLOCATION_SEAM
#include "core/allocation_seam.h"
#endif

namespace corvane {

void* MemAlloc(int32_t size) {
  if (size <= 0) return nullptr;
#ifdef CORVANE_ALLOCATION_SEAM
  if (!AllocationSeamAllows(size)) return nullptr;
#endif
  return std::calloc(1, static_cast<size_t>(size));
}

void MemFree(void* block) {
#ifdef CORVANE_ALLOCATION_SEAM
  if (block != nullptr) AllocationSeamCountRelease();
#endif
  std::free(block);
}

}  // namespace corvane
