// SPDX-License-Identifier: Apache-2.0
// The filter on raster that lies in its header or ends early: exit 1 and an
// ERROR that says what is wrong, and never a page counted that was not
// printed whole.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "corvane/stream_decoder.h"
#include "filter_support.h"

namespace corvane::cups {
namespace {

using testing::FilterRun;
using testing::MakeHeader;
using testing::MessagesOf;
using testing::RunFilter;
using testing::ScratchDir;
using testing::WriteFile;
using testing::WriteRaster;

constexpr size_t kSync = 4;

// Overwrites a 32-bit field of the first page header in uncompressed raster
// that libcups wrote in this machine's byte order.
void Patch(std::vector<uint8_t>& raster, size_t fieldOffset, uint32_t value) {
  std::memcpy(raster.data() + kSync + fieldOffset, &value, sizeof value);
}

#define FIELD(name) offsetof(cups_page_header2_t, name)

struct Lie {
  const char* name;
  std::vector<std::pair<size_t, uint32_t>> fields;
  const char* named;  // what the ERROR names
};

class FilterMalformedRaster : public ::testing::Test {
 protected:
  FilterRun Run(const std::vector<uint8_t>& raster,
                const std::string& options = "corvane-family=a") {
    const auto path = dir_ / "job.ras";
    WriteFile(path, raster);
    return RunFilter(dir_, path, options);
  }
  static void ExpectFailedWithoutPages(const FilterRun& run, const char* named) {
    EXPECT_EQ(run.exitCode, 1) << run.messages;
    const std::string errors = MessagesOf(run.messages, "ERROR");
    EXPECT_NE(errors.find(named), std::string::npos) << run.messages;
    EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "") << run.messages;
  }
  ScratchDir dir_;
};

TEST_F(FilterMalformedRaster, HeaderLiesAreRefusedByName) {
  const std::vector<uint8_t> good = WriteRaster({MakeHeader(64, 20, CUPS_CSPACE_SRGB)});
  ASSERT_TRUE(std::memcmp(good.data(), "3SaR", 4) == 0 || std::memcmp(good.data(), "RaS3", 4) == 0);
  const Lie lies[] = {
      {"width 0", {{FIELD(cupsWidth), 0}}, "cupsWidth"},
      {"width 40000", {{FIELD(cupsWidth), 40000}, {FIELD(cupsBytesPerLine), 120000}}, "cupsWidth"},
      {"height 0", {{FIELD(cupsHeight), 0}}, "cupsHeight"},
      {"bytes per line too small", {{FIELD(cupsBytesPerLine), 63 * 3}}, "cupsBytesPerLine"},
      {"bytes per line too large", {{FIELD(cupsBytesPerLine), 65 * 3}}, "cupsBytesPerLine"},
      {"16 bits",
       {{FIELD(cupsBitsPerColor), 16},
        {FIELD(cupsBitsPerPixel), 48},
        {FIELD(cupsBytesPerLine), 384}},
       "bits per colour"},
      {"unsupported colour space", {{FIELD(cupsColorSpace), CUPS_CSPACE_CIELab}}, "CIELab"},
      {"banded with chunky pixel size",
       {{FIELD(cupsColorOrder), CUPS_ORDER_BANDED}},
       "cupsBitsPerPixel"},
      {"planar",
       {{FIELD(cupsColorOrder), CUPS_ORDER_PLANAR}, {FIELD(cupsBitsPerPixel), 8}},
       "planar"},
      {"resolution 0", {{FIELD(HWResolution), 0}}, "resolution"},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.name);
    std::vector<uint8_t> raster = good;
    for (const auto& [offset, value] : lie.fields)
      Patch(raster, offset, value);
    const FilterRun run = Run(raster);
    // libcups itself refuses some lies before the filter sees the header;
    // then the filter reports a malformed header.
    const std::string errors = MessagesOf(run.messages, "ERROR");
    ExpectFailedWithoutPages(
        run, errors.find("header of page 1") != std::string::npos ? "header of page 1" : lie.named);
  }
}

TEST_F(FilterMalformedRaster, TruncationInTheHeaderFails) {
  const std::vector<uint8_t> good = WriteRaster({MakeHeader(64, 20, CUPS_CSPACE_SRGB)});
  for (const size_t keep : {size_t{2}, kSync + 100, kSync + sizeof(cups_page_header2_t) - 1}) {
    SCOPED_TRACE(keep);
    const FilterRun run = Run(std::vector<uint8_t>(good.begin(), good.begin() + long(keep)));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(MessagesOf(run.messages, "ERROR"), "") << run.messages;
    EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "");
  }
}

TEST_F(FilterMalformedRaster, EmptyInputAndARasterWithoutPagesFail) {
  FilterRun run = Run({});
  ExpectFailedWithoutPages(run, "empty");
  run = Run(WriteRaster({}));
  ExpectFailedWithoutPages(run, "no page");
}

