// SPDX-License-Identifier: Apache-2.0
// The packer against the layout written out bit by bit: every depth, widths
// that end on and off a word and a byte, and lines of no ink, of every
// level, and of no ink but at one pixel (where a word's fast path would
// drop it).
#include "host/level_packing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace corvane::host {
namespace {

std::vector<uint8_t> PackedBitByBit(const std::vector<uint8_t>& levels, int bits) {
  std::vector<uint8_t> packed((levels.size() * static_cast<size_t>(bits) + 7) / 8, 0);
  for (size_t p = 0; p < levels.size(); ++p) {
    for (int b = 0; b < bits; ++b) {
      if ((levels[p] >> (bits - 1 - b)) & 1) {
        const size_t bit = p * static_cast<size_t>(bits) + static_cast<size_t>(b);
        packed[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
      }
    }
  }
  return packed;
}

TEST(LevelPacking, EveryDepthAndWidthPacksAsTheLayoutSays) {
  std::mt19937 random(7);
  for (const int bits : {1, 2, 4}) {
    const int top = (1 << bits) - 1;
    for (const int width : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 100, 4960}) {
      std::vector<std::vector<uint8_t>> lines;
      lines.emplace_back(static_cast<size_t>(width), uint8_t{0});
      lines.emplace_back(static_cast<size_t>(width), static_cast<uint8_t>(top));
      std::vector<uint8_t> any(static_cast<size_t>(width));
      for (auto& level : any)
        level = static_cast<uint8_t>(random() % static_cast<unsigned>(top + 1));
      lines.push_back(any);
      for (const int at : {0, width / 2, width - 1}) {
        std::vector<uint8_t> one(static_cast<size_t>(width), uint8_t{0});
        one[static_cast<size_t>(at)] = 1;
        lines.push_back(one);
      }
      for (const auto& levels : lines) {
        const std::vector<uint8_t> want = PackedBitByBit(levels, bits);
        // One byte past the packed line, which must be left alone.
        std::vector<uint8_t> got(want.size() + 1, 0xA5);
        PackLevels(levels.data(), width, bits, got.data());
        EXPECT_EQ(got.back(), 0xA5) << bits << " bits, width " << width;
        got.pop_back();
        EXPECT_EQ(got, want) << bits << " bits, width " << width;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::host
