// SPDX-License-Identifier: Apache-2.0
// The build's model data bound to the declarations the module reads
// (config/model_data.h). Each build compiles this file with its own
// models/<build>/ folder on the include path, so "model_tables.h" is that
// build's data and nothing of the other build's reaches its library. It
// lies with the models, above config/: the data includes the settings'
// types, never the other way round. The print-mode table is expanded here at compile
// time from the shared rules and the build's additions.
#include "config/model_data.h"

#include <array>
#include <cstddef>

#include "config/print_mode_patterns.h"
#include "config/print_mode_rules.h"
#include "model_tables.h"

namespace corvane {
namespace {

constexpr std::size_t kRowCount = std::size(model::kMediaTable) * kRowsPerMedia;

static_assert(SharedRulesFault<kRowCount>(model::kBuild) == RuleFault::kNone,
              "the media table, patterns and rules must fit together");

constexpr std::array<PrintModeRow, kRowCount> kPrintModeTable =
    SharedRulesTable<kRowCount>(model::kBuild);

static_assert(ValidRowCount(kPrintModeTable) == model::kValidRowCount,
              "the build prints exactly the combinations its rules list");

}  // namespace

const int16_t ModelIdentifier = model::kModelIdentifier;

uint8_t MediaIndexOf(int16_t mediaCode) {
  return MediaIndexIn(model::kMediaTable, mediaCode);
}

int32_t MediaCount() {
  return static_cast<int32_t>(std::size(model::kMediaTable));
}

const PrintModeRow& PrintModeRowAt(int32_t key) {
  return PrintModeRowIn(kPrintModeTable, key);
}

}  // namespace corvane
