// SPDX-License-Identifier: Apache-2.0
// Halftoning: every plane format, both methods. The halftoners' output is
// read back by a plain pixel-by-pixel unpacker written here, so a fault in
// the packer cannot hide a fault in the levels or the other way round.
#include "corvane/host/halftone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/halftoners.h"

namespace corvane::host {
namespace {

struct PlaneFormatCase {
  int levels;
  int bits;
};

// Every level count at every depth that can hold it.
constexpr PlaneFormatCase kEveryFormat[] = {{2, 1}, {2, 2}, {3, 2}, {4, 2}, {2, 4}, {3, 4},
                                            {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}};

std::string Describe(const PlaneFormatCase& f) {
  return std::to_string(f.levels) + " levels at " + std::to_string(f.bits) + " bits";
}

// Pixel p of a packed line, read bit by bit from the most significant end.
int PixelOf(const std::vector<uint8_t>& packed, int p, int bits) {
  int value = 0;
  for (int b = 0; b < bits; ++b) {
    const int bit = p * bits + b;
    value = (value << 1) | ((packed[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1);
  }
  return value;
}

// Whether every bit after the last pixel of the line is zero.
bool TailIsClear(const std::vector<uint8_t>& packed, int width, int bits) {
  for (int bit = width * bits; bit < static_cast<int>(packed.size()) * 8; ++bit) {
    if ((packed[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1) return false;
  }
  return true;
}

// The levels of an image halftoned line by line; tone(x, y) gives its tones.
struct Halftoned {
  int width = 0;
  int height = 0;
  std::vector<int> levels;  // row after row
  std::vector<std::vector<uint8_t>> packed;
  bool tailsClear = true;

  int At(int x, int y) const { return levels[static_cast<size_t>(y) * width + x]; }
  double MeanLevel() const {
    double sum = 0;
    for (int v : levels)
      sum += v;
    return sum / static_cast<double>(levels.size());
  }
  int MaxLevel() const { return *std::max_element(levels.begin(), levels.end()); }
};

Halftoned Halftone(PlaneHalftoner& halftoner, const HalftoneFormat& format, int height,
                   const std::function<uint16_t(int, int)>& tone) {
  Halftoned out;
  out.width = format.width;
  out.height = height;
  std::vector<uint16_t> tones(static_cast<size_t>(format.width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < format.width; ++x)
      tones[static_cast<size_t>(x)] = tone(x, y);
    // Filled with a pattern first, to see that every byte is written.
    std::vector<uint8_t> packed(PackedLineBytes(format.width, format.bitsPerPixel), 0xA5);
    halftoner.HalftoneLine(tones.data(), packed.data());
    for (int x = 0; x < format.width; ++x)
      out.levels.push_back(PixelOf(packed, x, format.bitsPerPixel));
    out.tailsClear = out.tailsClear && TailIsClear(packed, format.width, format.bitsPerPixel);
    out.packed.push_back(std::move(packed));
  }
  return out;
}

Halftoned Halftone(HalftoneMethod method, const HalftoneFormat& format, int height,
                   const std::function<uint16_t(int, int)>& tone) {
  auto halftoner = MakeHalftoner(method, format);
  EXPECT_NE(halftoner, nullptr);
  if (!halftoner) return {};
  return Halftone(*halftoner, format, height, tone);
}

HalftoneFormat FormatOf(int width, const PlaneFormatCase& f, uint32_t seed = 0) {
  HalftoneFormat format;
  format.width = width;
  format.levels = f.levels;
  format.bitsPerPixel = f.bits;
  format.seed = seed;
  return format;
}

TEST(HalftoneFormat, RefusesFormatsOutsideTheRanges) {
  struct Case {
    int width, levels, bits;
    bool valid;
  };
  const Case cases[] = {
      {1, 2, 1, true},    {32767, 8, 4, true}, {100, 4, 2, true},    {100, 3, 4, true},
      {0, 2, 1, false},   {-5, 2, 1, false},   {32768, 2, 1, false}, {100, 1, 1, false},
      {100, 9, 4, false}, {100, 3, 1, false},  {100, 5, 2, false},   {100, 2, 3, false},
      {100, 2, 8, false}, {100, 2, 0, false},  {100, 0, 1, false},
  };
  for (HalftoneMethod method : {HalftoneMethod::Diffusion, HalftoneMethod::Ordered}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << HalftoneMethodName(method) << " width " << c.width
                                        << " levels " << c.levels << " bits " << c.bits);
      HalftoneFormat format;
      format.width = c.width;
      format.levels = c.levels;
      format.bitsPerPixel = c.bits;
      EXPECT_EQ(MakeHalftoner(method, format) != nullptr, c.valid);
    }
  }
}

TEST(HalftoneFormat, PackedLineBytesRoundsUpToWholeBytes) {
  struct Case {
    int width, bits;
    size_t bytes;
  };
  const Case cases[] = {{1, 1, 1},       {8, 1, 1},         {9, 1, 2}, {1, 2, 1}, {4, 2, 1},
                        {5, 2, 2},       {1, 4, 1},         {2, 4, 1}, {3, 4, 2}, {4960, 1, 620},
                        {4961, 2, 1241}, {32767, 4, 16384}, {0, 1, 0}, {-1, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PackedLineBytes(c.width, c.bits), c.bytes) << c.width << " pixels, " << c.bits;
  }
}

TEST(HalftoneMethodNames, NamesRoundTripAndUnknownNamesAreRefused) {
  for (HalftoneMethod method : {HalftoneMethod::Diffusion, HalftoneMethod::Ordered}) {
    EXPECT_EQ(HalftoneMethodByName(HalftoneMethodName(method)), method);
  }
  EXPECT_EQ(HalftoneMethodName(HalftoneMethod::Diffusion), "diffusion");
  EXPECT_EQ(HalftoneMethodName(HalftoneMethod::Ordered), "ordered");
  EXPECT_FALSE(HalftoneMethodByName("").has_value());
  EXPECT_FALSE(HalftoneMethodByName("Diffusion").has_value());
  EXPECT_FALSE(HalftoneMethodByName("random").has_value());
}

class EachHalftoner : public ::testing::TestWithParam<HalftoneMethod> {};

INSTANTIATE_TEST_SUITE_P(Methods, EachHalftoner,
                         ::testing::Values(HalftoneMethod::Diffusion, HalftoneMethod::Ordered),
                         [](const auto& info) {
                           return std::string(HalftoneMethodName(info.param));
                         });

// A flat patch of each of 256 tones (and the odd tones next to white and
// solid): its mean level, as a share of the top level, stays within 1 % of
// the tone; no pixel reaches the level count; the tail bits stay clear.
TEST_P(EachHalftoner, FlatPatchesKeepTheirToneAtEveryLevelCountAndDepth) {
  constexpr int kWidth = 128, kHeight = 64;
  std::vector<uint16_t> tones;
  for (int v = 0; v < 256; ++v)
    tones.push_back(static_cast<uint16_t>(v * 257));
  for (uint16_t t : {1, 300, 65234, 65534})
    tones.push_back(t);
  for (const PlaneFormatCase& f : kEveryFormat) {
    SCOPED_TRACE(Describe(f));
    double worst = 0;
    for (uint16_t tone : tones) {
      const Halftoned h =
          Halftone(GetParam(), FormatOf(kWidth, f), kHeight, [&](int, int) { return tone; });
      const double expected = tone / 65535.0;
      const double got = h.MeanLevel() / (f.levels - 1);
      ASSERT_NEAR(got, expected, 0.01) << "tone " << tone;
      ASSERT_LT(h.MaxLevel(), f.levels) << "tone " << tone;
      ASSERT_TRUE(h.tailsClear) << "tone " << tone;
      worst = std::max(worst, std::abs(got - expected));
    }
    RecordProperty(Describe(f), std::to_string(worst));
  }
}

// Paper white prints nothing and solid prints the top level on every pixel.
TEST_P(EachHalftoner, WhiteAndSolidAreExact) {
  for (const PlaneFormatCase& f : kEveryFormat) {
    SCOPED_TRACE(Describe(f));
    const Halftoned white =
        Halftone(GetParam(), FormatOf(77, f), 20, [](int, int) { return uint16_t{0}; });
    EXPECT_EQ(white.MaxLevel(), 0);
    const Halftoned solid =
        Halftone(GetParam(), FormatOf(77, f), 20, [](int, int) { return uint16_t{65535}; });
    EXPECT_TRUE(std::all_of(solid.levels.begin(), solid.levels.end(),
                            [&](int v) { return v == f.levels - 1; }));
    EXPECT_TRUE(solid.tailsClear);
  }
}

// Ramps across the line and down the page: the mean level of each band of
// the ramp never falls below that of the band before it.
TEST_P(EachHalftoner, RampsAreMonotone) {
  constexpr int kSpan = 1024, kOther = 128, kBand = 32;
  for (const PlaneFormatCase& f : kEveryFormat) {
    SCOPED_TRACE(Describe(f));
    auto ramp = [](int i) { return static_cast<uint16_t>(i * 65535 / (kSpan - 1)); };
    const Halftoned across =
        Halftone(GetParam(), FormatOf(kSpan, f), kOther, [&](int x, int) { return ramp(x); });
    const Halftoned down =
        Halftone(GetParam(), FormatOf(kOther, f), kSpan, [&](int, int y) { return ramp(y); });
    for (const auto& [h, horizontal] : {std::pair{&across, true}, std::pair{&down, false}}) {
      double previous = -1;
      for (int band = 0; band < kSpan / kBand; ++band) {
        double sum = 0;
        for (int i = band * kBand; i < (band + 1) * kBand; ++i) {
          for (int j = 0; j < kOther; ++j)
            sum += horizontal ? h->At(i, j) : h->At(j, i);
        }
        const double mean = sum / (kBand * kOther);
        EXPECT_GE(mean, previous) << (horizontal ? "across" : "down") << ", band " << band;
        previous = mean;
      }
      EXPECT_EQ(previous == -1, false);
    }
  }
}

// The level of a tone that lies exactly on a level, where 65535 divides into
// the level count's steps; otherwise only white and solid are exact.
std::vector<std::pair<uint16_t, int>> ExactTones(int levels) {
  std::vector<std::pair<uint16_t, int>> tones;
  const int steps = levels - 1;
  if (65535 % steps == 0) {
    for (int k = 0; k <= steps; ++k)
      tones.push_back({static_cast<uint16_t>(k * (65535 / steps)), k});
  } else {
    tones = {{0, 0}, {65535, steps}};
  }
  return tones;
}

// Lines of random exact tones at widths that end on and inside a byte: the
// packed bytes are exactly the reference packing of the expected levels.
TEST_P(EachHalftoner, PackingIsExactAtEveryDepthAndWidth) {
  std::mt19937 random(7);
  const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 4959};
  for (const PlaneFormatCase& f : kEveryFormat) {
    const auto exact = ExactTones(f.levels);
    for (int width : widths) {
      SCOPED_TRACE(Describe(f) + ", width " + std::to_string(width));
      const HalftoneFormat format = FormatOf(width, f);
      auto halftoner = MakeHalftoner(GetParam(), format);
      ASSERT_NE(halftoner, nullptr);
      for (int line = 0; line < 3; ++line) {
        std::vector<uint16_t> tones(static_cast<size_t>(width));
        std::vector<uint8_t> expected(PackedLineBytes(width, f.bits), 0);
        for (int x = 0; x < width; ++x) {
          const auto& [tone, level] = exact[random() % exact.size()];
          tones[static_cast<size_t>(x)] = tone;
          const int bit = x * f.bits;
          expected[static_cast<size_t>(bit / 8)] |=
              static_cast<uint8_t>(level << (8 - f.bits - bit % 8));
        }
        std::vector<uint8_t> packed(expected.size(), 0xFF);
        halftoner->HalftoneLine(tones.data(), packed.data());
        ASSERT_EQ(packed, expected) << "line " << line;
      }
    }
  }
}

// The same tones give the same planes: from a fresh halftoner, and from the
// same halftoner after StartPage.
TEST_P(EachHalftoner, IsDeterministicAndStartPageForgetsThePageAbove) {
  std::mt19937 random(11);
  std::vector<uint16_t> image(300 * 40);
  for (uint16_t& t : image)
    t = static_cast<uint16_t>(random());
  auto tone = [&](int x, int y) { return image[static_cast<size_t>(y) * 300 + x]; };
  const HalftoneFormat format = FormatOf(300, {5, 4}, 3);
  auto halftoner = MakeHalftoner(GetParam(), format);
  ASSERT_NE(halftoner, nullptr);
  const Halftoned first = Halftone(*halftoner, format, 40, tone);
  halftoner->StartPage();
  const Halftoned again = Halftone(*halftoner, format, 40, tone);
  const Halftoned fresh = Halftone(GetParam(), format, 40, tone);
  EXPECT_EQ(again.packed, first.packed);
  EXPECT_EQ(fresh.packed, first.packed);
}

// Planes with different seeds get different dots: at half tone two planes
// overlap about as often as independent planes would (a quarter of the
// pixels), far from the half they share with the same seed.
TEST_P(EachHalftoner, SeedsDecorrelateThePlanes) {
  constexpr int kSize = 128;
  std::vector<Halftoned> planes;
  for (uint32_t seed = 0; seed < 5; ++seed) {
    planes.push_back(Halftone(GetParam(), FormatOf(kSize, {2, 1}, seed), kSize,
                              [](int, int) { return uint16_t{32768}; }));
  }
  for (size_t a = 0; a < planes.size(); ++a) {
    for (size_t b = a + 1; b < planes.size(); ++b) {
      int both = 0;
      for (size_t i = 0; i < planes[a].levels.size(); ++i)
        both += planes[a].levels[i] & planes[b].levels[i];
      const double overlap = both / static_cast<double>(kSize * kSize);
      EXPECT_GT(overlap, 0.18) << "seeds " << a << " and " << b;
      EXPECT_LT(overlap, 0.32) << "seeds " << a << " and " << b;
    }
  }
}

// The dots of a flat tone are spread evenly (blue noise): the count of dots
// in each 8 x 8 block varies far less than it would for dots laid at random
// (variance 64 p (1 - p)), so there are neither clumps nor holes.
TEST_P(EachHalftoner, DotsOfAFlatToneAreEvenlySpread) {
  constexpr int kSize = 256, kBlock = 8;
  for (double share : {1.0 / 16, 0.25, 0.5, 0.8}) {
    SCOPED_TRACE(share);
    const auto tone = static_cast<uint16_t>(share * 65535);
    const Halftoned h =
        Halftone(GetParam(), FormatOf(kSize, {2, 1}), kSize, [&](int, int) { return tone; });
    double sum = 0, squares = 0;
    int blocks = 0;
    for (int by = 0; by < kSize; by += kBlock) {
      for (int bx = 0; bx < kSize; bx += kBlock) {
        int count = 0;
        for (int y = by; y < by + kBlock; ++y) {
          for (int x = bx; x < bx + kBlock; ++x)
            count += h.At(x, y);
        }
        sum += count;
        squares += count * count;
        ++blocks;
      }
    }
    const double mean = sum / blocks;
    const double variance = squares / blocks - mean * mean;
    EXPECT_LT(variance, 0.25 * 64 * share * (1 - share));
  }
}

// The sparse dots of light tones (and the sparse gaps of dark ones) keep
// their spacing instead of lining up in worms: few lie closer to their
// nearest neighbour than 0.7 of the spacing of evenly spread dots (plain
// error diffusion puts half of them or more that close).
TEST_P(EachHalftoner, SparseDotsKeepTheirSpacing) {
  constexpr int kSize = 384, kSkip = 48;  // the first lines are left out
  for (double share : {1.0 / 200, 1.0 / 64, 1.0 / 32, 1 - 1.0 / 20}) {
    SCOPED_TRACE(share);
    const auto tone = static_cast<uint16_t>(share * 65535);
    const Halftoned h =
        Halftone(GetParam(), FormatOf(kSize, {2, 1}), kSize, [&](int, int) { return tone; });
    const int minority = share < 0.5 ? 1 : 0;
    const double spacing = 1 / std::sqrt(std::min(share, 1 - share));
    const int reach = static_cast<int>(spacing) + 1;
    int dots = 0, crowded = 0;
    for (int y = kSkip; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (h.At(x, y) != minority) continue;
        ++dots;
        double nearest = 1e9;
        for (int dy = -reach; dy <= reach; ++dy) {
          for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx || dy) && nx >= 0 && nx < kSize && ny >= kSkip && ny < kSize &&
                h.At(nx, ny) == minority) {
              nearest = std::min(nearest, std::sqrt(double(dx * dx + dy * dy)));
            }
          }
        }
        if (nearest < 0.7 * spacing) ++crowded;
      }
    }
    ASSERT_GT(dots, 0);
    EXPECT_LT(crowded, dots / 10) << crowded << " of " << dots << " dots crowded";
  }
}

