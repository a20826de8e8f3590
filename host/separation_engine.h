// SPDX-License-Identifier: Apache-2.0
// The separation behind Separator and PlaneMaker: made once for a print
// mode, a pixel format and a width, then run on any span of a line, from
// several threads at once if need be (each with its own scratch).
//
// Each pixel takes one of three roads to the inks:
//   Separate   sRGB (or Gray with sRGB's curve): C M Y from the complement,
//              black generated from the grey component, the colours under
//              it removed;
//   Device     device CMYK (CMYK without a profile, or what a printer
//              profile gives): C M Y as given, K on the mode's black;
//   Luminance  monochrome: the pixel's luminance on the mode's black only.
// Then every ink goes through its tone curve and the total ink is limited.
// With black ink alone (BlackChoice::Ink), the Separate road puts a
// neutral's grey on black alone, giving way to the black generation and
// removal as the pixel moves off the neutral axis (colour_data.h).
// A profile, when there is one, first turns the pixels into what one of
// these roads reads (16-bit sRGB or Gray, the printer's CMYK or Gray), and
// the input's white then maps to paper white (and, for sRGB or Gray, its
// black to full black), so that no profile leaves a trace of ink on white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "corvane/host/separation.h"
#include "host/curve_table.h"
#include "host/icc_profiles.h"
#include "host/separation_kernels.h"

namespace corvane::host {

class SeparationEngine {
 public:
  // Nothing, with *error set, for a width outside 1 .. 32767, an unknown
  // pixel format, an invalid mode, a negative ink limit, or a profile that
  // does not load or does not fit. The kernels are the fastest build the
  // processor runs (separation_kernels.h).
  static std::unique_ptr<SeparationEngine> Make(const PrintMode& mode, PixelFormat format,
                                                int width, const ColourOptions& options,
                                                std::string* error);
  ~SeparationEngine();

  // Separates pixels x0 .. x1 - 1 of the line that starts at `line` into
  // tones[p][x0 .. x1 - 1] for every source plane p. scratch holds at least
  // ScratchValues(x1 - x0) values.
  void SeparateSpan(const uint8_t* line, int x0, int x1, uint16_t* const* tones,
                    uint16_t* scratch) const;
  static size_t ScratchValues(int pixels) { return 4 * static_cast<size_t>(pixels); }

  int width() const { return width_; }
  PixelFormat format() const { return format_; }
  int planeCount() const { return planeCount_; }
  SeparationRoad road() const { return road_; }
  // Total ink allowed, in 1/65535 of one full ink.
  uint32_t inkLimit() const { return inkLimit_; }

  // The curves a road reads, per ink C M Y K k: C, M and Y from their
  // amount after under-colour removal; K and k from the black (Device,
  // Luminance) or the grey component (Separate).
  struct Curves {
    CurveTable ink[5];
    CurveTable underColour;      // Separate only
    CurveTable blackGeneration;  // Separate only: the black of the grey component
    // K and k of a black amount (the share and the tone curve, without the
    // black generation): for the neutrals of black ink alone.
    CurveTable neutralBlack[2];
  };
  // Separates with the kernels of `build` from now on (the same inks in
  // every build: for tests and benchmarks); false, changing nothing, when
  // the build is not built in or the processor does not run it.
  bool UseBuild(ProcessorBuild build);
  ProcessorBuild build() const { return build_; }

 private:
  SeparationEngine() = default;
  // Maps the transform's white (and black) onto the stage's own.
  void MapStageEnds(uint16_t* values, int count) const;
  void FindStageEnds(PixelFormat input);

  PixelFormat format_ = PixelFormat::Rgb8;
  PixelFormat stageFormat_ = PixelFormat::Rgb8;  // what the kernel reads
  SeparationRoad road_ = SeparationRoad::Separate;
  int width_ = 0;
  int planeCount_ = 0;
  uint32_t inkLimit_ = 0;
  // Per stage channel: the transform's output for the input's white and
  // black (or no ink) are stretched to the stage's ends.
  struct StageEnds {
    bool active = false;
    int channels = 0;
    uint16_t low[4] = {};
    uint32_t span[4] = {1, 1, 1, 1};  // high - low, at least a quarter of the scale
  } stageEnds_;
  Curves curves_;
  std::unique_ptr<SeparationByteCurves> byteCurves_;
  SeparationTables tables_{};
  ProcessorBuild build_ = ProcessorBuild::kBaseline;
  SeparationKernel kernel_ = nullptr;
  // Gray8 pixels on the Separate or Luminance road: every value's inks,
  // per ink C M Y K k, made by the kernel and then looked up whole.
  bool grayByTable_ = false;
  uint16_t grayInks_[5][256] = {};
  std::unique_ptr<icc::Context> context_;
  icc::Transform transform_;
};

}  // namespace corvane::host
