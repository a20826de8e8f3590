// SPDX-License-Identifier: Apache-2.0
// What a preview of the stream needs to know of a print mode: each ink's
// depth and tone levels as the printer receives them, and, in the split
// mode, which pair of values on the two planes of an ink stands for which
// of its levels. For programs that preview streams with the team's decoder.
#pragma once

#include "corvane/host/print_modes.h"
#include "corvane/stream_decoder.h"

namespace corvane::host {

// The decoder's ink for an ink of ours.
inline decode::Ink DecodedInkOf(Ink ink) {
  switch (ink) {
    case Ink::C:
      return decode::Ink::C;
    case Ink::M:
      return decode::Ink::M;
    case Ink::Y:
      return decode::Ink::Y;
    case Ink::K:
      return decode::Ink::K;
    case Ink::k:
      break;
  }
  return decode::Ink::k;
}

// The second-set ink of the split mode that carries a source plane's second
// value.
inline decode::Ink SecondDecodedInkOf(Ink ink) {
  switch (ink) {
    case Ink::C:
      return decode::Ink::C2;
    case Ink::M:
      return decode::Ink::M2;
    case Ink::Y:
      return decode::Ink::Y2;
    default:
      break;
  }
  return decode::Ink::k2;
}

// The preview's knowledge of the mode: depths, levels and, in the split
// mode (every plane sent at 4 bits), the pairs.
inline decode::PreviewInks PreviewInksOf(const PrintMode& mode) {
  decode::PreviewInks inks;
  const bool split = mode.outputPlaneCount != mode.sourcePlaneCount;
  if (split) inks.depths.all = 4;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    const PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
    const decode::Ink ink = DecodedInkOf(plane.ink);
    if (!split) {
      inks.depths.Set(ink, plane.bitsPerPixel);
      inks.levels[decode::InkIndex(ink)] = plane.levels;
      continue;
    }
    decode::PreviewInks::Pair pair;
    pair.first = ink;
    pair.second = SecondDecodedInkOf(plane.ink);
    pair.levels = plane.levels;
    for (auto& row : pair.levelOf)
      row.fill(-1);
    for (int level = 0; level < plane.levels; ++level) {
      const SplitValues values = SplitValuesOf(p, level);
      pair.levelOf[values.first][values.second] = static_cast<int8_t>(level);
    }
    inks.pairs.push_back(pair);
  }
  return inks;
}

}  // namespace corvane::host
