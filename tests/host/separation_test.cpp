// SPDX-License-Identifier: Apache-2.0
// Colour separation, for every colour mode and pixel format: white prints
// nothing, each primary and secondary goes only to its inks, grey ramps
// never lose ink as they darken, the total ink limit holds, device CMYK
// comes out as given (through the tone curves), monochrome prints only in
// black, profiles go through Little CMS, and bad input is refused.
#include "corvane/host/separation.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/host/tone_curves.h"
#include "host/colour_data.h"

namespace corvane::host {
namespace {

// One mode of each colour mode, from the catalogue.
PrintMode ModeOf(int colourMode) {
  // Takes the first Family::A entry with the wanted colour mode, so catalogue order decides which
  // mode the tests run on. When none matches, the failure is recorded but the test goes on with a
  // default PrintMode, because a function that returns a value cannot use the ASSERT macros.
  for (const CatalogueEntry& entry : Catalogue(Family::A)) {
    if (entry.mode.colourMode == colourMode) return entry.mode;
  }
  ADD_FAILURE() << "no colour mode " << colourMode;
  return {};
}

// The tests rely on the planes of these modes: mode 2 has black K alone, modes 1 and 5 carry their
// black on k, mode 3 has C, M, Y, K as planes 0 to 3, and mode 4 adds k as plane 4 after K. Tests
// that look at the colour inks leave mode 2 out.
constexpr int kEveryColourMode[] = {1, 2, 3, 4, 5};
constexpr PixelFormat kEveryFormat[] = {PixelFormat::Gray8, PixelFormat::Gray16,
                                        PixelFormat::Rgb8,  PixelFormat::Rgb16,
                                        PixelFormat::Cmyk8, PixelFormat::Cmyk16};

// A line of pixels, each given as samples on 0 .. 65535 (8-bit formats keep
// the high byte).
std::vector<uint8_t> PixelLine(PixelFormat format, const std::vector<std::vector<uint32_t>>& px) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint32_t>& pixel : px) {
    for (const uint32_t sample : pixel) {
      // An 8-bit format drops the low byte, so 128 * 257 = 0x8080 becomes 0x80 and anything below
      // 0x100 becomes 0. Tests that compare with exact values must therefore widen the kept byte
      // again, as (s >> 8) * 257.
      if (BytesPerSampleOf(format) == 1) {
        bytes.push_back(static_cast<uint8_t>(sample >> 8));
      } else {
        // The sample is narrowed to 16 bits before the copy, so that memcpy takes the two bytes
        // that hold the value. They land in the host's own byte order, low byte first on a
        // little-endian machine.
        const auto value = static_cast<uint16_t>(sample);
        uint8_t two[2];
        std::memcpy(two, &value, 2);
        bytes.push_back(two[0]);
        bytes.push_back(two[1]);
      }
    }
  }
  return bytes;
}

// The ink amounts of one line: planes[p][x].
struct Separated {
  // The outer index is the mode's source plane, not the Ink value; PlaneOf turns an ink into that
  // index.
  std::vector<std::vector<uint16_t>> planes;
  uint32_t Total(int x) const {
    // Summed in 32 bits because several full planes pass 65535: the five planes of colour mode 4
    // could reach 5 * 65535 = 327675.
    uint32_t total = 0;
    for (const auto& plane : planes)
      total += plane[static_cast<size_t>(x)];
    return total;
  }
};

Separated Separate(const PrintMode& mode, PixelFormat format, const std::vector<uint8_t>& line,
                   const ColourOptions& options = {}) {
  // The width follows from the bytes: six bytes of Rgb8 at 3 bytes a pixel make 2 pixels. The
  // format must be a known one, since LineBytesOf gives 0 for an unknown one and this would divide
  // by it.
  const int width = static_cast<int>(line.size() / LineBytesOf(format, 1));
  std::string error;
  std::unique_ptr<Separator> separator = MakeSeparator(mode, format, width, options, &error);
  EXPECT_TRUE(separator) << error;
  Separated out;
  // The planes start at 0xBEEF (48879) rather than 0, so a sample that SeparateLine leaves
  // unwritten fails the checks for no ink instead of passing them by luck.
  out.planes.assign(static_cast<size_t>(mode.sourcePlaneCount),
                    std::vector<uint16_t>(static_cast<size_t>(width), 0xBEEF));
  // After a failed MakeSeparator the planes still have their full size, so callers may index them;
  // the failure is already recorded and the marker values make later checks fail too.
  if (!separator) return out;
  // These pointers lead into out.planes, which must not be resized between here and the
  // SeparateLine call that writes through them.
  std::vector<uint16_t*> tones;
  for (auto& plane : out.planes)
    tones.push_back(plane.data());
  EXPECT_TRUE(separator->SeparateLine(line.data(), line.size(), tones.data(), &error)) << error;
  return out;
}

// The plane of an ink in a mode, or -1.
int PlaneOf(const PrintMode& mode, Ink ink) {
  // Callers that may meet a mode without the ink must test for -1 before they cast to size_t,
  // where it would turn into a huge index.
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    if (mode.planes[static_cast<size_t>(p)].ink == ink) return p;
  }
  return -1;
}

std::string What(int colourMode, PixelFormat format, bool mono = false) {
  return "colour mode " + std::to_string(colourMode) + ", " + std::string(PixelFormatName(format)) +
         (mono ? ", monochrome" : "");
}

std::vector<uint32_t> White(PixelFormat format) {
  // CMYK samples are amounts of ink, so white is all zeros; Gray and RGB samples are amounts of
  // light, so white is the largest value in each channel.
  if (ChannelsOf(format) == 4) return {0, 0, 0, 0};
  return std::vector<uint32_t>(static_cast<size_t>(ChannelsOf(format)), 65535);
}

TEST(Separation, WhitePrintsNothing) {
  for (const int colourMode : kEveryColourMode) {
    for (const PixelFormat format : kEveryFormat) {
      // Monochrome is tried with each mode and format as well, 5 * 6 * 2 = 60 cases, since it
      // takes another way from pixel to ink than colour does.
      for (const bool mono : {false, true}) {
        SCOPED_TRACE(What(colourMode, format, mono));
        ColourOptions options;
        options.monochrome = mono;
        const Separated out = Separate(ModeOf(colourMode), format,
                                       PixelLine(format, {White(format), White(format)}), options);
        for (const auto& plane : out.planes)
          EXPECT_EQ(plane, std::vector<uint16_t>(2, 0));
      }
    }
  }
}

TEST(Separation, EachPrimaryAndSecondaryGoesOnlyToItsInks) {
  struct Colour {
    const char* name;
    std::vector<uint32_t> rgb;
    std::vector<Ink> inks;
  };
  // Primaries here are those of ink: cyan is RGB without red, so (0, 65535, 65535) must reach C
  // alone. Half red checks that a colour lighter than full strength also stays off the other inks.
  const Colour colours[] = {
      {"cyan", {0, 65535, 65535}, {Ink::C}},
      {"magenta", {65535, 0, 65535}, {Ink::M}},
      {"yellow", {65535, 65535, 0}, {Ink::Y}},
      {"red", {65535, 0, 0}, {Ink::M, Ink::Y}},
      {"green", {0, 65535, 0}, {Ink::C, Ink::Y}},
      {"blue", {0, 0, 65535}, {Ink::C, Ink::M}},
      {"half red", {65535, 32768, 32768}, {Ink::M, Ink::Y}},
  };
  // Colour mode 2 is left out because it has no C, M or Y plane that could take these colours.
  for (const int colourMode : {1, 3, 4, 5}) {
    const PrintMode mode = ModeOf(colourMode);
    for (const PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Rgb16}) {
      for (const Colour& colour : colours) {
        SCOPED_TRACE(What(colourMode, format) + ", " + colour.name);
        const Separated out = Separate(mode, format, PixelLine(format, {colour.rgb}));
        for (int p = 0; p < mode.sourcePlaneCount; ++p) {
          const Ink ink = mode.planes[static_cast<size_t>(p)].ink;
          const bool wanted =
              std::find(colour.inks.begin(), colour.inks.end(), ink) != colour.inks.end();
          // A wanted ink must pass 10000 of 65535, about 15 %, which leaves the exact amount free.
          // An unwanted one must be exactly 0, and that covers the black planes too: none of these
          // colours may bring in black.
          if (wanted) {
            EXPECT_GT(out.planes[static_cast<size_t>(p)][0], 10000) << InkLetter(ink);
          } else {
            EXPECT_EQ(out.planes[static_cast<size_t>(p)][0], 0) << InkLetter(ink);
          }
        }
      }
    }
  }
}

