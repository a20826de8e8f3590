// SPDX-License-Identifier: Apache-2.0
// The separation kernels' processor builds give the baseline's inks to the
// last unit: on lines of edge cases (every grey, every pixel near the
// neutral axis, every sample value, white, black, pixels over the ink
// limit) and on random lines of runs, spans starting and ending anywhere,
// for every pixel format, colour mode and option that changes the inks.
// Each line is allocated to its exact size, so that a build reading past a
// span's last pixel is caught by the sanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/host/separation.h"
#include "host/separation_engine.h"

namespace corvane::host {
namespace {

constexpr PixelFormat kEveryFormat[] = {PixelFormat::Gray8, PixelFormat::Gray16,
                                        PixelFormat::Rgb8,  PixelFormat::Rgb16,
                                        PixelFormat::Cmyk8, PixelFormat::Cmyk16};

PrintMode ModeOf(int colourMode) {
  for (const CatalogueEntry& entry : Catalogue(Family::A)) {
    if (entry.mode.colourMode == colourMode) return entry.mode;
  }
  ADD_FAILURE() << "no colour mode " << colourMode;
  return {};
}

const char* NameOf(ProcessorBuild build) {
  switch (build) {
    case ProcessorBuild::kBaseline:
      return "baseline";
    case ProcessorBuild::kAvx2:
      return "AVX2";
    case ProcessorBuild::kAvx512:
      return "AVX-512";
  }
  return "?";
}

// The builds past the baseline that this processor runs.
std::vector<ProcessorBuild> OtherBuilds() {
  std::vector<ProcessorBuild> builds;
  for (const ProcessorBuild build : {ProcessorBuild::kAvx2, ProcessorBuild::kAvx512}) {
    if (ProcessorBuildAvailable(build)) builds.push_back(build);
  }
  return builds;
}

// Puts a sample (0 .. 65535; 8-bit formats keep the high byte) at the end
// of `bytes`.
void PutSample(std::vector<uint8_t>& bytes, PixelFormat format, uint32_t sample) {
  if (BytesPerSampleOf(format) == 1) {
    bytes.push_back(static_cast<uint8_t>(sample >> 8));
  } else {
    const auto value = static_cast<uint16_t>(sample);
    uint8_t two[2];
    std::memcpy(two, &value, 2);
    bytes.push_back(two[0]);
    bytes.push_back(two[1]);
  }
}

// Lines of edge cases for a format, as samples on 0 .. 65535.
std::vector<uint8_t> EdgeLine(PixelFormat format) {
  std::vector<uint8_t> bytes;
  const int channels = ChannelsOf(format);
  auto put = [&](std::initializer_list<uint32_t> samples) {
    int ch = 0;
    for (const uint32_t s : samples) {
      if (ch++ < channels) PutSample(bytes, format, s);
    }
  };
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t s = v * 257;
    if (channels == 4) {
      // Each sample value on each ink alone, on all, and under black.
      put({s, 0, 0, 0});
      put({0, s, 0, 0});
      put({0, 0, s, 0});
      put({0, 0, 0, s});
      put({s, s, s, s});
      put({s, 65535 - s, s, 65535});
    } else {
      // Every grey, and pixels off the neutral axis by every spread up to
      // past where black ink alone gives way, above and below the grey.
      put({s, s, s});
      for (const uint32_t spread : {1u, 2u, 7u, 16u, 31u, 32u, 33u, 64u, 200u}) {
        const uint32_t d = spread * 257;
        put({s, s < d ? 0 : s - d, s});
        put({s + d > 65535 ? 65535 : s + d, s, s});
        put({s, s, s < d ? 0 : s - d});
        put({s < d ? 0 : s - d, s + d / 2 > 65535 ? 65535 : s + d / 2, s});
      }
      put({s, 0, 0});
      put({0, s, 65535 - s});
    }
  }
  // White and black, in runs and alone.
  for (int i = 0; i < 40; ++i)
    put({65535, 65535, 65535, 0});
  put({0, 0, 0, 65535});
  for (int i = 0; i < 20; ++i)
    put({0, 0, 0, 65535});
  return bytes;
}

// A random line of `pixels` pixels: runs of random length of random
// pixels, greys, near-greys, white and black.
std::vector<uint8_t> RandomLine(PixelFormat format, int pixels, std::minstd_rand& random) {
  std::vector<uint8_t> bytes;
  const int channels = ChannelsOf(format);
  const size_t pixelBytes = LineBytesOf(format, 1);
  while (bytes.size() < static_cast<size_t>(pixels) * pixelBytes) {
    std::vector<uint32_t> samples(static_cast<size_t>(channels));
    const auto grey = static_cast<uint32_t>(random() % 65536);
    switch (random() % 5) {
      case 0:
        for (uint32_t& s : samples)
          s = channels == 4 ? 0 : 65535;
        break;
      case 1:
        for (uint32_t& s : samples)
          s = grey;
        break;
      case 2:
        for (uint32_t& s : samples)
          s = grey > 9000 ? grey - static_cast<uint32_t>(random() % 9000) : grey;
        break;
      default:
        for (uint32_t& s : samples)
          s = static_cast<uint32_t>(random() % 65536);
    }
    const int length = random() % 3 == 0 ? 1 + static_cast<int>(random() % 40) : 1;
    for (int i = 0; i < length && bytes.size() < static_cast<size_t>(pixels) * pixelBytes; ++i) {
      for (const uint32_t s : samples)
        PutSample(bytes, format, s);
    }
  }
  return bytes;
}

// The tones of pixels x0 .. x1 - 1 of a line by one build, plane after
// plane.
std::vector<uint16_t> TonesOf(SeparationEngine& engine, ProcessorBuild build,
                              const std::vector<uint8_t>& line, int x0, int x1) {
  EXPECT_TRUE(engine.UseBuild(build));
  const int planes = engine.planeCount();
  const auto width = static_cast<size_t>(engine.width());
  std::vector<uint16_t> tones(static_cast<size_t>(planes) * width, 0xBEEF);
  std::vector<uint16_t*> out;
  for (int p = 0; p < planes; ++p)
    out.push_back(tones.data() + static_cast<size_t>(p) * width);
  std::vector<uint16_t> scratch(SeparationEngine::ScratchValues(x1 - x0));
  engine.SeparateSpan(line.data(), x0, x1, out.data(), scratch.data());
  return tones;
}

// The first place where two builds' tones differ, or -1.
long FirstDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

TEST(SeparationBuilds, EveryBuildGivesTheBaselinesInks) {
  const std::vector<ProcessorBuild> builds = OtherBuilds();
  if (builds.empty()) GTEST_SKIP() << "this processor runs the baseline build alone";
  UserToneCurves curves;
  curves.ink[static_cast<size_t>(Ink::C)] = {{0, 4}, {50, 60}, {100, 100}};
  curves.ink[static_cast<size_t>(Ink::K)] = {{0, 0}, {30, 45}, {100, 100}};
  const struct {
    const char* what;
    std::function<void(ColourOptions&)> apply;
  } settings[] = {
      {"black ink", [](ColourOptions&) {}},
      {"rich black", [](ColourOptions& o) { o.black = BlackChoice::Rich; }},
      {"raw", [](ColourOptions& o) { o.correction = ColourCorrection::Raw; }},
      {"monochrome", [](ColourOptions& o) { o.monochrome = true; }},
      // Low enough that many pixels give way, by both of its ways.
      {"ink limit 60 %", [](ColourOptions& o) { o.totalInkLimitPercent = 60; }},
      {"ink limit 150 %", [](ColourOptions& o) { o.totalInkLimitPercent = 150; }},
      {"tone curves", [&](ColourOptions& o) { o.toneCurves = curves; }},
  };
  std::minstd_rand random(41);
  for (const auto& setting : settings) {
    for (const PixelFormat format : kEveryFormat) {
      for (const int colourMode : {1, 2, 3, 4, 5}) {
        ColourOptions options;
        setting.apply(options);
        const std::vector<uint8_t> edges = EdgeLine(format);
        const int edgeWidth = static_cast<int>(edges.size() / LineBytesOf(format, 1));
        const std::vector<uint8_t> randomLine = RandomLine(format, 1500, random);
        for (const auto* line : {&edges, &randomLine}) {
          const int width = line == &edges ? edgeWidth : 1500;
          std::string error;
          auto engine = SeparationEngine::Make(ModeOf(colourMode), format, width, options, &error);
          ASSERT_TRUE(engine) << error;
          // The whole line, then spans that start and end anywhere (each
          // copied to a buffer of its own exact size).
          std::vector<std::pair<int, int>> spans = {{0, width}};
          for (int i = 0; i < 6; ++i) {
            const int x0 = static_cast<int>(random() % static_cast<unsigned>(width));
            const int x1 = x0 + 1 + static_cast<int>(random() % static_cast<unsigned>(width - x0));
            spans.emplace_back(x0, x1);
          }
          for (const auto& [x0, x1] : spans) {
            const size_t pixelBytes = LineBytesOf(format, 1);
            // The span alone in a buffer of its size, so that nothing
            // past it can be read unseen.
            const std::vector<uint8_t> exact(line->begin() + static_cast<long>(x0 * pixelBytes),
                                             line->begin() + static_cast<long>(x1 * pixelBytes));
            auto spanEngine =
                SeparationEngine::Make(ModeOf(colourMode), format, x1 - x0, options, &error);
            ASSERT_TRUE(spanEngine) << error;
            const std::vector<uint16_t> baseline =
                TonesOf(*spanEngine, ProcessorBuild::kBaseline, exact, 0, x1 - x0);
            for (const ProcessorBuild build : builds) {
              SCOPED_TRACE(std::string(NameOf(build)) + ", colour mode " +
                           std::to_string(colourMode) + ", " +
                           std::string(PixelFormatName(format)) + ", " + setting.what + ", " +
                           (line == &edges ? "edge cases" : "random runs") + ", pixels " +
                           std::to_string(x0) + " .. " + std::to_string(x1));
              ASSERT_EQ(FirstDifference(TonesOf(*spanEngine, build, exact, 0, x1 - x0), baseline),
                        -1)
                  << "tones differ at plane * width + pixel";
            }
            // And the span in place in its line, the same by every build.
            const std::vector<uint16_t> inLine =
                TonesOf(*engine, ProcessorBuild::kBaseline, *line, x0, x1);
            for (const ProcessorBuild build : builds) {
              ASSERT_EQ(FirstDifference(TonesOf(*engine, build, *line, x0, x1), inLine), -1)
                  << NameOf(build) << " in its line, pixels " << x0 << " .. " << x1;
            }
          }
        }
      }
    }
  }
}

TEST(SeparationBuilds, TheChosenBuildIsOneTheProcessorRuns) {
  EXPECT_TRUE(ProcessorBuildAvailable(ProcessorBuild::kBaseline));
  EXPECT_TRUE(ProcessorBuildAvailable(FastestProcessorBuild()));
  // A new engine takes the fastest build.
  std::string error;
  auto engine = SeparationEngine::Make(ModeOf(3), PixelFormat::Rgb8, 8, {}, &error);
  ASSERT_TRUE(engine) << error;
  EXPECT_EQ(engine->build(), FastestProcessorBuild());
}

}  // namespace
}  // namespace corvane::host
