// SPDX-License-Identifier: Apache-2.0
// Scoped control of the test libraries' allocator seam.
#pragma once

#include "core/allocation_seam.h"

namespace corvane_test {

// Counts allocations from its construction and stops any injected failure
// when it goes out of scope.
class AllocationScope {
 public:
  AllocationScope() {
    corvane::AllocationSeamReset();
    corvane::AllocationSeamResetCounts();
  }
  ~AllocationScope() { corvane::AllocationSeamReset(); }
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

  // Fails the allocation `countdown` allocations from now (1 = the next).
  void FailAt(int64_t countdown, bool sticky = false) {
    corvane::AllocationSeamFailAt(countdown, sticky);
  }
  void Stop() { corvane::AllocationSeamReset(); }
  corvane::AllocationCounts counts() const { return corvane::AllocationSeamCounts(); }
  // Blocks allocated and not yet released since the scope began.
  int64_t outstanding() const { return counts().allocations - counts().releases; }
};

}  // namespace corvane_test
