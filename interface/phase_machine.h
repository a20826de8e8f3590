// The job's phase machine: which call is allowed when. Two constant
// transition tables (normal and form-feed jobs) decide everything.
#pragma once

#include <cstdint>

#include "core/job_context.h"

namespace corvane {

// Operation numbers of the entry points.
enum PhaseOperation : int16_t {
  kOpInitTwo = 1,
  kOpInitPart = 3,
  kOpProduce = 4,
  kOpComplete = 5,
  kOpFlush = 6,
  kOpFormFeed = 8,
};

inline constexpr int16_t kPhaseOperationCount = 11;

struct PhaseTransition {
  int16_t from;
  int16_t to;
  int16_t result;
};

struct PhaseTable {
  const int16_t* index;  // kPhaseOperationCount row numbers
  const PhaseTransition* rows;
  int16_t rowCount;
};

// The table of a variant (0 normal, 1 form feed).
const PhaseTable& PhaseTableOf(int16_t variant);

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
