// SPDX-License-Identifier: Apache-2.0
// The error diffusion kernels' body, shared by their builds: each build is a
// source file of its own (error_diffusion_kernels_baseline.cpp, _avx2.cpp,
// _avx512.cpp) compiled with its own target flags. Everything here lies in
// an unnamed namespace, so that each build's file gets its own copy,
// compiled for its instruction set, and no build's code can stand in for
// another's at link time. So is all it calls: no inline function or
// template of the standard library or of other headers (std::min,
// std::fill, ToneOnLevelScale), whose out-of-line copies every file would
// share; a test checks the builds' objects for that.
//
// errors[x + 1] holds sixteen times the error the line above left for
// pixel x: the weights are then whole numbers, the shares need no rounding
// and no error is lost between pixels; a pixel divides its sum by sixteen
// once. While a line is worked, each pixel reads its own entry and, once
// the entry behind it has been read, stores there the finished error for
// the line below; the two entries still being summed are kept in
// registers.
//
// The loop is one chain from pixel to pixel (the error passed ahead), so it
// is kept short and free of unpredictable branches: the choice of level is
// a sign mask, and the threshold's parts, which do not depend on the chain,
// are worked out beside it. White and solid pixels, which come in runs,
// take a branch of their own.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/error_diffusion_kernels.h"

