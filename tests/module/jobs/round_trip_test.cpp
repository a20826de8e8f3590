// SPDX-License-Identifier: Apache-2.0
// Round trips: random multi-page jobs in every colour mode, driven through
// the exports and read back by the independent stream decoder, give back
// every plane's pixels inside the ranges the host asked to be examined.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>

#include "corvane/stream_decoder.h"
#include "raster/plane_split.h"
#include "support/job_driver.h"

namespace corvane_test {
namespace {

namespace decode = corvane::decode;
using decode::Ink;

// The position of an ink in the list is its output plane number. An eight-entry list also marks
// the mode whose levels go through the split table in ExpectedValue.
struct ModeCase {
  const char* name;
  Settings settings;
  int sourcePlanes;
  int bitsPerPixel;
  std::vector<Ink> inks;  // the output planes, in order
};

// The eight-plane case has four source planes for its eight inks, so C2 at index 4 is compared
// with source plane 0, just as C at index 0 is.
std::vector<ModeCase> Modes(int16_t width) {
  return {
      {"R1 CMYk 1 bit", SettingsR1(width), 4, 1, {Ink::C, Ink::M, Ink::Y, Ink::k}},
      {"R2 CMYk 2 bits", SettingsR2(width), 4, 2, {Ink::C, Ink::M, Ink::Y, Ink::k}},
      {"R4 CMYk 4 bits", SettingsR4(width), 4, 4, {Ink::C, Ink::M, Ink::Y, Ink::k}},
      {"R5 K 1 bit", SettingsR5(width), 1, 1, {Ink::K}},
      {"R9 CMYK 1 bit", SettingsR9(width), 4, 1, {Ink::C, Ink::M, Ink::Y, Ink::K}},
      {"R13 CMYKk 2 bits", SettingsR13(width), 5, 2, {Ink::C, Ink::M, Ink::Y, Ink::K, Ink::k}},
      {"R16 eight planes",
       SettingsR16(width),
       4,
       4,
       {Ink::C, Ink::M, Ink::Y, Ink::k, Ink::C2, Ink::M2, Ink::Y2, Ink::k2}},
  };
}

// Pixels are packed from the high bits down. Pixel 5 at 2 bits lies in byte 5 / 4 = 1, at shift 8
// - 2 * (1 + 1) = 4, and is masked with 3.
int PixelOf(std::span<const uint8_t> bytes, int64_t pixel, int bits) {
  const int64_t perByte = 8 / bits;
  const auto byte = static_cast<size_t>(pixel / perByte);
  // Reading past the end gives 0, so a plane or line absent from the decoded page compares as
  // blank instead of reading out of bounds.
  if (byte >= bytes.size()) return 0;
  const int shift = 8 - bits * static_cast<int>(pixel % perByte + 1);
  return (bytes[byte] >> shift) & ((1 << bits) - 1);
}

// What the host sent for one plane of one line, and what it expects back.
struct SentLine {
  int32_t lineNumber;
  Bytes data;  // empty: null pointer
  // The examined pixels are start up to, but not including, end - tail.
  int16_t end, start, tail;
};

// Random lines with gaps, blank and null planes, partial ranges and runs.
class RandomPage {
 public:
  // The generator is held by reference so that successive pages continue one random sequence; a
  // copy would restart it. The mode must outlive this object too.
  RandomPage(std::mt19937& random, const ModeCase& mode, int16_t width)
      : random_(random), mode_(mode), width_(width) {}

  // Line numbers rise strictly, since the smallest step is 1. The result can be empty: with height
  // 10 and a first y of 25 the loop does not run, and the page is flushed without a line.
  std::vector<std::vector<SentLine>> Generate(int32_t height) {
    std::vector<std::vector<SentLine>> lines;
    int32_t y = static_cast<int32_t>(Uniform(0, 40));
    while (y < height) {
      std::vector<SentLine> planes;
      for (int p = 0; p < mode_.sourcePlanes; ++p)
        planes.push_back(Plane(y));
      lines.push_back(std::move(planes));
      // Mostly consecutive lines, sometimes gaps within or across block rows.
      const int kind = static_cast<int>(Uniform(0, 9));
      // With 16 lines to a block row, a step of 17 or more must leave the row, while a shorter one
      // may stay in it: 3 + 5 = 8 is still in row 0, 3 + 17 = 20 is in row 1.
      y += kind < 6   ? 1
           : kind < 8 ? static_cast<int32_t>(Uniform(2, 20))
                      : static_cast<int32_t>(Uniform(17, 120));
    }
    return lines;
  }

