// SPDX-License-Identifier: Apache-2.0
// The job's phase machine: which call is allowed when. Two constant
// transition tables (normal and form-feed jobs) decide everything.
#pragma once

#include <cstdint>

#include "core/job_context.h"

namespace corvane {

// Operation numbers of the entry points. The numbers without an entry
// point belong to calls of earlier interface generations; their rows stay
// in the tables.
enum PhaseOperation : int16_t {
  kOpRetired0 = 0,
  kOpInitTwo = 1,
  kOpRetired2 = 2,
  kOpInitPart = 3,
  kOpProduce = 4,
  kOpComplete = 5,
  kOpFlush = 6,
  kOpRetired7 = 7,
  kOpFormFeed = 8,
  kOpRetired9 = 9,
  kOpRetired10 = 10,
};

inline constexpr int16_t kPhaseOperationCount = 11;

// Where a job stands. A normal job lives in phases 0 to 7, a form-feed job
// in phases 8 to 19; the phases reached only through retired operations
// are named after them.
enum Phase : int16_t {
  kPhaseEndOfList = -1,  // the from phase of a row that ends a list
  // Normal jobs.
  kPhaseUnopened = 0,
  kPhaseOpened = 1,          // waits for OutputInitTwo
  kPhaseJobReady = 2,        // settings accepted: a page may open
  kPhasePageOpen = 3,        // planes set up: lines, or the page end
  kPhaseLineListed = 4,      // a line's list waits for its acknowledgement
  kPhaseRetired7Listed = 5,  // after operation 7, until acknowledged
  kPhaseRetired7Done = 6,
  kPhasePageEndListed = 7,  // the page end's list waits for its acknowledgement
  // Form-feed jobs.
  kFormFeedUnopened = 8,
  kFormFeedOpened = 9,
  kFormFeedJobReady = 10,
  kFormFeedPageOpen = 11,
  kFormFeedLineListed = 12,
  kFormFeedRetired9Listed = 13,
  kFormFeedRetired9Done = 14,
  kFormFeedFormListed = 15,    // a form feed's list waits for its acknowledgement
  kFormFeedJobEndListed = 16,  // OutputFlushThree's list waits for its acknowledgement
  kFormFeedRetired7Listed = 17,
  kFormFeedRetired7Done = 18,
  kFormFeedJobEnded = 19,
};

// Which of the two tables a job follows.
enum PhaseVariant : int16_t {
  kVariantNormal = 0,
  kVariantFormFeed = 1,
};

struct PhaseWord {
  Phase phase;
  PhaseVariant variant;
};

struct PhaseTransition {
  Phase from;
  Phase to;
  int16_t result;  // 0, or in a row that ends a list the refusal code
};

struct PhaseTable {
  const int16_t* index;  // kPhaseOperationCount row numbers
  const PhaseTransition* rows;
  int16_t rowCount;
};

// The table of a variant.
const PhaseTable& PhaseTableOf(PhaseVariant variant);

// Allocates the phase word in phase 1, variant 0; -1 when out of memory.
int16_t PhaseCreate(PhaseWord** slot);

// Switches a job in phase 1 to the form-feed table when the settings ask
// for it; -1 when the job has left phase 1.
int16_t PhaseEnterFormFeed(PhaseWord** slot, const uint8_t* settings);

// 0 when the operation is allowed now, else the refusal code.
int16_t PhaseCheck(PhaseWord* const* slot, int16_t operation);

// Moves the job along the operation's transition; -1 when there is none.
int16_t PhaseAdvance(PhaseWord** slot, int16_t operation);

// Releases the phase word and clears the slot.
void PhaseFree(PhaseWord** slot);

}  // namespace corvane
