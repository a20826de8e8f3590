// SPDX-License-Identifier: Apache-2.0
// Test-only allocation counting and failure injection (see the header).
#include "core/allocation_seam.h"

namespace corvane {
namespace {

struct SeamState {
  int64_t countdown = 0;
  bool sticky = false;
  bool failing = false;
  AllocationCounts counts{};
};

thread_local SeamState seam;

}  // namespace

void AllocationSeamFailAt(int64_t countdown, bool sticky) {
  seam.countdown = countdown;
  seam.sticky = sticky;
  seam.failing = false;
}

void AllocationSeamReset() {
  AllocationSeamFailAt(0);
}

AllocationCounts AllocationSeamCounts() {
  return seam.counts;
}

void AllocationSeamResetCounts() {
  seam.counts = AllocationCounts{};
}

bool AllocationSeamAllows(int32_t size) {
  bool allow = true;
  if (seam.failing) {
    allow = false;
  } else if (seam.countdown > 0 && --seam.countdown == 0) {
    allow = false;
    seam.failing = seam.sticky;
  }
  if (allow) {
    ++seam.counts.allocations;
    seam.counts.bytes += size;
  } else {
    ++seam.counts.refused;
  }
  return allow;
}

void AllocationSeamCountRelease() {
  ++seam.counts.releases;
}

}  // namespace corvane