 private:
  int64_t Uniform(int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(random_);
  }

  // The shape drawn from 0 to 9 picks the content: 0 null, 1 zeros, 2 sparse, 3 and 4 medium, 5
  // and up dense. Shapes 4 and 6 hold a level over several pixels; 7 to 9 narrow the examined
  // range.
  SentLine Plane(int32_t y) {
    SentLine line{y, {}, width_, 0, 0};
    const int shape = static_cast<int>(Uniform(0, 9));
    if (shape == 0) return line;  // null data
    const int bits = mode_.bitsPerPixel;
    const size_t bytes = static_cast<size_t>((width_ * bits + 7) / 8);
    line.data.assign(bytes, 0);
    if (shape == 1) return line;  // all zero
    if (shape >= 7) {             // a partial examined range
      // The range cannot become empty: start is at most half the width and tail at most half of
      // what remains. Width 10 with start 5 allows a tail of 2, leaving pixels 5 to 7. Ink may
      // still fall outside the range, where it is not compared.
      line.start = static_cast<int16_t>(Uniform(0, width_ / 2));
      line.tail = static_cast<int16_t>(Uniform(0, (width_ - line.start) / 2));
    }
    // A level must fit in its pixel, or the OR below would spill into the neighbour. Quality 0
    // gives 15, the same limit as the formula for 4 bits.
    const int maxLevel = mode_.settings.quality == 0 ? 15 : (1 << bits) - 1;
    const double density = shape == 2 ? 0.02 : shape <= 4 ? 0.3 : 0.9;
    const bool runs = shape == 4 || shape == 6;
    int level = static_cast<int>(Uniform(1, maxLevel));
    // Ink is confined to first..last, which leaves blank margins of random width for the encoder
    // to skip.
    const int64_t first = Uniform(0, width_ - 1), last = Uniform(first, width_ - 1);
    for (int64_t x = first; x <= last; ++x) {
      // In a run the level is redrawn about once in 16 pixels. The density test below still drops
      // single pixels, so runs can have holes.
      if (!runs || Uniform(0, 15) == 0) level = static_cast<int>(Uniform(0, maxLevel));
      if (std::bernoulli_distribution(density)(random_)) {
        const int perByte = 8 / bits;
        // OR is enough because the bytes start at zero and x visits a pixel once. Level 3 at x = 5
        // with 2 bits sets 0x30 in byte 1.
        line.data[static_cast<size_t>(x / perByte)] |=
            static_cast<uint8_t>(level << (8 - bits * (x % perByte + 1)));
      }
    }
    return line;
  }

