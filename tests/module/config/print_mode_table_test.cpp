// SPDX-License-Identifier: Apache-2.0
// The media table and print-mode table of the build under test, held
// against the tables they are written from: every key of the table, spot
// checks typed from the rule tables, and the builder's refusal of rules that
// cannot be right. The same source runs in both builds and asks
// ModelIdentifier where they differ.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "config/model_data.h"
#include "config/print_mode.h"
#include "config/print_mode_patterns.h"
#include "config/print_mode_rules.h"

namespace corvane {
namespace {

bool IsCorvaneA() {
  return ModelIdentifier == 605;
}

// The row a combination should have: no print mode, no media index at all,
// or one of the sixteen patterns.
enum class Expect : uint8_t {
  Invalid,
  NoMedia,
  R1,
  R2,
  R3,
  R4,
  R5,
  R6,
  R7,
  R8,
  R9,
  R10,
  R11,
  R12,
  R13,
  R14,
  R15,
  R16,
};
using enum Expect;

struct ExpectedPattern {
  Expect name;
  int16_t colourMode;
  int16_t planes[5][2];  // levels, bitsCode
};

// clang-format off
constexpr ExpectedPattern kPatterns[] = {
    // pattern colourMode  plane 0  plane 1  plane 2  plane 3  plane 4
    {R1,       1,          {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {0, 0}}},
    {R2,       1,          {{3, 2}, {3, 2}, {2, 2}, {3, 2}, {0, 0}}},
    {R3,       1,          {{5, 4}, {5, 4}, {4, 4}, {4, 4}, {0, 0}}},
    {R4,       1,          {{6, 4}, {6, 4}, {4, 4}, {4, 4}, {0, 0}}},
    {R5,       2,          {{2, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {R6,       2,          {{3, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {R7,       2,          {{3, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {R8,       2,          {{4, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {R9,       3,          {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {0, 0}}},
    {R10,      3,          {{3, 2}, {3, 2}, {2, 2}, {3, 2}, {0, 0}}},
    {R11,      3,          {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {0, 0}}},
    {R12,      3,          {{6, 4}, {6, 4}, {4, 4}, {4, 4}, {0, 0}}},
    {R13,      4,          {{3, 2}, {3, 2}, {2, 2}, {3, 2}, {3, 2}}},
    {R14,      4,          {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {4, 4}}},
    {R15,      4,          {{6, 4}, {6, 4}, {4, 4}, {4, 4}, {4, 4}}},
    {R16,      5,          {{8, 4}, {8, 4}, {8, 4}, {5, 4}, {0, 0}}},
};

// Every media code either build knows, with its index in each.
struct MediaCase {
  int16_t mediaCode;
  uint8_t indexInA;
  uint8_t indexInB;
};

constexpr MediaCase kMediaCases[] = {
    {   0,  0,  0}, {   7,  4,  4}, {   8,  8,  8}, {  16,  2,  2}, {  18,  5,  5},
    {  27,  3,  3}, {  28,  1,  1}, {  42,  9,  9}, {  50, 10, 10}, {  51, 11, 11},
    {  54, 13, 13}, {  63, 14, 14}, {  68, 15, 15}, {  70, 16, 16}, {  71, 17, 17},
    {  72, 18, 18}, { 160, NoIndex, 19},            { 162, 19, 20}, { 163, 12, 12},
    { 166,  7,  7}, { 167,  6,  6}, { 169, 20, 21}, { 170, 21, 22},
};
// clang-format on

uint8_t ExpectedIndexOf(const MediaCase& media) {
  return IsCorvaneA() ? media.indexInA : media.indexInB;
}

// The row a pattern name stands for, typed from the pattern table.
PrintModeRow RowOf(Expect name) {
  PrintModeRow row = {{}, 0, 0, 1, 0};
  for (const ExpectedPattern& pattern : kPatterns) {
    if (pattern.name != name) continue;
    for (int plane = 0; plane < 5; ++plane) {
      row.planeSpecs[plane] = {pattern.planes[plane][0], pattern.planes[plane][1]};
    }
    row.colourMode = pattern.colourMode;
    row.linesPerBlock = 16;
    row.reserved = name == R16 ? 1 : 0;
  }
  return row;
}

// All fourteen values of a row, so that a mismatch shows in full.
std::string Describe(const PrintModeRow& row) {
  std::ostringstream text;
  text << "colourMode " << row.colourMode << " planes";
  for (const PlaneSpec& spec : row.planeSpecs)
    text << " " << spec.levels << "/" << spec.bitsCode;
  text << " linesPerBlock " << row.linesPerBlock << " conversionKind " << row.conversionKind
       << " reserved " << row.reserved;
  return text.str();
}

// The mode key of settings values, or -1 when the media code has no index
// in the build under test.
int32_t KeyOf(int16_t mediaCode, int16_t selectorB, int16_t selectorA, int16_t inkSet,
              int16_t monoSelect, int16_t quality) {
  const uint8_t media = MediaIndexOf(mediaCode);
  if (media == NoIndex) return -1;
  const int32_t inkSetIndex = inkSet == 1 ? 0 : inkSet == 2 ? 1 : 2;
  const int32_t qualityIndex = quality == 15 ? 0 : quality == 10 ? 1 : quality == 5 ? 2 : 3;
  return media * 216 + selectorB * 72 + selectorA * 36 + inkSetIndex * 12 + monoSelect * 4 +
         qualityIndex;
}

TEST(MediaTable, MapsEveryListedCodeToItsBuildsIndex) {
  EXPECT_EQ(MediaCount(), IsCorvaneA() ? 22 : 23);
  for (const MediaCase& media : kMediaCases) {
    EXPECT_EQ(MediaIndexOf(media.mediaCode), ExpectedIndexOf(media))
        << "media code " << media.mediaCode;
  }
}

TEST(MediaTable, UnlistedCodesHaveNoIndex) {
  for (const int16_t code : {-1, 1, 32767, -32768, 6, 161, 171}) {
    EXPECT_EQ(MediaIndexOf(code), NoIndex) << "media code " << code;
  }
}

// The patterns the build under test prints with.
bool IsPatternOfThisBuild(Expect name) {
  switch (name) {
    case R7:
    case R11:
    case R14:
      return IsCorvaneA();
    case R8:
    case R12:
    case R15:
      return !IsCorvaneA();
    default:
      return true;
  }
}

TEST(PrintModeTable, EveryKeyHoldsNoPrintModeOrOneOfTheBuildsPatterns) {
  const int32_t rowCount = MediaCount() * kRowsPerMedia;
  EXPECT_EQ(rowCount, IsCorvaneA() ? 4752 : 4968);
  const std::string noPrintMode = Describe(RowOf(Invalid));
  int32_t valid = 0;
  for (int32_t key = 0; key < rowCount; ++key) {
    const std::string row = Describe(PrintModeRowAt(key));
    if (row == noPrintMode) continue;
    ++valid;
    bool known = false;
    for (const ExpectedPattern& pattern : kPatterns) {
      known = known || (IsPatternOfThisBuild(pattern.name) && row == Describe(RowOf(pattern.name)));
    }
    EXPECT_TRUE(known) << "key " << key << ": " << row;
  }
  EXPECT_EQ(valid, IsCorvaneA() ? 315 : 323);
}

TEST(PrintModeTable, EachMediaCodeHasItsNumberOfValidRows) {
  struct MediaRows {
    int16_t mediaCode;
    int32_t validRows;
  };
  // clang-format off
  constexpr MediaRows kCases[] = {
      {0, 49},
      {7, 18}, {70, 18}, {71, 18}, {72, 18}, {8, 10},
      {28, 16}, {42, 16}, {50, 16}, {54, 16}, {63, 16}, {68, 16},
      {16, 8}, {27, 16}, {18, 4}, {166, 4}, {167, 4}, {51, 24},
      {160, 8}, {163, 8}, {169, 8}, {162, 8}, {170, 4},
  };
  // clang-format on
  for (const MediaRows& media : kCases) {
    const uint8_t index = MediaIndexOf(media.mediaCode);
    if (index == NoIndex) {
      EXPECT_TRUE(IsCorvaneA() && media.mediaCode == 160) << "media code " << media.mediaCode;
      continue;
    }
    int32_t valid = 0;
    for (int32_t row = 0; row < kRowsPerMedia; ++row) {
      valid += PrintModeRowAt(index * kRowsPerMedia + row).colourMode != kColourNone;
    }
    EXPECT_EQ(valid, media.validRows) << "media code " << media.mediaCode;
  }
}

// The rules the settings fields state for themselves, over every valid row.
TEST(PrintModeTable, ValidRowsKeepTheRulesOfEachSetting) {
  constexpr int16_t kQualities[4] = {15, 10, 5, 0};
  constexpr int16_t kInkSets[3] = {1, 2, 4};
  for (const MediaCase& media : kMediaCases) {
    const uint8_t index = ExpectedIndexOf(media);
    if (index == NoIndex) continue;
    for (int16_t b = 0; b < 3; ++b) {
      for (int16_t a = 0; a < 2; ++a) {
        for (int16_t ink = 0; ink < 3; ++ink) {
          for (int16_t mono = 0; mono < 3; ++mono) {
            const PrintModeRow* coarser = nullptr;
            for (int16_t q = 0; q < 4; ++q) {
              const PrintModeRow& row =
                  PrintModeRowAt(index * 216 + b * 72 + a * 36 + ink * 12 + mono * 4 + q);
              if (row.colourMode == kColourNone) continue;
              SCOPED_TRACE(::testing::Message()
                           << "media code " << media.mediaCode << " selectorB " << b
                           << " selectorA " << a << " inkSet " << kInkSets[ink] << " monoSelect "
                           << mono << " quality " << kQualities[q]);
              if (b != 0 || kQualities[q] == 15) {
                EXPECT_EQ(media.mediaCode, 0);
              }
              if (kQualities[q] == 0) {
                EXPECT_EQ(media.mediaCode, 51);
              }
              EXPECT_EQ(kInkSets[ink] == 2, mono == 2) << "K alone needs ink set 2 and mono 2";
              if (mono == 2) {
                EXPECT_EQ(row.colourMode, kColourK);
              }
              if (a == 1) {
                EXPECT_TRUE(row.colourMode == kColourCMYk || row.colourMode == kColourCMYkSplit);
              }
              // A lower quality value never gives a plane fewer tone levels.
              if (coarser != nullptr) {
                for (int plane = 0; plane < 5; ++plane) {
                  EXPECT_GE(row.planeSpecs[plane].levels, coarser->planeSpecs[plane].levels)
                      << "plane " << plane;
                }
              }
              coarser = &row;
            }
          }
        }
      }
    }
  }
}

struct SpotCase {
  int16_t mediaCode;
  int16_t selectorB;
  int16_t selectorA;
  int16_t inkSet;
  int16_t monoSelect;
  int16_t quality;
  Expect inA;
  Expect inB;
};

// clang-format off
constexpr SpotCase kSpotCases[] = {
    // media selB selA ink mono quality  corvane_a corvane_b
    // Media code 0: every selector.
    {0,    0,   0,   1,  0,   15,     R1,       R1},
    {0,    0,   0,   1,  0,    0,     Invalid,  Invalid},
    {0,    2,   0,   1,  1,   10,     R2,       R2},
    {0,    1,   0,   1,  0,    5,     R4,       R4},
    {0,    0,   0,   2,  2,   15,     R5,       R5},
    {0,    2,   0,   2,  2,   10,     R6,       R6},
    {0,    1,   0,   2,  2,    5,     R7,       R8},
    {0,    0,   0,   4,  0,   15,     R9,       R9},
    {0,    0,   0,   4,  0,   10,     R10,      R10},
    {0,    0,   0,   4,  0,    5,     R11,      R12},
    {0,    0,   0,   4,  1,   15,     R5,       R5},
    {0,    0,   0,   4,  1,   10,     R6,       R6},
    {0,    0,   0,   4,  1,    5,     R7,       R8},
    {0,    1,   0,   4,  1,   15,     R9,       R9},
    {0,    2,   0,   4,  0,   10,     R13,      R13},
    {0,    1,   0,   4,  1,    5,     R14,      R15},
    {0,    2,   0,   4,  0,    5,     R14,      R15},
    {0,    0,   1,   4,  1,   10,     R2,       R2},
    {0,    0,   1,   1,  0,   10,     R2,       R2},
    {0,    0,   1,   1,  0,   15,     Invalid,  Invalid},
    {0,    0,   1,   4,  0,    5,     Invalid,  Invalid},
    {0,    1,   1,   1,  0,   10,     Invalid,  Invalid},
    {0,    2,   1,   4,  1,   10,     Invalid,  Invalid},
    {0,    0,   1,   2,  2,   10,     Invalid,  Invalid},
    {0,    0,   0,   2,  0,   10,     Invalid,  Invalid},
    {0,    0,   0,   2,  1,    5,     Invalid,  Invalid},
    {0,    0,   0,   4,  2,   10,     Invalid,  Invalid},
    {0,    0,   0,   1,  2,   15,     Invalid,  Invalid},
    {0,    1,   0,   4,  2,    5,     Invalid,  Invalid},
    // Media codes 7, 70, 71, 72 and 8.
    {7,    0,   0,   1,  0,   10,     R2,       R2},
    {7,    0,   0,   1,  1,    5,     R2,       R2},
    {70,   0,   0,   2,  2,   10,     R6,       R6},
    {71,   0,   0,   4,  0,    5,     R13,      R13},
    {72,   0,   0,   4,  1,   10,     R6,       R6},
    {7,    0,   1,   4,  1,    5,     R2,       R2},
    {70,   0,   1,   1,  0,   10,     R2,       R2},
    {8,    0,   0,   1,  0,   10,     R2,       R2},
    {8,    0,   0,   4,  0,    5,     R13,      R13},
    {8,    0,   0,   2,  2,    5,     R6,       R6},
    {8,    0,   1,   1,  0,   10,     Invalid,  Invalid},
    {8,    0,   1,   4,  1,    5,     Invalid,  Invalid},
    {7,    0,   0,   1,  0,   15,     Invalid,  Invalid},
    {72,   0,   0,   1,  0,    0,     Invalid,  Invalid},
    {71,   1,   0,   1,  0,   10,     Invalid,  Invalid},
    {7,    0,   1,   2,  2,   10,     Invalid,  Invalid},
    // Every other media code: the colour set only.
    {28,   0,   0,   1,  0,   10,     R3,       R3},
    {42,   0,   1,   4,  1,    5,     R4,       R4},
    {68,   0,   0,   1,  0,    0,     Invalid,  Invalid},
    {50,   0,   0,   1,  0,   15,     Invalid,  Invalid},
    {54,   0,   0,   2,  2,   10,     Invalid,  Invalid},
    {63,   2,   0,   1,  0,   10,     Invalid,  Invalid},
    {16,   0,   0,   4,  0,   10,     R3,       R3},
    {16,   0,   0,   1,  1,    5,     R4,       R4},
    {16,   0,   1,   1,  0,    5,     Invalid,  Invalid},
    {27,   0,   1,   1,  0,   10,     R3,       R3},
    {27,   0,   0,   4,  1,    5,     R3,       R3},
    {18,   0,   0,   1,  0,    5,     R3,       R3},
    {18,   0,   0,   1,  0,   10,     Invalid,  Invalid},
    {166,  0,   0,   4,  1,    5,     R3,       R3},
    {167,  0,   1,   1,  0,    5,     Invalid,  Invalid},
    {51,   0,   0,   1,  0,   10,     R3,       R3},
    {51,   0,   1,   4,  0,    5,     R4,       R4},
    {51,   0,   0,   1,  1,    0,     R16,      R16},
    {51,   0,   1,   4,  1,    0,     R16,      R16},
    {51,   0,   0,   1,  0,   15,     Invalid,  Invalid},
    {51,   0,   0,   2,  2,    0,     Invalid,  Invalid},
    {51,   1,   0,   1,  0,    0,     Invalid,  Invalid},
    {160,  0,   0,   1,  0,    5,     NoMedia,  R4},
    {160,  0,   1,   4,  1,    5,     NoMedia,  R4},
    {160,  0,   0,   1,  0,   10,     NoMedia,  Invalid},
    {163,  0,   1,   1,  0,    5,     R4,       R4},
    {163,  0,   0,   1,  0,   10,     Invalid,  Invalid},
    {169,  0,   0,   4,  1,    5,     R4,       R4},
    {169,  0,   1,   1,  0,    0,     Invalid,  Invalid},
    {162,  0,   0,   1,  0,    5,     R2,       R2},
    {162,  0,   1,   4,  0,    5,     R2,       R2},
    {162,  0,   0,   1,  0,   10,     Invalid,  Invalid},
    {170,  0,   0,   4,  1,    5,     R4,       R4},
    {170,  0,   1,   1,  0,    5,     Invalid,  Invalid},
};
// clang-format on

TEST(PrintModeTable, SettingsGiveTheRowsOfTheRuleTables) {
  for (const SpotCase& spot : kSpotCases) {
    SCOPED_TRACE(::testing::Message()
                 << "media code " << spot.mediaCode << " selectorB " << spot.selectorB
                 << " selectorA " << spot.selectorA << " inkSet " << spot.inkSet << " monoSelect "
                 << spot.monoSelect << " quality " << spot.quality);
    const Expect expected = IsCorvaneA() ? spot.inA : spot.inB;
    const int32_t key = KeyOf(spot.mediaCode, spot.selectorB, spot.selectorA, spot.inkSet,
                              spot.monoSelect, spot.quality);
    if (expected == NoMedia) {
      EXPECT_EQ(key, -1);
      continue;
    }
    ASSERT_GE(key, 0);
    EXPECT_EQ(Describe(PrintModeRowAt(key)), Describe(RowOf(expected)));
  }
}

// Keys by number: the first rows, the media indexes that differ between the
// builds, the last row, and keys outside the table.
TEST(PrintModeTable, RowsAtKeysByNumber) {
  struct KeyCase {
    int32_t key;
    Expect inA;
    Expect inB;
  };
  constexpr KeyCase kCases[] = {
      {0, R1, R1},                   // media code 0, quality 15
      {2, R4, R4},                   // media code 0, quality 5
      {3, Invalid, Invalid},         // media code 0, quality 0
      {19 * 216 + 2, R2, R4},        // index 19: 162 in corvane_a, 160 in corvane_b
      {20 * 216 + 2, R4, R2},        // index 20: 169 in corvane_a, 162 in corvane_b
      {21 * 216 + 2, R4, R4},        // index 21: 170 in corvane_a, 169 in corvane_b
      {21 * 216 + 38, Invalid, R4},  // selectorA 1 of index 21
      {4751, Invalid, Invalid},
      {4967, Invalid, Invalid},  // the last row of corvane_b, outside corvane_a
      {4968, Invalid, Invalid},
      {-1, Invalid, Invalid},
      {-32768, Invalid, Invalid},
  };
  for (const KeyCase& c : kCases) {
    EXPECT_EQ(Describe(PrintModeRowAt(c.key)), Describe(RowOf(IsCorvaneA() ? c.inA : c.inB)))
        << "key " << c.key;
  }
}

// A build with corvane_a's media table and patterns, typed here, that test
// cases alter to make the rules unsound.
constexpr std::array<MediaEntry, 22> MediaTableOfA(int16_t replacedCode = -1,
                                                   MediaEntry replacement = {}) {
  std::array<MediaEntry, 22> table{};
  std::size_t count = 0;
  for (const MediaCase& media : kMediaCases) {
    if (media.indexInA == NoIndex) continue;
    table[count++] =
        media.mediaCode == replacedCode ? replacement : MediaEntry{media.mediaCode, media.indexInA};
  }
  return table;
}

constexpr auto kMediaOfA = MediaTableOfA();
constexpr auto kMediaIndexTwice = MediaTableOfA(170, {170, 20});
constexpr auto kMediaCodeNoRuleNames = MediaTableOfA(170, {99, 21});
constexpr auto kMediaWithSpareCode = [] {
  std::array<MediaEntry, 23> table{};
  for (std::size_t i = 0; i < kMediaOfA.size(); ++i)
    table[i] = kMediaOfA[i];
  table[22] = {99, 22};
  return table;
}();

// clang-format off
constexpr PatternEntry kPatternsOfA[] = {
    {Pattern::R7_R8,   kColourK,     {{3, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {Pattern::R11_R12, kColourCMYK,  {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {0, 0}}},
    {Pattern::R14_R15, kColourCMYKk, {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {4, 4}}},
};
constexpr PatternEntry kPatternsRepeatingR1[] = {
    {Pattern::R7_R8,   kColourK,     {{3, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {Pattern::R11_R12, kColourCMYK,  {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {0, 0}}},
    {Pattern::R14_R15, kColourCMYKk, {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {4, 4}}},
    {Pattern::R1,      kColourCMYk,  {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {0, 0}}},
};
constexpr PatternEntry kPatternsWithKInTwoPlanes[] = {
    {Pattern::R7_R8,   kColourK,     {{3, 4}, {3, 4}, {0, 0}, {0, 0}, {0, 0}}},
    {Pattern::R11_R12, kColourCMYK,  {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {0, 0}}},
    {Pattern::R14_R15, kColourCMYKk, {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {4, 4}}},
};
constexpr PatternEntry kPatternsAtThreeBits[] = {
    {Pattern::R7_R8,   kColourK,     {{3, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {Pattern::R11_R12, kColourCMYK,  {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {0, 0}}},
    {Pattern::R14_R15, kColourCMYKk, {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {4, 4}}},
};
// clang-format on

constexpr std::size_t kRowsOfA = 22 * 216;

TEST(PrintModeRules, RefuseMediaPatternsAndRulesThatDoNotFitTogether) {
  struct FaultCase {
    const char* what;
    RuleFault found;
    RuleFault expected;
  };
  constexpr FaultCase kCases[] = {
      {"corvane_a's data as typed here", SharedRulesFault<kRowsOfA>({kMediaOfA, kPatternsOfA, {}}),
       RuleFault::kNone},
      {"a table one row short", SharedRulesFault<kRowsOfA - 1>({kMediaOfA, kPatternsOfA, {}}),
       RuleFault::kWrongRowCount},
      {"two codes at one media index",
       SharedRulesFault<kRowsOfA>({kMediaIndexTwice, kPatternsOfA, {}}), RuleFault::kBadMediaTable},
      {"media code 160 in a build that lacks it",
       SharedRulesFault<kRowsOfA>({kMediaOfA, kPatternsOfA, {160}}), RuleFault::kUnknownMediaCode},
      {"a rule naming a code the media table lacks",
       SharedRulesFault<kRowsOfA>({kMediaCodeNoRuleNames, kPatternsOfA, {}}),
       RuleFault::kUnknownMediaCode},
      {"a media code no rule names",
       SharedRulesFault<kRowsOfA + 216>({kMediaWithSpareCode, kPatternsOfA, {}}),
       RuleFault::kMediaWithoutRows},
      {"no own pattern R14_R15",
       SharedRulesFault<kRowsOfA>({kMediaOfA, std::span(kPatternsOfA, 2), {}}),
       RuleFault::kMissingPattern},
      {"an own pattern repeating R1",
       SharedRulesFault<kRowsOfA>({kMediaOfA, kPatternsRepeatingR1, {}}),
       RuleFault::kPatternDefinedTwice},
      {"K alone in two planes",
       SharedRulesFault<kRowsOfA>({kMediaOfA, kPatternsWithKInTwoPlanes, {}}),
       RuleFault::kBadPattern},
      {"three bits per pixel", SharedRulesFault<kRowsOfA>({kMediaOfA, kPatternsAtThreeBits, {}}),
       RuleFault::kBadPattern},
      {"media code 8 also on the line of 163",
       SharedRulesFault<kRowsOfA>({kMediaOfA, kPatternsOfA, {8}}), RuleFault::kKeyListedTwice},
  };
  for (const FaultCase& c : kCases) {
    EXPECT_EQ(static_cast<int>(c.found), static_cast<int>(c.expected)) << c.what;
  }
}

}  // namespace
}  // namespace corvane