// Error diffusion does not settle into regular patterns: at the simple
// fractions where plain diffusion repeats a short pattern line after line,
// few lines of a patch repeat with any period up to 16 pixels.
TEST(DiffusionHalftoner, BreaksUpTheRegularPatternsOfSimpleFractions) {
  constexpr int kSize = 256;
  for (double share : {1.0 / 2, 1.0 / 3, 1.0 / 4, 2.0 / 3}) {
    SCOPED_TRACE(share);
    const auto tone = static_cast<uint16_t>(share * 65535 + 0.5);
    const Halftoned h = Halftone(HalftoneMethod::Diffusion, FormatOf(kSize, {2, 1}), kSize,
                                 [&](int, int) { return tone; });
    int periodic = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int period = 1; period <= 16; ++period) {
        bool repeats = true;
        for (int x = 16; x + period < kSize - 16 && repeats; ++x)
          repeats = h.At(x, y) == h.At(x + period, y);
        if (repeats) {
          ++periodic;
          break;
        }
      }
    }
    EXPECT_LT(periodic, kSize / 20);
  }
}

// The planes of an image halftoned together; tones[p](x, y) gives plane p.
std::vector<Halftoned> HalftoneTogether(
    HalftoneMethod method, const std::vector<HalftoneFormat>& formats, int height,
    const std::vector<std::function<uint16_t(int, int)>>& tones) {
  auto halftoner = MakeLineHalftoner(method, formats);
  EXPECT_NE(halftoner, nullptr);
  std::vector<Halftoned> out(formats.size());
  if (!halftoner) return out;
  const int width = formats[0].width;
  std::vector<std::vector<uint16_t>> lines(formats.size(), std::vector<uint16_t>(width));
  std::vector<std::vector<uint8_t>> packed(formats.size());
  std::vector<const uint16_t*> toneLines;
  std::vector<uint8_t*> packedLines;
  for (size_t p = 0; p < formats.size(); ++p) {
    out[p].width = width;
    out[p].height = height;
    packed[p].resize(PackedLineBytes(width, formats[p].bitsPerPixel));
    toneLines.push_back(lines[p].data());
    packedLines.push_back(packed[p].data());
  }
  for (int y = 0; y < height; ++y) {
    for (size_t p = 0; p < formats.size(); ++p) {
      for (int x = 0; x < width; ++x)
        lines[p][static_cast<size_t>(x)] = tones[p](x, y);
    }
    halftoner->HalftoneLine(toneLines.data(), packedLines.data());
    for (size_t p = 0; p < formats.size(); ++p) {
      for (int x = 0; x < width; ++x)
        out[p].levels.push_back(PixelOf(packed[p], x, formats[p].bitsPerPixel));
      out[p].tailsClear =
          out[p].tailsClear && TailIsClear(packed[p], width, formats[p].bitsPerPixel);
      out[p].packed.push_back(packed[p]);
    }
  }
  return out;
}

