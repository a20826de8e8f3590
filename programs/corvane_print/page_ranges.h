// SPDX-License-Identifier: Apache-2.0
// Which pages of a job print: "1-3,7", "5-" or every page.
//
// Pages are numbered from 1 over the whole job, across every input in
// order, as lp and IPP's page-ranges count them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::print {

struct PageRange {
  int first = 1;
  int last = 0;  // 0: to the end of the job
};

struct PageRanges {
  std::vector<PageRange> ranges;  // empty: every page

  bool Contains(int page) const;
  // Whether no page after this one can be selected (so reading may stop).
  bool AllBehind(int page) const;
};

// Parses a comma-separated list of N, N-M and N- ranges (1 <= N <= M).
// Nothing, with *error set, for anything else.
std::optional<PageRanges> ParsePageRanges(std::string_view text, std::string* error);

}  // namespace corvane::print
