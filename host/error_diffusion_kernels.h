// SPDX-License-Identifier: Apache-2.0
// The error diffusion's per-line kernels and what they read. They are built
// once per processor family from one body (error_diffusion_kernel_body.h):
// the baseline every processor of the target runs, and on x86-64 under GCC
// or Clang a build for AVX2 and one for AVX-512 (the same code, compiled
// for those instruction sets). The build in use is FastestProcessorBuild's;
// every build lays exactly the same dots. On other targets, and with
// CORVANE_PORTABLE_SCANS, the baseline alone is built (the portable path).
//
// What a kernel reads is plain values and pointers, so that the
// processor-specific builds call no function shared with other files.
#pragma once

#include <cstdint>

#include "host/halftoners.h"

namespace corvane::host {

// The threshold's strength by the tone's fraction of a step (its top eight
// bits); error_diffusion.cpp works the table out.
struct DiffusionToneRule {
  int16_t spacing;        // the natural spacing of the minority pixels
  int32_t shiftPerFifth;  // spacing rule: > 0 for dots, < 0 for gaps
  int32_t noise;          // the noise's full swing, 1/65536 of a step
  int32_t charge;         // the error a steady tint carries (1/65536)
};

// Where a 64-pixel block of a line reads a noise field: pixel x reads
// blocks[x / 64].row[(x + dx) % 64].
struct DiffusionNoiseBlock {
  const int16_t* row;
  int dx;
};

// Distances to the nearest dot in fifths of a pixel (a step along a line
// or down is 5, a diagonal step 7), capped at kDiffusionFar, far enough that
// no tone's spacing reaches it. kDiffusionUnknown marks pixels with nothing
// known above them (under white or solid, or at the top of the page) and
// stays above every distance for a few hundred lines.
constexpr int16_t kDiffusionStraight = 5, kDiffusionDiagonal = 7, kDiffusionFar = 250,
                  kDiffusionUnknown = 16000;
// The spread of a fresh tint's starting charge, in 1/65536 of a step.
constexpr int32_t kDiffusionChargeSpread = static_cast<int32_t>(0.3 * 65536);

// One plane's line as a kernel works it (the arrays are the halftoner's, see
// error_diffusion.cpp for what each entry holds).
struct DiffusionLine {
  const uint16_t* tones;
  uint8_t* taken;  // the other inks' dots, per pixel
  int width;
  uint32_t steps;   // levels - 1
  int32_t* errors;  // width + 2
  uint8_t* levels;  // width
  uint8_t* fresh;   // width + 2
  const DiffusionNoiseBlock* noise;
  const DiffusionNoiseBlock* starts;
  int16_t* upHere;  // width + 2 each
  int16_t* downHere;
  const int16_t* upNear;
  const int16_t* downNear;
  const DiffusionToneRule* rules;  // 256
};

// How a plane treats the count of other inks' dots in `taken`.
enum class DiffusionTaken : int { kNone = 0, kRead = 1, kWrite = 2, kReadWrite = 3 };

// What a line's tones hold: only paper white, only white and solid, or some
// tint between them.
enum class DiffusionLineKind : int { kWhite, kWhiteAndSolid, kTint };

struct DiffusionKernels {
  // One line in its direction, by [forward][taken].
  void (*diffuse[2][4])(const DiffusionLine& line);
  // Which kind of line `width` tones make.
  DiffusionLineKind (*lineKind)(const uint16_t* tones, int width);
  // near[x + 1] for x in 0 .. width - 1 from the distances of the line
  // above (entries 0 .. width + 1).
  void (*nearestFromAbove)(const int16_t* above, int16_t* near, int width);
};

// The kernels of a build, which must be available (ProcessorBuildAvailable).
DiffusionKernels DiffusionKernelsOf(ProcessorBuild build);

namespace diffusion_builds {
// Each build's kernels, defined in its own file.
DiffusionKernels KernelsBaseline();
DiffusionKernels KernelsAvx2();
DiffusionKernels KernelsAvx512();
}  // namespace diffusion_builds

}  // namespace corvane::host