TEST(Separation, GreyRampsNeverLoseInkAsTheyDarken) {
  for (const int colourMode : kEveryColourMode) {
    const PrintMode mode = ModeOf(colourMode);
    for (const PixelFormat format :
         {PixelFormat::Gray8, PixelFormat::Gray16, PixelFormat::Rgb8, PixelFormat::Rgb16}) {
      for (const bool mono : {false, true}) {
        SCOPED_TRACE(What(colourMode, format, mono));
        // From white to black in steps that reach every 8-bit value.
        std::vector<std::vector<uint32_t>> ramp;
        // With 256 steps the value falls by 65535 / 255 = 257 each time, so the high byte goes
        // 255, 254, 253 and so on. The 16-bit ramp takes 4097 steps of about 16, fine enough to
        // show dips between the 8-bit levels.
        const int steps = BytesPerSampleOf(format) == 1 ? 256 : 4097;
        for (int i = 0; i < steps; ++i) {
          // The product stays inside a 32-bit int: the largest is 4096 * 65535 = 268431360. The
          // last step gives exactly 0, which the check for full black at the end of the ramp
          // needs.
          const uint32_t v = 65535 - static_cast<uint32_t>(i * 65535 / (steps - 1));
          ramp.push_back(std::vector<uint32_t>(static_cast<size_t>(ChannelsOf(format)), v));
        }
        ColourOptions options;
        options.monochrome = mono;
        const Separated out = Separate(mode, format, PixelLine(format, ramp), options);
        for (int p = 0; p < mode.sourcePlaneCount; ++p) {
          const auto& plane = out.planes[static_cast<size_t>(p)];
          for (int x = 1; x < steps; ++x) {
            // Each plane is checked by itself, not the sum, so in colour mode 4 the k plane may
            // not drop back at the point where K starts to take over.
            ASSERT_GE(plane[static_cast<size_t>(x)], plane[static_cast<size_t>(x - 1)])
                << "ink " << InkLetter(mode.planes[static_cast<size_t>(p)].ink) << " at step " << x;
          }
        }
        // Black at the end is full black ink.
        const int blackPlane = PlaneOf(mode, colourMode == 1 || colourMode == 5 ? Ink::k : Ink::K);
        EXPECT_EQ(out.planes[static_cast<size_t>(blackPlane)].back(), 65535);
      }
    }
  }
}

TEST(Separation, TotalInkLimitHolds) {
  // A fixed seed gives the same pixels on each run, so a failing pixel number can be looked up
  // again.
  std::minstd_rand random(7);
  for (const int colourMode : kEveryColourMode) {
    const PrintMode mode = ModeOf(colourMode);
    for (const PixelFormat format : kEveryFormat) {
      // A limit of 0 stands for the mode's own default, read from kDefaultInkLimitPercent below;
      // the other three are limits a caller sets.
      for (const int limit : {0, 50, 150, 220}) {
        SCOPED_TRACE(What(colourMode, format) + ", limit " + std::to_string(limit));
        std::vector<std::vector<uint32_t>> pixels;
        for (int i = 0; i < 500; ++i) {
          std::vector<uint32_t> pixel;
          // About one sample in three is pushed to its darkest value, 65535 for CMYK and 0 for
          // Gray and RGB, so that many pixels ask for more ink than the limit allows. Evenly
          // random samples would seldom do that.
          for (int c = 0; c < ChannelsOf(format); ++c)
            pixel.push_back(random() % 3 == 0 ? (ChannelsOf(format) == 4 ? 65535u : 0u)
                                              : static_cast<uint32_t>(random() % 65536));
          pixels.push_back(pixel);
        }
        // The last pixel is the heaviest one the format can hold, four full inks for CMYK and
        // black for the rest, so the limit is tested at its extreme whatever the random pixels
        // were.
        pixels.push_back(std::vector<uint32_t>(static_cast<size_t>(ChannelsOf(format)),
                                               ChannelsOf(format) == 4 ? 65535 : 0));
        ColourOptions options;
        options.totalInkLimitPercent = limit;
        const Separated out = Separate(mode, format, PixelLine(format, pixels), options);
        const int percent =
            limit ? limit : colour_data::kDefaultInkLimitPercent[static_cast<size_t>(colourMode)];
        // Percent counts one full ink as 100, so 150 % is 150 * 65535 / 100 = 98302 after the
        // division cuts the half. The check below has no tolerance: a separation that rounds its
        // scaled inks up can fail it by one.
        const uint32_t most = static_cast<uint32_t>(percent * 65535 / 100);
        for (size_t x = 0; x < pixels.size(); ++x)
          ASSERT_LE(out.Total(static_cast<int>(x)), most) << "pixel " << x;
      }
    }
  }
}

TEST(Separation, InkLimitTakesColoursBeforeBlack) {
  const PrintMode mode = ModeOf(3);
  ColourOptions options;
  // Four full inks ask for 400 %. At 200 % the budget is 131070; K keeps its 65535 and the other
  // 65535 is split over C, M and Y, 21845 each. The tolerance of 2 allows for rounding in the
  // split, but the total has to be exact.
  options.totalInkLimitPercent = 200;
  const Separated out =
      Separate(mode, PixelFormat::Cmyk16,
               PixelLine(PixelFormat::Cmyk16, {{65535, 65535, 65535, 65535}}), options);
  EXPECT_EQ(out.planes[3][0], 65535);  // K kept
  EXPECT_EQ(out.Total(0), 131070u);
  EXPECT_NEAR(out.planes[0][0], 65535 / 3, 2);
}

TEST(Separation, DeviceCmykComesOutAsGivenThroughTheToneCurves) {
  std::minstd_rand random(11);
  for (const int colourMode : {1, 3, 4, 5}) {
    const PrintMode mode = ModeOf(colourMode);
    for (const PixelFormat format : {PixelFormat::Cmyk8, PixelFormat::Cmyk16}) {
      SCOPED_TRACE(What(colourMode, format));
      std::vector<std::vector<uint32_t>> pixels;
      for (int i = 0; i < 1000; ++i) {
        std::vector<uint32_t> pixel;
        for (int c = 0; c < 4; ++c)
          pixel.push_back(static_cast<uint32_t>(random() % 65536));
        // The expected value is built from the 16-bit sample, so for Cmyk8 it must first be what
        // the separator can see: the high byte spread over 16 bits, such as 0xAB to 0xABAB.
        // Without this the exact comparison would fail on the lost low byte.
        if (format == PixelFormat::Cmyk8) {
          for (uint32_t& s : pixel)
            s = (s >> 8) * 257;
        }
        pixels.push_back(pixel);
      }
      ColourOptions options;
      options.totalInkLimitPercent = 400;  // no limit: the inks as given
      const Separated out = Separate(mode, format, PixelLine(format, pixels), options);
      // The K channel goes to the mode's black: k where the mode has no K.
      const Ink black = PlaneOf(mode, Ink::K) >= 0 ? Ink::K : Ink::k;
      const Ink inks[4] = {Ink::C, Ink::M, Ink::Y, black};
      for (size_t x = 0; x < pixels.size(); ++x) {
        for (int c = 0; c < 4; ++c) {
          const int plane = PlaneOf(mode, inks[c]);
          // Equality is exact, so the separator must use the very table that ToneCurveOf returns
          // and may not round before or after it.
          ASSERT_EQ(out.planes[static_cast<size_t>(plane)][x],
                    colour_data::ToneCurveOf(inks[c])(pixels[x][static_cast<size_t>(c)]))
              << "pixel " << x << " ink " << InkLetter(inks[c]);
        }
        if (colourMode == 4) {
          ASSERT_EQ(out.planes[4][x], 0);  // k stays empty
        }
      }
    }
  }
}

