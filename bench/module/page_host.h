// SPDX-License-Identifier: Apache-2.0
// A host as a printer driver would be one: it opens a job, hands the
// module every raster line of a page through the exports, and reads every
// output list by copying its pieces out, as if sending them to the printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/output.h"
#include "workloads.h"

namespace corvane_bench {

// Where the host puts the pieces it reads. By default a ring of a size a
// driver would spool through (the bytes are copied, then overwritten later);
// when capturing, every byte is kept, for checking the stream.
class Sink {
 public:
  explicit Sink(bool capture = false);
  void Take(const OutputDescriptor* list);
  uint64_t Total() const { return total_; }
  const std::vector<uint8_t>& Captured() const { return captured_; }

 private:
  bool capture_;
  std::vector<uint8_t> ring_;
  size_t at_ = 0;
  uint64_t total_ = 0;
  std::vector<uint8_t> captured_;
};

// An open job past OutputInitTwo; closed when it goes.
class HostJob {
 public:
  explicit HostJob(const JobSettings& settings);
  ~HostJob();
  HostJob(const HostJob&) = delete;
  HostJob& operator=(const HostJob&) = delete;
  CorvaneJob** Handle() { return &job_; }

 private:
  CorvaneJob* job_ = nullptr;
};

// One page: OutputInitPart, `lines` lines (the raster's lines over again
// when there are more), the flush, and every acknowledgement. Aborts with a
// message when any call fails.
void PrintPage(HostJob& job, const Workload& workload, Page& raster, int lines, Sink& sink);

// What the module allocates, read from its allocation counters.
struct MemoryFigures {
  int lines;
  int64_t jobBytes, jobAllocations;      // OutputOpen and OutputInitTwo
  int64_t setupBytes, setupAllocations;  // OutputInitPart
  int64_t lineBytes, lineAllocations;    // every line's calls, and the page end
  int64_t mostLiveDuringLines;           // blocks held beyond the setup, at worst
  int64_t heldAfterPage;                 // allocations not released after the page
  int64_t heldAfterClose;                // and after OutputClose
};

MemoryFigures MeasureMemory(const Workload& workload, Page& raster, int lines);

}  // namespace corvane_bench