// A pixel of no ink never gets a dot, whatever is around it: tones of 0
// scattered through dark and light noise, in runs and alone, alone and
// halftoned with other planes.
TEST_P(EachHalftoner, APixelOfNoInkNeverGetsADot) {
  constexpr int kWidth = 333, kHeight = 90;
  std::mt19937 random(3);
  std::vector<uint16_t> image(static_cast<size_t>(kWidth) * kHeight);
  for (uint16_t& t : image) {
    const unsigned pick = random() % 8;
    t = pick < 3 ? 0 : pick == 3 ? 65535 : pick == 4 ? 65534 : static_cast<uint16_t>(random());
  }
  auto tone = [&](int x, int y) { return image[static_cast<size_t>(y) * kWidth + x]; };
  auto shifted = [&](int x, int y) {
    return image[static_cast<size_t>((y + 7) % kHeight) * kWidth + x];
  };
  for (const PlaneFormatCase& f : kEveryFormat) {
    SCOPED_TRACE(Describe(f));
    const Halftoned alone = Halftone(GetParam(), FormatOf(kWidth, f), kHeight, tone);
    const std::vector<Halftoned> together = HalftoneTogether(
        GetParam(), {FormatOf(kWidth, f, 0), FormatOf(kWidth, f, 1)}, kHeight, {shifted, tone});
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (tone(x, y) != 0) continue;
        ASSERT_EQ(alone.At(x, y), 0) << "alone at " << x << "," << y;
        ASSERT_EQ(together[1].At(x, y), 0) << "together at " << x << "," << y;
      }
    }
  }
}