// Raw colour correction: device CMYK prints its own amounts with no tone
// curve and no ink limit (even at 400 % total), Gray its darkness on the
// mode's black alone, in every colour mode.
TEST(Separation, RawPrintsTheFileInksWithoutCurvesOrLimit) {
  std::minstd_rand random(5);
  for (const int colourMode : kEveryColourMode) {
    const PrintMode mode = ModeOf(colourMode);
    const int black = PlaneOf(mode, Ink::K) >= 0 ? PlaneOf(mode, Ink::K) : PlaneOf(mode, Ink::k);
    for (const PixelFormat format : kEveryFormat) {
      // RGB is skipped because its pixels hold no ink amounts that could be expected unchanged at
      // the output.
      if (ChannelsOf(format) == 3) continue;
      if (colourMode == 2 && ChannelsOf(format) == 4) continue;  // monochrome: luminance
      SCOPED_TRACE(What(colourMode, format));
      // The first pixel is four full inks, 400 % in all, which shows that no limit cuts it. For
      // the Gray formats its single remaining sample is white, and must print nothing.
      std::vector<std::vector<uint32_t>> pixels = {{65535, 65535, 65535, 65535}};
      for (int i = 0; i < 500; ++i) {
        std::vector<uint32_t> pixel;
        for (int c = 0; c < 4; ++c)
          pixel.push_back(static_cast<uint32_t>(random() % 65536));
        pixels.push_back(pixel);
      }
      for (auto& pixel : pixels) {
        // Pixels are drawn with four samples for each format and cut here to the format's
        // channels, so a Gray pixel keeps only the first.
        pixel.resize(static_cast<size_t>(ChannelsOf(format)));
        if (BytesPerSampleOf(format) == 1) {
          for (uint32_t& v : pixel)
            v = (v >> 8) * 257;
        }
      }
      ColourOptions options;
      options.correction = ColourCorrection::Raw;
      const Separated out = Separate(mode, format, PixelLine(format, pixels), options);
      for (size_t x = 0; x < pixels.size(); ++x) {
        const auto& pixel = pixels[x];
        for (int p = 0; p < mode.sourcePlaneCount; ++p) {
          const Ink ink = mode.planes[static_cast<size_t>(p)].ink;
          // Zero stays the expectation for a plane that no branch below claims, which in colour
          // mode 4 is k beside K.
          uint32_t expected = 0;
          if (ChannelsOf(format) == 1) {
            // Gray is light and ink is darkness, so the expected amount is the complement: 65535
            // gives 0 and 0 gives full black.
            expected = p == black ? 65535 - pixel[0] : 0;
          } else if (p == black) {
            expected = pixel[3];
          } else if (ink == Ink::C || ink == Ink::M || ink == Ink::Y) {
            // The Ink value serves as the channel index, which needs C, M and Y to be numbered 0,
            // 1 and 2 in the order of the CMYK samples. Renumbering the enum would break this
            // line.
            expected = pixel[static_cast<size_t>(ink)];
          }
          ASSERT_NEAR(out.planes[static_cast<size_t>(p)][x], expected, 1)
              << "pixel " << x << " ink " << InkLetter(ink);
        }
      }
    }
  }
}

// Other tests here build on these ends: white can come out as exactly 0 and black as exactly 65535
// only if each curve keeps both. The walk covers all 65536 inputs, so a single dip anywhere in a
// table is found.
TEST(Separation, ToneCurvesKeepNoInkAndFullInk) {
  for (const Ink ink : {Ink::C, Ink::M, Ink::Y, Ink::K, Ink::k}) {
    const CurveTable& curve = colour_data::ToneCurveOf(ink);
    EXPECT_EQ(curve(0), 0);
    EXPECT_EQ(curve(65535), 65535);
    for (uint32_t v = 1; v <= 65535; ++v)
      ASSERT_GE(curve(v), curve(v - 1)) << InkLetter(ink) << " at " << v;
  }
}

TEST(Separation, MonochromePrintsLuminanceOnBlackOnly) {
  // Green is lighter than red, red lighter than blue, at full strength.
  const std::vector<std::vector<uint32_t>> colours = {
      {0, 65535, 0}, {65535, 0, 0}, {0, 0, 65535}, {32768, 32768, 32768}};
  for (const int colourMode : kEveryColourMode) {
    const PrintMode mode = ModeOf(colourMode);
    SCOPED_TRACE(What(colourMode, PixelFormat::Rgb8, true));
    ColourOptions options;
    options.monochrome = true;
    const Separated out =
        Separate(mode, PixelFormat::Rgb8, PixelLine(PixelFormat::Rgb8, colours), options);
    for (const Ink colour : {Ink::C, Ink::M, Ink::Y}) {
      const int plane = PlaneOf(mode, colour);
      if (plane >= 0) {
        EXPECT_EQ(out.planes[static_cast<size_t>(plane)], std::vector<uint16_t>(4, 0));
      }
    }
    std::vector<uint32_t> black(4, 0);
    for (size_t x = 0; x < 4; ++x) {
      // The two blacks are added up because the mode may print on K, on k or on both; the order of
      // lightness need only hold for the sum.
      for (const Ink ink : {Ink::K, Ink::k}) {
        const int plane = PlaneOf(mode, ink);
        if (plane >= 0) black[x] += out.planes[static_cast<size_t>(plane)][x];
      }
    }
    // The order of the colours is green, red, blue, so lighter colours must print less black than
    // darker ones. The last check makes sure that even green, the lightest, is not taken for
    // paper.
    EXPECT_LT(black[0], black[1]);
    EXPECT_LT(black[1], black[2]);
    EXPECT_GT(black[0], 0u);
  }
  // Colour mode 2 on its own prints luminance on K: grey 128 is its tone.
  const Separated grey =
      Separate(ModeOf(2), PixelFormat::Gray8, PixelLine(PixelFormat::Gray8, {{128 * 257}}));
  EXPECT_EQ(grey.planes[0][0], colour_data::ToneCurveOf(Ink::K)(65535 - 128 * 257));
  // Device CMYK in monochrome: its black and its colours darken K.
  const Separated cmyk =
      Separate(ModeOf(2), PixelFormat::Cmyk8,
               PixelLine(PixelFormat::Cmyk8, {{0, 0, 0, 65535}, {65535, 0, 0, 0}, {0, 0, 0, 0}}));
  // The three pixels are K alone, cyan alone and white. Full K must survive as full black, and
  // cyan must leave some grey instead of vanishing with its plane.
  EXPECT_EQ(cmyk.planes[0][0], 65535);
  EXPECT_GT(cmyk.planes[0][1], 0);
  EXPECT_EQ(cmyk.planes[0][2], 0);
}

TEST(Separation, FiveInkModeSharesBlackBetweenKAndSmallK) {
  const PrintMode mode = ModeOf(4);
  std::vector<std::vector<uint32_t>> greys;
  // Samples are light, so 0 is black and 65535 is paper. Monochrome keeps the colour inks out,
  // which leaves planes 3 (K) and 4 (k) to share the tone.
  for (const uint32_t v : {0u, 16384u, 32768u, 65535u})
    greys.push_back({v});
  ColourOptions options;
  options.monochrome = true;
  const Separated out =
      Separate(mode, PixelFormat::Gray16, PixelLine(PixelFormat::Gray16, greys), options);
  // Black: K full, k at half; light grey (a quarter black): k alone.
  EXPECT_EQ(out.planes[3][0], 65535);
  // Under full K the small black stays at half: its input is 32768, passed through its own curve.
  // At sample 32768 the tone is on k alone and K is still 0, so K comes in somewhere between that
  // grey and black.
  EXPECT_EQ(out.planes[4][0], colour_data::ToneCurveOf(Ink::k)(32768));
  EXPECT_EQ(out.planes[3][2], 0);
  EXPECT_GT(out.planes[4][2], 0);
  EXPECT_EQ(out.planes[3][3], 0);
  EXPECT_EQ(out.planes[4][3], 0);
}

