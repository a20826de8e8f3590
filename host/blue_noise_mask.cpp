// SPDX-License-Identifier: Apache-2.0
// The blue-noise tile, read from its table (host/blue_noise_ranks.inc), made
// ahead of the build by the void-and-cluster construction that
// tests/host/blue_noise_mask_test.cpp keeps and holds the table to: nothing
// is built when a program starts.
#include "host/blue_noise_mask.h"

namespace corvane::host {
namespace {

constexpr uint16_t kRanks[kMaskCells] = {
#include "host/blue_noise_ranks.inc"
};

}  // namespace

const uint16_t* BlueNoiseRanks() {
  return kRanks;
}

}  // namespace corvane::host