  std::mt19937& random_;
  const ModeCase& mode_;
  int16_t width_;
};

// The value output plane `plane` shows for a source pixel of `level`.
int ExpectedValue(const ModeCase& mode, int plane, int level) {
  if (mode.inks.size() != 8) return level;
  return level < corvane::LevelLimit[plane] ? corvane::SplitTable[plane][level] : 0;
}

// A fixed seed repeats the same jobs, though the distributions may draw other numbers under
// another standard library. The trace names mode, job and width to find a failing case.
void RunRoundTrips(uint32_t seed, int jobs) {
  std::mt19937 random(seed);
  for (int job = 0; job < jobs; ++job) {
    const auto width = static_cast<int16_t>(std::uniform_int_distribution<int>(1, 900)(random));
    for (const ModeCase& mode : Modes(width)) {
      SCOPED_TRACE(testing::Message() << mode.name << " job " << job << " width " << width);
      // A job calls InitTwo once, then InitPart, its lines and Flush for each page. The stream is
      // decoded after the last page, so the sent lines are kept until then.
      JobDriver driver(mode.settings);
      ASSERT_EQ(driver.InitTwo(), ResultOk);
      const int pages = std::uniform_int_distribution<int>(1, 3)(random);
      std::vector<std::vector<std::vector<SentLine>>> sent;
      for (int page = 0; page < pages; ++page) {
        ASSERT_EQ(driver.InitPart(), ResultOk);
        RandomPage generator(random, mode, width);
        sent.push_back(generator.Generate(std::uniform_int_distribution<int>(1, 200)(random)));
        for (std::vector<SentLine>& line : sent.back()) {
          LineBuilder builder;
          builder.lineNumber = line[0].lineNumber;
          for (SentLine& plane : line) {
            builder.lines.push_back(plane.data);
            builder.ends.push_back(plane.end);
            builder.starts.push_back(plane.start);
            builder.tails.push_back(plane.tail);
          }
          // LineBuilder copies the bytes; the eight-plane mode cleans them
          // in place, which is the module's business, not the comparison's.
          ASSERT_EQ(driver.Produce(builder.Build()), ResultOk);
        }
        ASSERT_EQ(driver.Flush(), ResultOk);
      }
      ASSERT_TRUE(driver.problems().empty()) << driver.problems().front();

      const decode::DecodeResult result = decode::DecodeStream(driver.stream());
      ASSERT_TRUE(result.ok) << result.error << " at " << result.errorOffset;
      // A page for which no line was generated must still appear in the stream, or the counts
      // differ.
      ASSERT_EQ(result.pages.size(), static_cast<size_t>(pages));
      for (int page = 0; page < pages; ++page) {
        const decode::Page& decoded = result.pages[static_cast<size_t>(page)];
        EXPECT_EQ(decoded.linesPerBlock, 16);
        for (size_t plane = 0; plane < mode.inks.size(); ++plane) {
          const decode::Plane* planeData = decoded.FindPlane(mode.inks[plane]);
          // The modulo maps output planes back to their source: output 5 of the eight-plane mode
          // comes from source 1. In the other modes it changes nothing.
          const int source = static_cast<int>(plane % static_cast<size_t>(mode.sourcePlanes));
          for (const std::vector<SentLine>& line : sent[static_cast<size_t>(page)]) {
            const SentLine& s = line[static_cast<size_t>(source)];
            std::span<const uint8_t> back;
            if (planeData != nullptr) back = planeData->LineBytes(s.lineNumber);
            for (int64_t x = s.start; x < s.end - s.tail; ++x) {
              const int level = s.data.empty() ? 0 : PixelOf(s.data, x, mode.bitsPerPixel);
              const int want = ExpectedValue(mode, static_cast<int>(plane), level);
              const int got = PixelOf(back, x, mode.bitsPerPixel);
              if (want != got) {
                // FAIL returns from this function, so the first wrong pixel ends the remaining
                // jobs as well.
                FAIL() << "page " << page << " plane " << plane << " line " << s.lineNumber
                       << " pixel " << x << ": want " << want << " got " << got;
              }
            }
          }
        }
      }
    }
  }
}

TEST(RoundTrip, RandomJobsInEveryColourModeDecodeToTheirPixels) {
  RunRoundTrips(20261220, 6);
}

TEST(RoundTrip, NarrowAndWideLines) {
  // The widths sit around byte limits: 7, 8 and 9 pixels at 1 bit take 1, 1 and 2 bytes. Here the
  // stream must decode to one page; pixels are not compared.
  for (int16_t width : {1, 2, 3, 7, 8, 9, 255, 256, 257, 4096}) {
    SCOPED_TRACE(width);
    for (const ModeCase& mode : Modes(width)) {
      JobDriver driver(mode.settings);
      ASSERT_EQ(driver.InitTwo(), ResultOk);
      ASSERT_EQ(driver.InitPart(), ResultOk);
      const size_t bytes = static_cast<size_t>((width * mode.bitsPerPixel + 7) / 8);
      // Padding bits are set too: at width 3 and 1 bit, the low five bits of the byte lie past the
      // last pixel.
      Bytes full(bytes, 0xFF);
      LineBuilder builder;
      for (int p = 0; p < mode.sourcePlanes; ++p) {
        builder.lines.push_back(full);
        builder.ends.push_back(width);
      }
      ASSERT_EQ(driver.Produce(builder.Build()), ResultOk);
      ASSERT_EQ(driver.Flush(), ResultOk);
      const decode::DecodeResult result = decode::DecodeStream(driver.stream());
      ASSERT_TRUE(result.ok) << result.error;
      ASSERT_EQ(result.pages.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace corvane_test
