// SPDX-License-Identifier: Apache-2.0
// The output list handed to the host: pieces appended in stream order,
// each pointing at the bytes of one command block, and how many pieces one
// call can need.
#pragma once

#include <cstdint>

#include "core/command_block.h"
#include "core/line_state.h"
#include "corvane/output.h"

namespace corvane {

// The most block rows one vertical skip command carries (its count is a
// positive 16-bit number); longer skips take one command, and one piece of
// the list, per kMaxSkipRows rows.
inline constexpr int32_t kMaxSkipRows = 0x7FFF;

// The most pieces one call lists besides vertical skips: the page header,
// a form feed, an ink-subset selection and one raster block per plane.
inline constexpr int32_t kMaxPiecesBesideSkips = 1 + 1 + 1 + kMaxPlanes;
// A call's skips come in at most two runs (the skip owed before the row it
// lists, and the rows between that row and the new line); each run split at
// kMaxSkipRows needs at most one piece more than its share of the rows.
inline constexpr int32_t kSkipRunsPerCall = 2;
inline constexpr int32_t kSpareEntries = 1;
// The pieces one call may spend on whole kMaxSkipRows shares of its skips.
inline constexpr int32_t kSkipSharesPerCall = 96;

// The entry array of the job's list: room for the largest call.
inline constexpr int32_t kOutputEntryCapacity =
    kMaxPiecesBesideSkips + kSkipRunsPerCall + kSpareEntries + kSkipSharesPerCall;
// The deepest block row a line may open: the skips owed to reach it then
// always fit the list.
inline constexpr int32_t kMaxBlockRow = kSkipSharesPerCall * kMaxSkipRows;
static_assert(kOutputEntryCapacity == 110, "the host sees an array of 110 entries");

// The job's single output list: the descriptor the host reads and its
// array of kOutputEntryCapacity entries.
struct OutputList {
  OutputDescriptor* descriptor;
  OutputEntry* entries;
};

// Starts a new list: no entries.
inline void OutputListClear(OutputList* list) {
  list->descriptor->count = 0;
}

// Appends the bytes in use of `block` as the list's next piece.
void OutputAppend(OutputList* list, const CommandBlock& block);

// Points the descriptor at the entry array and gives it to the host.
void OutputHandOut(OutputList* list, OutputDescriptor** out);

}  // namespace corvane