// A tint with white pixels scattered through it (a photograph's highlights,
// a dithered image), or a dark tint with solid pixels scattered through it,
// keeps its mean: the scattered pixels print their own level exactly but do
// not swallow the error of the tint around them (they did: a 2 % tint with
// half its pixels white printed no dot at all).
TEST_P(EachHalftoner, ScatteredWhiteOrSolidPixelsKeepTheToneAroundThem) {
  constexpr int kWidth = 512, kHeight = 256;
  struct Case {
    double share;  // of a step from the scattered pixels' level
    double scattered;
    bool solid;
  };
  constexpr Case kCases[] = {{0.02, 0.25, false}, {0.02, 0.5, false}, {0.04, 0.75, false},
                             {0.1, 0.5, false},   {0.3, 0.75, false}, {0.02, 0.5, true},
                             {0.1, 0.75, true}};
  for (const PlaneFormatCase& f : {PlaneFormatCase{2, 1}, PlaneFormatCase{4, 2}}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(Describe(f) + ", tint " + std::to_string(c.share) + ", " +
                   std::to_string(c.scattered) + (c.solid ? " solid" : " white"));
      const auto step = static_cast<uint16_t>(std::lround(c.share * 65535 / (f.levels - 1)));
      const uint16_t tint = c.solid ? static_cast<uint16_t>(65535 - step) : step;
      std::mt19937 random(11);
      std::vector<uint16_t> image(static_cast<size_t>(kWidth) * kHeight);
      double asked = 0;
      for (uint16_t& t : image) {
        t = random() % 1000 < c.scattered * 1000 ? (c.solid ? uint16_t{65535} : uint16_t{0}) : tint;
        asked += t / 65535.0;
      }
      asked /= static_cast<double>(image.size());
      const Halftoned h = Halftone(GetParam(), FormatOf(kWidth, f), kHeight, [&](int x, int y) {
        return image[static_cast<size_t>(y) * kWidth + x];
      });
      const double got = h.MeanLevel() / (f.levels - 1);
      // Within a tenth of the ink the tint asks for beside the scattered
      // pixels' own.
      const double tintInk = c.solid ? 1 - asked : asked;
      EXPECT_NEAR(got, asked, 0.1 * tintInk);
    }
  }
}

