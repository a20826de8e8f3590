// Plane splitting for the eight-plane colour mode. Output plane j takes
// source plane j mod 4: planes 0 to 3 the first value of each source pixel,
// planes 4 to 7 the second. The source line is first cleaned of the pixels
// outside its ink span's boundary bytes and of the whole bytes before the
// examined range; the split reads the cleaned bytes, and the cleaning is
// written back into the host's line once the call has accepted the line.
#include "raster/plane_split.h"

#include <cstring>

#include "raster/line_extent.h"

namespace corvane {
namespace {

constexpr int16_t kSourceBitsPerPixel = 4;
constexpr int kSourcePlanes = 4;

// Both values of every source byte for one output plane: the byte's high
// nibble and low nibble each mapped through the plane's table.
struct SplitByteTable {
  uint8_t value[256];
};

constexpr uint8_t LevelValue(int plane, int level) {
  return level < LevelLimit[plane] ? SplitTable[plane][level] : 0;
}

constexpr SplitByteTable MakeSplitByteTable(int plane) {
  SplitByteTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.value[byte] =
        static_cast<uint8_t>((LevelValue(plane, byte >> 4) << 4) | LevelValue(plane, byte & 0x0F));
  }
  return table;
}

constexpr SplitByteTable kSplitBytes[kMaxPlanes] = {
    MakeSplitByteTable(0), MakeSplitByteTable(1), MakeSplitByteTable(2), MakeSplitByteTable(3),
    MakeSplitByteTable(4), MakeSplitByteTable(5), MakeSplitByteTable(6), MakeSplitByteTable(7),
};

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

// Byte k of the source line as the cleaning leaves it.
uint8_t CleanedByte(const SourceCleaning& cleaning, int32_t k) {
  if (k < cleaning.zeroBytes) return 0;
  if (k == cleaning.lastEdgeAt) return cleaning.lastEdge;
  if (k == cleaning.firstEdgeAt) return cleaning.firstEdge;
  return cleaning.data[k];
}

}  // namespace

bool SplitLineFits(const PlaneLine& line, int16_t rasterWidth) {
  if (line.data == nullptr || line.start == line.end) return true;
  return line.start >= 0 && line.tail >= 0 && line.start <= line.end && line.end <= rasterWidth;
}

void SplitSourceLines(const JobContext* context, const LineInput* input, LineState* next,
                      LineExtent* extents, SourceCleaning* cleaning) {
  for (int i = 0; i < kSourcePlanes; ++i) {
    const PlaneLine& line = input->planeLines[i];
    const int outputs[2] = {i, i + kSourcePlanes};
    cleaning[i] = SourceCleaning{};
    for (int j : outputs) {
      extents[j] = LineExtent{context->lineBuffers[j], line.end, line.start, line.tail};
    }
    if (line.data == nullptr || line.start == line.end) {
      for (int j : outputs)
        MarkBlank(&next[j]);
      continue;
    }

    cleaning[i] = PlanCleaning(line);
    // g source bytes reach the last examined pixel; an odd end gives the
    // output line one more byte, which stays zero.
    const int32_t g = ((line.end - line.tail - 1) >> 1) + 1;
    const int32_t u = g + (line.end & 1);
    for (int j : outputs) {
      uint8_t* out = context->lineBuffers[j];
      const SplitByteTable& table = kSplitBytes[j];
      if (u > 0) std::memset(out, 0, static_cast<size_t>(u));
      for (int32_t k = cleaning[i].zeroBytes; k < g; ++k) {
        out[k] = table.value[CleanedByte(cleaning[i], k)];
      }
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
