// SPDX-License-Identifier: Apache-2.0
// Plane splitting for the eight-plane colour mode. Output plane j takes
// source plane j mod 4: planes 0 to 3 the first value of each source pixel,
// planes 4 to 7 the second. The source line is first cleaned of the pixels
// outside its ink span's boundary bytes and of the whole bytes before the
// examined range; the split reads the cleaned bytes, and the cleaning is
// written back into the host's line once the call has accepted the line.
#include "raster/plane_split.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "raster/instruction_sets.h"
#include "raster/line_extent.h"
#include "raster/split_tables.h"
#include "raster/word_scan.h"

namespace corvane {
namespace {

constexpr int16_t kSourceBitsPerPixel = 4;

// Splits source bytes from..to-1 into both output lines. Stretches of zero
// bytes, common in a halftone's light parts, go 16 at a time. With SSE2 the
// 16 looked-up pairs are gathered into two vectors and parted into the two
// lines with two packs; elsewhere a plain loop reads the source through a
// local copy, so that it need not be reloaded after every store.
void SplitBytes(const SplitPairTable& table, const NibbleTables& nibbleTables,
                const uint8_t* source, int32_t from, int32_t to, uint8_t* first, uint8_t* second) {
  int32_t k = from;
#if CORVANE_X86_BUILDS
  // The split follows the span coder's choice of build: both builds past
  // the baseline need AVX2.
  if (ActiveSpanCoder() != SpanCoder::kBaseline) {
    k = split_builds::SplitBytesAvx2(nibbleTables, source, from, to, first, second);
  }
#else
  (void)nibbleTables;
#endif
  for (; to - k >= 16; k += 16) {
    scan::ReadAhead(source + k);
    uint8_t bytes[16];
    std::memcpy(bytes, source + k, sizeof bytes);
    if ((scan::LoadWord(bytes) | scan::LoadWord(bytes + 8)) == 0) {
      std::memset(first + k, 0, sizeof bytes);
      std::memset(second + k, 0, sizeof bytes);
      continue;
    }
#if CORVANE_SCAN_SSE2
    __m128i lo = _mm_cvtsi32_si128(table.value[bytes[0]]);
    __m128i hi = _mm_cvtsi32_si128(table.value[bytes[8]]);
    lo = _mm_insert_epi16(lo, table.value[bytes[1]], 1);
    hi = _mm_insert_epi16(hi, table.value[bytes[9]], 1);
    lo = _mm_insert_epi16(lo, table.value[bytes[2]], 2);
    hi = _mm_insert_epi16(hi, table.value[bytes[10]], 2);
    lo = _mm_insert_epi16(lo, table.value[bytes[3]], 3);
    hi = _mm_insert_epi16(hi, table.value[bytes[11]], 3);
    lo = _mm_insert_epi16(lo, table.value[bytes[4]], 4);
    hi = _mm_insert_epi16(hi, table.value[bytes[12]], 4);
    lo = _mm_insert_epi16(lo, table.value[bytes[5]], 5);
    hi = _mm_insert_epi16(hi, table.value[bytes[13]], 5);
    lo = _mm_insert_epi16(lo, table.value[bytes[6]], 6);
    hi = _mm_insert_epi16(hi, table.value[bytes[14]], 6);
    lo = _mm_insert_epi16(lo, table.value[bytes[7]], 7);
    hi = _mm_insert_epi16(hi, table.value[bytes[15]], 7);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + k),
                     _mm_packus_epi16(_mm_and_si128(lo, lowBytes), _mm_and_si128(hi, lowBytes)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second + k),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
#else
    uint8_t low[16];
    uint8_t high[16];
    for (int b = 0; b < 16; ++b) {
      const uint16_t both = table.value[bytes[b]];
      low[b] = static_cast<uint8_t>(both);
      high[b] = static_cast<uint8_t>(both >> 8);
    }
    std::memcpy(first + k, low, sizeof low);
    std::memcpy(second + k, high, sizeof high);
#endif
  }
  for (; k < to; ++k) {
    const uint16_t both = table.value[source[k]];
    first[k] = static_cast<uint8_t>(both);
    second[k] = static_cast<uint8_t>(both >> 8);
  }
}

// The line state of a blank output line.
void MarkBlank(LineState* state) {
  state->blank = kLineBlank;
  state->firstByte = 0;
  state->lastByte = 0;
}

// What the cleaning step makes of the source line, without writing it.
SourceCleaning PlanCleaning(const PlaneLine& line) {
  SourceCleaning cleaning{};
  cleaning.data = line.data;
  cleaning.zeroBytes = line.start >> 1;
  cleaning.firstEdgeAt = -1;
  cleaning.lastEdgeAt = -1;
  int16_t start = line.start;
  auto count = static_cast<int16_t>(line.end - line.tail - line.start);
  uint8_t edges[2] = {0, 0};
  if (MaskSpanEdges(line.data, kSourceBitsPerPixel, &start, &count, edges) == 0) {
    if (edges[0] != 0) {
      cleaning.firstEdgeAt = start;
      cleaning.firstEdge = edges[0];
    }
    if (edges[1] != 0) {
      cleaning.lastEdgeAt = start + count + 1;
      cleaning.lastEdge = edges[1];
    }
  }
  return cleaning;
}

// Puts the split of one boundary byte as the cleaning leaves it into both
// output lines, when its place lies among the split bytes from..to-1.
void SplitEdge(const SplitPairTable& table, int32_t at, uint8_t byte, int32_t from, int32_t to,
               uint8_t* first, uint8_t* second) {
  if (at < from || at >= to) return;
  const uint16_t both = table.value[byte];
  first[at] = static_cast<uint8_t>(both);
  second[at] = static_cast<uint8_t>(both >> 8);
}

}  // namespace