// In a light mixture halftoned together the inks keep apart: the share of
// C dots that also carry M is at most half of M's coverage (laid blind to
// each other it would be M's coverage), for two and three inks, and each
// ink still prints its tone.
TEST_P(EachHalftoner, InksOfALightMixtureGoToDifferentPixels) {
  constexpr int kSize = 256;
  for (const int inks : {2, 3}) {
    for (const PlaneFormatCase& f : {PlaneFormatCase{2, 1}, PlaneFormatCase{4, 2}}) {
      SCOPED_TRACE(Describe(f) + ", " + std::to_string(inks) + " inks");
      // 4 % of full ink on two levels, 4 % of a step above the lowest on
      // more.
      const auto tone = static_cast<uint16_t>(0.04 * 65535 / (f.levels - 1));
      std::vector<HalftoneFormat> formats;
      std::vector<std::function<uint16_t(int, int)>> tones;
      for (int p = 0; p < inks; ++p) {
        formats.push_back(FormatOf(kSize, f, static_cast<uint32_t>(p)));
        tones.push_back([tone](int, int) { return tone; });
      }
      const std::vector<Halftoned> planes = HalftoneTogether(GetParam(), formats, kSize, tones);
      for (int a = 0; a < inks; ++a) {
        EXPECT_NEAR(planes[static_cast<size_t>(a)].MeanLevel(), 0.04, 0.01) << "ink " << a;
        for (int b = a + 1; b < inks; ++b) {
          int dotsA = 0, dotsB = 0, both = 0;
          for (int i = 0; i < kSize * kSize; ++i) {
            const bool da = planes[static_cast<size_t>(a)].levels[static_cast<size_t>(i)] > 0;
            const bool db = planes[static_cast<size_t>(b)].levels[static_cast<size_t>(i)] > 0;
            dotsA += da;
            dotsB += db;
            both += da && db;
          }
          ASSERT_GT(dotsA, 0);
          const double given = static_cast<double>(both) / dotsA;
          const double coverage = static_cast<double>(dotsB) / (kSize * kSize);
          EXPECT_LE(given, coverage / 2) << "inks " << a << " and " << b;
        }
      }
    }
  }
}

