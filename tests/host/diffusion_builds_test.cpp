// SPDX-License-Identifier: Apache-2.0
// The error diffusion's processor builds lay exactly the baseline's dots:
// on pages of edge cases (paper white and solid runs of every length,
// lines of white and solid only, the lightest and darkest tints where the
// spacing rule works, tones one unit from white and solid, tints under
// white and solid, random tones) at every level count and depth, at widths
// on both sides of the noise blocks' and the vector registers' sizes, for a
// plane alone and for planes halftoned beside each other, line after line
// in both directions. Every array is allocated to its exact size, so that a
// build reading past a line's end is caught by the sanitizer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "corvane/host/halftone.h"
#include "host/halftoners.h"

namespace corvane::host {
namespace {

struct DepthCase {
  int levels;
  int bits;
};
constexpr DepthCase kEveryDepth[] = {{2, 1}, {2, 2}, {3, 2}, {4, 2}, {2, 4}, {3, 4},
                                     {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}};
constexpr int kWidths[] = {1, 2, 5, 63, 64, 65, 129, 1000};
constexpr int kLines = 48;

// Line `line` of one plane of the test page: which kind of line it is goes
// by the line, so that kinds follow each other in both directions.
std::vector<uint16_t> LineOf(int line, int plane, int width, std::mt19937& random) {
  std::vector<uint16_t> tones(static_cast<size_t>(width));
  auto random16 = [&] { return static_cast<uint16_t>(random()); };
  const int kind = (line / 3 + plane) % 8;
  for (int x = 0; x < width; ++x) {
    uint16_t& t = tones[static_cast<size_t>(x)];
    switch (kind) {
      case 0:  // random tones
        t = random16();
        break;
      case 1:  // runs of white and solid, short and long, between tints
        break;
      case 2:  // white and solid only
        t = random() % 3 == 0 ? 65535 : 0;
        break;
      case 3:  // the lightest tints (dots spaced apart)
        t = static_cast<uint16_t>(1 + random() % 700);
        break;
      case 4:  // the darkest tints (gaps spaced apart)
        t = static_cast<uint16_t>(65534 - random() % 700);
        break;
      case 5:  // one unit from white and from solid, and a steady tint
        t = x % 7 == 0 ? 1 : x % 7 == 1 ? 65534 : 21845;
        break;
      case 6:  // a tint with paper white at both ends
        t = x < width / 4 || x >= width - width / 4 ? 0 : static_cast<uint16_t>(9000 + 3 * x);
        break;
      default:  // a solid bar, then a light tint under it on the lines after
        t = line % 3 == 0 ? 65535 : 4000;
        break;
    }
  }
  if (kind == 1) {
    for (int x = 0; x < width;) {
      const int run = 1 + static_cast<int>(random() % 90);  // both sides of a long run
      const unsigned pick = random() % 3;
      const uint16_t tone = pick == 0 ? 0 : pick == 1 ? 65535 : random16();
      for (int k = 0; k < run && x < width; ++k, ++x)
        tones[static_cast<size_t>(x)] = tone;
    }
  }
  return tones;
}

std::string NameOf(ProcessorBuild build) {
  return build == ProcessorBuild::kAvx2     ? "AVX2"
         : build == ProcessorBuild::kAvx512 ? "AVX-512"
                                            : "?";
}

// A page of `planes` planes halftoned beside each other (one plane: alone)
// by the given build: every plane's packed lines and, after each plane, the
// count of dots the planes after it read.
std::vector<std::vector<uint8_t>> PageBy(ProcessorBuild build, const DepthCase& depth, int width,
                                         int planes) {
  std::vector<std::unique_ptr<JointPlaneHalftoner>> halftoners;
  for (int p = 0; p < planes; ++p) {
    HalftoneFormat format;
    format.width = width;
    format.levels = depth.levels;
    format.bitsPerPixel = depth.bits;
    format.seed = static_cast<uint32_t>(p * 7 + 1);
    halftoners.push_back(MakeDiffusionHalftoner(format, build));
  }
  std::mt19937 random(static_cast<uint32_t>(width * 31 + depth.levels * 5 + depth.bits));
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> taken(static_cast<size_t>(width));
  for (int line = 0; line < kLines; ++line) {
    if (line == kLines / 2) {
      for (auto& h : halftoners)
        h->StartPage();
    }
    for (int p = 0; p < planes; ++p) {
      const std::vector<uint16_t> tones = LineOf(line, p, width, random);
      std::vector<uint8_t> packed(PackedLineBytes(width, depth.bits));
      using Place = JointPlaneHalftoner::Place;
      if (planes == 1) {
        halftoners[0]->HalftoneLine(tones.data(), packed.data());
      } else {
        const Place place = p == 0 ? Place::First : p == planes - 1 ? Place::Last : Place::Middle;
        halftoners[static_cast<size_t>(p)]->HalftoneLineBeside(tones.data(), packed.data(),
                                                               taken.data(), place);
        if (place != Place::Last) out.push_back(taken);
      }
      out.push_back(std::move(packed));
    }
  }
  return out;
}

TEST(DiffusionBuilds, EveryBuildLaysTheBaselinesDots) {
  int builds = 0;
  for (const ProcessorBuild build : {ProcessorBuild::kAvx2, ProcessorBuild::kAvx512}) {
    if (!ProcessorBuildAvailable(build)) continue;
    ++builds;
    for (const DepthCase& depth : kEveryDepth) {
      for (const int width : kWidths) {
        for (const int planes : {1, 2, 4}) {
          SCOPED_TRACE(NameOf(build) + ", " + std::to_string(depth.levels) + " levels in " +
                       std::to_string(depth.bits) + " bits, width " + std::to_string(width) + ", " +
                       std::to_string(planes) + " planes");
          const auto want = PageBy(ProcessorBuild::kBaseline, depth, width, planes);
          const auto got = PageBy(build, depth, width, planes);
          ASSERT_EQ(got.size(), want.size());
          for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "output line " << i;
        }
      }
    }
  }
  RecordProperty("builds beside the baseline", builds);
}

}  // namespace
}  // namespace corvane::host
