// SPDX-License-Identifier: Apache-2.0
// The tables at the end of a run.
#include "ratio_report.h"

#include <algorithm>

#include <unistd.h>

#include <cstdio>

#include "workloads.h"

namespace corvane_bench {
namespace {

// Collects the time of each benchmark run and turns the medians into the closing tables.
// ReportRuns converts times to seconds and files them by benchmark name, and Seconds later looks
// them up as "kind/workload", so the tables make sense only after the runs have been reported. A
// missing time travels as 0 and ends up as a dash in PrintRatio and PrintRate, or as a skipped row
// in the scaling table. A workload without an entry in the facts map gets no row.
double ToSeconds(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return value * 1e-9;
    case benchmark::kMicrosecond:
      return value * 1e-6;
    case benchmark::kMillisecond:
      return value * 1e-3;
    case benchmark::kSecond:
      return value;
  }
  return value;
}

// "a / b", or "-" when either did not run.
void PrintRatio(double a, double b) {
  if (a > 0 && b > 0) {
    std::printf(" %9.2f", a / b);
  } else {
    std::printf(" %9s", "-");
  }
}

// Gives GB/s with 1 GB as 1e9 bytes: 35e6 bytes in 0.005 s print as 7.00. Both branches fill the
// same width, so the columns stay aligned.
void PrintRate(double bytes, double seconds) {
  if (seconds > 0) {
    std::printf(" %8.2f", bytes / seconds / 1e9);
  } else {
    std::printf(" %8s", "-");
  }
}

}  // namespace

RatioReporter::RatioReporter()
    : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Failed runs carry no usable time. Aggregates such as a mean are computed from the iteration
    // runs, so keeping them would count the same rounds twice and shift the median.
    if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
    // The function name leaves out the suffixes the library adds for run options, so it matches
    // the "kind/workload" key built in Seconds. The adjusted time is per iteration and in the
    // run's own unit, hence the conversion.
    seconds_[run.run_name.function_name].push_back(
        ToSeconds(run.GetAdjustedRealTime(), run.time_unit));
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Seconds(const std::string& kind, const std::string& workload) const {
  const auto found = seconds_.find(kind + "/" + workload);
  if (found == seconds_.end() || found->second.empty()) return 0.0;
  // Works on a copy because nth_element reorders its input and this method is const.
  std::vector<double> times = found->second;
  const auto middle = times.begin() + static_cast<ptrdiff_t>(times.size() / 2);
  // After this call nothing before the middle is larger than it, so for an even count the other
  // middle value is the maximum of the front part. For 4, 1, 3, 2 the middle is 3, the front holds
  // 1 and 2, and the result is 2.5.
  std::nth_element(times.begin(), middle, times.end());
  if (times.size() % 2 == 1) return *middle;
  return (*middle + *std::max_element(times.begin(), middle)) / 2;
}