// The line halftoner's planes are the same from a fresh halftoner and after
// StartPage, and it refuses what it cannot halftone.
TEST_P(EachHalftoner, LineHalftonerIsDeterministicAndRefusesBadFormats) {
  std::mt19937 random(5);
  std::vector<uint16_t> image(200 * 30);
  for (uint16_t& t : image)
    t = static_cast<uint16_t>(random());
  auto tone = [&](int x, int y) { return image[static_cast<size_t>(y) * 200 + x]; };
  const std::vector<HalftoneFormat> formats = {FormatOf(200, {3, 2}, 0), FormatOf(200, {2, 1}, 1)};
  auto halftoner = MakeLineHalftoner(GetParam(), formats);
  ASSERT_NE(halftoner, nullptr);
  const auto first = HalftoneTogether(GetParam(), formats, 30, {tone, tone});
  const auto again = HalftoneTogether(GetParam(), formats, 30, {tone, tone});
  for (size_t p = 0; p < 2; ++p)
    EXPECT_EQ(first[p].packed, again[p].packed);

  const std::vector<std::vector<HalftoneFormat>> refused = {
      {},
      {FormatOf(200, {2, 1}), FormatOf(201, {2, 1})},
      {FormatOf(200, {2, 1}), FormatOf(200, {5, 2})},
      std::vector<HalftoneFormat>(9, FormatOf(10, {2, 1})),
  };
  for (const auto& bad : refused)
    EXPECT_EQ(MakeLineHalftoner(GetParam(), bad), nullptr) << bad.size() << " formats";
}

// The first plane of a line sets the count of dots the planes after it
// read: its own dots, and none on white and solid pixels, whatever the count
// held from the line before (a stale count would keep the next inks off
// pixels where nothing is printed).
TEST(DiffusionHalftoner, TheFirstPlaneSetsTheCountOfDotsForTheOthers) {
  constexpr int kWidth = 200;
  auto halftoner = MakeDiffusionHalftoner(FormatOf(kWidth, {2, 1}));
  std::vector<uint8_t> packed(PackedLineBytes(kWidth, 1));
  std::vector<uint8_t> taken(kWidth);
  std::vector<uint16_t> tones(kWidth);
  for (int line = 0; line < 6; ++line) {
    for (int x = 0; x < kWidth; ++x) {
      // Lines of white and solid only, and lines of runs between tints.
      const bool plain = line % 3 == 2;
      tones[static_cast<size_t>(x)] = plain || (x / 10) % 3 == 0
                                          ? static_cast<uint16_t>((x / 10) % 2 ? 65535 : 0)
                                          : static_cast<uint16_t>(20000 + 97 * x);
    }
    std::fill(taken.begin(), taken.end(), uint8_t{0xFF});
    halftoner->HalftoneLineBeside(tones.data(), packed.data(), taken.data(),
                                  JointPlaneHalftoner::Place::First);
    for (int x = 0; x < kWidth; ++x) {
      const uint16_t tone = tones[static_cast<size_t>(x)];
      const int expected = tone == 0 || tone == 65535 ? 0 : PixelOf(packed, x, 1);
      ASSERT_EQ(taken[static_cast<size_t>(x)], expected) << "line " << line << " pixel " << x;
    }
  }
}

