// SPDX-License-Identifier: Apache-2.0
// The packer works eight levels at a time, read as one 64-bit word: eight
// levels of no ink (most of a page) become their zero bytes at once, and
// the others are gathered into place by a multiplication, each level's
// bits landing where its byte wants them with no two products overlapping.
// The end of a line that does not fill a word is packed from a zeroed copy.
#include "host/level_packing.h"

#include <bit>
#include <cstring>

namespace corvane::host {
namespace {

// Eight levels of kBits each into 8 * kBits / 8 bytes, the first level in
// the highest bits of the first byte.
template <int kBits>
void PackWord(uint64_t word, uint8_t* packed) {
  if constexpr (kBits == 1) {
    // Level k (byte k, 0 or 1) to bit 63 - k of the product.
    packed[0] = static_cast<uint8_t>((word * 0x8040201008040201u) >> 56);
  } else if constexpr (kBits == 2) {
    // Per half: level k (byte k, 0..3) to bits 30 - 2k and 31 - 2k.
    constexpr uint64_t kGather = (1u << 30) | (1u << 20) | (1u << 10) | 1u;
    packed[0] = static_cast<uint8_t>(((word & 0xFFFFFFFFu) * kGather) >> 24);
    packed[1] = static_cast<uint8_t>(((word >> 32) * kGather) >> 24);
  } else {
    for (int i = 0; i < 4; ++i) {
      const auto pair = static_cast<unsigned>(word >> (16 * i));
      packed[i] = static_cast<uint8_t>(((pair & 0x0F) << 4) | ((pair >> 8) & 0x0F));
    }
  }
}

// Eight levels as a word, the first in its lowest byte.
uint64_t LoadLevels(const uint8_t* levels) {
  uint64_t word;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, levels, sizeof word);
  } else {
    word = 0;
    for (int k = 7; k >= 0; --k)
      word = (word << 8) | levels[k];
  }
  return word;
}

template <int kBits>
void PackLine(const uint8_t* levels, int width, uint8_t* packed) {
  constexpr int kBytesPerWord = kBits;  // eight levels of kBits bits
  int x = 0;
  for (; x + 8 <= width; x += 8, packed += kBytesPerWord) {
    const uint64_t word = LoadLevels(levels + x);
    if (word == 0) {
      std::memset(packed, 0, kBytesPerWord);
    } else {
      PackWord<kBits>(word, packed);
    }
  }
  if (x < width) {
    uint8_t rest[8] = {};
    std::memcpy(rest, levels + x, static_cast<size_t>(width - x));
    uint8_t bytes[kBytesPerWord];
    PackWord<kBits>(LoadLevels(rest), bytes);
    // Only the bytes the line's width reaches into.
    const int used = ((width - x) * kBits + 7) / 8;
    std::memcpy(packed, bytes, static_cast<size_t>(used));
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
