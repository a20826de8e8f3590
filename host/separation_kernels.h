// SPDX-License-Identifier: Apache-2.0
// The separation's kernels and the tables they read. The kernels are built
// once per processor family from one body (separation_kernel_body.h): the
// baseline every processor of the target runs, and on x86-64 under GCC or
// Clang a build for AVX2 and one for AVX-512, which separate 8-bit RGB and
// CMYK eight or sixteen pixels at a time by table lookups in vector lanes.
// The build in use is the fastest the processor runs, found on first use;
// every build gives the same inks to the last unit. On other targets, and
// with CORVANE_PORTABLE_SCANS, the baseline alone is built (the portable
// path, which needs no x86 header).
//
// The tables are plain arrays and pointers, so that the processor-specific
// builds read them without calling any function shared with other files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/host/separation.h"
#include "host/curve_table.h"
#include "host/processor_builds.h"

namespace corvane::host {

enum class SeparationRoad : uint8_t { Separate, Device, Luminance };

// Black ink alone for neutrals: the spread of C, M and Y (of 65535) from
// which the rich separation applies in full (colour_data::kNeutralRange,
// which separation.cpp holds this to).
constexpr uint32_t kKernelNeutralRange = 8192;

// The curves for 8-bit pixels, where a sample has 256 values: each curve at
// every 8-bit value, exactly; and C, M, Y after under-colour removal at
// every 1/4096 of the scale (step s at s / 4095 of full scale, so that no
// ink and full ink stay exact). The vector builds read 32 bits at the place
// of a 16-bit value, so every 16-bit table has something of the same
// object after it.
struct SeparationByteCurves {
  static constexpr int kSteps = CurveTable::kIntervals;
  uint16_t ink[5][256];
  uint16_t underColour[256];
  uint16_t colourAfterRemoval[3][kSteps];
  uint16_t blackGeneration[256];
  uint16_t neutralInk[2][256];  // K and k of a grey (black ink alone)
  // K and k of a black amount near the neutral axis, at every 1/4096.
  uint16_t neutralBlackSteps[2][kSteps];
  // What the vector builds read. Under-colour removal and black
  // generation of each grey, as one 32-bit value (removal in the low half).
  uint32_t removalAndBlack[256];
  // K and k (K in the low half) in one table by place: at grey g the rich
  // separation's black (ink[3], ink[4] at g), at 256 + g a neutral grey's
  // (neutralInk at g), at 512 + s the black of step s near the axis
  // (neutralBlackSteps at s).
  static constexpr int kNeutralGreyAt = 256;
  static constexpr int kNearNeutralAt = 512;
  uint32_t blacksByPlace[512 + kSteps];
  // How neutral a pixel is by the spread of its C, M and Y (0 .. 255):
  // 65536 on the neutral axis, 0 from kNeutralRange on (black ink alone).
  uint32_t neutralWeight[256];
  uint32_t end;  // what the last table's reads of 32 bits may reach
};

// What a kernel reads. The curves of the 16-bit roads, per ink C M Y K k,
// are each 4097 points (curve_table.h): C, M and Y from their amount after
// under-colour removal; K and k from the black (Device, Luminance) or the
// grey component (Separate).
struct SeparationTables {
  const uint16_t* ink[5];
  const uint16_t* underColour;      // Separate only
  const uint16_t* blackGeneration;  // Separate only: the black of the grey component
  // K and k of a black amount (the share and the tone curve, without the
  // black generation): for the neutrals of black ink alone.
  const uint16_t* neutralBlackCurve[2];
  const SeparationByteCurves* bytes;
  // sRGB's curves (srgb_tables.h), for the luminance of RGB.
  const uint16_t* srgbLinearOf8;        // 256 values
  const uint16_t* srgbLinearOf16;       // 4097 points
  const uint16_t* srgbEncodedOfLinear;  // 4097 points
  uint32_t inkLimit;                    // in 1/65535 of one full ink
  bool limitApplies;
  bool neutralBlack;  // black ink alone for neutrals (Separate road)
  int planeCount;
  uint8_t planeInk[5];
};

// Separates `count` pixels (of the stage's format) into tones[p][offset ..
// offset + count - 1] for every plane p of the tables.
using SeparationKernel = void (*)(const SeparationTables& tables, const uint8_t* pixels, int count,
                                  uint16_t* const* tones, int offset);

// The kernel of a build for what it reads and its road; nothing for a pair
// no road takes, or a build not built in.
SeparationKernel SeparationKernelOf(ProcessorBuild build, PixelFormat stage, SeparationRoad road);

namespace separation_builds {
// Each build's own choice, defined in its file.
SeparationKernel KernelBaseline(PixelFormat stage, SeparationRoad road);
SeparationKernel KernelAvx2(PixelFormat stage, SeparationRoad road);
SeparationKernel KernelAvx512(PixelFormat stage, SeparationRoad road);
}  // namespace separation_builds

}  // namespace corvane::host