// Every processor build of the dither that this machine runs gives exactly
// the baseline's bytes (and the same stack for the next plane), at every
// level count, alone and stacked, at widths that end inside a tile row.
TEST(OrderedHalftoner, EveryProcessorBuildGivesTheBaselinesLevels) {
  std::mt19937 random(17);
  int builds = 0;
  for (const ProcessorBuild build : {ProcessorBuild::kAvx2, ProcessorBuild::kAvx512}) {
    if (!ProcessorBuildAvailable(build)) continue;
    ++builds;
    for (const PlaneFormatCase& f : kEveryFormat) {
      for (const int width : {1, 63, 64, 65, 1000}) {
        SCOPED_TRACE(Describe(f) + ", width " + std::to_string(width) + ", build " +
                     std::to_string(static_cast<int>(build)));
        const HalftoneFormat format = FormatOf(width, f, 3);
        std::vector<uint16_t> tones(static_cast<size_t>(width));
        std::vector<uint16_t> stack(static_cast<size_t>(width));
        for (int line = 0; line < 70; ++line) {
          for (int x = 0; x < width; ++x) {
            const unsigned pick = random() % 4;
            tones[static_cast<size_t>(x)] = pick == 0   ? 0
                                            : pick == 1 ? 65535
                                                        : static_cast<uint16_t>(random());
            stack[static_cast<size_t>(x)] = static_cast<uint16_t>(random());
          }
          for (const int mode : {0, 1, 2}) {  // alone, stacked, stacked and stacking
            std::vector<uint8_t> levels(static_cast<size_t>(width));
            std::vector<uint8_t> want(PackedLineBytes(width, f.bits)), got(want.size());
            std::vector<uint16_t> wantStack = stack, gotStack = stack;
            DitherLineWith(ProcessorBuild::kBaseline, format, line, tones.data(), levels.data(),
                           want.data(), mode ? wantStack.data() : nullptr, mode == 2);
            DitherLineWith(build, format, line, tones.data(), levels.data(), got.data(),
                           mode ? gotStack.data() : nullptr, mode == 2);
            ASSERT_EQ(got, want) << "line " << line << ", mode " << mode;
            ASSERT_EQ(gotStack, wantStack) << "line " << line << ", mode " << mode;
          }
        }
      }
    }
  }
  RecordProperty("builds beside the baseline", builds);
}

// A light tint directly under a solid bar or under paper white has its
// density from its first lines: no empty band while the diffusion gathers
// error, no crowded band after it (a dotted outline along every edge).
TEST(DiffusionHalftoner, ATintUnderSolidOrWhiteHasItsDensityFromItsFirstLine) {
  constexpr int kWidth = 1024, kBar = 24, kTint = 40;
  for (const PlaneFormatCase& f : {PlaneFormatCase{2, 1}, PlaneFormatCase{4, 2}}) {
    for (const uint16_t above : {uint16_t{65535}, uint16_t{0}}) {
      for (const double share : {0.02, 0.05, 0.95}) {
        SCOPED_TRACE(Describe(f) + (above ? ", under solid" : ", under white") + ", tint " +
                     std::to_string(share));
        // share of a step above the lowest level.
        const auto tint = static_cast<uint16_t>(share * 65535 / (f.levels - 1));
        const Halftoned h = Halftone(HalftoneMethod::Diffusion, FormatOf(kWidth, f), kBar + kTint,
                                     [&](int, int y) { return y < kBar ? above : tint; });
        int first = -1;
        double sum = 0;
        for (int y = kBar; y < kBar + 16; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            sum += h.At(x, y);
            if (first < 0 && h.At(x, y) > 0) first = y - kBar;
          }
        }
        const double density = sum / (16.0 * kWidth);  // in steps
        EXPECT_NEAR(density / share, 1, 0.25);
        EXPECT_GE(first, 0);
        EXPECT_LE(first, 3);
      }
    }
  }
}

