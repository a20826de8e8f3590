// SPDX-License-Identifier: Apache-2.0
// The PlaneMaker: what one line gives (a LineInput over the maker's own
// planes), that it is the separation followed by each plane's halftoner,
// that the output does not depend on the number of threads nor on the
// bands the lines are handed over in, that a new
// page starts afresh, that the shipped library prints what it makes (read
// back by the team's stream decoder), and its refusals.
#include "corvane/host/page_planes.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/stream_decoder.h"

namespace corvane::host {
namespace {

// Searches in catalogue order and gives a copy of the first match. A miss is a non-fatal failure,
// so the test runs on with an empty mode, which MakePlaneMaker refuses.
PrintMode ModeOf(int colourMode) {
  for (const CatalogueEntry& entry : Catalogue(Family::B)) {
    if (entry.mode.colourMode == colourMode) return entry.mode;
  }
  ADD_FAILURE() << "no colour mode " << colourMode;
  return {};
}

// Gives the whole entry, since the library test needs the codes beside the mode (media, quality,
// ink set, selectors) to ask the module for the same mode. A miss gives the first entry and
// reports nothing.
const CatalogueEntry& EntryOf(int colourMode) {
  for (const CatalogueEntry& entry : Catalogue(Family::B)) {
    if (entry.mode.colourMode == colourMode) return entry;
  }
  return Catalogue(Family::B).front();
}

// A page of RGB8 pixels: a gradient each way with some noise, and a white
// band, so that every plane has light, dark and empty parts.
std::vector<uint8_t> RgbLine(int width, int y) {
  std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
  // The noise is seeded from y alone, so the same width and y always give the same bytes. The
  // tests rely on this: they make a line again wherever they need it instead of keeping it. The
  // arithmetic is unsigned, so overflow wraps.
  uint32_t noise = static_cast<uint32_t>(y) * 2654435761u + 17;
  for (int x = 0; x < width; ++x) {
    noise = noise * 1664525u + 1013904223u;
    // Columns 256 .. 319 are white, then 576 .. 639, and so on every 320 pixels. A line of 256
    // pixels or fewer would have no white at all.
    const bool white = (x / 64) % 5 == 4;
    const auto at = static_cast<size_t>(x) * 3;
    // Runs from 0 to at most 254, as x stays below width: at width 700, x = 350 gives 127, and the
    // third channel then gives 128.
    line[at] = white ? 255 : static_cast<uint8_t>((x * 255) / width);
    line[at + 1] = white ? 255 : static_cast<uint8_t>((y * 7 + (noise >> 28)) & 0xFF);
    line[at + 2] = white ? 255 : static_cast<uint8_t>(255 - (x * 255) / width);
  }
  return line;
}

// The packed planes of every line of a page made by one maker.
std::vector<std::vector<std::vector<uint8_t>>> MakePage(PlaneMaker& maker, const PrintMode& mode,
                                                        int width, int lines) {
  // Indexed by line, then plane, then byte. MakePageInBands gives the same shape, so pages from
  // both can be compared with ==.
  std::vector<std::vector<std::vector<uint8_t>>> page;
  for (int y = 0; y < lines; ++y) {
    const std::vector<uint8_t> pixels = RgbLine(width, y);
    LineInput input;
    std::string error;
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does not
    // compile in a function that gives one.
    EXPECT_TRUE(maker.MakeLine(pixels.data(), pixels.size(), y, &input, &error)) << error;
    std::vector<std::vector<uint8_t>> planes;
    for (int p = 0; p < mode.sourcePlaneCount; ++p) {
      const size_t bytes = PackedLineBytes(width, mode.planes[static_cast<size_t>(p)].bitsPerPixel);
      // The pointer leads into the maker's own planes, so the bytes are copied out before the
      // maker is asked for its next line.
      const uint8_t* data = input.planeLines[p].data;
      planes.emplace_back(data, data + bytes);
    }
    page.push_back(planes);
  }
  return page;
}

TEST(PlaneMaker, GivesALineInputOverItsPlanes) {
  const PrintMode mode = ModeOf(4);
  std::string error;
  std::unique_ptr<PlaneMaker> maker =
      MakePlaneMaker(mode, PixelFormat::Rgb8, 301, PlaneMakerOptions{}, &error);
  ASSERT_TRUE(maker) << error;
  const std::vector<uint8_t> pixels = RgbLine(301, 3);
  LineInput input;
  // Fills the struct with a pattern that is neither zero nor null, so that the checks for 0 below
  // pass only if the maker writes those fields itself.
  std::memset(&input, 0xA5, sizeof input);
  ASSERT_TRUE(maker->MakeLine(pixels.data(), pixels.size(), 77, &input, &error)) << error;
  EXPECT_EQ(input.lineNumber, 77);
  EXPECT_EQ(input.reserved, 0);
  for (int p = 0; p < 5; ++p) {
    EXPECT_NE(input.planeLines[p].data, nullptr);
    // The end is in pixels, not in packed bytes.
    EXPECT_EQ(input.planeLines[p].end, 301);
    EXPECT_EQ(input.planeLines[p].start, 0);
    EXPECT_EQ(input.planeLines[p].tail, 0);
  }
  const std::unique_ptr<PlaneMaker> four =
      MakePlaneMaker(ModeOf(1), PixelFormat::Rgb8, 301, PlaneMakerOptions{}, &error);
  // The same LineInput is used again and still holds the five pointers of the maker above, so the
  // null expected in the last place shows that unused planes are cleared, not merely left alone.
  ASSERT_TRUE(four->MakeLine(pixels.data(), pixels.size(), 0, &input, &error)) << error;
  EXPECT_EQ(input.planeLines[4].data, nullptr);  // past the mode's planes
}

// The planes are the separation followed by the line halftoner of the
// mode's planes (all planes of a line halftoned together).
TEST(PlaneMaker, IsTheSeparationFollowedByTheLineHalftoner) {
  const PrintMode mode = ModeOf(3);
  const int width = 700;
  // Past one height of the threshold tile (64 lines).
  const int lines = 70;
  for (const HalftoneMethod method : {HalftoneMethod::Diffusion, HalftoneMethod::Ordered}) {
    SCOPED_TRACE(HalftoneMethodName(method));
    std::string error;
    PlaneMakerOptions options;
    options.halftone = method;
    std::unique_ptr<PlaneMaker> maker =
        MakePlaneMaker(mode, PixelFormat::Rgb8, width, options, &error);
    // Both sides run on default colour options, the maker through its PlaneMakerOptions. Changing
    // them on one side alone would make the inks differ before any halftoning.
    std::unique_ptr<Separator> separator =
        MakeSeparator(mode, PixelFormat::Rgb8, width, ColourOptions{}, &error);
    ASSERT_TRUE(maker && separator) << error;
    std::vector<HalftoneFormat> formats;
    std::vector<std::vector<uint16_t>> tones(4, std::vector<uint16_t>(width));
    std::vector<std::vector<uint8_t>> packed;
    std::vector<uint16_t*> toneLines;
    std::vector<uint8_t*> packedLines;
    for (int p = 0; p < 4; ++p) {
      const PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
      // The comparison is bit for bit, so these formats have to agree with the ones the maker
      // builds for itself, including the plane's index in the last field.
      formats.push_back({width, plane.levels, plane.bitsPerPixel, static_cast<uint32_t>(p)});
      packed.emplace_back(PackedLineBytes(width, plane.bitsPerPixel));
      toneLines.push_back(tones[static_cast<size_t>(p)].data());
      // The pointer stays good while `packed` grows: a reallocation moves the inner vectors, and a
      // moved vector keeps its heap buffer. Resizing an inner vector later would break it.
      packedLines.push_back(packed.back().data());
    }
    std::unique_ptr<LineHalftoner> halftoner = MakeLineHalftoner(method, formats);
    ASSERT_TRUE(halftoner);
    const auto page = MakePage(*maker, mode, width, lines);
    for (int y = 0; y < lines; ++y) {
      const std::vector<uint8_t> pixels = RgbLine(width, y);
      ASSERT_TRUE(separator->SeparateLine(pixels.data(), pixels.size(), toneLines.data(), &error));
      halftoner->HalftoneLine(toneLines.data(), packedLines.data());
      for (size_t p = 0; p < 4; ++p)
        ASSERT_EQ(page[static_cast<size_t>(y)][p], packed[p]) << "line " << y << " plane " << p;
    }
  }
}

TEST(PlaneMaker, GivesTheSamePlanesOnAnyNumberOfThreads) {
  for (const int colourMode : {3, 4, 5}) {
    for (const HalftoneMethod method : {HalftoneMethod::Diffusion, HalftoneMethod::Ordered}) {
      SCOPED_TRACE(testing::Message()
                   << "colour mode " << colourMode << ", " << HalftoneMethodName(method));
      const PrintMode mode = ModeOf(colourMode);
      const int width = 2000;
      std::vector<std::vector<std::vector<uint8_t>>> first;
      // One thread has to come first: its page becomes the reference for the other counts.
      for (const int threads : {1, 2, 3, 6}) {
        PlaneMakerOptions options;
        options.halftone = method;
        options.threads = threads;
        std::string error;
        std::unique_ptr<PlaneMaker> maker =
            MakePlaneMaker(mode, PixelFormat::Rgb8, width, options, &error);
        ASSERT_TRUE(maker) << error;
        const auto page = MakePage(*maker, mode, width, 24);
        // True only on the first pass, since a page of 24 lines is never empty afterwards.
        if (first.empty()) {
          first = page;
        } else {
          EXPECT_EQ(page, first) << threads << " threads";
        }
      }
    }
  }
}

// The planes of a page handed over in bands of the given sizes (cycled),
// each line of the band `pad` bytes longer than its pixels.
std::vector<std::vector<std::vector<uint8_t>>> MakePageInBands(PlaneMaker& maker,
                                                               const PrintMode& mode, int width,
                                                               int lines,
                                                               const std::vector<int>& bands,
                                                               size_t pad) {
  std::vector<std::vector<std::vector<uint8_t>>> page;
  const size_t lineBytes = static_cast<size_t>(width) * 3;
  const size_t stride = lineBytes + pad;
  // `y` counts lines and moves on by the size of each band, while `b` counts bands and picks the
  // next size.
  for (int y = 0, b = 0; y < lines; ++b) {
    // The last band is cut to the lines that are left. With 70 lines and sizes {1, 64, 7} the
    // bands are 1, 64 and 5. With 150 lines and {64} they are 64, 64 and 22.
    const int count = std::min(bands[static_cast<size_t>(b) % bands.size()], lines - y);
    // The last line has no padding after it, so this is the smallest buffer that holds the band: 5
    // lines of 1500 pixels with a pad of 7 take 4 * 4507 + 4500 = 22528 bytes. The padding holds
    // 0xA5, so a maker that took it for pixels would give other planes.
    std::vector<uint8_t> pixels(static_cast<size_t>(count - 1) * stride + lineBytes, 0xA5);
    for (int i = 0; i < count; ++i) {
      const std::vector<uint8_t> line = RgbLine(width, y + i);
      std::memcpy(pixels.data() + static_cast<size_t>(i) * stride, line.data(), line.size());
    }
    std::vector<LineInput> inputs(static_cast<size_t>(count));
    std::string error;
    EXPECT_TRUE(
        maker.MakeLines(pixels.data(), pixels.size(), stride, count, y, inputs.data(), &error))
        << error;
    for (int i = 0; i < count; ++i) {
      // The planes are read only after the whole band is made, so every line of a band needs
      // planes of its own. A maker that reused one line's buffer would fail here.
      const LineInput& input = inputs[static_cast<size_t>(i)];
      EXPECT_EQ(input.lineNumber, y + i);
      std::vector<std::vector<uint8_t>> planes;
      for (int p = 0; p < mode.sourcePlaneCount; ++p) {
        const size_t bytes =
            PackedLineBytes(width, mode.planes[static_cast<size_t>(p)].bitsPerPixel);
        EXPECT_EQ(input.planeLines[p].end, width);
        const uint8_t* data = input.planeLines[p].data;
        planes.emplace_back(data, data + bytes);
      }
      page.push_back(planes);
    }
    y += count;
  }
  return page;
}

TEST(PlaneMaker, GivesTheSamePlanesOnThreadsSharedWithOtherMakers) {
  // Page workers, each with a maker of its own on one pool of threads,
  // make their pages at once, in bands and line by line: every page is the
  // one a maker alone on one thread makes.
  const PrintMode mode = ModeOf(4);
  const int width = 1500;
  const int lines = 70;
  for (const HalftoneMethod method : {HalftoneMethod::Diffusion, HalftoneMethod::Ordered}) {
    SCOPED_TRACE(HalftoneMethodName(method));
    PlaneMakerOptions alone;
    alone.halftone = method;
    std::string error;
    std::unique_ptr<PlaneMaker> single =
        MakePlaneMaker(mode, PixelFormat::Rgb8, width, alone, &error);
    ASSERT_TRUE(single) << error;
    // Made in bands of 64 and 6 lines, while the workers cut their pages differently and pad their
    // lines, so a match covers the banding as well as the sharing.
    const auto expected = MakePageInBands(*single, mode, width, lines, {64}, 0);
    struct Pool {
      int threads;
      int mostAtWork;
    };
    // The pools run from one thread for three makers to more threads than makers, and the last one
    // has a limit below its number of threads.
    for (const Pool pool : {Pool{1, 0}, Pool{3, 0}, Pool{8, 0}, Pool{8, 2}}) {
      SCOPED_TRACE(testing::Message()
                   << pool.threads << " shared threads, at most " << pool.mostAtWork << " at work");
      const std::shared_ptr<SharedThreads> shared =
          MakeSharedThreads(pool.threads, pool.mostAtWork);
      ASSERT_TRUE(shared);
      constexpr int kWorkers = 3;
      // Sized before the threads start. Each worker assigns only its own element and the vector
      // itself does not change, so no lock is needed.
      std::vector<std::vector<std::vector<std::vector<uint8_t>>>> pages(kWorkers);
      {
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
          // `w` is captured by value because the loop changes it while the threads run. The rest
          // is captured by reference and outlives the threads, which are joined before the block
          // ends.
          workers.emplace_back([&, w] {
            PlaneMakerOptions options;
            options.halftone = method;
            // Gives 2, 4 and 6 parts, so makers that cut their bands differently share the pool at
            // the same time.
            options.threads = 2 + 2 * w;  // parts of each band
            options.sharedThreads = shared;
            // Each worker has its own string, as writing the outer `error` from several threads
            // would be a data race.
            std::string makeError;
            std::unique_ptr<PlaneMaker> maker =
                MakePlaneMaker(mode, PixelFormat::Rgb8, width, options, &makeError);
            // Leaves this worker's page empty, and the comparison after the join then reports it.
            if (!maker) return;
            // Two pages each: the second starts afresh.
            MakePageInBands(*maker, mode, width, lines, {64, 1, 5}, 0);
            // The page before this was made only to leave the maker in a used state, and its
            // planes are dropped. Without this call the second page would carry on from that
            // state.
            maker->StartPage();
            pages[static_cast<size_t>(w)] =
                MakePageInBands(*maker, mode, width, lines, {1, 64, 7}, 3);
          });
        }
        for (std::thread& worker : workers)
          worker.join();
      }
      for (int w = 0; w < kWorkers; ++w)
        EXPECT_EQ(pages[static_cast<size_t>(w)], expected) << "worker " << w;
    }
  }
  // A pool that cannot be made is a null pointer with no error text, unlike the makers, which
  // explain themselves through `error`.
  EXPECT_EQ(MakeSharedThreads(0), nullptr);
  EXPECT_EQ(MakeSharedThreads(2, -1), nullptr);
}

TEST(PlaneMaker, GivesTheSamePlanesInBandsAsLineByLine) {
  struct Bands {
    const char* what;
    std::vector<int> sizes;
    size_t pad;
  };
  // With a pad of 1 and single-line bands the stride is 4501 bytes but the buffer only 4500, so a
  // band may be shorter than its own stride. The mixed sizes come to 92 lines a round, so the 150
  // lines end in the second round with a band of 64 cut to 33.
  const Bands cases[] = {
      {"the most lines at once", {kMostBandLines}, 0},
      {"bands of every size, padded lines", {5, 1, 17, 2, kMostBandLines, 3}, 7},
      {"single-line bands", {1}, 1},
  };
  for (const int colourMode : {3, 4}) {
    for (const HalftoneMethod method : {HalftoneMethod::Diffusion, HalftoneMethod::Ordered}) {
      const PrintMode mode = ModeOf(colourMode);
      const int width = 1500;
      const int lines = 150;
      PlaneMakerOptions options;
      options.halftone = method;
      std::string error;
      std::unique_ptr<PlaneMaker> lineByLine =
          MakePlaneMaker(mode, PixelFormat::Rgb8, width, options, &error);
      ASSERT_TRUE(lineByLine) << error;
      // Made through MakeLine, before `threads` is changed below, so every case compares MakeLines
      // with the single-line path.
      const auto expected = MakePage(*lineByLine, mode, width, lines);
      for (const Bands& bands : cases) {
        for (const int threads : {1, 2, 3, 6}) {
          SCOPED_TRACE(testing::Message()
                       << "colour mode " << colourMode << ", " << HalftoneMethodName(method) << ", "
                       << bands.what << ", " << threads << " threads");
          options.threads = threads;
          std::unique_ptr<PlaneMaker> maker =
              MakePlaneMaker(mode, PixelFormat::Rgb8, width, options, &error);
          ASSERT_TRUE(maker) << error;
          EXPECT_EQ(MakePageInBands(*maker, mode, width, lines, bands.sizes, bands.pad), expected);
        }
      }
    }
  }
}

TEST(PlaneMaker, StartsEachPageAfresh) {
  const PrintMode mode = ModeOf(1);
  PlaneMakerOptions options;
  options.threads = 2;
  std::string error;
  std::unique_ptr<PlaneMaker> maker = MakePlaneMaker(mode, PixelFormat::Rgb8, 400, options, &error);
  ASSERT_TRUE(maker) << error;
  const auto page1 = MakePage(*maker, mode, 400, 10);
  maker->StartPage();
  // The same ten lines again, so only something kept from the first page could make the planes
  // differ.
  const auto page2 = MakePage(*maker, mode, 400, 10);
  EXPECT_EQ(page1, page2);
}

TEST(PlaneMaker, RefusesBadInputWithAClearError) {
  struct Case {
    const char* what;
    PrintMode mode;
    PixelFormat format;
    int width;
    PlaneMakerOptions options;
    // A part of the message, looked for with find, so the wording around it is free to change. The
    // band test below compares whole messages.
    const char* error;
  };
  PlaneMakerOptions badProfile;
  badProfile.colour.printerProfilePath = "/nonexistent.icc";
  PlaneMakerOptions noThreads;
  // This and 65 lie one step outside each end of the range 1 .. 64, just as the widths 0 and 32768
  // lie just outside theirs.
  noThreads.threads = 0;
  PlaneMakerOptions tooManyThreads;
  tooManyThreads.threads = 65;
  const Case cases[] = {
      {"zero width", ModeOf(1), PixelFormat::Rgb8, 0, {}, "width of 0 pixels"},
      {"negative width", ModeOf(1), PixelFormat::Rgb8, -1, {}, "width of -1 pixels"},
      {"width past 32767", ModeOf(1), PixelFormat::Gray8, 32768, {}, "width of 32768 pixels"},
      {"unknown pixel format",
       ModeOf(1),
       static_cast<PixelFormat>(6),
       8,
       {},
       "pixel format 6 is unknown"},
      {"no mode", PrintMode{}, PixelFormat::Rgb8, 8, {}, "not one the module prints"},
      {"profile that does not load", ModeOf(3), PixelFormat::Rgb8, 8, badProfile, "does not load"},
      {"no threads", ModeOf(3), PixelFormat::Rgb8, 8, noThreads, "0 threads is outside 1 .. 64"},
      {"too many threads", ModeOf(3), PixelFormat::Rgb8, 8, tooManyThreads, "65 threads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(MakePlaneMaker(c.mode, c.format, c.width, c.options, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A short line.
  std::string error;
  std::unique_ptr<PlaneMaker> maker =
      MakePlaneMaker(ModeOf(2), PixelFormat::Gray16, 50, PlaneMakerOptions{}, &error);
  ASSERT_TRUE(maker) << error;
  // One byte short: 50 pixels of two bytes each need 100.
  std::vector<uint8_t> pixels(99);
  LineInput input{};
  EXPECT_FALSE(maker->MakeLine(pixels.data(), pixels.size(), 0, &input, &error));
  EXPECT_EQ(error, "a line of 99 bytes is shorter than the 100 bytes of 50 Gray16 pixels");
  EXPECT_EQ(input.planeLines[0].data, nullptr);  // nothing written
  // The byte count is long enough here, so the null pointer alone has to cause the refusal.
  EXPECT_FALSE(maker->MakeLine(nullptr, 100, 0, &input, &error));
  pixels.resize(100);
  EXPECT_FALSE(maker->MakeLine(pixels.data(), pixels.size(), 0, nullptr, &error));
  // The same maker takes a good line after three refusals, so a refusal does not spoil it.
  EXPECT_TRUE(maker->MakeLine(pixels.data(), pixels.size(), 0, &input, &error)) << error;
}

TEST(PlaneMaker, RefusesABadBandWithAClearError) {
  std::string error;
  std::unique_ptr<PlaneMaker> maker =
      MakePlaneMaker(ModeOf(2), PixelFormat::Gray16, 50, PlaneMakerOptions{}, &error);
  ASSERT_TRUE(maker) << error;
  // Large enough for any case below that does not set out to be short: even 65 lines at a stride
  // of 100 need only 6500 of these 7680 bytes. Only the count or the stride is then wrong.
  std::vector<uint8_t> pixels(120 * kMostBandLines);
  struct Case {
    const char* what;
    const uint8_t* pixels;
    size_t byteCount;
    size_t stride;
    int count;
    const char* error;
  };
  // Three lines at a stride of 120 need 2 * 120 + 100 = 340 bytes, as the last line needs no
  // padding, so 339 is one short. Null pixels are reported as a band of 0 bytes, whatever count
  // came with them.
  const Case cases[] = {
      {"no lines", pixels.data(), pixels.size(), 100, 0, "a band of 0 lines is outside 1 .. 64"},
      {"too many lines", pixels.data(), pixels.size(), 100, kMostBandLines + 1,
       "a band of 65 lines is outside 1 .. 64"},
      {"a stride shorter than a line", pixels.data(), pixels.size(), 99, 2,
       "a line stride of 99 bytes is shorter than the 100 bytes of a line"},
      {"a band cut short", pixels.data(), 339, 120, 3,
       "a band of 339 bytes is shorter than the 340 bytes of 3 lines of 50 Gray16 pixels"},
      {"no pixels", nullptr, 340, 120, 3,
       "a band of 0 bytes is shorter than the 340 bytes of 3 lines of 50 Gray16 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One element more than the largest band, to match the case that asks for 65 lines, and all
    // null to begin with so that any write shows.
    std::vector<LineInput> inputs(kMostBandLines + 1, LineInput{});
    EXPECT_FALSE(
        maker->MakeLines(c.pixels, c.byteCount, c.stride, c.count, 0, inputs.data(), &error));
    EXPECT_EQ(error, c.error);
    for (const LineInput& input : inputs)
      EXPECT_EQ(input.planeLines[0].data, nullptr);  // nothing written
  }
  EXPECT_FALSE(maker->MakeLines(pixels.data(), 340, 120, 3, 0, nullptr, &error));
  EXPECT_EQ(error, "no LineInput to fill");
  std::vector<LineInput> inputs(3);
  // Exactly 340 bytes are enough. Asking for three full strides, 360 bytes, would be too strict.
  EXPECT_TRUE(maker->MakeLines(pixels.data(), 340, 120, 3, 0, inputs.data(), &error)) << error;
}

// A maker of another program's own, with MakeLine alone: it takes bands of
// one line through its MakeLine and refuses longer ones.
class OneLineAtATime final : public PlaneMaker {
 public:
  bool MakeLine(const void*, size_t byteCount, int32_t lineNumber, LineInput* line,
                std::string*) override {
    // Counted so that the test can tell a band passed on to MakeLine from one refused before
    // reaching it.
    ++calls;
    *line = LineInput{};
    line->lineNumber = lineNumber;
    lastByteCount = byteCount;
    return true;
  }
  // Nothing is carried from line to line here, so there is nothing to reset.
  void StartPage() override {}
  int calls = 0;
  size_t lastByteCount = 0;
};

TEST(PlaneMaker, OfAnotherProgramTakesBandsOfOneLine) {
  OneLineAtATime maker;
  const std::vector<uint8_t> pixels(30);
  LineInput lines[2]{};
  std::string error;
  EXPECT_TRUE(maker.MakeLines(pixels.data(), pixels.size(), 15, 1, 7, lines, &error));
  EXPECT_EQ(maker.calls, 1);
  // The byte count arrives as the caller gave it, 30, and is not cut down to the stride of 15.
  EXPECT_EQ(maker.lastByteCount, 30u);
  EXPECT_EQ(lines[0].lineNumber, 7);
  // Two lines of 15 bytes fit in the 30 given, so the refusal comes from the number of lines
  // alone. The call count below stays at 1: no line is made before the refusal.
  EXPECT_FALSE(maker.MakeLines(pixels.data(), pixels.size(), 15, 2, 8, lines, &error));
  EXPECT_EQ(error, "this plane maker takes one line at a time");
  EXPECT_EQ(maker.calls, 1);
}

// The shipped library prints what the maker makes: in every colour mode but
// the eight-plane one (whose planes the module splits) the decoded stream
// holds exactly the maker's planes.
TEST(PlaneMaker, ItsLinesPrintThroughTheShippedLibrary) {
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps the
  // library's symbols from being used to resolve those of libraries loaded later.
  void* library = dlopen(CORVANE_B_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // dlsym gives an untyped pointer, so the compiler cannot check these signatures against the
  // library. They have to be kept in step with its exports by hand.
  auto open = reinterpret_cast<int16_t (*)(CorvaneJob**)>(dlsym(library, "OutputOpen"));
  auto initTwo = reinterpret_cast<int16_t (*)(CorvaneJob**, const JobSettings*, int16_t)>(
      dlsym(library, "OutputInitTwo"));
  auto initPart = reinterpret_cast<int16_t (*)(CorvaneJob**, const JobSettings*)>(
      dlsym(library, "OutputInitPart"));
  auto produce = reinterpret_cast<int16_t (*)(CorvaneJob**, const LineInput*, OutputDescriptor**)>(
      dlsym(library, "OutputProduceThree"));
  auto complete =
      reinterpret_cast<int16_t (*)(CorvaneJob**)>(dlsym(library, "OutputCompleteThree"));
  auto flush = reinterpret_cast<int16_t (*)(CorvaneJob**, OutputDescriptor**)>(
      dlsym(library, "OutputFlushThree"));
  auto close = reinterpret_cast<void (*)(CorvaneJob**)>(dlsym(library, "OutputClose"));
  ASSERT_TRUE(open && initTwo && initPart && produce && complete && flush && close);

  for (const int colourMode : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "colour mode " << colourMode);
    const CatalogueEntry& entry = EntryOf(colourMode);
    const int width = 1000;
    const int lines = 40;
    JobSettings settings{};
    // These fields come from the same catalogue entry as the maker's mode, so that the module
    // expects the very planes the maker makes.
    settings.mediaCode = entry.mediaCode;
    settings.quality = entry.quality;
    settings.inkSet = entry.inkSet;
    settings.monoSelect = entry.monoSelect;
    settings.selectorA = entry.selectorA;
    settings.selectorB = entry.selectorB;
    settings.rasterWidth = width;
    std::string error;
    PlaneMakerOptions options;
    options.threads = 2;
    std::unique_ptr<PlaneMaker> maker =
        MakePlaneMaker(entry.mode, PixelFormat::Rgb8, width, options, &error);
    ASSERT_TRUE(maker) << error;

    CorvaneJob* job = nullptr;
    // Opening reports success with a code of its own, while the calls after it report 0. The order
    // is open, the two inits, then produce and complete for each line, flush and complete once,
    // and close.
    ASSERT_EQ(open(&job), ResultOpened);
    ASSERT_EQ(initTwo(&job, &settings, ModelIdentifierOf(Family::B)), 0);
    ASSERT_EQ(initPart(&job, &settings), 0);
    std::vector<uint8_t> stream;
    // Copies the bytes of every entry to the end of the stream. It is called before `complete`,
    // while the list just handed out is still current.
    auto send = [&](const OutputDescriptor* list) {
      for (int16_t i = 0; i < list->count; ++i)
        stream.insert(stream.end(), list->entries[i].data,
                      list->entries[i].data + list->entries[i].length);
    };
    std::vector<std::vector<std::vector<uint8_t>>> made;
    for (int y = 0; y < lines; ++y) {
      const std::vector<uint8_t> pixels = RgbLine(width, y);
      LineInput input;
      ASSERT_TRUE(maker->MakeLine(pixels.data(), pixels.size(), y, &input, &error)) << error;
      std::vector<std::vector<uint8_t>> planes;
      for (int p = 0; p < entry.mode.sourcePlaneCount; ++p) {
        const size_t bytes =
            PackedLineBytes(width, entry.mode.planes[static_cast<size_t>(p)].bitsPerPixel);
        // Copied because the comparison waits until the whole stream is decoded, long after the
        // maker has gone on to other lines.
        planes.emplace_back(input.planeLines[p].data, input.planeLines[p].data + bytes);
      }
      made.push_back(planes);
      OutputDescriptor* list = nullptr;
      ASSERT_EQ(produce(&job, &input, &list), 0) << "line " << y;
      send(list);
      ASSERT_EQ(complete(&job), 0);
    }
    OutputDescriptor* list = nullptr;
    // Fetches what the module still holds after the last line. Its list is sent and completed like
    // that of a line, or the stream would lack its end.
    ASSERT_EQ(flush(&job, &list), 0);
    send(list);
    ASSERT_EQ(complete(&job), 0);
    close(&job);

    const decode::DecodeResult decoded = decode::DecodeStream(stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), 1u);
    // The decode and the page count have been checked by now, so this mode is still tested for a
    // readable stream. Only the comparison plane by plane is skipped.
    if (colourMode == 5) {
      EXPECT_EQ(decoded.pages[0].planes.size(), 8u);
      continue;
    }
    for (int p = 0; p < entry.mode.sourcePlaneCount; ++p) {
      // The cast relies on the decoder's Ink values being the ink letters themselves. Planes are
      // found by ink, so their order in the stream does not matter.
      const auto ink =
          static_cast<decode::Ink>(InkLetter(entry.mode.planes[static_cast<size_t>(p)].ink));
      const decode::Plane* plane = decoded.pages[0].FindPlane(ink);
      ASSERT_NE(plane, nullptr) << InkLetter(entry.mode.planes[static_cast<size_t>(p)].ink);
      for (int y = 0; y < lines; ++y) {
        const std::vector<uint8_t>& sent = made[static_cast<size_t>(y)][static_cast<size_t>(p)];
        // The decoded line is asked for at the maker's packed length, because vectors of different
        // lengths never compare equal.
        ASSERT_EQ(plane->LinePadded(y, sent.size()), sent) << "plane " << p << " line " << y;
      }
    }
  }
  // The function pointers taken above must not be called after this. Each job was closed inside
  // the loop, while the library was still loaded.
  dlclose(library);
}

}  // namespace
}  // namespace corvane::host
