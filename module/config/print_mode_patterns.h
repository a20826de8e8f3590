// SPDX-License-Identifier: Apache-2.0
// The print modes both model families share: the patterns both print with
// and the rules that give each combination of settings its pattern. The
// families differ only in what each build's folder adds here: its media
// table, its three patterns that print K at quality 5 on media code 0, and
// the media codes it adds to the line of 163 and 169. A build's table is
// expanded from these at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "config/print_mode.h"
#include "config/print_mode_rules.h"

namespace corvane {

// What one build adds to the shared rules.
struct BuildData {
  std::span<const MediaEntry> mediaTable;
  std::span<const PatternEntry> ownPatterns;  // R7_R8, R11_R12, R14_R15
  MediaCodes extraMediaLike163;               // further codes with the rows of 163 and 169
};

namespace shared_modes {

using enum Pattern;

// clang-format off

// Each plane is levels/bitsCode.
inline constexpr PatternEntry kSharedPatterns[] = {
    // pattern  colourMode       plane 0  plane 1  plane 2  plane 3  plane 4
    {R1,        kColourCMYk,     {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {0, 0}}},
    {R2,        kColourCMYk,     {{3, 2}, {3, 2}, {2, 2}, {3, 2}, {0, 0}}},
    {R3,        kColourCMYk,     {{5, 4}, {5, 4}, {4, 4}, {4, 4}, {0, 0}}},
    {R4,        kColourCMYk,     {{6, 4}, {6, 4}, {4, 4}, {4, 4}, {0, 0}}},
    {R5,        kColourK,        {{2, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {R6,        kColourK,        {{3, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {R9,        kColourCMYK,     {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {0, 0}}},
    {R10,       kColourCMYK,     {{3, 2}, {3, 2}, {2, 2}, {3, 2}, {0, 0}}},
    {R13,       kColourCMYKk,    {{3, 2}, {3, 2}, {2, 2}, {3, 2}, {3, 2}}},
    {R16,       kColourCMYkSplit,{{8, 4}, {8, 4}, {8, 4}, {5, 4}, {0, 0}}},
};

// Media code 0 is the only media that takes selectorB 1 or 2, quality 15 and
// every ink set in every monochrome selection.
inline constexpr int16_t kSelectorRulesMedia = 0;

inline constexpr SelectorRule kSelectorRules[] = {
    // selectorB  selectorA  inkSet   monoSelect  quality 15  quality 10  quality 5
    {{0, 1, 2},   {0},       {1},     {0, 1},     R1,         R2,         R4},
    {{0, 1, 2},   {0},       {2},     {2},        R5,         R6,         R7_R8},
    {{0},         {0},       {4},     {0},        R9,         R10,        R11_R12},
    {{0},         {0},       {4},     {1},        R5,         R6,         R7_R8},
    {{1, 2},      {0},       {4},     {0, 1},     R9,         R13,        R14_R15},
    {{0},         {1},       {1, 4},  {0, 1},     Invalid,    R2,         Invalid},
};

inline constexpr GroupMedia kGroupMedia[] = {
    // media codes      selectorA
    {{7, 70, 71, 72},   {0, 1}},
    {{8},               {0}},
};

inline constexpr GroupRule kGroupRules[] = {
    // selectorA  inkSet   monoSelect  quality 10 and 5
    {{0},         {1},     {0, 1},     R2},
    {{0},         {2},     {2},        R6},
    {{0},         {4},     {0},        R13},
    {{0},         {4},     {1},        R6},
    {{1},         {1, 4},  {0, 1},     R2},
};

// The rules of every other media code, with the codes a build adds to the
// line of 163 and 169.
constexpr std::array<MediaRule, 8> MediaRulesWith(const MediaCodes& extraMediaLike163) {
  return {{
      // media codes                               selectorA  quality 10  quality 5  quality 0
      {{28, 42, 50, 54, 63, 68},                   {0, 1},    R3,         R4,        Invalid},
      {{16},                                       {0},       R3,         R4,        Invalid},
      {{27},                                       {0, 1},    R3,         R3,        Invalid},
      {{18, 166, 167},                             {0},       Invalid,    R3,        Invalid},
      {{51},                                       {0, 1},    R3,         R4,        R16},
      {extraMediaLike163 + MediaCodes{163, 169},   {0, 1},    Invalid,    R4,        Invalid},
      {{162},                                      {0, 1},    Invalid,    R2,        Invalid},
      {{170},                                      {0},       Invalid,    R4,        Invalid},
  }};
}

// clang-format on

// The shared rules together with one build's own data, expanded.
template <std::size_t N>
consteval PrintModeExpansion<N> Expand(const BuildData& build) {
  const std::array<MediaRule, 8> mediaRules = MediaRulesWith(build.extraMediaLike163);
  const PrintModeRules rules = {build.mediaTable,    kSharedPatterns, build.ownPatterns,
                                kSelectorRulesMedia, kSelectorRules,  kGroupMedia,
                                kGroupRules,         mediaRules};
  return ExpandPrintModeRules<N>(rules);
}

}  // namespace shared_modes

// A build's print-mode table of N rows.
template <std::size_t N>
consteval std::array<PrintModeRow, N> SharedRulesTable(const BuildData& build) {
  return shared_modes::Expand<N>(build).rows;
}

// What is wrong with a build's data together with the shared rules, if anything.
template <std::size_t N>
consteval RuleFault SharedRulesFault(const BuildData& build) {
  return shared_modes::Expand<N>(build).fault;
}

}  // namespace corvane