namespace corvane::host {
namespace {

constexpr int kShift = 16;  // a level step is 1 << kShift
constexpr int32_t kHalfStep = 1 << (kShift - 1);
constexpr int32_t kStep = 1 << kShift;
constexpr uint32_t kFraction = (1u << kShift) - 1;
constexpr int kBlockBits = 6, kBlockWrap = (1 << kBlockBits) - 1;
constexpr int16_t kStraight = kDiffusionStraight, kDiagonal = kDiffusionDiagonal,
                  kFar = kDiffusionFar, kUnknown = kDiffusionUnknown;
// What another ink's dot on the same pixel adds to the threshold.
constexpr int32_t kOtherInkShift = kHalfStep;
// White or solid runs of at most this many pixels along a line pass on the
// error they receive, as a tint's pixel would; longer runs (the edges of
// white and solid areas) take it, so that no error travels across them.
// Without this a light tint with white pixels scattered through it (the
// highlights of a photograph, a dithered image) loses its error at every
// white pixel and prints far too light, or not at all.
constexpr int kLongestPassingRun = 64;

inline int16_t Min16(int16_t a, int16_t b) {
  return b < a ? b : a;
}
inline int32_t Clamp32(int32_t v, int32_t low, int32_t high) {
  return v < low ? low : high < v ? high : v;
}
template <typename T>
inline void Fill(T* first, T* end, T value) {
  for (; first != end; ++first)
    *first = value;
}

// As ToneOnLevelScale (halftoners.h).
inline uint32_t OnLevelScale(uint32_t tone, uint32_t steps) {
  const uint32_t scaled = tone * steps;
  return scaled + ((scaled + 32768u) >> 16);
}

inline int32_t NoiseAt(const DiffusionNoiseBlock* blocks, int x) {
  const DiffusionNoiseBlock& block = blocks[x >> kBlockBits];
  return block.row[(x + block.dx) & kBlockWrap];
}

DiffusionLineKind LineKind(const uint16_t* tones, int width) {
  // One pass with no exit, which the compiler turns into vector compares
  // and a single reduction at the end: stopping at a tint would save
  // little, since a line with a tint costs far more to diffuse than to
  // read.
  uint16_t tint = 0, ink = 0;
  for (int x = 0; x < width; ++x) {
    const uint16_t tone = tones[x];
    tint |= static_cast<uint16_t>((tone != 0) & (tone != 0xFFFF));
    ink |= tone;
  }
  if (tint != 0) return DiffusionLineKind::kTint;
  return ink == 0 ? DiffusionLineKind::kWhite : DiffusionLineKind::kWhiteAndSolid;
}

// near[x + 1]: the distance from pixel x of this line to the nearest
// minority pixel of the lines above, through the pixel above it or either
// diagonal neighbour; kUnknown where nothing is known above. Independent of
// this line's decisions, so it is worked out before them, in a loop the
// compiler vectorises.
void NearestFromAbove(const int16_t* a, int16_t* n, int width) {
  for (int x = 1; x <= width; ++x) {
    const auto straight = static_cast<int16_t>(a[x] + kStraight);
    const auto diagonal = static_cast<int16_t>(Min16(a[x - 1], a[x + 1]) + kDiagonal);
    const int16_t nearest = Min16(straight, diagonal);
    n[x] = nearest >= kUnknown ? kUnknown : Min16(nearest, kFar);
  }
}

// The length of the run of `tone` that starts at pixel x in the line's
// direction, at most `left` pixels: four pixels a compare while they match,
// then one at a time.
template <bool kForward>
int RunOf(const uint16_t* tones, int x, int left, uint16_t tone) {
  const uint64_t four = uint64_t{tone} * 0x0001000100010001u;
  int run = 1;
  for (; run + 4 <= left; run += 4) {
    uint64_t next;
    std::memcpy(&next, tones + (kForward ? x + run : x - run - 3), sizeof next);
    if (next != four) break;
  }
  while (run < left && tones[kForward ? x + run : x - run] == tone)
    ++run;
  return run;
}

constexpr int kRead = static_cast<int>(DiffusionTaken::kRead);
constexpr int kWrite = static_cast<int>(DiffusionTaken::kWrite);

template <bool kForward, int kTaken>
void Diffuse(const DiffusionLine& line) {
  const uint32_t steps = line.steps;
  const int width = line.width;
  const uint16_t* const tones = line.tones;
  uint8_t* const taken = line.taken;
  int32_t* const errors = line.errors;
  uint8_t* const levels = line.levels;
  uint8_t* const fresh = line.fresh;
  const DiffusionNoiseBlock* const noiseBlocks = line.noise;
  const DiffusionNoiseBlock* const startBlocks = line.starts;
  const DiffusionToneRule* const rules = line.rules;
  // Where the finished error below and behind the pixel goes.
  constexpr int kBehind = kForward ? 0 : 2;
  int16_t* const upHere = line.upHere;
  int16_t* const downHere = line.downHere;
  const int16_t* const upNear = line.upNear;
  const int16_t* const downNear = line.downNear;
  int32_t ahead = 0, belowNear = 0, belowFar = 0;
  // The distances of the pixel before to the nearest up and down pixels.
  int16_t upBefore = kUnknown, downBefore = kUnknown;
  // Pixels still to come of a short white or solid run.
  int passingLeft = 0;
  for (int i = 0; i < width; ++i) {
    const int x = kForward ? i : width - 1 - i;
    const uint32_t tone = tones[x];
    if (passingLeft > 0) [[unlikely]] {
      // A white or solid pixel of a short run, inside a tint: its own level
      // exactly, no dot and no start charge, and the error it receives goes
      // on as it came (see kLongestPassingRun).
      --passingLeft;
      const int32_t value = (errors[x + 1] + ahead) >> 4;
      fresh[x + 1] = 0;
      upHere[x + 1] = downHere[x + 1] = kUnknown;
      upBefore = downBefore = kUnknown;
      if constexpr (kTaken == kWrite) taken[x] = 0;
      levels[x] = static_cast<uint8_t>(tone == 0 ? 0 : steps);
      errors[x + kBehind] = belowNear + 3 * value;
      belowNear = belowFar + 5 * value;
      belowFar = value;
      ahead = 7 * value;
      continue;
    }
    if (tone - 1u >= 65534u) {
      const int run = RunOf<kForward>(tones, x, width - i, static_cast<uint16_t>(tone));
      if (run <= kLongestPassingRun) {
        passingLeft = run;
        --i;  // this pixel again, as the run's first passing pixel
        continue;
      }
      // A long run of white or solid: it prints its level and passes no
      // error, so past its first two pixels the line below gets no error
      // either; the pixels below it start afresh.
      const auto level = static_cast<uint8_t>(tone == 0 ? 0 : steps);
      const int low = kForward ? x : x - run + 1;  // the run's pixels: low .. low + run - 1
      Fill(levels + low, levels + low + run, level);
      // White and solid count as no dot for the inks after: they cannot
      // avoid a solid area, and must not be held off at its edge.
      if constexpr (kTaken == kWrite) Fill(taken + low, taken + low + run, uint8_t{0});
      Fill(fresh + low + 1, fresh + low + 1 + run, uint8_t{1});
      Fill(upHere + low + 1, upHere + low + 1 + run, kUnknown);
      Fill(downHere + low + 1, downHere + low + 1 + run, kUnknown);
      upBefore = downBefore = kUnknown;
      errors[x + kBehind] = belowNear;
      if (run > 1) {
        errors[(kForward ? x + 1 : x - 1) + kBehind] = belowFar;
        // The other pixels of the run leave nothing below them: entries
        // low + 2 .. low + run - 1 in either direction, none of which a
        // pixel after the run still has to read.
        Fill(errors + low + 2, errors + low + run, int32_t{0});
        belowNear = 0;
      } else {
        belowNear = belowFar;
      }
      belowFar = 0;
      ahead = 0;
      i += run - 1;
      continue;
    }
    const uint32_t position = OnLevelScale(tone, steps);
    const auto fraction = static_cast<int32_t>(position & kFraction);
    const DiffusionToneRule& rule = rules[fraction >> 8];
    int32_t start = 0;
    if (fresh[x + 1]) [[unlikely]] {
      // Nothing above: a steady tint's charge, nine sixteenths of it (what
      // the line above would have passed down).
      fresh[x + 1] = 0;
      const int32_t spread = (kDiffusionChargeSpread * -NoiseAt(startBlocks, x)) >> kShift;
      start = (9 * (rule.charge + spread)) >> 4;
    }
    const int32_t value = fraction + start + ((errors[x + 1] + ahead) >> 4);
    const int16_t upDistance = Min16(upNear[x + 1], static_cast<int16_t>(upBefore + kStraight));
    const int16_t downDistance =
        Min16(downNear[x + 1], static_cast<int16_t>(downBefore + kStraight));
    // At most half a step times half a step: within 32 bits.
    const int32_t noise = (rule.noise * NoiseAt(noiseBlocks, x)) >> kShift;
    int32_t threshold = kHalfStep + noise;
    if constexpr ((kTaken & kRead) != 0) threshold += kOtherInkShift * taken[x];
    // The spacing rule, in the light and dark tones only (tones come in
    // runs, so the branch is well predicted, and the middle tones keep
    // their chain short).
    if (rule.shiftPerFifth != 0) {
      const bool dots = rule.shiftPerFifth > 0;
      const int16_t minority = dots ? upDistance : downDistance;
      const int32_t closer = (dots ? upNear : downNear)[x + 1] < kUnknown
                                 ? Clamp32(rule.spacing - minority, -rule.spacing, rule.spacing)
                                 : 0;
      threshold += closer * rule.shiftPerFifth;
    }
    // All ones when the value passes the threshold: a sign, not a branch,
    // since the choice is as good as random from pixel to pixel.
    const int32_t up = (threshold - value) >> 31;
    upBefore = up ? int16_t{0} : upDistance;
    downBefore = up ? downDistance : int16_t{0};
    upHere[x + 1] = upBefore;
    downHere[x + 1] = downBefore;
    if constexpr (kTaken == kWrite) taken[x] = static_cast<uint8_t>(up & 1);
    if constexpr (kTaken == (kRead | kWrite)) taken[x] = static_cast<uint8_t>(taken[x] + (up & 1));
    levels[x] = static_cast<uint8_t>((position >> kShift) + static_cast<uint32_t>(up & 1));
    const int32_t error = value - (up & kStep);
    errors[x + kBehind] = belowNear + 3 * error;
    belowNear = belowFar + 5 * error;
    belowFar = error;
    ahead = 7 * error;
  }
  // Most of what would leave the line at its ends stays on it: the first
  // pixel's share behind and below goes below it, and six of the last
  // pixel's eight sixteenths ahead go below it (all eight crowd the edge
  // column with dots, none leaves it bare), so the columns along the page's
  // edges get their dots like any other. (Entries: the last pixel's, the
  // first pixel's, and the guard the first pixel's share behind went to.)
  const int last = kForward ? width : 1;
  const int first = kForward ? 1 : width;
  const int guard = kForward ? 0 : width + 1;
  errors[last] = belowNear + 6 * belowFar;
  errors[first] += errors[guard];
  errors[guard] = 0;
}

// This build's kernels.
DiffusionKernels TheseKernels() {
  DiffusionKernels k{};
  k.diffuse[0][0] = Diffuse<false, 0>;
  k.diffuse[0][1] = Diffuse<false, 1>;
  k.diffuse[0][2] = Diffuse<false, 2>;
  k.diffuse[0][3] = Diffuse<false, 3>;
  k.diffuse[1][0] = Diffuse<true, 0>;
  k.diffuse[1][1] = Diffuse<true, 1>;
  k.diffuse[1][2] = Diffuse<true, 2>;
  k.diffuse[1][3] = Diffuse<true, 3>;
  k.lineKind = LineKind;
  k.nearestFromAbove = NearestFromAbove;
  return k;
}

}  // namespace
}  // namespace corvane::host