// A line of only white and solid pixels is a fresh start: what comes below
// it does not depend on what was above it. Two pages that differ only above
// such lines (a random tint, another tint, nothing) lay the same dots below
// them, also when several such lines follow one another and when one of
// them is all white.
TEST(DiffusionHalftoner, ALineOfWhiteAndSolidForgetsEverythingAboveIt) {
  constexpr int kWidth = 301, kAbove = 12, kBreak = 3, kBelow = 20;
  const PlaneFormatCase f{4, 2};
  const HalftoneFormat format = FormatOf(kWidth, f, 5);
  std::mt19937 random(17);
  std::vector<uint16_t> noise(static_cast<size_t>(kWidth) * kAbove);
  for (uint16_t& t : noise)
    t = static_cast<uint16_t>(random());
  // Below: a tint with scattered white and solid pixels.
  auto below = [](int x, int y) -> uint16_t {
    if ((x * 7 + y * 3) % 29 == 0) return (x + y) % 2 ? 0 : 65535;
    return static_cast<uint16_t>(9000 + 180 * y + 40 * x);
  };
  for (const bool allWhite : {false, true}) {
    SCOPED_TRACE(allWhite ? "white lines between" : "white and solid lines between");
    auto page = [&](const std::function<uint16_t(int, int)>& above) {
      return Halftone(HalftoneMethod::Diffusion, format, kAbove + kBreak + kBelow,
                      [&](int x, int y) -> uint16_t {
                        if (y < kAbove) return above(x, y);
                        if (y < kAbove + kBreak) return !allWhite && x % 50 < 20 ? 65535 : 0;
                        return below(x, y - kAbove - kBreak);
                      });
    };
    const Halftoned a =
        page([&](int x, int y) { return noise[static_cast<size_t>(y) * kWidth + x]; });
    const Halftoned b = page([](int, int) -> uint16_t { return 30000; });
    const Halftoned c = page([](int, int) -> uint16_t { return 0; });
    const auto firstBelow = a.packed.begin() + kAbove + kBreak;
    EXPECT_TRUE(std::equal(firstBelow, a.packed.end(), b.packed.begin() + kAbove + kBreak));
    EXPECT_TRUE(std::equal(firstBelow, a.packed.end(), c.packed.begin() + kAbove + kBreak));
  }
}

// The columns along the page's left and right edges get their dots like any
// other: the error that would leave the line at its ends stays on it (lost,
// it starves the edges of a light tint into a sparse band).
TEST(DiffusionHalftoner, TheEdgeColumnsOfATintKeepItsDensity) {
  constexpr int kWidth = 96, kHeight = 400, kEdge = 3;
  for (const PlaneFormatCase& f : {PlaneFormatCase{2, 1}, PlaneFormatCase{4, 2}}) {
    for (const double share : {0.05, 0.2, 0.9}) {
      SCOPED_TRACE(Describe(f) + ", tint " + std::to_string(share) + " of a step");
      const auto tint = static_cast<uint16_t>(share * 65535 / (f.levels - 1));
      const Halftoned h = Halftone(HalftoneMethod::Diffusion, FormatOf(kWidth, f), kHeight,
                                   [&](int, int) { return tint; });
      double left = 0, right = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kEdge; ++x) {
          left += h.At(x, y);
          right += h.At(kWidth - 1 - x, y);
        }
      }
      EXPECT_NEAR(left / (kEdge * kHeight) / share, 1, 0.25) << "left";
      EXPECT_NEAR(right / (kEdge * kHeight) / share, 1, 0.25) << "right";
    }
  }
}

// The diffusion does not lock to the 64-pixel threshold tile (or any other
// period): a flat patch barely correlates with itself shifted by 64 or 128
// pixels across or down.
TEST(DiffusionHalftoner, FlatPatchesDoNotRepeat) {
  constexpr int kSize = 384, kSkip = 32;
  for (const double share : {0.1, 0.25, 0.5}) {
    SCOPED_TRACE(share);
    const auto tone = static_cast<uint16_t>(share * 65535);
    const Halftoned h = Halftone(HalftoneMethod::Diffusion, FormatOf(kSize, {2, 1}), kSize + kSkip,
                                 [&](int, int) { return tone; });
    double mean = 0;
    for (int y = kSkip; y < kSize + kSkip; ++y) {
      for (int x = 0; x < kSize; ++x)
        mean += h.At(x, y);
    }
    mean /= kSize * kSize;
    for (const int lag : {64, 128}) {
      for (const bool across : {true, false}) {
        double product = 0, square = 0;
        for (int y = kSkip; y + (across ? 0 : lag) < kSize + kSkip; ++y) {
          for (int x = 0; x + (across ? lag : 0) < kSize; ++x) {
            const double a = h.At(x, y) - mean;
            const double b = h.At(x + (across ? lag : 0), y + (across ? 0 : lag)) - mean;
            product += a * b;
            square += a * a;
          }
        }
        EXPECT_LT(std::abs(product / square), 0.05)
            << (across ? "across" : "down") << ", lag " << lag;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::host
