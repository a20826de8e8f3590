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

#include "raster/line_encoder.h"
#include "raster/line_extent.h"
#include "raster/word_scan.h"

// On x86-64 with GCC or Clang the split has a second build for processors
// with AVX2, which maps 32 source bytes with four byte shuffles.
#if CORVANE_SCAN_SSE2 && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define CORVANE_SPLIT_WIDE_BUILT 1
#else
#define CORVANE_SPLIT_WIDE_BUILT 0
#endif

namespace corvane {
namespace {

constexpr int16_t kSourceBitsPerPixel = 4;
constexpr int kSourcePlanes = 4;

constexpr uint8_t LevelValue(int plane, int level) {
  return level < LevelLimit[plane] ? SplitTable[plane][level] : 0;
}

// One output plane's byte for a source byte: the high nibble and the low
// nibble each mapped through the plane's table.
constexpr uint8_t SplitByte(int plane, int byte) {
  return static_cast<uint8_t>((LevelValue(plane, byte >> 4) << 4) | LevelValue(plane, byte & 0x0F));
}

// For source plane i, the bytes of both its output planes (i in the low
// byte, i + 4 in the high byte) for each source byte, so that one lookup
// splits a byte.
struct SplitPairTable {
  uint16_t value[256];
};

constexpr SplitPairTable MakeSplitPairTable(int source) {
  SplitPairTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.value[byte] = static_cast<uint16_t>(SplitByte(source, byte) |
                                              SplitByte(source + kSourcePlanes, byte) << 8);
  }
  return table;
}

// One table for each source plane, made by `make` from the plane's index.
template <class Make>
constexpr auto PerSourcePlane(Make make) {
  std::array<decltype(make(0)), kSourcePlanes> tables{};
  for (int i = 0; i < kSourcePlanes; ++i)
    tables[static_cast<size_t>(i)] = make(i);
  return tables;
}

constexpr auto kSplitPairs = PerSourcePlane(MakeSplitPairTable);

// Each output plane's value for each nibble, placed in the low nibble
// (low) and in the high one (high), for a byte shuffle to look up.
struct NibbleTables {
  uint8_t low[2][16];
  uint8_t high[2][16];
};

constexpr NibbleTables MakeNibbleTables(int source) {
  NibbleTables tables{};
  for (int half = 0; half < 2; ++half) {
    for (int nibble = 0; nibble < 16; ++nibble) {
      const uint8_t value = LevelValue(source + half * kSourcePlanes, nibble);
      tables.low[half][nibble] = value;
      tables.high[half][nibble] = static_cast<uint8_t>(value << 4);
    }
  }
  return tables;
}

constexpr auto kNibbleTables = PerSourcePlane(MakeNibbleTables);

// A zero byte splits to zero bytes, so stretches of zeros may be cleared.
static_assert(SplitByte(0, 0) == 0 && SplitByte(1, 0) == 0 && SplitByte(2, 0) == 0 &&
              SplitByte(3, 0) == 0 && SplitByte(4, 0) == 0 && SplitByte(5, 0) == 0 &&
              SplitByte(6, 0) == 0 && SplitByte(7, 0) == 0);

#if CORVANE_SPLIT_WIDE_BUILT
// Splits source bytes from..to-1, 32 at a time while 32 are left; returns
// where the caller goes on. Each output byte is the high nibble's value
// shuffled from one table ORed with the low nibble's from another.
__attribute__((target("avx2"))) int32_t SplitBytesWide(const NibbleTables& tables,
                                                       const uint8_t* source, int32_t from,
                                                       int32_t to, uint8_t* first,
                                                       uint8_t* second) {
  const __m256i nibbles = _mm256_set1_epi8(0x0F);
  const __m256i firstLow =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.low[0])));
  const __m256i firstHigh = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.high[0])));
  const __m256i secondLow =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.low[1])));
  const __m256i secondHigh = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.high[1])));
  int32_t k = from;
  for (; to - k >= 32; k += 32) {
    scan::ReadAhead(source + k);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
    const __m256i low = _mm256_and_si256(bytes, nibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibbles);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(first + k),
        _mm256_or_si256(_mm256_shuffle_epi8(firstHigh, high), _mm256_shuffle_epi8(firstLow, low)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second + k),
                        _mm256_or_si256(_mm256_shuffle_epi8(secondHigh, high),
                                        _mm256_shuffle_epi8(secondLow, low)));
  }
  return k;
}
#endif

// Splits source bytes from..to-1 into both output lines. Stretches of zero
// bytes, common in a halftone's light parts, go 16 at a time. With SSE2 the
// 16 looked-up pairs are gathered into two vectors and parted into the two
// lines with two packs; elsewhere a plain loop reads the source through a
// local copy, so that it need not be reloaded after every store.
void SplitBytes(const SplitPairTable& table, const NibbleTables& nibbleTables,
                const uint8_t* source, int32_t from, int32_t to, uint8_t* first, uint8_t* second) {
  int32_t k = from;
#if CORVANE_SPLIT_WIDE_BUILT
  // The split follows the span coder's choice of build: both builds past
  // the baseline need AVX2.
  if (ActiveSpanCoder() != SpanCoder::kBaseline) {
    k = SplitBytesWide(nibbleTables, source, from, to, first, second);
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
