// SPDX-License-Identifier: Apache-2.0
// The data that tells the two builds apart: the model identifier the host
// must present, the media table and the print-mode table. Each build links
// exactly one definition of these: models/model_data.cpp, compiled with the
// build's own folder under models/.
#pragma once

#include <cstdint>

#include "config/print_mode.h"

namespace corvane {

inline constexpr uint8_t NoIndex = 255;
inline constexpr int32_t kRowsPerMedia = 216;

// The identifier OutputInitTwo requires: 605 for corvane_a, 604 for corvane_b.
extern const int16_t ModelIdentifier;

// The build's media index of a media code, or NoIndex.
uint8_t MediaIndexOf(int16_t mediaCode);

// Number of media indexes the build knows (its table has 216 rows per index).
int32_t MediaCount();

// The row at `key`, 0 <= key < MediaCount() * 216.
const PrintModeRow& PrintModeRowAt(int32_t key);

}  // namespace corvane