// --- Black ink alone ----------------------------------------------------------

// The plane that carries a mode's black, and the black of colour mode 4's
// share (k at half when K is full).
int BlackPlaneOf(const PrintMode& mode) {
  return PlaneOf(mode, mode.colourMode == 1 || mode.colourMode == 5 ? Ink::k : Ink::K);
}

// The colour inks are tested for exactly 0, so black made partly of C, M and Y fails even at one
// unit. The options stay at their defaults, so this also fixes what a caller gets who asks for
// nothing.
TEST(Separation, BlackAndNeutralGreysPrintOnBlackAlone) {
  // Each neutral in every form it comes in; the colours under it are none.
  const struct {
    const char* what;
    PixelFormat format;
    std::vector<uint32_t> pixel;
    bool full;  // full black
  } cases[] = {
      {"RGB black", PixelFormat::Rgb8, {0, 0, 0}, true},
      {"RGB black, 16 bits", PixelFormat::Rgb16, {0, 0, 0}, true},
      {"Gray black", PixelFormat::Gray8, {0}, true},
      {"Gray black, 16 bits", PixelFormat::Gray16, {0}, true},
      {"RGB dark grey", PixelFormat::Rgb8, {0x2000, 0x2000, 0x2000}, false},
      {"RGB middle grey", PixelFormat::Rgb8, {0x8000, 0x8000, 0x8000}, false},
      {"RGB light grey", PixelFormat::Rgb16, {0xE000, 0xE000, 0xE000}, false},
      {"Gray light grey", PixelFormat::Gray8, {0xF000}, false},
  };
  for (const int colourMode : {1, 3, 4, 5}) {
    const PrintMode mode = ModeOf(colourMode);
    for (const auto& test : cases) {
      SCOPED_TRACE(What(colourMode, test.format) + ", " + test.what);
      const Separated out = Separate(mode, test.format, PixelLine(test.format, {test.pixel}));
      for (const Ink colour : {Ink::C, Ink::M, Ink::Y})
        EXPECT_EQ(out.planes[static_cast<size_t>(PlaneOf(mode, colour))][0], 0)
            << InkLetter(colour);
      const uint16_t black = out.planes[static_cast<size_t>(BlackPlaneOf(mode))][0];
      if (test.full) {
        EXPECT_EQ(black, 65535);
        // Only colour mode 4 has a plane 4 to read here; in the others that index would lie
        // outside the planes.
        if (colourMode == 4) {
          EXPECT_EQ(out.planes[4][0], colour_data::ToneCurveOf(Ink::k)(32768));
        }
      } else {
        // A light grey in colour mode 4 may have K at 0 and all its ink on k, so the sum of both
        // is what must be above zero. In the other modes the one black plane has to carry it.
        EXPECT_GT(black + (colourMode == 4 ? out.planes[4][0] : 0), 0);
      }
    }
  }
}

TEST(Separation, RichBlackKeepsColourUnderBlackOnlyWhenAskedFor) {
  // Uses colour mode 3, whose planes 0 to 2 are the colours and 3 is K. K must be full as with
  // black ink alone; the difference lies in the colours, which must each pass 10000 here and are
  // exactly 0 for black in the test before.
  ColourOptions rich;
  rich.black = BlackChoice::Rich;
  for (const PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Gray16}) {
    SCOPED_TRACE(PixelFormatName(format));
    const std::vector<uint8_t> black =
        PixelLine(format, {std::vector<uint32_t>(static_cast<size_t>(ChannelsOf(format)), 0)});
    const Separated out = Separate(ModeOf(3), format, black, rich);
    EXPECT_EQ(out.planes[3][0], 65535);
    for (int p = 0; p < 3; ++p)
      EXPECT_GT(out.planes[static_cast<size_t>(p)][0], 10000) << "plane " << p;
  }
  EXPECT_EQ(BlackChoiceByName("rich"), BlackChoice::Rich);
  EXPECT_EQ(BlackChoiceByName("ink"), BlackChoice::Ink);
  // An unknown name yields an empty optional rather than a fallback choice, so the caller can
  // report it.
  EXPECT_FALSE(BlackChoiceByName("deep").has_value());
  EXPECT_EQ(BlackChoiceName(BlackChoice::Ink), "ink");
}

TEST(Separation, FromGreyIntoColourTheInksChangeALittleAtEachStep) {
  // Ramps that leave the neutral axis one step at a time, at several
  // lightnesses and towards several hues: no ink, and no sum of inks (a
  // stand-in for lightness), jumps between neighbours, while the ramp's far
  // end is the ordinary separation's.
  const struct {
    const char* what;
    // The grey is an 8-bit level and the directions count levels per step, so (60, 1, -1, -1) goes
    // from (60, 60, 60) to (120, 0, 0) after 60 steps.
    uint32_t grey;
    int dr, dg, db;  // direction off the axis, per step
  } ramps[] = {
      {"dark grey towards red", 60, 1, -1, -1},     {"middle grey towards blue", 128, -1, -1, 1},
      {"light grey towards yellow", 200, 1, 1, -1}, {"black towards green", 0, 0, 1, 0},
      {"middle grey towards cyan", 128, -1, 0, 0},
  };
  for (const int colourMode : {1, 3, 4, 5}) {
    const PrintMode mode = ModeOf(colourMode);
    for (const auto& ramp : ramps) {
      for (const PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Rgb16}) {
        SCOPED_TRACE(What(colourMode, format) + ", " + ramp.what);
        std::vector<std::vector<uint32_t>> pixels;
        for (int step = 0; step <= 60; ++step) {
          // Works out a channel on the 8-bit scale and widens it by 257, so Rgb8 and Rgb16 get the
          // same colours. The clamp stops a ramp at the end of the range: 200 + 60 = 260 is held
          // at 255.
          const auto at = [&](int d) {
            return static_cast<uint32_t>(
                std::clamp(static_cast<int>(ramp.grey) + d * step, 0, 255) * 257);
          };
          pixels.push_back({at(ramp.dr), at(ramp.dg), at(ramp.db)});
        }
        const Separated out = Separate(mode, format, PixelLine(format, pixels));
        for (size_t x = 1; x < pixels.size(); ++x) {
          for (size_t p = 0; p < out.planes.size(); ++p) {
            // The 16-bit samples are promoted to int before the subtraction, so a fall gives a
            // negative number that abs can handle. The bound is 65535 / 20 = 3276, about 5 % of an
            // ink for one level of change.
            const int change = std::abs(out.planes[p][x] - out.planes[p][x - 1]);
            ASSERT_LT(change, 65535 / 20) << "plane " << p << " at step " << x;
          }
          // The totals are unsigned, so each is cast to int first; a falling total would otherwise
          // wrap to a huge number. The sum may move by less than 65535 / 12 = 5461, tighter than
          // several planes moving by their own bound at once.
          const int total = static_cast<int>(out.Total(static_cast<int>(x))) -
                            static_cast<int>(out.Total(static_cast<int>(x - 1)));
          ASSERT_LT(std::abs(total), 65535 / 12) << "total ink at step " << x;
        }
        // Sixty steps from the axis the treatment of neutrals must have faded out entirely: the
        // ramp's last pixel has to equal the same pixel separated with rich black, plane by plane
        // and without tolerance.
        ColourOptions rich;
        rich.black = BlackChoice::Rich;
        const Separated far = Separate(mode, format, PixelLine(format, {pixels.back()}), rich);
        for (size_t p = 0; p < out.planes.size(); ++p)
          EXPECT_EQ(out.planes[p].back(), far.planes[p][0]) << "plane " << p;
      }
    }
  }
}

