// SPDX-License-Identifier: Apache-2.0
// The data of model family A (corvane_a): the identifier the host must
// present, the media codes the family knows, and what the family adds to
// the print modes both families share. models/model_data.cpp expands it
// into the build's print-mode table at compile time; it is the only file
// that includes this one, through the build's include path.
#pragma once

#include "config/print_mode.h"
#include "config/print_mode_patterns.h"
#include "config/print_mode_rules.h"

namespace corvane::model {

using enum Pattern;

// The identifier OutputInitTwo requires from the host.
inline constexpr int16_t kModelIdentifier = 605;

// Of the table's 4752 combinations of settings, this family prints 315.
inline constexpr int32_t kValidRowCount = 315;

// clang-format off

// Media code to media index, the row block of the print-mode table.
inline constexpr MediaEntry kMediaTable[] = {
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
    { 162,        19},
    { 163,        12},
    { 166,         7},
    { 167,         6},
    { 169,        20},
    { 170,        21},
};

// This family prints K at three levels on media code 0 at quality 5.
inline constexpr PatternEntry kOwnPatterns[] = {
    // pattern  colourMode    plane 0  plane 1  plane 2  plane 3  plane 4
    {R7_R8,     kColourK,     {{3, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},  // R7
    {R11_R12,   kColourCMYK,  {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {0, 0}}},  // R11
    {R14_R15,   kColourCMYKk, {{6, 4}, {6, 4}, {4, 4}, {3, 4}, {4, 4}}},  // R14
};

// clang-format on

// No media code of this family shares the rows of 163 and 169.
inline constexpr BuildData kBuild = {kMediaTable, kOwnPatterns, {}};

}  // namespace corvane::model