TEST_F(FilterMalformedRaster, TruncationInALineFailsAndEndsThePageCleanly) {
  for (const cups_mode_t mode : {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED}) {
    SCOPED_TRACE(mode);
    const std::vector<uint8_t> good = WriteRaster({MakeHeader(64, 40, CUPS_CSPACE_SRGB)}, mode);
    // Cut inside a line of the second block row (uncompressed: in line 25;
    // compressed: three quarters into the page's data).
    const size_t keep = mode == CUPS_RASTER_WRITE
                            ? kSync + sizeof(cups_page_header2_t) + 64 * 3 * 25 + 10
                            : kSync + sizeof(cups_page_header2_t) +
                                  (good.size() - kSync - sizeof(cups_page_header2_t)) * 3 / 4;
    const FilterRun run = Run(std::vector<uint8_t>(good.begin(), good.begin() + long(keep)));
    ExpectFailedWithoutPages(run, "the raster ends after");
    // What was sent is a well-formed stream: the page that was cut is
    // ended for the printer.
    const decode::DecodeResult decoded = decode::DecodeStream(run.output);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), 1u);
    // Every line read before the cut is printed as the whole page prints
    // it, those of the unfinished block row (lines 16 to 31) too, and
    // nothing after it.
    const std::string errors = MessagesOf(run.messages, "ERROR");
    const size_t at = errors.find("ends after ");
    ASSERT_NE(at, std::string::npos) << errors;
    const int kept = std::stoi(errors.substr(at + 11));
    if (mode == CUPS_RASTER_WRITE) {
      EXPECT_EQ(kept, 25);
    }
    EXPECT_GT(kept, 16) << "the cut is meant to fall in the second block row";
    const FilterRun whole = Run(good);
    ASSERT_EQ(whole.exitCode, 0) << whole.messages;
    const decode::DecodeResult printed = decode::DecodeStream(whole.output);
    ASSERT_TRUE(printed.ok && printed.pages.size() == 1u) << printed.error;
    const decode::Page& cutPage = decoded.pages[0];
    const decode::Page& wholePage = printed.pages[0];
    const size_t bytes = wholePage.WidthBytes();
    int inkedLinesKept = 0;
    for (const decode::Plane& plane : wholePage.planes) {
      const decode::Plane* cut = cutPage.FindPlane(plane.ink);
      for (int y = 0; y < 40; ++y) {
        const std::vector<uint8_t> expected =
            y < kept ? plane.LinePadded(y, bytes) : std::vector<uint8_t>(bytes, 0);
        const std::vector<uint8_t> got =
            cut != nullptr ? cut->LinePadded(y, bytes) : std::vector<uint8_t>(bytes, 0);
        EXPECT_EQ(got, expected) << "ink " << decode::InkName(plane.ink) << ", line " << y;
        if (y >= 16 && y < kept && !plane.LineBytes(y).empty()) ++inkedLinesKept;
      }
    }
    EXPECT_GT(inkedLinesKept, 0) << "the unfinished block row had ink to keep";
  }
}

TEST_F(FilterMalformedRaster, TruncationInALaterHeaderCountsOnlyTheWholePages) {
  const auto header = MakeHeader(64, 20, CUPS_CSPACE_SRGB);
  for (const cups_mode_t mode :
       {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED, CUPS_RASTER_WRITE_PWG}) {
    // The stream of one page is where the stream of two pages has its second
    // header; cut that header after a few bytes, in its middle, and one byte
    // short of its end.
    const size_t onePage = WriteRaster({header}, mode).size();
    const std::vector<uint8_t> two = WriteRaster({header, header}, mode);
    for (const size_t into : {size_t{10}, size_t{900}, sizeof(cups_page_header2_t) - 1}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(into) + " header bytes");
      const FilterRun run =
          Run(std::vector<uint8_t>(two.begin(), two.begin() + long(onePage + into)));
      EXPECT_EQ(run.exitCode, 1) << run.messages;
      EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "PAGE: 1 1\n");
      EXPECT_NE(MessagesOf(run.messages, "ERROR").find("header of page 2"), std::string::npos)
          << run.messages;
    }
    // The whole two pages print.
    const FilterRun whole = Run(two);
    EXPECT_EQ(whole.exitCode, 0) << whole.messages;
    EXPECT_EQ(MessagesOf(whole.messages, "PAGE"), "PAGE: 1 1\nPAGE: 2 1\n");
  }
}

TEST_F(FilterMalformedRaster, ALaterPageThatLiesStopsTheJob) {
  const auto header = MakeHeader(64, 20, CUPS_CSPACE_SRGB);
  std::vector<uint8_t> raster = WriteRaster({header, header});
  const size_t second = kSync + sizeof(cups_page_header2_t) + 64 * 3 * 20;
  const uint32_t tooLong = 64 * 3 + 9;
  std::memcpy(raster.data() + second + FIELD(cupsBytesPerLine), &tooLong, sizeof tooLong);
  const FilterRun run = Run(raster);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "PAGE: 1 1\n");
  EXPECT_NE(MessagesOf(run.messages, "ERROR"), "") << run.messages;
}

TEST_F(FilterMalformedRaster, NotRasterAtAll) {
  const std::string text = "%!PS-Adobe-3.0\nshowpage\n";
  const FilterRun run = Run(std::vector<uint8_t>(text.begin(), text.end()));
  ExpectFailedWithoutPages(run, "not CUPS or PWG raster");
}

}  // namespace
}  // namespace corvane::cups
