// SPDX-License-Identifier: Apache-2.0
// Test-only control over the module's allocator: count allocations and
// releases, and fail a chosen allocation. Compiled only into the test
// libraries (CORVANE_ALLOCATION_SEAM); the state is per thread, so jobs on
// other threads are not disturbed.
#pragma once

#include <cstdint>

namespace corvane {

struct AllocationCounts {
  int64_t allocations;  // successful allocations
  int64_t releases;     // releases of non-null blocks
  int64_t bytes;        // bytes handed out by successful allocations
  int64_t refused;      // allocations failed on purpose
};

// Fails the allocation that comes `countdown` allocations from now
// (1 = the next one); 0 fails none. With `sticky`, every later one fails too.
void AllocationSeamFailAt(int64_t countdown, bool sticky = false);

// Stops failing allocations.
void AllocationSeamReset();

// The counts since the last AllocationSeamResetCounts.
AllocationCounts AllocationSeamCounts();
void AllocationSeamResetCounts();

// Called by MemAlloc and MemFree.
bool AllocationSeamAllows(int32_t size);
void AllocationSeamCountRelease();

}  // namespace corvane
