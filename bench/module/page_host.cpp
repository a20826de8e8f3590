// SPDX-License-Identifier: Apache-2.0
// The host side of the whole-page measurements.
#include "page_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/allocation_seam.h"

namespace corvane_bench {
namespace {

// Plays the host for a page: sets it up, then for each line asks for a list, copies its pieces
// into a Sink and acknowledges it, and ends with a flush that is read and acknowledged the same
// way. A list is read before its OutputCompleteThree call, never after it. PrintPage works on a
// job the caller has opened, while MeasureMemory opens its own and reads the allocation counters
// between the steps. A result other than the wanted one aborts the process, so the figures come
// from complete pages only.
constexpr size_t kRingBytes = size_t{1} << 20;

void Expect(int16_t result, int16_t wanted, const char* call) {
  if (result == wanted) return;
  std::fprintf(stderr, "corvane bench: %s returned %d\n", call, result);
  std::abort();
}

// The input points into the raster and copies no pixels, so the raster must stay alive and
// unchanged while the input is in use. The width goes into an int16_t and may be at most 32767.
LineInput LineOf(const Workload& workload, Page& raster, int lineNumber, int y) {
  LineInput input;
  std::memset(&input, 0, sizeof input);
  input.lineNumber = lineNumber;
  for (size_t p = 0; p < raster.planes.size(); ++p) {
    PlaneLine& line = input.planeLines[p];
    line.data = raster.Line(p, y);
    line.end = static_cast<int16_t>(workload.format.width);
  }
  return input;
}

}  // namespace

Sink::Sink(bool capture) : capture_(capture), ring_(capture ? 0 : kRingBytes) {}

void Sink::Take(const OutputDescriptor* list) {
  for (int16_t i = 0; i < list->count; ++i) {
    const OutputEntry& piece = list->entries[i];
    total_ += piece.length;
    if (capture_) {
      captured_.insert(captured_.end(), piece.data, piece.data + piece.length);
      continue;
    }
    // A piece is kept in one stretch, not split at the ring's end. With 1048576 bytes, a 1000-byte
    // piece at 1048000 would end at 1049000, so it goes to offset 0 instead. No piece may be
    // longer than the whole ring.
    if (at_ + piece.length > ring_.size()) at_ = 0;
    std::memcpy(ring_.data() + at_, piece.data, piece.length);
    at_ += piece.length;
  }
}

HostJob::HostJob(const JobSettings& settings) {
  Expect(OutputOpen(&job_), ResultOpened, "OutputOpen");
  Expect(OutputInitTwo(&job_, &settings, ModelIdentifierCorvaneA), ResultOk, "OutputInitTwo");
}

HostJob::~HostJob() {
  OutputClose(&job_);
}

void PrintPage(HostJob& job, const Workload& workload, Page& raster, int lines, Sink& sink) {
  OutputDescriptor* list = nullptr;
  Expect(OutputInitPart(job.Handle(), &workload.settings), ResultOk, "OutputInitPart");
  const int height = raster.format.height;
  for (int y = 0; y < lines; ++y) {
    const LineInput input = LineOf(workload, raster, y, y % height);
    Expect(OutputProduceThree(job.Handle(), &input, &list), ResultOk, "OutputProduceThree");
    sink.Take(list);
    Expect(OutputCompleteThree(job.Handle()), ResultOk, "OutputCompleteThree");
  }
  Expect(OutputFlushThree(job.Handle(), &list), ResultOk, "OutputFlushThree");
  sink.Take(list);
  Expect(OutputCompleteThree(job.Handle()), ResultOk, "OutputCompleteThree");
}

MemoryFigures MeasureMemory(const Workload& workload, Page& raster, int lines) {
  using corvane::AllocationSeamCounts;
  MemoryFigures figures{};
  figures.lines = lines;
  corvane::AllocationSeamResetCounts();
  {
    HostJob job(workload.settings);
    const corvane::AllocationCounts opened = AllocationSeamCounts();
    figures.jobBytes = opened.bytes;
    figures.jobAllocations = opened.allocations;

    OutputDescriptor* list = nullptr;
    Sink sink;
    Expect(OutputInitPart(job.Handle(), &workload.settings), ResultOk, "OutputInitPart");
    const corvane::AllocationCounts setUp = AllocationSeamCounts();
    figures.setupBytes = setUp.bytes - opened.bytes;
    figures.setupAllocations = setUp.allocations - opened.allocations;
    const int64_t liveAtSetup = setUp.allocations - setUp.releases;

    const int height = raster.format.height;
    for (int y = 0; y < lines; ++y) {
      const LineInput input = LineOf(workload, raster, y, y % height);
      Expect(OutputProduceThree(job.Handle(), &input, &list), ResultOk, "OutputProduceThree");
      sink.Take(list);
      // Read before the acknowledgement, while the blocks behind this line's list still count as
      // held; afterwards the peak would be missed.
      const corvane::AllocationCounts produced = AllocationSeamCounts();
      figures.mostLiveDuringLines = std::max(
          figures.mostLiveDuringLines, produced.allocations - produced.releases - liveAtSetup);
      Expect(OutputCompleteThree(job.Handle()), ResultOk, "OutputCompleteThree");
    }
    Expect(OutputFlushThree(job.Handle(), &list), ResultOk, "OutputFlushThree");
    sink.Take(list);
    Expect(OutputCompleteThree(job.Handle()), ResultOk, "OutputCompleteThree");
    const corvane::AllocationCounts ended = AllocationSeamCounts();
    figures.lineBytes = ended.bytes - setUp.bytes;
    figures.lineAllocations = ended.allocations - setUp.allocations;
    figures.heldAfterPage = ended.allocations - ended.releases - (opened.allocations);
  }
  // The scope above has ended, so the job's destructor has already called OutputClose and its
  // releases are in these counts.
  const corvane::AllocationCounts closed = AllocationSeamCounts();
  figures.heldAfterClose = closed.allocations - closed.releases;
  return figures;
}

}  // namespace corvane_bench
