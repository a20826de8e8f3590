// SPDX-License-Identifier: Apache-2.0
// The common choice for PackBits: libtiff's encoder, driven through its
// public API into memory. Each plane is one single-strip image of 8-bit
// samples, one sample per raster byte, so the codec sees the plane's bytes
// line by line exactly as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workloads.h"

namespace corvane_bench {

class TiffPackBits {
 public:
  // `reserve`: bytes of output room made up front, so that no growth of the
  // buffer falls inside a measurement.
  explicit TiffPackBits(size_t reserve);

  // Encodes every plane of the page; returns the bytes libtiff wrote (the
  // strips and the few hundred bytes of directories).
  size_t EncodePlanes(const PreparedPage& page);

  // Callbacks for libtiff's client I/O.
  std::vector<uint8_t> buffer;
  size_t size = 0;
  size_t at = 0;
};

}  // namespace corvane_bench
