// The data of model family B (corvane_b): the identifier the host must
// present, the media codes the family knows, and its print-mode table,
// expanded at compile time from the shared rules and what this family adds
// to them. OutputInitTwo and plane setup read the table through
// PrintModeRowAt; nothing here is written at run time.
#include <array>
#include <cstddef>

#include "config/model_data.h"
#include "config/print_mode_patterns.h"
#include "config/print_mode_rules.h"

namespace corvane {
namespace {

using enum Pattern;

// clang-format off

// Media code to media index, the row block of the print-mode table.
constexpr MediaEntry kMediaTable[] = {
    // mediaCode  index
    {   0,         0},
    {   7,         4},
    {   8,         8},
    {  16,         2},
    {  18,         5},
    {  27,         3},
    {  28,         1},
    {  42,         9},
    {  50,        10},
    {  51,        11},
    {  54,        13},
    {  63,        14},
    {  68,        15},
    {  70,        16},
    {  71,        17},
    {  72,        18},
    { 160,        19},
    { 162,        20},
    { 163,        12},
    { 166,         7},
    { 167,         6},
    { 169,        21},
    { 170,        22},
};

// This family prints K at four levels on media code 0 at quality 5.
constexpr PatternEntry kOwnPatterns[] = {
    // pattern  colourMode    plane 0  plane 1  plane 2  plane 3  plane 4
    {R7_R8,     kColourK,     {{4, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},  // R8
    {R11_R12,   kColourCMYK,  {{6, 4}, {6, 4}, {4, 4}, {4, 4}, {0, 0}}},  // R12
    {R14_R15,   kColourCMYKk, {{6, 4}, {6, 4}, {4, 4}, {4, 4}, {4, 4}}},  // R15
};

// clang-format on

// Media code 160 prints like 163 and 169.
constexpr BuildData kBuild = {kMediaTable, kOwnPatterns, {160}};

constexpr std::size_t kRowCount = std::size(kMediaTable) * kRowsPerMedia;

static_assert(SharedRulesFault<kRowCount>(kBuild) == RuleFault::kNone,
              "the media table, patterns and rules must fit together");

constexpr std::array<PrintModeRow, kRowCount> kPrintModeTable = SharedRulesTable<kRowCount>(kBuild);

static_assert(kRowCount == 4968 && ValidRowCount(kPrintModeTable) == 323,
              "corvane_b prints 323 of its 4968 combinations of settings");

}  // namespace

const int16_t ModelIdentifier = 604;

uint8_t MediaIndexOf(int16_t mediaCode) {
  return MediaIndexIn(kMediaTable, mediaCode);
}

int32_t MediaCount() {
  return static_cast<int32_t>(std::size(kMediaTable));
}

const PrintModeRow& PrintModeRowAt(int32_t key) {
  return PrintModeRowIn(kPrintModeTable, key);
}

}  // namespace corvane
