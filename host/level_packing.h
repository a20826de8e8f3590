// SPDX-License-Identifier: Apache-2.0
// Packing a line of tone levels into the module's bit layout.
#pragma once

#include <cstdint>

namespace corvane::host {

// Packs width levels (each below 1 << bitsPerPixel) at 1, 2 or 4 bits per
// pixel: pixel p in byte p * bitsPerPixel / 8, the lowest-numbered pixel of
// a byte in its most significant bits; the bits after the last pixel are
// zero. Writes PackedLineBytes(width, bitsPerPixel) bytes.
void PackLevels(const uint8_t* levels, int width, int bitsPerPixel, uint8_t* packed);

}  // namespace corvane::host
