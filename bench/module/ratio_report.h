// SPDX-License-Identifier: Apache-2.0
// The figures that count: every measurement's time per page as a ratio to
// the baselines measured in the same run. A console reporter that also
// keeps every time each benchmark took, and the tables printed from their
// medians at the end of the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "page_host.h"

namespace corvane_bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved run reads clean.
  RatioReporter();
  void ReportRuns(const std::vector<Run>& runs) override;

  // The median seconds per page of "kind/workload" over its rounds, or 0
  // when it did not run.
  double Seconds(const std::string& kind, const std::string& workload) const;

 private:
  std::map<std::string, std::vector<double>> seconds_;
};

// Facts gathered beside the timings, one set per workload.
struct WorkloadFacts {
  double rasterBytes = 0;
  double streamBytes = 0;
  double inkedBytes = 0;              // bytes from each line's first to last non-zero byte
  std::vector<MemoryFigures> memory;  // two page lengths
};

// Prints the ratio, scaling and memory tables.
void PrintRatioTables(const RatioReporter& reporter,
                      const std::map<std::string, WorkloadFacts>& facts);

}  // namespace corvane_bench
