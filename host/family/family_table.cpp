// SPDX-License-Identifier: Apache-2.0
// One family's print-mode table for the host library, expanded from the same
// model data the family's library compiles.
//
// This file is compiled once per family with that family's models/ folder on
// the include path and CORVANE_HOST_FAMILY_TABLE naming the function to
// define. The model's inline constants are read only while the constants
// below are evaluated at compile time; the copies live in an anonymous
// namespace, so the one external symbol of the object is that function and
// the two families' identically named model constants never meet at link
// time.
#include <array>
#include <cstddef>

#include "config/print_mode_patterns.h"
#include "config/print_mode_rules.h"
#include "host/family_data.h"
#include "model_tables.h"

#ifndef CORVANE_HOST_FAMILY_TABLE
#error "CORVANE_HOST_FAMILY_TABLE names the function this family's unit defines"
#endif

namespace corvane::host::family_data {
namespace {

constexpr std::size_t kMediaCount = std::size(model::kMediaTable);
constexpr std::size_t kRowCount = kMediaCount * kRowsPerMedia;

static_assert(SharedRulesFault<kRowCount>(model::kBuild) == RuleFault::kNone,
              "the media table, patterns and rules must fit together");

consteval std::array<MediaEntry, kMediaCount> CopyMediaTable() {
  std::array<MediaEntry, kMediaCount> copy{};
  for (std::size_t i = 0; i < kMediaCount; ++i)
    copy[i] = model::kMediaTable[i];
  return copy;
}

constexpr std::array<MediaEntry, kMediaCount> kMedia = CopyMediaTable();
constexpr std::array<PrintModeRow, kRowCount> kRows = SharedRulesTable<kRowCount>(model::kBuild);
constexpr int16_t kIdentifier = model::kModelIdentifier;

static_assert(ValidRowCount(kRows) == model::kValidRowCount,
              "the family prints exactly the combinations its rules list");

}  // namespace

FamilyTable CORVANE_HOST_FAMILY_TABLE() {
  return {kIdentifier, kMedia, kRows};
}

}  // namespace corvane::host::family_data
