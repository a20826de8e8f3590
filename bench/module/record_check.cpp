// SPDX-License-Identifier: Apache-2.0
// The equality check. It compares, line by line and plane by plane:
//  - FindByteExtent with a plain scan of the line's bytes;
//  - in colour mode 5, the module's split lines with the ones split from the
//    tables as written;
//  - AppendLineRecord (and LineRecordSize) with ReferenceLineRecord;
// and then runs the whole page through the exports and decodes the stream
// with the team's independent decoder, which must give back every plane.
#include "record_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/command_block.h"
#include "page_host.h"
#include "raster/line_encoder.h"
#include "raster/line_extent.h"
#include "raster/plane_split.h"
#include "support/packbits_reference.h"

#ifdef CORVANE_BENCH_DECODER
#include "corvane/stream_decoder.h"
#endif

namespace corvane_bench {
namespace {

// Holds the module's results against plain references and stops the process at the first
// difference. CheckRecordsOrDie runs the split check first where the workload splits planes, then
// the record check, then the stream check when the decoder is built in. PlainExtent supplies the
// expected extents to the split and record checks, so neither relies on the module's own scan.
// Mismatches end in Die, which does not return, so code after a check can take the compared values
// as equal.
[[noreturn]] void Die(const Workload& workload, const char* what, size_t plane, int line,
                      long detail) {
  std::fprintf(stderr,
               "\ncorvane bench: MISMATCH in %s: %s, plane %zu, line %d (%ld)\n"
               "The module's output differs from the reference; no figure is valid.\n",
               workload.name.c_str(), what, plane, line, detail);
  std::abort();
}

// The first and last non-zero byte of bytes[0 .. count), one at a time.
bool PlainExtent(const uint8_t* bytes, size_t count, int32_t* first, int32_t* last) {
  size_t f = 0;
  while (f < count && bytes[f] == 0)
    ++f;
  // An empty or all-zero line returns here with the outputs untouched, which is why callers set
  // them to 0 first.
  if (f == count) return false;
  size_t l = count - 1;
  // Needs no lower bound, because the non-zero byte at f stops it. For 0, 0, 5, 0, 7, 0 the extent
  // is 2 to 4, both ends included.
  while (bytes[l] == 0)
    --l;
  *first = static_cast<int32_t>(f);
  *last = static_cast<int32_t>(l);
  return true;
}

// The module's split of every line must equal the table-driven one.
void CheckSplit(const Workload& workload, PreparedPage& page) {
  // All eight buffers take their size from plane 0's stride, so the other planes must not have a
  // longer one.
  std::vector<std::vector<uint8_t>> buffers(8, std::vector<uint8_t>(page.encoded[0].stride + 1));
  uint8_t* lines[corvane::kMaxPlanes];
  for (int j = 0; j < 8; ++j)
    lines[j] = buffers[static_cast<size_t>(j)].data();
  for (int y = 0; y < page.Height(); ++y) {
    LineInput input;
    // Only four plane lines are filled below; clearing keeps the other fields at zero instead of
    // stack leftovers.
    std::memset(&input, 0, sizeof input);
    for (size_t p = 0; p < 4; ++p) {
      input.planeLines[p].data = page.raster.Line(p, y);
      input.planeLines[p].end = static_cast<int16_t>(workload.format.width);
    }
    // Fresh for each line, so no state carries over from the line before.
    corvane::LineState next[corvane::kMaxPlanes] = {};
    corvane::LineExtent extents[corvane::kMaxPlanes] = {};
    corvane::SourceCleaning cleaning[corvane::kMaxSourcePlanes] = {};
    corvane::SplitSourceLines(&input, lines, next, extents, cleaning);
    for (size_t j = 0; j < 8; ++j) {
      const size_t bytes = page.encoded[j].stride;
      const uint8_t* expected = page.EncodedLine(j, y);
      // The buffers are not cleared between lines and the whole stride is compared, so a byte the
      // split left over from the previous line shows up wherever it differs.
      if (std::memcmp(buffers[j].data(), expected, bytes) != 0)
        Die(workload, "split line", j, y, 0);
      int32_t first = 0, last = 0;
      // The blank flag must agree in either case; first and last bytes are compared only for inked
      // lines, since a blank one has none.
      const bool inked = PlainExtent(expected, bytes, &first, &last);
      if ((next[j].blank == corvane::kLineInked) != inked ||
          (inked && (next[j].firstByte != first || next[j].lastByte != last)))
        Die(workload, "split line extent", j, y, next[j].firstByte);
    }
  }
}

void CheckRecords(const Workload& workload, const PreparedPage& page) {
  std::vector<uint8_t> buffer(corvane::kRasterBlockCapacity);
  corvane::CommandBlock block{};
  block.base = buffer.data();
  block.capacity = corvane::kRasterBlockCapacity;
  for (size_t p = 0; p < page.encoded.size(); ++p) {
    const EncodedPlane& plane = page.encoded[p];
    for (int y = 0; y < page.Height(); ++y) {
      const uint8_t* line = page.EncodedLine(p, y);
      corvane::LineState state = corvane::kFreshLineState;
      // The extent takes a non-const pointer, hence the cast; the line belongs to a const page and
      // must only be read through it.
      const corvane::LineExtent extent{const_cast<uint8_t*>(line), plane.extentEnd, 0, 0};
      state.blank = corvane::FindByteExtent(extent, plane.shift, &state.firstByte, &state.lastByte);
      int32_t first = 0, last = 0;
      const bool inked = PlainExtent(line, plane.LineBytes(), &first, &last);
      if ((state.blank == corvane::kLineInked) != inked)
        Die(workload, "blank or inked", p, y, state.blank);
      if (inked && (state.firstByte != first || state.lastByte != last))
        Die(workload, "extent", p, y, state.firstByte);

      // One block serves every line. Resetting it puts each record directly behind the header,
      // where the comparison looks for it.
      corvane::RasterBlockReset(&block);
      corvane::AppendLineRecord(&block, state, line);
      // Built from PlainExtent's results, not from the state the module filled in.
      const std::vector<uint8_t> expected =
          corvane_test::ReferenceLineRecord(line, !inked, first, last);
      const size_t written =
          static_cast<size_t>(block.cursor - block.base) - corvane::kRasterBlockHeaderSize;
      const uint8_t* record = block.base + corvane::kRasterBlockHeaderSize;
      // Comparing the sizes first keeps the index in the byte loop within the expected record.
      if (written != expected.size())
        Die(workload, "record size", p, y, static_cast<long>(written));
      for (size_t i = 0; i < written; ++i) {
        if (record[i] != expected[i]) Die(workload, "record byte", p, y, static_cast<long>(i));
      }
      // The size computed ahead must equal the bytes really appended.
      if (corvane::LineRecordSize(state, line) != static_cast<int32_t>(written))
        Die(workload, "LineRecordSize", p, y, corvane::LineRecordSize(state, line));
    }
  }
}

#ifdef CORVANE_BENCH_DECODER
// The planes' inks in output order, by colour mode.
std::vector<corvane::decode::Ink> InksOf(const Workload& workload) {
  using corvane::decode::Ink;
  // CheckStream pairs inks[p] with encoded plane p, so this order must follow the order of
  // page.encoded. Split workloads are tested first because they have eight planes, not four.
  if (workload.splitsPlanes)
    return {Ink::C, Ink::M, Ink::Y, Ink::k, Ink::C2, Ink::M2, Ink::Y2, Ink::k2};
  if (workload.mode == "R9") return {Ink::C, Ink::M, Ink::Y, Ink::K};
  return {Ink::C, Ink::M, Ink::Y, Ink::k};
}

void CheckStream(const Workload& workload, PreparedPage& page) {
  Sink sink(/*capture=*/true);
  {
    // The job closes at the end of this scope, before decoding; the sink holds its own copies of
    // the bytes and outlives it.
    HostJob job(workload.settings);
    PrintPage(job, workload, page.raster, page.Height(), sink);
  }
  const corvane::decode::DecodeResult decoded = corvane::decode::DecodeStream(sink.Captured());
  // One page was printed, so a stream that decodes without error but holds none or several is a
  // mismatch too.
  if (!decoded.ok || decoded.pages.size() != 1)
    Die(workload, decoded.ok ? "page count" : decoded.error.c_str(), 0, 0,
        static_cast<long>(decoded.errorOffset));
  const auto inks = InksOf(workload);
  for (size_t p = 0; p < page.encoded.size(); ++p) {
    const size_t bytes = page.encoded[p].stride;
    const std::vector<uint8_t> dense =
        corvane::decode::DensePlane(decoded.pages[0], inks[p], bytes, page.Height());
    for (int y = 0; y < page.Height(); ++y) {
      if (std::memcmp(dense.data() + bytes * static_cast<size_t>(y), page.EncodedLine(p, y),
                      bytes) != 0)
        Die(workload, "decoded stream", p, y, 0);
    }
  }
}
#endif

}  // namespace

void CheckRecordsOrDie(const Workload& workload, PreparedPage& page) {
  std::fprintf(stderr, "checking %s against the reference encoder ...", workload.name.c_str());
  // CheckSplit reads encoded planes 0 to 7, which a workload must have to be split.
  if (workload.splitsPlanes) CheckSplit(workload, page);
  CheckRecords(workload, page);
#ifdef CORVANE_BENCH_DECODER
  CheckStream(workload, page);
  std::fprintf(stderr, " identical; stream decodes to the page\n");
#else
  std::fprintf(stderr, " identical\n");
#endif
}

}  // namespace corvane_bench
