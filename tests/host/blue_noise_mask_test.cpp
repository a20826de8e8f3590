// SPDX-License-Identifier: Apache-2.0
// The blue-noise tile: the library's table is exactly our void-and-cluster
// construction (kept here, where it is run, so that the library only reads
// a table made ahead), every rank appears once, and the cells of any tone
// are spread evenly.
//
// To make the table again after changing the construction, run this test
// with CORVANE_WRITE_BLUE_NOISE_RANKS=host/blue_noise_ranks.inc.
#include "host/blue_noise_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace corvane::host {
namespace {

// Void-and-cluster. Every cell carries an "energy": the sum, over the cells
// already set, of a Gaussian of their toroidal distance. A set cell of
// highest energy sits in the tightest cluster, an unset cell of lowest
// energy in the largest void. The construction first spreads a sparse
// random pattern evenly (move the tightest cluster into the largest void
// until that changes nothing), then ranks it: the pattern's cells are
// ranked downwards by taking away the tightest cluster each time, the rest
// upwards by filling the largest void each time. Ties go to the first cell
// in row order, so the tile is the same on every machine.
constexpr double kSigma = 1.5;
// A tenth of the tile's cells set in the prototype: sparse enough to be
// spread evenly, dense enough that the upward ranking starts from order.
constexpr int kPrototypeCells = kMaskCells / 10;

struct Energy {
  std::vector<double> kernel;  // Gaussian of the toroidal offset (dy, dx)
  std::vector<double> field;
  std::vector<uint8_t> set;

  Energy() : kernel(kMaskCells), field(kMaskCells, 0.0), set(kMaskCells, 0) {
    for (int dy = 0; dy < kMaskSize; ++dy) {
      for (int dx = 0; dx < kMaskSize; ++dx) {
        const int wy = dy <= kMaskSize / 2 ? dy : kMaskSize - dy;
        const int wx = dx <= kMaskSize / 2 ? dx : kMaskSize - dx;
        kernel[dy * kMaskSize + dx] = std::exp(-(wx * wx + wy * wy) / (2.0 * kSigma * kSigma));
      }
    }
  }

  // Sets (sign +1) or clears (sign -1) a cell and updates every energy.
  void Toggle(int cell, double sign) {
    set[cell] = sign > 0 ? 1 : 0;
    const int cy = cell >> kMaskBits;
    const int cx = cell & kMaskWrap;
    for (int y = 0; y < kMaskSize; ++y) {
      const double* k = &kernel[((y - cy) & kMaskWrap) * kMaskSize];
      double* f = &field[y * kMaskSize];
      for (int x = 0; x < kMaskSize; ++x)
        f[x] += sign * k[(x - cx) & kMaskWrap];
    }
  }

  int TightestCluster() const {
    int best = -1;
    for (int c = 0; c < kMaskCells; ++c) {
      if (set[c] && (best < 0 || field[c] > field[best])) best = c;
    }
    return best;
  }

  int LargestVoid() const {
    int best = -1;
    for (int c = 0; c < kMaskCells; ++c) {
      if (!set[c] && (best < 0 || field[c] < field[best])) best = c;
    }
    return best;
  }
};

// A small fixed generator for the prototype (the tile must not depend on
// the standard library's distributions, which differ between libraries).
uint32_t NextRandom(uint64_t* state) {
  *state = *state * 6364136223846793005u + 1442695040888963407u;
  return static_cast<uint32_t>(*state >> 33);
}

std::vector<uint16_t> ConstructRanks() {
  Energy energy;
  uint64_t random = 0x636f7276616e65u;
  for (int placed = 0; placed < kPrototypeCells;) {
    const int cell = static_cast<int>(NextRandom(&random) % kMaskCells);
    if (energy.set[cell]) continue;
    energy.Toggle(cell, +1);
    ++placed;
  }
  // Spread the prototype: each move lowers the pattern's total energy, so
  // this ends; the bound only guards against a tie that cycles.
  for (int moves = 0; moves < kMaskCells * 4; ++moves) {
    const int cluster = energy.TightestCluster();
    energy.Toggle(cluster, -1);
    const int hole = energy.LargestVoid();
    if (hole == cluster) {
      energy.Toggle(cluster, +1);
      break;
    }
    energy.Toggle(hole, +1);
  }
  std::vector<uint16_t> ranks(kMaskCells, 0);
  const Energy prototype = energy;
  for (int rank = kPrototypeCells - 1; rank >= 0; --rank) {
    const int cluster = energy.TightestCluster();
    energy.Toggle(cluster, -1);
    ranks[cluster] = static_cast<uint16_t>(rank);
  }
  energy = prototype;
  for (int rank = kPrototypeCells; rank < kMaskCells; ++rank) {
    const int hole = energy.LargestVoid();
    energy.Toggle(hole, +1);
    ranks[hole] = static_cast<uint16_t>(rank);
  }
  return ranks;
}

void WriteTable(const char* path, const std::vector<uint16_t>& ranks) {
  std::FILE* out = std::fopen(path, "w");
  ASSERT_NE(out, nullptr) << path;
  std::fprintf(out,
               "// SPDX-License-Identifier: Apache-2.0\n"
               "// The blue-noise tile's ranks, row after row, as made by the void-and-cluster\n"
               "// construction in tests/host/blue_noise_mask_test.cpp (which checks them).\n");
  for (int c = 0; c < kMaskCells; ++c)
    std::fprintf(out, "%u,%s", ranks[static_cast<size_t>(c)], (c % 16 == 15) ? "\n" : " ");
  std::fclose(out);
}

TEST(BlueNoiseMask, TableIsTheVoidAndClusterConstruction) {
  const std::vector<uint16_t> made = ConstructRanks();
  if (const char* path = std::getenv("CORVANE_WRITE_BLUE_NOISE_RANKS")) WriteTable(path, made);
  const uint16_t* table = BlueNoiseRanks();
  for (int c = 0; c < kMaskCells; ++c)
    ASSERT_EQ(table[c], made[static_cast<size_t>(c)]) << "cell " << c;
}

TEST(BlueNoiseMask, EveryRankOnceAndEveryToneSpreadEvenly) {
  const uint16_t* ranks = BlueNoiseRanks();
  std::vector<int> seen(kMaskCells, 0);
  for (int c = 0; c < kMaskCells; ++c)
    ++seen[ranks[c]];
  for (int r = 0; r < kMaskCells; ++r)
    ASSERT_EQ(seen[static_cast<size_t>(r)], 1) << "rank " << r;
  // The cells below each share of the ranks: over the 8 x 8 blocks of the
  // tile their count varies less than a quarter as much as for cells laid
  // at random (variance 64 p (1 - p)), and no block strays by more than 4.
  for (int share = 1; share < 8; ++share) {
    const int below = kMaskCells * share / 8;
    const double p = share / 8.0;
    double squares = 0;
    for (int by = 0; by < kMaskSize; by += 8) {
      for (int bx = 0; bx < kMaskSize; bx += 8) {
        int count = 0;
        for (int y = by; y < by + 8; ++y) {
          for (int x = bx; x < bx + 8; ++x)
            count += ranks[y * kMaskSize + x] < below;
        }
        EXPECT_NEAR(count, 64 * p, 4) << "share " << share << "/8, block " << bx << "," << by;
        squares += (count - 64 * p) * (count - 64 * p);
      }
    }
    EXPECT_LT(squares / 64, 0.25 * 64 * p * (1 - p)) << "share " << share << "/8";
  }
}

}  // namespace
}  // namespace corvane::host
