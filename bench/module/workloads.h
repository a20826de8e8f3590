// SPDX-License-Identifier: Apache-2.0
// The pages the suite measures: each a print mode of corvane_a, a page
// geometry and a kind of content, and the one page that is currently
// generated (pages are tens of megabytes, so only one is kept at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/output.h"
#include "synthetic_page.h"

namespace corvane_bench {

struct Workload {
  std::string name;
  std::string mode;  // the print mode's pattern name, for the report
  JobSettings settings;
  PageFormat format;
  bool splitsPlanes;  // colour mode 5: four source planes become eight
};

// Every workload, in the order the suite runs them.
const std::vector<Workload>& Workloads();

// One line-wide plane as the module encodes it: the host's own plane, or in
// colour mode 5 one of the eight planes split from it.
struct EncodedPlane {
  const uint8_t* data;
  size_t stride;             // bytes from one line to the next
  int16_t extentEnd;         // the `end` FindByteExtent is given for a line
  int16_t shift;             // and its pixel shift
  size_t LineBytes() const;  // bytes the extent range covers
};

// A workload's page with everything the measurements share.
struct PreparedPage {
  Page raster;  // as the host hands it over
  // Colour mode 5: the eight output planes, split byte by byte from the
  // tables as they are written (independently of the module's code).
  std::vector<std::vector<uint8_t>> splitPlanes;
  std::vector<EncodedPlane> encoded;

  int Height() const { return raster.format.height; }
  const uint8_t* EncodedLine(size_t plane, int y) const {
    return encoded[plane].data + encoded[plane].stride * static_cast<size_t>(y);
  }
};

// The workload's page, generated on first use, after which its records are
// checked against the reference encoder (the process aborts on a
// difference). Generating another workload's page releases this one.
PreparedPage& PageOf(const Workload& workload);

}  // namespace corvane_bench