TEST(Separation, RunsOfWhiteTakeTheInksOfWhiteAmongAnyPixels) {
  // Lines of white runs of every length (the separation finds them many
  // bytes at a time) between other pixels, some white in all but one byte:
  // each pixel's inks are those it has separated alone, on every road and
  // with a tone curve that puts ink even on white.
  std::minstd_rand random(11);
  // The points are input and output percentages, so {0, 4} puts 4 % of cyan, about 2621 of 65535,
  // where the separation asks for none. A shortcut that writes plain zeros for a run of white
  // would pass without these curves and fail with them.
  UserToneCurves inkOnWhite;
  inkOnWhite.ink[static_cast<size_t>(Ink::C)] = {{0, 4}, {100, 100}};
  inkOnWhite.ink[static_cast<size_t>(Ink::K)] = {{0, 2}, {100, 100}};
  for (const int colourMode : {1, 2, 4, 5}) {
    for (const PixelFormat format : kEveryFormat) {
      for (const bool mono : {false, true}) {
        for (const bool curves : {false, true}) {
          SCOPED_TRACE(What(colourMode, format, mono) + (curves ? ", ink on white" : ""));
          const PrintMode mode = ModeOf(colourMode);
          const std::vector<uint32_t> white = White(format);
          const uint32_t paper = white[0];
          std::vector<std::vector<uint32_t>> pixels;
          while (pixels.size() < 700) {
            // Runs are 0 to 39 pixels long, so they start and end at shifting byte offsets and
            // sometimes two other pixels stand side by side.
            const size_t whites = random() % 40;
            for (size_t i = 0; i < whites; ++i)
              pixels.push_back(white);
            std::vector<uint32_t> other = white;
            if (random() % 2) {
              // Changes one channel by a small step, such as 0xFE against 0xFF in Rgb8 or 0x01
              // against 0x00 in Cmyk8. A search that compares blocks of bytes must notice it and
              // end the run there.
              other[random() % other.size()] = paper ? 0xFE00 : 0x0100;  // all but one byte
            } else {
              for (uint32_t& sample : other)
                sample = static_cast<uint32_t>(random() % 65536);
            }
            pixels.push_back(other);
          }
          ColourOptions options;
          options.monochrome = mono;
          if (curves) options.toneCurves = inkOnWhite;
          const Separated line = Separate(mode, format, PixelLine(format, pixels), options);
          std::string error;
          // One separator of width 1 handles all the pixels in turn, so the comparison also needs
          // SeparateLine to carry nothing over from one call to the next.
          const auto one = MakeSeparator(mode, format, 1, options, &error);
          ASSERT_TRUE(one) << error;
          std::vector<uint16_t> alone(static_cast<size_t>(mode.sourcePlaneCount));
          std::vector<uint16_t*> tones;
          // The loop variable must be a reference: the pointers have to lead to the elements of
          // alone, not to a copy that is gone after each turn.
          for (uint16_t& tone : alone)
            tones.push_back(&tone);
          for (size_t x = 0; x < pixels.size(); ++x) {
            const std::vector<uint8_t> pixel = PixelLine(format, {pixels[x]});
            ASSERT_TRUE(one->SeparateLine(pixel.data(), pixel.size(), tones.data(), &error));
            for (size_t p = 0; p < line.planes.size(); ++p)
              ASSERT_EQ(line.planes[p][x], alone[p]) << "plane " << p << " pixel " << x;
          }
          // White's own inks, against a pixel one step from white that the
          // search for white does not take: the same but for that step.
          std::vector<uint32_t> nearWhite = white;
          // The near white is 0xFE00 for light samples and 0x0100 for ink amounts. Its inks may
          // differ from those of white by at most 700, about 1 % of the range, so the ink on white
          // from the curves must show in both.
          nearWhite[0] = paper ? 0xFF00 - 0x100 : 0x0100;
          const Separated ends =
              Separate(mode, format, PixelLine(format, {white, nearWhite}), options);
          for (size_t p = 0; p < ends.planes.size(); ++p)
            EXPECT_NEAR(ends.planes[p][0], ends.planes[p][1], 700) << "plane " << p;
        }
      }
    }
  }
}

// --- Profiles --------------------------------------------------------------

std::vector<uint8_t> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // The first call has no buffer and only reports the size; the second fills the buffer. The
  // profile is closed here, so a caller hands over its handle and must not use it again.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// A CMYK printer profile: Lab to CMYK by a plain complement (with black
// generation) for the perceptual intent, and the same made darker for the
// colorimetric one, so the intent shows in the inks.
cmsHPROFILE CmykPrinterProfile() {
  // The profile is built in memory and the caller owns the handle, here by passing it to
  // TemporaryFile, which closes it. It only has tables from Lab to ink, the direction a printer
  // profile is used in for output.
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 2.1);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  auto table = [](double darker) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 4);
    // The table has 9 grid points for each Lab channel, 9 * 9 * 9 = 729 nodes with four inks each;
    // Little CMS interpolates between them, so the inks of a pixel are near the formula and not
    // equal to it.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 3, 4, nullptr);
    // The sampler is a plain C callback and its lambda can capture nothing, so the factor travels
    // through the void pointer. A local is enough, because the sampling is finished when the call
    // returns.
    struct Cargo {
      double darker;
    } cargo{darker};
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* data) -> cmsInt32Number {
          const double dark = static_cast<Cargo*>(data)->darker;
          cmsCIELab lab;
          cmsLabEncoded2Float(&lab, in);
          const double l = std::clamp(lab.L / 100.0, 0.0, 1.0);
          double c = std::clamp(1 - l - lab.a / 300.0 + lab.b / 600.0, 0.0, 1.0);
          double m = std::clamp(1 - l + lab.a / 300.0 + lab.b / 600.0, 0.0, 1.0);
          double y = std::clamp(1 - l - lab.b / 200.0, 0.0, 1.0);
          // Half of what the three colours share moves to black. For L = 50 and a = b = 0, c, m
          // and y are 0.5, k becomes 0.25 and each colour keeps 0.25, 1.0 in all; the factor 1.3
          // makes that 0.325 each and 1.3 in all.
          const double k = std::min({c, m, y}) * 0.5;
          c -= k;
          m -= k;
          y -= k;
          const double v[4] = {c, m, y, k};
          for (int i = 0; i < 4; ++i)
            out[i] = static_cast<cmsUInt16Number>(std::clamp(v[i] * dark, 0.0, 1.0) * 65535);
          // A nonzero result tells Little CMS to go on to the next node; 0 would stop the
          // sampling.
          return 1;
        },
        &cargo, 0);
    // The pipeline owns the stage from here on, so freeing the pipeline frees the table with it.
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    return pipeline;
  };
  cmsPipeline* perceptual = table(1.0);
  cmsPipeline* colorimetric = table(1.3);
  // BToA0, BToA1 and BToA2 serve the perceptual, relative colorimetric and saturation intents.
  // Only BToA1 gets the darker table, so a wrong choice of intent shows as a different amount of
  // ink.
  cmsWriteTag(profile, cmsSigBToA0Tag, perceptual);
  cmsWriteTag(profile, cmsSigBToA1Tag, colorimetric);
  cmsWriteTag(profile, cmsSigBToA2Tag, perceptual);
  // cmsWriteTag stores its own copy of a pipeline, which is why one can go under two tags and both
  // can be freed before the profile is used.
  cmsPipelineFree(perceptual);
  cmsPipelineFree(colorimetric);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  return profile;
}

cmsHPROFILE GrayPrinterProfile() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  // The profile holds its own copy of the curve, so it can go now. Little CMS creates a grey
  // profile as a display profile, hence the change of device class to output.
  cmsFreeToneCurve(gamma);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  return profile;
}