bool SplitLineFits(const PlaneLine& line, int16_t rasterWidth) {
  if (line.data == nullptr || line.start == line.end) return true;
  return line.start >= 0 && line.tail >= 0 && line.start <= line.end && line.end <= rasterWidth;
}

void SplitSourceLines(const LineInput* input, uint8_t* const* outputLines, LineState* next,
                      LineExtent* extents, SourceCleaning* cleaning) {
  for (int i = 0; i < kSourcePlanes; ++i) {
    const PlaneLine& line = input->planeLines[i];
    const int outputs[2] = {i, i + kSourcePlanes};
    cleaning[i] = SourceCleaning{};
    for (int j : outputs) {
      extents[j] = LineExtent{outputLines[j], line.end, line.start, line.tail};
    }
    if (line.data == nullptr || line.start == line.end) {
      for (int j : outputs)
        MarkBlank(&next[j]);
      continue;
    }

    cleaning[i] = PlanCleaning(line);
    const SourceCleaning& plan = cleaning[i];
    // g source bytes reach the last examined pixel; an odd end gives the
    // output line one more byte, which stays zero. The bytes before the
    // examined range are cleared in the source, so they split to zero.
    const int32_t g = ((line.end - line.tail - 1) >> 1) + 1;
    const int32_t u = g + (line.end & 1);
    const int32_t from = plan.zeroBytes < g ? plan.zeroBytes : g;
    uint8_t* first = outputLines[i];
    uint8_t* second = outputLines[i + kSourcePlanes];
    if (u > 0) {
      for (uint8_t* out : {first, second}) {
        if (from > 0) std::memset(out, 0, static_cast<size_t>(from));
        if (u > g) std::memset(out + g, 0, static_cast<size_t>(u - g));
      }
    }
    const SplitPairTable& table = kSplitPairs[static_cast<size_t>(i)];
    SplitBytes(table, kNibbleTables[static_cast<size_t>(i)], line.data, from, g, first, second);
    if (plan.firstEdgeAt >= 0)
      SplitEdge(table, plan.firstEdgeAt, plan.firstEdge, from, g, first, second);
    if (plan.lastEdgeAt >= 0)
      SplitEdge(table, plan.lastEdgeAt, plan.lastEdge, from, g, first, second);
    for (int j : outputs) {
      uint8_t* out = outputLines[j];
      extents[j] = LineExtent{out, static_cast<int16_t>(2 * u), 0, 0};
      // The output line is u whole bytes; scanning them byte by byte (shift
      // 0) gives the same extent as a 4-bit scan of 2u pixels, and stays
      // exact where 2u no longer fits a 16-bit pixel count.
      const LineExtent bytes{out, static_cast<int16_t>(u > 0 ? u : 0), 0, 0};
      next[j].blank = FindByteExtent(bytes, 0, &next[j].firstByte, &next[j].lastByte);
    }
  }
}

void ApplySourceCleaning(const SourceCleaning* cleaning, int sourcePlaneCount) {
  for (int i = 0; i < sourcePlaneCount; ++i) {
    const SourceCleaning& plan = cleaning[i];
    if (plan.data == nullptr) continue;
    if (plan.firstEdgeAt >= 0) plan.data[plan.firstEdgeAt] = plan.firstEdge;
    if (plan.lastEdgeAt >= 0) plan.data[plan.lastEdgeAt] = plan.lastEdge;
    if (plan.zeroBytes > 0) std::memset(plan.data, 0, static_cast<size_t>(plan.zeroBytes));
  }
}

}  // namespace corvane