void PrintRatioTables(const RatioReporter& r, const std::map<std::string, WorkloadFacts>& facts) {
  std::printf(
      "\nRatios (median times, same run). Rates in GB/s of the host's raster.\n"
      "  x libtiff  = libtiff PackBits time / ours (higher is better)\n"
      "  x memcpy   = our time / memcpy time of the raster (lower is better)\n"
      "  x ref      = plain reference encoder time / ours\n\n");
  std::printf("%-20s %-4s %8s %8s %9s %9s %8s %9s %9s %8s %9s %7s\n", "workload", "mode", "MB",
              "pipeline", "x libtiff", "x memcpy", "encoder", "x libtiff", "x ref", "extents",
              "x memcpy", "stream");
  for (const Workload& w : Workloads()) {
    const auto found = facts.find(w.name);
    if (found == facts.end()) continue;
    const WorkloadFacts& f = found->second;
    const double pipeline = r.Seconds("pipeline", w.name), memcpyTime = r.Seconds("memcpy", w.name),
                 libtiff = r.Seconds("libtiff", w.name), reference = r.Seconds("reference", w.name),
                 encoder = r.Seconds("encoder", w.name), extents = r.Seconds("extents", w.name);
    std::printf("%-20s %-4s %8.1f", w.name.c_str(), w.mode.c_str(), f.rasterBytes / 1e6);
    PrintRate(f.rasterBytes, pipeline);
    PrintRatio(libtiff, pipeline);
    PrintRatio(pipeline, memcpyTime);
    PrintRate(f.rasterBytes, encoder);
    PrintRatio(libtiff, encoder);
    PrintRatio(reference, encoder);
    PrintRate(f.rasterBytes, extents);
    PrintRatio(extents, memcpyTime);
    // The stream's size as a share of the raster's: 2 MB from a 40 MB raster print as 5.0%. An
    // empty raster prints 0.0% instead of dividing by zero.
    std::printf(" %6.1f%%\n", f.rasterBytes > 0 ? 100.0 * f.streamBytes / f.rasterBytes : 0.0);
  }

  std::printf("\nBaselines, and the colour-mode-5 split alone, in GB/s of the host's raster\n");
  std::printf("%-20s %8s %8s %8s %8s\n", "workload", "memcpy", "libtiff", "refer.", "split");
  for (const Workload& w : Workloads()) {
    const auto found = facts.find(w.name);
    if (found == facts.end()) continue;
    std::printf("%-20s", w.name.c_str());
    PrintRate(found->second.rasterBytes, r.Seconds("memcpy", w.name));
    PrintRate(found->second.rasterBytes, r.Seconds("libtiff", w.name));
    PrintRate(found->second.rasterBytes, r.Seconds("reference", w.name));
    // A kind that was not timed for this workload has a time of 0 here and prints a dash.
    PrintRate(found->second.rasterBytes, r.Seconds("split", w.name));
    std::printf("\n");
  }

  std::printf(
      "\nScaling: pipeline time per page relative to the first of each series\n"
      "(linear cost: the time ratio follows the byte ratio)\n");
  std::printf("%-20s %9s %9s %9s %11s\n", "workload", "raster x", "inked x", "time x",
              "ns/inked B");
  // The first name in each series is the base that its rows are divided by, so the order matters.
  // The names must match those in Workloads(), or the rows silently drop out.
  const char* series[2][3] = {{"width-1x-r9-photo", "width-2x-r9-photo", "width-4x-r9-photo"},
                              {"inked-25-r2-photo", "inked-50-r2-photo", "inked-100-r2-photo"}};
  for (const auto& names : series) {
    const auto base = facts.find(names[0]);
    const double baseTime = r.Seconds("pipeline", names[0]);
    // Without a usable base there is nothing to divide by, so the whole series is skipped; a later
    // gap costs only its own row.
    if (base == facts.end() || baseTime <= 0 || base->second.inkedBytes <= 0) continue;
    for (const char* name : names) {
      const auto found = facts.find(name);
      const double t = r.Seconds("pipeline", name);
      if (found == facts.end() || t <= 0 || found->second.inkedBytes <= 0) continue;
      // If the base has 10 MB inked and takes 4 ms, a page with 20 MB inked taking 8.4 ms shows
      // inked x 2.00, time x 2.10 and 0.420 ns per inked byte.
      std::printf("%-20s %9.2f %9.2f %9.2f %11.3f\n", name,
                  found->second.rasterBytes / base->second.rasterBytes,
                  found->second.inkedBytes / base->second.inkedBytes, t / baseTime,
                  1e9 * t / found->second.inkedBytes);
    }
  }

  std::printf("\nMemory: bytes and allocations of the module's allocator, at two page lengths\n");
  std::printf("%-20s %6s %9s %6s %9s %6s %9s %7s %9s %5s %5s %5s\n", "workload", "lines", "job B",
              "allocs", "page B", "allocs", "lines B", "allocs", "per line", "live", "held",
              "left");
  for (const Workload& w : Workloads()) {
    const auto found = facts.find(w.name);
    if (found == facts.end()) continue;
    for (const MemoryFigures& m : found->second.memory) {
      // The casts to long long match %lld on platforms where int64_t is a plain long. The per-line
      // figure also spreads the page end's allocations over the lines, so it can lie slightly
      // above the cost of a line; m.lines must not be 0.
      std::printf(
          "%-20s %6d %9lld %6lld %9lld %6lld %9lld %7lld %9.4f %5lld %5lld %5lld\n", w.name.c_str(),
          m.lines, static_cast<long long>(m.jobBytes), static_cast<long long>(m.jobAllocations),
          static_cast<long long>(m.setupBytes), static_cast<long long>(m.setupAllocations),
          static_cast<long long>(m.lineBytes), static_cast<long long>(m.lineAllocations),
          static_cast<double>(m.lineAllocations) / m.lines,
          static_cast<long long>(m.mostLiveDuringLines), static_cast<long long>(m.heldAfterPage),
          static_cast<long long>(m.heldAfterClose));
    }
  }
  std::printf(
      "  job B: OutputOpen + OutputInitTwo; page B: OutputInitPart (planes, blocks, buffers);\n"
      "  lines B: every line's calls and the page end (80-byte command blocks and their\n"
      "  records, released at each acknowledgement); live: most allocations held at once\n"
      "  beyond the page's setup; held: allocations of the page still held after its end;\n"
      "  left: allocations still held after OutputClose.\n");
}

}  // namespace corvane_bench
