// SPDX-License-Identifier: Apache-2.0
// The phase machine: every operation in every phase of both variants, and
// the operations' own refusals.
#include "interface/phase_machine.h"

#include <gtest/gtest.h>

#include "core/memory.h"
#include "corvane/output.h"

namespace corvane {
namespace {

// Checks the phase table exhaustively against a hand-written list of allowed moves. Find looks up
// a variant, operation and starting phase in that list, and a null result means the machine must
// refuse. The fixture creates one word before a test and frees it afterwards, while Set writes
// variant and phase straight into it, so a test can start anywhere without walking the job there.
// Separate tests cover bad arguments, the switch to the form-feed variant and release.
struct Transition {
  int16_t variant;
  int16_t operation;
  int16_t from;
  int16_t to;
};

// Every allowed transition, as the protocol lists them by operation.
constexpr Transition kAllowed[] = {
    {0, 0, 0, 1},   {0, 1, 1, 2},   {0, 3, 2, 3},   {0, 4, 3, 4},   {0, 5, 4, 3},   {0, 5, 5, 6},
    {0, 5, 7, 2},   {0, 6, 3, 7},   {0, 6, 6, 7},   {0, 7, 3, 5},   {0, 7, 6, 5},   {0, 10, 2, 0},
    {1, 0, 8, 9},   {1, 1, 9, 10},  {1, 3, 10, 11}, {1, 4, 11, 12}, {1, 5, 12, 11}, {1, 5, 13, 14},
    {1, 5, 15, 10}, {1, 5, 17, 18}, {1, 5, 16, 19}, {1, 6, 10, 16}, {1, 6, 18, 16}, {1, 7, 10, 17},
    {1, 7, 18, 17}, {1, 8, 11, 15}, {1, 8, 14, 15}, {1, 9, 11, 13}, {1, 9, 14, 13}, {1, 10, 9, 8},
    {1, 10, 19, 8},
};

// No triple of variant, operation and starting phase occurs twice in the list, so the first match
// is the only one.
const Transition* Find(int16_t variant, int16_t operation, int16_t phase) {
  for (const Transition& t : kAllowed) {
    if (t.variant == variant && t.operation == operation && t.from == phase) return &t;
  }
  return nullptr;
}

class PhaseMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PhaseCreate(&word_), 0); }
  // Also runs after the test that has already freed the word, so it relies on PhaseFree accepting
  // a null slot.
  void TearDown() override { PhaseFree(&word_); }
  void Set(int16_t variant, int16_t phase) {
    word_->variant = static_cast<PhaseVariant>(variant);
    word_->phase = static_cast<Phase>(phase);
  }
  PhaseWord* word_ = nullptr;
};

TEST_F(PhaseMachineTest, CreatesPhaseOneOfTheNormalTable) {
  EXPECT_EQ(word_->phase, 1);
  EXPECT_EQ(word_->variant, 0);
}

TEST_F(PhaseMachineTest, CheckAndAdvanceFollowBothTablesInEveryPhase) {
  for (int16_t variant = 0; variant <= 1; ++variant) {
    // Normal jobs use phases 0 to 7 and form-feed jobs 8 to 19, so each variant is tried only with
    // its own phases.
    const int16_t first = variant == 0 ? 0 : 8;
    const int16_t last = variant == 0 ? 7 : 19;
    for (int16_t op = 0; op <= 10; ++op) {
      for (int16_t phase = first; phase <= last; ++phase) {
        SCOPED_TRACE(testing::Message()
                     << "variant " << variant << " op " << op << " phase " << phase);
        // Set again for each combination, because an accepted advance leaves the word in another
        // phase.
        Set(variant, phase);
        const Transition* t = Find(variant, op, phase);
        // Only the form-feed operations of normal jobs have no list at all.
        const int16_t refusal = variant == 0 && (op == 8 || op == 9) ? -1 : -256;
        EXPECT_EQ(PhaseCheck(&word_, op), t ? 0 : refusal);
        EXPECT_EQ(word_->phase, phase) << "check changed the phase";
        // Advance answers -1 for both kinds of refusal. In variant 0, operation 5 takes phase 4 to
        // 3, but from phase 3 the check gives -256, the advance -1, and the phase stays 3.
        EXPECT_EQ(PhaseAdvance(&word_, op), t ? 0 : -1);
        EXPECT_EQ(word_->phase, t ? t->to : phase);
        EXPECT_EQ(word_->variant, variant);
      }
    }
  }
}

TEST_F(PhaseMachineTest, FormFeedOperationsHaveNoRowsInNormalJobs) {
  for (int16_t phase = 0; phase <= 7; ++phase) {
    Set(0, phase);
    EXPECT_EQ(PhaseCheck(&word_, kOpFormFeed), -1);
    EXPECT_EQ(PhaseCheck(&word_, 9), -1);
  }
}

TEST_F(PhaseMachineTest, OperationBeyondTenOrMissingWordIsInvalid) {
  EXPECT_EQ(PhaseCheck(&word_, 11), -1);
  EXPECT_EQ(PhaseAdvance(&word_, 11), -1);
  EXPECT_EQ(word_->phase, 1);
  PhaseWord* none = nullptr;
  EXPECT_EQ(PhaseCheck(&none, 1), -1);
  EXPECT_EQ(PhaseAdvance(&none, 1), -1);
  const uint8_t settings[0x82] = {};
  EXPECT_EQ(PhaseEnterFormFeed(&none, settings), -1);
}

TEST_F(PhaseMachineTest, EnterFormFeedSwitchesOnlyFromPhaseOneWhenAsked) {
  uint8_t settings[0x82] = {};
  EXPECT_EQ(PhaseEnterFormFeed(&word_, settings), 0);
  EXPECT_EQ(word_->phase, 1);
  EXPECT_EQ(word_->variant, 0);

  settings[0x1A] = 2;  // any value but 1 keeps normal page ends
  EXPECT_EQ(PhaseEnterFormFeed(&word_, settings), 0);
  EXPECT_EQ(word_->variant, 0);

  settings[0x1A] = 1;
  // The mode spans two bytes, low byte first, so both must be right before the switch happens.
  settings[0x1B] = 1;  // 0x0101 is not 1
  EXPECT_EQ(PhaseEnterFormFeed(&word_, settings), 0);
  EXPECT_EQ(word_->variant, 0);

  settings[0x1B] = 0;
  EXPECT_EQ(PhaseEnterFormFeed(&word_, settings), 0);
  EXPECT_EQ(word_->phase, 9);
  EXPECT_EQ(word_->variant, 1);
  // The settings still ask for form feed, but the word has left phase 1, so a second switch is
  // refused.
  EXPECT_EQ(PhaseEnterFormFeed(&word_, settings), -1);
}

TEST_F(PhaseMachineTest, FreeClearsTheSlot) {
  PhaseFree(&word_);
  EXPECT_EQ(word_, nullptr);
  PhaseFree(&word_);  // a second release is harmless
}

}  // namespace
}  // namespace corvane
