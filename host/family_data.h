// SPDX-License-Identifier: Apache-2.0
// The model data of each family as the host library reads it.
//
// Both families' model headers define the same names, so each family's data
// is compiled in a translation unit of its own (family/family_table.cpp,
// built once per family with that family's models/ folder on its include
// path). Each such unit copies its family's expanded table at compile time
// and exports only the one function below that hands out the copy.
#pragma once

#include <cstdint>
#include <span>

#include "config/print_mode.h"
#include "config/print_mode_rules.h"

namespace corvane::host::family_data {

struct FamilyTable {
  int16_t modelIdentifier = 0;
  std::span<const MediaEntry> mediaTable;  // in the order the model lists them
  std::span<const PrintModeRow> rows;      // indexed by mode key
};

FamilyTable FamilyTableA();
FamilyTable FamilyTableB();

}  // namespace corvane::host::family_data