// A file in the test's temporary directory, removed at the end.
class TemporaryFile {
 public:
  // The file of a profile, which this closes.
  explicit TemporaryFile(cmsHPROFILE profile) : TemporaryFile(std::vector<uint8_t>{}) {
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path_.c_str()));
    cmsCloseProfile(profile);
  }
  explicit TemporaryFile(const std::vector<uint8_t>& bytes) {
    // An empty TMPDIR counts as unset; otherwise the path would start at the root folder.
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/corvane_profile_XXXXXX";
    // mkstemp writes the final name over the six X in place, so path_ holds the real name only
    // after this call. The X must stay at the very end of the string.
    const int fd = mkstemp(path_.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(fd);
    }
  }
  // The file goes with the object, so the object has to outlive each MakeSeparator call that is
  // given its path.
  ~TemporaryFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Separation, PrinterProfileSeparatesThroughLittleCmsByIntent) {
  const TemporaryFile profile(CmykPrinterProfile());
  const PrintMode mode = ModeOf(3);
  const std::vector<uint8_t> line =
      PixelLine(PixelFormat::Rgb8, {{65535, 65535, 65535}, {32768, 32768, 32768}, {65535, 0, 0}});
  ColourOptions options;
  options.printerProfilePath = profile.path();
  // Four inks cannot pass 400 %, so the limit changes nothing and the darker table can show its
  // full difference in the totals.
  options.totalInkLimitPercent = 400;
  const Separated perceptual = Separate(mode, PixelFormat::Rgb8, line, options);
  options.intent = RenderingIntent::RelativeColorimetric;
  const Separated relative = Separate(mode, PixelFormat::Rgb8, line, options);
  // White stays (almost) free of ink; grey is inked; red has little cyan.
  for (const auto& plane : perceptual.planes)
    EXPECT_LT(plane[0], 700);
  EXPECT_GT(perceptual.Total(1), 20000u);
  // The line holds white, middle grey and red, so index 2 is red: its cyan must stay below a third
  // of its magenta.
  EXPECT_LT(perceptual.planes[0][2], perceptual.planes[1][2] / 3);
  // The colorimetric table is the darker one.
  EXPECT_GT(relative.Total(1), perceptual.Total(1) + 3000);
  // The profile's output is device CMYK: it differs from the built-in
  // separation.
  ColourOptions builtIn;
  // The same limit as in the runs with the profile, so any difference between the two results
  // comes from the profile.
  builtIn.totalInkLimitPercent = 400;
  const Separated own = Separate(mode, PixelFormat::Rgb8, line, builtIn);
  EXPECT_NE(own.planes, perceptual.planes);
}

// A user's curve takes the place of the ink's built-in curve (the other
// inks keep theirs), on device CMYK, and after a printer profile, whose
// output otherwise takes no built-in curve.
TEST(Separation, UserToneCurvesReplaceTheBuiltInOnes) {
  std::string error;
  // The points are input:output in percent. C is pulled down in the middle but still ends at full
  // ink; K runs straight to half. M and Y are not named and so keep the curve they would have
  // without user curves.
  const auto curves = ParseToneCurves("C 0:0 50:25 100:100\nK 0:0 100:50\n", &error);
  ASSERT_TRUE(curves) << error;
  const PrintMode mode = ModeOf(3);
  const std::vector<uint8_t> line = PixelLine(
      PixelFormat::Cmyk16, {{32768, 32768, 32768, 32768}, {65535, 65535, 0, 65535}, {0, 0, 0, 0}});
  ColourOptions options;
  options.totalInkLimitPercent = 400;
  options.toneCurves = *curves;
  const Separated out = Separate(mode, PixelFormat::Cmyk16, line, options);
  // Input 32768 is about 50 %, which C's curve turns into 25 %, 16383. K's straight line to 50 %
  // halves it to 16384, and full K comes out as 32768.
  EXPECT_NEAR(out.planes[0][0], 65535 / 4, 40);                          // C: its curve
  EXPECT_EQ(out.planes[1][0], colour_data::ToneCurveOf(Ink::M)(32768));  // M: built in
  EXPECT_NEAR(out.planes[static_cast<size_t>(PlaneOf(mode, Ink::K))][0], 16384, 40);  // K: half
  EXPECT_EQ(out.planes[0][1], 65535);
  EXPECT_NEAR(out.planes[static_cast<size_t>(PlaneOf(mode, Ink::K))][1], 32768, 2);
  for (const auto& plane : out.planes)
    EXPECT_EQ(plane[2], 0);

  // Through a printer profile: without user curves the profile's output
  // is printed as it is (the straight curve), with them through them.
  const TemporaryFile profile(CmykPrinterProfile());
  const std::vector<uint8_t> grey = PixelLine(PixelFormat::Rgb8, {{32768, 32768, 32768}});
  ColourOptions plain;
  plain.printerProfilePath = profile.path();
  plain.totalInkLimitPercent = 400;
  ColourOptions curved = plain;
  curved.toneCurves = *curves;
  const Separated straight = Separate(mode, PixelFormat::Rgb8, grey, plain);
  const Separated through = Separate(mode, PixelFormat::Rgb8, grey, curved);
  // Guards the comparison after it: with no cyan in the straight result there would be nothing for
  // the curve to lower. Magenta has no user curve, so it must match exactly.
  ASSERT_GT(straight.planes[0][0], 1000);
  EXPECT_LT(through.planes[0][0], straight.planes[0][0]);
  EXPECT_EQ(through.planes[1][0], straight.planes[1][0]);
}

TEST(Separation, GrayPrinterProfileServesMonochrome) {
  const TemporaryFile profile(GrayPrinterProfile());
  ColourOptions options;
  options.printerProfilePath = profile.path();
  const std::vector<uint8_t> line = PixelLine(PixelFormat::Gray8, {{65535}, {128 * 257}, {0}});
  const Separated out = Separate(ModeOf(2), PixelFormat::Gray8, line, options);
  const Separated plain = Separate(ModeOf(2), PixelFormat::Gray8, line);
  // White and black get a little room, below 300 and above 65000 of 65535, because the values pass
  // through the profile's conversion and may be rounded on the way.
  EXPECT_LT(out.planes[0][0], 300);
  EXPECT_GT(out.planes[0][2], 65000);
  // A gamma 1.8 grey needs less ink for sRGB's middle grey than sRGB does.
  EXPECT_NE(out.planes[0][1], plain.planes[0][1]);
}

TEST(Separation, InputProfileOfSrgbGivesTheSameInksAsNone) {
  // A profile of the space that pixels without a profile are taken to be in should change next to
  // nothing. The 800 allowed on each plane, about 1.2 %, covers the extra conversion.
  std::vector<uint8_t> srgb = Saved(cmsCreate_sRGBProfile());
  std::vector<std::vector<uint32_t>> pixels;
  std::minstd_rand random(3);
  for (int i = 0; i < 200; ++i)
    pixels.push_back({static_cast<uint32_t>(random() % 65536),
                      static_cast<uint32_t>(random() % 65536),
                      static_cast<uint32_t>(random() % 65536)});
  const std::vector<uint8_t> line = PixelLine(PixelFormat::Rgb16, pixels);
  ColourOptions options;
  options.inputProfile = srgb;
  const Separated viaProfile = Separate(ModeOf(3), PixelFormat::Rgb16, line, options);
  const Separated plain = Separate(ModeOf(3), PixelFormat::Rgb16, line);
  for (size_t p = 0; p < 4; ++p) {
    for (size_t x = 0; x < pixels.size(); ++x)
      ASSERT_NEAR(viaProfile.planes[p][x], plain.planes[p][x], 800) << "plane " << p;
  }
  // Monochrome: Little CMS's grey of the profile against our luminance
  // (lcms weighs the primaries as adapted to D50, so within 3 %).
  options.monochrome = true;
  ColourOptions monochrome;
  monochrome.monochrome = true;
  const Separated greyViaProfile = Separate(ModeOf(3), PixelFormat::Rgb16, line, options);
  const Separated grey = Separate(ModeOf(3), PixelFormat::Rgb16, line, monochrome);
  for (size_t x = 0; x < pixels.size(); ++x)
    ASSERT_NEAR(greyViaProfile.planes[3][x], grey.planes[3][x], 2000) << "pixel " << x;
  // Monochrome must empty the colour planes on the way through an input profile as well, exactly
  // and not just nearly.
  EXPECT_EQ(greyViaProfile.planes[0], std::vector<uint16_t>(pixels.size(), 0));
}

