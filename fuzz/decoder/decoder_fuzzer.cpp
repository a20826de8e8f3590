// SPDX-License-Identifier: Apache-2.0
// The stream decoder on arbitrary bytes: it must refuse or read every input
// without crashing, within the limits it is given, and what it reports must
// hang together (pages, lines and statistics agree; reading the same bytes as
// two pieces gives the same answer). The limits are small so that a crafted
// count is caught by them quickly.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "corvane/stream_decoder.h"

namespace {

using namespace corvane::decode;

constexpr size_t kMaxLineBytes = 512;
constexpr int64_t kMaxPageLines = 1 << 12;
constexpr uint64_t kMaxTotalBytes = 1 << 16;

void Require(bool holds) {
  if (!holds) std::abort();
}

// The pages keep within the limits and agree with the statistics.
void CheckPages(const DecodeResult& result, size_t size) {
  Require(result.ok == result.error.empty());
  Require(result.ok ? result.errorOffset == 0 : result.errorOffset <= size);
  uint64_t totalBytes = 0;
  uint64_t lines = 0;
  for (size_t i = 0; i < result.pages.size(); ++i) {
    const Page& page = result.pages[i];
    // The page cut short by a fault may hold lines of a row it never finished.
    const bool finished = result.ok || i + 1 < result.pages.size();
    Require(page.heightLines == page.blockRows * page.linesPerBlock);
    Require(page.heightLines <= kMaxPageLines);
    for (const Plane& plane : page.planes) {
      int64_t previous = -1;
      for (const StoredLine& stored : plane.lines) {
        Require(stored.line > previous);
        Require(!finished || stored.line < page.heightLines);
        Require(stored.size > 0 && stored.size <= kMaxLineBytes);
        Require(stored.offset + stored.size <= plane.bytes.size());
        previous = stored.line;
        totalBytes += stored.size;
      }
      lines += plane.lines.size();
    }
  }
  Require(totalBytes <= kMaxTotalBytes);
  uint64_t statsLines = 0;
  uint64_t statsBytes = 0;
  for (const PlaneStats& stats : result.stats.planes) {
    statsLines += stats.inkedLines;
    statsBytes += stats.decodedBytes;
  }
  Require(statsLines == lines && statsBytes == totalBytes);
}

// The pixel-level views of a page stay within its bounds.
void ViewPages(const DecodeResult& result) {
  for (const Page& page : result.pages) {
    const size_t width = page.WidthBytes();
    const bool small = page.heightLines <= 256 && width <= 64;
    for (const Plane& plane : page.planes) {
      for (const int bits : {1, 2, 4, 8}) {
        const Coverage coverage = MeasureCoverage(plane, bits);
        Require(coverage.levelSum <=
                coverage.inkedPixels * static_cast<uint64_t>(coverage.maxLevel));
      }
      if (small)
        Require(DensePlane(page, plane.ink, width, page.heightLines).size() ==
                width * static_cast<size_t>(page.heightLines));
    }
    Require(PageWidthPixels(page, PixelDepths{}) == static_cast<int64_t>(width) * 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const bool headerStartsPage : {true, false}) {
    DecodeOptions options;
    options.headerStartsPage = headerStartsPage;
    options.maxLineBytes = kMaxLineBytes;
    options.maxPageLines = kMaxPageLines;
    options.maxTotalBytes = kMaxTotalBytes;
    const DecodeResult result = DecodeStream(data, size, options);
    CheckPages(result, size);
    ViewPages(result);
    const std::span<const uint8_t> whole(data, size);
    const std::span<const uint8_t> pieces[] = {whole.first(size / 2), whole.subspan(size / 2)};
    const DecodeResult joined = DecodePieces(pieces, options);
    Require(joined.ok == result.ok && joined.errorOffset == result.errorOffset &&
            joined.pages.size() == result.pages.size());
  }
  return 0;
}
