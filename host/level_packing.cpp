// SPDX-License-Identifier: Apache-2.0
// The packer works a whole byte at a time: a fixed number of pixels per
// byte, so the compiler unrolls the inner loop; only the last byte of a line
// whose width ends mid-byte is padded from a zeroed copy.
#include "host/level_packing.h"

#include <cstring>

namespace corvane::host {
namespace {

template <int kBits>
void PackWholeBytes(const uint8_t* levels, int bytes, uint8_t* packed) {
  constexpr int kPerByte = 8 / kBits;
  for (int i = 0; i < bytes; ++i) {
    const uint8_t* p = levels + i * kPerByte;
    unsigned byte = 0;
    for (int k = 0; k < kPerByte; ++k)
      byte = (byte << kBits) | p[k];
    packed[i] = static_cast<uint8_t>(byte);
  }
}

template <int kBits>
void PackLine(const uint8_t* levels, int width, uint8_t* packed) {
  constexpr int kPerByte = 8 / kBits;
  const int whole = width / kPerByte;
  PackWholeBytes<kBits>(levels, whole, packed);
  const int rest = width - whole * kPerByte;
  if (rest > 0) {
    uint8_t last[kPerByte] = {};
    std::memcpy(last, levels + whole * kPerByte, static_cast<size_t>(rest));
    PackWholeBytes<kBits>(last, 1, packed + whole);
  }
}

}  // namespace

void PackLevels(const uint8_t* levels, int width, int bitsPerPixel, uint8_t* packed) {
  switch (bitsPerPixel) {
    case 1:
      PackLine<1>(levels, width, packed);
      break;
    case 2:
      PackLine<2>(levels, width, packed);
      break;
    default:
      PackLine<4>(levels, width, packed);
      break;
  }
}

}  // namespace corvane::host
