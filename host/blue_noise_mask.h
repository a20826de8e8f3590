// SPDX-License-Identifier: Apache-2.0
// The blue-noise threshold mask shared by both halftoners.
//
// A square tile of kMaskSize x kMaskSize ranks, each from 0 to
// kMaskCells - 1 exactly once, laid out so that the cells of any rank range
// (the pixels a tone turns on) are spread evenly, with no clumps and no
// regular structure: their noise lies at high frequencies only. It is made
// by our own void-and-cluster construction from a fixed seed, ahead of the
// build (tests/host/blue_noise_mask_test.cpp keeps the construction and
// checks the table), so every run and every build gives the same tile and
// no program spends time making it.
#pragma once

#include <cstdint>

namespace corvane::host {

inline constexpr int kMaskBits = 6;
inline constexpr int kMaskSize = 1 << kMaskBits;  // 64
inline constexpr int kMaskCells = kMaskSize * kMaskSize;
inline constexpr int kMaskWrap = kMaskSize - 1;

// The tile's ranks, row after row: BlueNoiseRanks()[y * kMaskSize + x].
// A constant table, shared by every thread.
const uint16_t* BlueNoiseRanks();

}  // namespace corvane::host
