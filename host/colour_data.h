// SPDX-License-Identifier: Apache-2.0
// The separation's data: each ink's tone curve, the black generation and
// under-colour removal curves, how colour mode 4 shares its black between
// K and k, and each colour mode's default total ink limit.
//
// Every curve is written as its value at each sixteenth of the scale, in
// tenths of a percent of full ink (curve_table.h expands them). These are
// the printer's calibration; a measured calibration replaces the numbers and
// nothing else.
#pragma once

#include <array>
#include <cstdint>

#include "corvane/host/print_modes.h"
#include "host/curve_table.h"

namespace corvane::host::colour_data {

// clang-format off

// Ink amount sent for each sixteenth of the tone asked for: each ink's dot
// gain in the middle tones is taken back (C and M 12 %, Y 8 %, K 15 %,
// k 14 % at half tone).
inline constexpr CurvePoints kToneCurves[5] = {
    //    0   1/16  2/16  3/16  4/16  5/16  6/16  7/16  8/16  9/16 10/16 11/16 12/16 13/16 14/16 15/16  1
    {{    0,   34,   73,  114,  160,  209,  262,  319,  380,  444,  512,  584,  660,  739,  822,  909, 1000}},  // C
    {{    0,   34,   73,  114,  160,  209,  262,  319,  380,  444,  512,  584,  660,  739,  822,  909, 1000}},  // M
    {{    0,   44,   90,  139,  190,  244,  300,  359,  420,  484,  550,  619,  690,  764,  840,  919, 1000}},  // Y
    {{    0,   27,   59,   96,  138,  184,  234,  290,  350,  415,  484,  559,  638,  721,  809,  902, 1000}},  // K
    {{    0,   30,   64,  102,  145,  192,  244,  300,  360,  425,  494,  567,  645,  727,  814,  905, 1000}},  // k
};

// Black generation: the black for each sixteenth of the grey component (the
// smallest of C, M and Y). None below a quarter, so light greys and skin
// tones stay free of black dots; full black at full grey.
inline constexpr CurvePoints kBlackGeneration =
    {{    0,    0,    0,    0,    0,   51,  116,  189,  268,  350,  435,  524,  615,  708,  803,  901, 1000}};

// Under-colour removal: what is taken from each of C, M and Y for each
// sixteenth of the grey component; six tenths of the black added, so the
// deepest black keeps 40 % of each colour under it. It never rises faster
// than the grey component, so no ink falls as a grey darkens.
inline constexpr CurvePoints kUnderColourRemoval =
    {{    0,    0,    0,    0,    0,   30,   70,  114,  161,  210,  261,  314,  369,  425,  482,  541,  600}};

// clang-format on

// Black ink alone for neutrals: a pixel whose C, M and Y differ by nothing
// (R = G = B) puts its whole grey component on black, the colours under it
// removed; as they differ by more, up to this much of full scale, the black
// generation and removal give way evenly to the curves above, which apply
// in full from there on. So text, lines and grey fills print on black alone,
// and a ramp from grey into colour changes its inks a little at each step,
// never at once. An eighth of the scale (32 of 255) holds the greys that an
// image's noise, JPEG's rounding and a profile's conversion leave a little
// off the axis.
inline constexpr uint32_t kNeutralRange = 8192;  // of 65535

// Colour mode 4 (C M Y K k): the black up to this amount is printed with k
// alone; beyond it K builds up from nothing to full at full black while k
// stays at this amount. Both inks only grow as a tone darkens.
inline constexpr uint32_t kFiveInkBlackShare = 32768;  // of 65535

// Total ink, in percent of one full ink, each colour mode allows by default
// (index: colour mode 0 .. 5).
inline constexpr int kDefaultInkLimitPercent[6] = {0, 280, 100, 280, 300, 280};

static_assert(CurvePointsRise(kToneCurves[0]) && CurvePointsRise(kToneCurves[1]) &&
                  CurvePointsRise(kToneCurves[2]) && CurvePointsRise(kToneCurves[3]) &&
                  CurvePointsRise(kToneCurves[4]),
              "tone curves never fall");
static_assert(CurvePointsRise(kBlackGeneration) && CurvePointsRise(kUnderColourRemoval),
              "black generation and removal never fall");

// The expanded tables, one constant each (one expansion per constant
// evaluation keeps each within the compilers' step limits).
inline constexpr CurveTable kToneTableC = ExpandCurve(kToneCurves[0]);
inline constexpr CurveTable kToneTableM = ExpandCurve(kToneCurves[1]);
inline constexpr CurveTable kToneTableY = ExpandCurve(kToneCurves[2]);
inline constexpr CurveTable kToneTableK = ExpandCurve(kToneCurves[3]);
inline constexpr CurveTable kToneTablek = ExpandCurve(kToneCurves[4]);
inline constexpr CurveTable kBlackGenerationTable = ExpandCurve(kBlackGeneration);
inline constexpr CurveTable kUnderColourRemovalTable = ExpandCurve(kUnderColourRemoval);

// The tone curve of an ink.
constexpr const CurveTable& ToneCurveOf(Ink ink) {
  switch (ink) {
    case Ink::C:
      return kToneTableC;
    case Ink::M:
      return kToneTableM;
    case Ink::Y:
      return kToneTableY;
    case Ink::K:
      return kToneTableK;
    case Ink::k:
      break;
  }
  return kToneTablek;
}

}  // namespace corvane::host::colour_data
