// SPDX-License-Identifier: Apache-2.0
// The five phase operations over a job's phase word.
#include "interface/phase_machine.h"

#include "config/job_settings.h"
#include "core/memory.h"

namespace corvane {
namespace {

// The first row of the operation's list whose from phase is the current
// phase or -1.
const PhaseTransition& PhaseRowFor(const PhaseWord& word, int16_t operation) {
  const PhaseTable& table = PhaseTableOf(word.variant);
  const PhaseTransition* row = &table.rows[table.index[operation]];
  while (row->from != kPhaseEndOfList && row->from != word.phase)
    ++row;
  return *row;
}

}  // namespace

int16_t PhaseCreate(PhaseWord** slot) {
  auto* word = static_cast<PhaseWord*>(MemAlloc(sizeof(PhaseWord)));
  if (word == nullptr) return -1;
  word->phase = kPhaseOpened;
  word->variant = kVariantNormal;
  *slot = word;
  return 0;
}

int16_t PhaseEnterFormFeed(PhaseWord** slot, const uint8_t* settings) {
  PhaseWord* word = *slot;
  if (word == nullptr || word->phase != kPhaseOpened) return -1;
  if (FormFeedModeOf(reinterpret_cast<const JobSettings*>(settings)) == 1) {
    word->phase = kFormFeedOpened;
    word->variant = kVariantFormFeed;
  }
  return 0;
}

int16_t PhaseCheck(PhaseWord* const* slot, int16_t operation) {
  const PhaseWord* word = *slot;
  if (word == nullptr || operation < 0 || operation >= kPhaseOperationCount) return -1;
  const PhaseTransition& row = PhaseRowFor(*word, operation);
  return row.from == kPhaseEndOfList ? row.result : 0;
}

int16_t PhaseAdvance(PhaseWord** slot, int16_t operation) {
  PhaseWord* word = *slot;
  if (word == nullptr || operation < 0 || operation >= kPhaseOperationCount) return -1;
  const PhaseTransition& row = PhaseRowFor(*word, operation);
  if (row.from == kPhaseEndOfList) return -1;
  word->phase = row.to;
  return 0;
}

void PhaseFree(PhaseWord** slot) {
  MemFree(*slot);
  *slot = nullptr;
}

}  // namespace corvane