// A wide-gamut RGB profile (other primaries, gamma 2.2): its white and its
// black are not sRGB's exactly.
std::vector<uint8_t> WideRgbProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 5000);
  // Each entry is x, y and Y of the red, green and blue primaries. The green at (0.21, 0.71) lies
  // outside sRGB, so strong greens here have no exact match there.
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // One curve stands in all three slots, so it is freed once, after the profile has taken its own
  // copies.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return Saved(profile);
}

TEST(Separation, WhiteIsPaperAndBlackIsBlackThroughAnyProfileAndIntent) {
  const TemporaryFile printer(CmykPrinterProfile());
  const struct {
    const char* what;
    PixelFormat format;
    // An empty vector means no input profile, as in the case with the printer profile alone.
    std::vector<uint8_t> input;
    bool usePrinter;
  } cases[] = {
      {"a wide RGB input profile", PixelFormat::Rgb8, WideRgbProfile(), false},
      {"a wide RGB input profile, 16 bits", PixelFormat::Rgb16, WideRgbProfile(), false},
      {"a CMYK printer profile", PixelFormat::Rgb8, {}, true},
      {"a wide RGB input and a CMYK printer profile", PixelFormat::Rgb8, WideRgbProfile(), true},
  };
  for (const auto& test : cases) {
    // Absolute intent matters most here: by definition it does not map the source's white onto the
    // paper's, so the conversion alone can leave a tint. The test asks for exactly no ink on white
    // with it as with the rest.
    for (const RenderingIntent intent :
         {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric,
          RenderingIntent::Saturation, RenderingIntent::Absolute}) {
      for (const int colourMode : {1, 3, 4, 5}) {
        SCOPED_TRACE(What(colourMode, test.format) + ", " + test.what + ", intent " +
                     std::to_string(static_cast<int>(intent)));
        ColourOptions options;
        options.inputProfile = test.input;
        options.intent = intent;
        if (test.usePrinter) options.printerProfilePath = printer.path();
        const PrintMode mode = ModeOf(colourMode);
        const Separated out = Separate(
            mode, test.format, PixelLine(test.format, {{65535, 65535, 65535}, {0, 0, 0}}), options);
        for (const auto& plane : out.planes)
          EXPECT_EQ(plane[0], 0);
        // Black: with our separation, black ink alone at full; a printer
        // profile's black is the profile's to choose.
        if (!test.usePrinter) {
          // Index 1 is the black pixel. The profile's black need not convert to exact zeros, yet
          // the black ink must be exactly full and the colours exactly empty, as for RGB black
          // without a profile.
          EXPECT_EQ(out.planes[static_cast<size_t>(BlackPlaneOf(mode))][1], 65535);
          for (const Ink colour : {Ink::C, Ink::M, Ink::Y})
            EXPECT_EQ(out.planes[static_cast<size_t>(PlaneOf(mode, colour))][1], 0);
        }
      }
    }
  }
}

// Each pixel of `pixels`, separated in one line, against the same pixel
// separated alone (a line of one pixel, where no run is found).
void ExpectInksOfEachPixelAlone(const PrintMode& mode, PixelFormat format,
                                const std::vector<std::vector<uint32_t>>& pixels,
                                const ColourOptions& options) {
  const Separated line = Separate(mode, format, PixelLine(format, pixels), options);
  std::string error;
  const auto one = MakeSeparator(mode, format, 1, options, &error);
  // An ASSERT leaves only this helper and not the test that called it, so the caller goes on to
  // its next mode, format and setting.
  ASSERT_TRUE(one) << error;
  std::vector<uint16_t> alone(static_cast<size_t>(mode.sourcePlaneCount));
  std::vector<uint16_t*> tones;
  for (uint16_t& tone : alone)
    tones.push_back(&tone);
  for (size_t x = 0; x < pixels.size(); ++x) {
    const std::vector<uint8_t> pixel = PixelLine(format, {pixels[x]});
    ASSERT_TRUE(one->SeparateLine(pixel.data(), pixel.size(), tones.data(), &error));
    for (size_t p = 0; p < line.planes.size(); ++p)
      ASSERT_EQ(line.planes[p][x], alone[p]) << "plane " << p << " pixel " << x;
  }
}

TEST(Separation, RunsOfOnePixelTakeItsInksOnEveryRoad) {
  // Runs of one pixel (solid text, rules, fills) are separated once and
  // their inks copied: lines of runs of every length up to past the
  // separation's blocks of pixels, of colours, greys, black and white, and
  // runs that end in the last byte of a pixel, each pixel's inks those it
  // has alone, on every road and with every option that changes the inks.
  const TemporaryFile printer(CmykPrinterProfile());
  const std::vector<uint8_t> wide = WideRgbProfile();
  UserToneCurves curves;
  curves.ink[static_cast<size_t>(Ink::M)] = {{0, 3}, {50, 70}, {100, 100}};
  curves.ink[static_cast<size_t>(Ink::k)] = {{0, 0}, {40, 60}, {100, 100}};
  const struct {
    const char* what;
    // Each setting changes a fresh ColourOptions, so settings do not pile up from one case to the
    // next.
    std::function<void(ColourOptions&)> apply;
    bool rgbOnly;  // an RGB input profile
  } settings[] = {
      {"black ink", [](ColourOptions&) {}, false},
      {"rich black", [](ColourOptions& o) { o.black = BlackChoice::Rich; }, false},
      {"raw", [](ColourOptions& o) { o.correction = ColourCorrection::Raw; }, false},
      {"monochrome", [](ColourOptions& o) { o.monochrome = true; }, false},
      {"ink limit 150 %", [](ColourOptions& o) { o.totalInkLimitPercent = 150; }, false},
      {"tone curves", [&](ColourOptions& o) { o.toneCurves = curves; }, false},
      {"printer profile", [&](ColourOptions& o) { o.printerProfilePath = printer.path(); }, false},
      {"input profile", [&](ColourOptions& o) { o.inputProfile = wide; }, true},
  };
  // One generator runs through all the cases, so adding, removing or moving a setting changes the
  // pixels of those after it.
  std::minstd_rand random(29);
  for (const auto& setting : settings) {
    for (const PixelFormat format : kEveryFormat) {
      // MakeSeparator refuses an input profile whose colour space is not that of the pixels, so
      // the RGB profile can only go with the RGB formats.
      if (setting.rgbOnly && ChannelsOf(format) != 3) continue;
      for (const int colourMode : kEveryColourMode) {
        SCOPED_TRACE(What(colourMode, format) + ", " + setting.what);
        ColourOptions options;
        setting.apply(options);
        const size_t channels = static_cast<size_t>(ChannelsOf(format));
        std::vector<std::vector<uint32_t>> pixels;
        std::vector<uint32_t> previous = White(format);
        while (pixels.size() < 1100) {
          std::vector<uint32_t> pixel(channels);
          switch (random() % 6) {
            case 0:
              pixel = White(format);
              break;
            case 1:  // black
              pixel = channels == 4 ? std::vector<uint32_t>{0, 0, 0, 65535}
                                    : std::vector<uint32_t>(channels, 0);
              break;
            case 2: {  // a grey, or one a little off the neutral axis
              const auto grey = static_cast<uint32_t>(random() % 65536);
              // Adds 0, 0x300 or 0x600 to the grey for each channel, which is 0, 3 or 6 levels in
              // 8 bits. Some pixels are exactly neutral and others just off it, where the choice
              // between black ink and colours is made.
              for (size_t ch = 0; ch < channels; ++ch)
                pixel[ch] = std::min<uint32_t>(grey + (random() % 3) * 0x300u, 65535);
              break;
            }
            case 3:  // the pixel before but for its last byte
              pixel = previous;
              // Flips the lowest bit that the format keeps of the last channel. PixelLine drops
              // the low byte for 8-bit formats, so there the bit must be 0x0100; 0x0001 would
              // vanish and leave the pixel unchanged.
              pixel[channels - 1] ^= BytesPerSampleOf(format) == 1 ? 0x0100 : 0x0001;
              break;
            default:
              for (uint32_t& sample : pixel)
                sample = static_cast<uint32_t>(random() % 65536);
          }
          // Three runs in four are 1 to 12 pixels long and the rest up to 600, so both short runs
          // and ones that span many pixels occur in a line of at least 1100.
          const size_t length = random() % 4 == 0 ? 1 + random() % 600 : 1 + random() % 12;
          for (size_t i = 0; i < length; ++i)
            pixels.push_back(pixel);
          // Set once for each run, so a later draw of the last-byte case gives a run that touches
          // its neighbour and differs from it only in the last sample.
          previous = pixel;
        }
        ExpectInksOfEachPixelAlone(ModeOf(colourMode), format, pixels, options);
      }
    }
  }
}

// --- Bad input ---------------------------------------------------------------

TEST(Separation, RefusesBadInputWithAClearError) {
  const TemporaryFile junk(std::vector<uint8_t>(300, 0x5A));
  // A valid profile, but for RGB, and so of no use as a printer profile. All three files must live
  // until the loop ends, since the options in the table hold only their paths.
  const TemporaryFile rgbPrinter(cmsCreate_sRGBProfile());
  const TemporaryFile grayPrinter(GrayPrinterProfile());
  struct Case {
    const char* what;
    PrintMode mode;
    PixelFormat format;
    int width;
    ColourOptions options;
    const char* error;  // a part of the message
  };
  // Lets a table row build its options within an initialiser: the lambda changes a default
  // ColourOptions and the result is returned by value.
  auto with = [](auto change) {
    ColourOptions options;
    change(options);
    return options;
  };
  const Case cases[] = {
      {"zero width",
       ModeOf(1),
       PixelFormat::Rgb8,
       0,
       {},
       "width of 0 pixels is outside 1 .. 32767"},
      {"negative width", ModeOf(1), PixelFormat::Rgb8, -3, {}, "width of -3 pixels"},
      {"width past 32767", ModeOf(1), PixelFormat::Rgb8, 32768, {}, "width of 32768 pixels"},
      {"unknown pixel format",
       ModeOf(1),
       static_cast<PixelFormat>(17),
       10,
       {},
       "pixel format 17 is unknown"},
      {"no mode", PrintMode{}, PixelFormat::Rgb8, 10, {}, "not one the module prints"},
      {"negative ink limit", ModeOf(3), PixelFormat::Rgb8, 10,
       with([](ColourOptions& o) { o.totalInkLimitPercent = -1; }), "ink limit of -1 %"},
      {"input profile that does not load", ModeOf(3), PixelFormat::Rgb8, 10,
       with([](ColourOptions& o) {
         o.inputProfile = {1, 2, 3, 4};
       }),
       "the input's colour profile does not load"},
      {"input profile of another space", ModeOf(3), PixelFormat::Cmyk8, 10,
       with([](ColourOptions& o) { o.inputProfile = Saved(cmsCreate_sRGBProfile()); }),
       "is for RGB but the pixels are Cmyk8"},
      {"missing printer profile", ModeOf(3), PixelFormat::Rgb8, 10,
       with([](ColourOptions& o) { o.printerProfilePath = "/nonexistent/printer.icc"; }),
       "printer profile /nonexistent/printer.icc does not load: No such file"},
      {"printer profile that is a folder", ModeOf(3), PixelFormat::Rgb8, 10,
       with([](ColourOptions& o) { o.printerProfilePath = "/"; }), "does not load"},
      {"printer profile of junk", ModeOf(3), PixelFormat::Rgb8, 10,
       with([&](ColourOptions& o) { o.printerProfilePath = junk.path(); }), "does not load"},
      {"RGB printer profile", ModeOf(3), PixelFormat::Rgb8, 10,
       with([&](ColourOptions& o) { o.printerProfilePath = rgbPrinter.path(); }),
       "is for RGB; a printer profile is CMYK (colour) or Gray (monochrome)"},
      {"Gray printer profile for colour", ModeOf(1), PixelFormat::Rgb8, 10,
       with([&](ColourOptions& o) { o.printerProfilePath = grayPrinter.path(); }),
       "serves monochrome printing only"},
      {"raw with tone curves", ModeOf(3), PixelFormat::Cmyk8, 10, with([](ColourOptions& o) {
         o.correction = ColourCorrection::Raw;
         // This curve is the straight line and would change nothing, yet raw refuses it: what
         // counts is that a curve is given, not what it does.
         o.toneCurves.ink[0] = {{0, 0}, {100, 100}};
       }),
       "raw colour correction prints without tone curves"},
      {"raw with an ink limit", ModeOf(3), PixelFormat::Cmyk8, 10, with([](ColourOptions& o) {
         o.correction = ColourCorrection::Raw;
         o.totalInkLimitPercent = 200;
       }),
       "without an ink limit"},
      {"raw with a printer profile", ModeOf(3), PixelFormat::Rgb8, 10, with([&](ColourOptions& o) {
         o.correction = ColourCorrection::Raw;
         o.printerProfilePath = grayPrinter.path();
       }),
       "leave out the printer profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // A refusal is a null separator plus a message. EXPECT is used so that one wrong message does
    // not hide the remaining cases.
    EXPECT_FALSE(MakeSeparator(c.mode, c.format, c.width, c.options, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(Separation, RefusesAShortLine) {
  std::string error;
  std::unique_ptr<Separator> separator =
      MakeSeparator(ModeOf(3), PixelFormat::Rgb16, 10, {}, &error);
  ASSERT_TRUE(separator) << error;
  // Ten Rgb16 pixels need 10 * 3 * 2 = 60 bytes, so this line is one byte short.
  std::vector<uint8_t> line(59);
  std::vector<uint16_t> planes[4];
  uint16_t* tones[4];
  for (int p = 0; p < 4; ++p) {
    // The planes are filled with 7 so that a write during a refused call would show.
    planes[p].assign(10, 7);
    tones[p] = planes[p].data();
  }
  EXPECT_FALSE(separator->SeparateLine(line.data(), line.size(), tones, &error));
  EXPECT_EQ(error, "a line of 59 bytes is shorter than the 60 bytes of 10 Rgb16 pixels");
  EXPECT_FALSE(separator->SeparateLine(nullptr, 60, tones, &error));
  EXPECT_EQ(planes[0], std::vector<uint16_t>(10, 7));  // nothing written
  // The same separator must still work after two refusals. The pointer is taken again after the
  // resize, which may have moved the buffer.
  line.resize(60);
  EXPECT_TRUE(separator->SeparateLine(line.data(), line.size(), tones, &error));
}

TEST(Separation, NamesColourCorrections) {
  // Each name must lead back to its value. The lookup is exact, so a capital letter is enough to
  // make it fail.
  for (const ColourCorrection c : {ColourCorrection::Normal, ColourCorrection::Raw})
    EXPECT_EQ(ColourCorrectionByName(ColourCorrectionName(c)), c);
  EXPECT_EQ(ColourCorrectionName(ColourCorrection::Raw), "raw");
  EXPECT_FALSE(ColourCorrectionByName("Raw"));
  EXPECT_FALSE(ColourCorrectionByName("none"));
}

TEST(Separation, NamesFormatsAndIntents) {
  // Three pixels of four 2-byte samples make 24 bytes. No pixels and an unknown format both give
  // 0, so a caller that divides by the result has to check the format first.
  EXPECT_EQ(LineBytesOf(PixelFormat::Cmyk16, 3), 24u);
  EXPECT_EQ(LineBytesOf(PixelFormat::Gray8, 0), 0u);
  EXPECT_EQ(LineBytesOf(static_cast<PixelFormat>(9), 5), 0u);
  EXPECT_EQ(PixelFormatName(PixelFormat::Rgb8), "Rgb8");
  EXPECT_EQ(RenderingIntentByName("relative"), RenderingIntent::RelativeColorimetric);
  EXPECT_EQ(RenderingIntentByName("absolute"), RenderingIntent::Absolute);
  EXPECT_FALSE(RenderingIntentByName("vivid").has_value());
}

}  // namespace
}  // namespace corvane::host
