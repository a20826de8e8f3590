// SPDX-License-Identifier: Apache-2.0
// The two transition tables, laid out as the protocol defines them: per
// variant an index of the first row of each operation's list, and the
// rows (from phase, to phase, result) that the lists share. A row whose
// from phase is kPhaseEndOfList ends a list and carries the refusal code;
// the last row of each table refuses with ResultPhaseInvalid.
#include "interface/phase_machine.h"

namespace corvane {
namespace {

constexpr int16_t kAllowed = 0;

constexpr int16_t kNormalIndex[kPhaseOperationCount] = {0, 2, 4, 5, 7, 9, 13, 16, 21, 21, 19};

constexpr PhaseTransition kNormalRows[] = {
    {kPhaseUnopened, kPhaseOpened, kAllowed},                //  0  op 0
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    //  1
    {kPhaseOpened, kPhaseJobReady, kAllowed},                //  2  op 1 OutputInitTwo
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    //  3
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    //  4  op 2
    {kPhaseJobReady, kPhasePageOpen, kAllowed},              //  5  op 3 OutputInitPart
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    //  6
    {kPhasePageOpen, kPhaseLineListed, kAllowed},            //  7  op 4 OutputProduceThree
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    //  8
    {kPhaseLineListed, kPhasePageOpen, kAllowed},            //  9  op 5 OutputCompleteThree
    {kPhaseRetired7Listed, kPhaseRetired7Done, kAllowed},    // 10
    {kPhasePageEndListed, kPhaseJobReady, kAllowed},         // 11
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    // 12
    {kPhasePageOpen, kPhasePageEndListed, kAllowed},         // 13  op 6 OutputFlushThree
    {kPhaseRetired7Done, kPhasePageEndListed, kAllowed},     // 14
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    // 15
    {kPhasePageOpen, kPhaseRetired7Listed, kAllowed},        // 16  op 7
    {kPhaseRetired7Done, kPhaseRetired7Listed, kAllowed},    // 17
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    // 18
    {kPhaseJobReady, kPhaseUnopened, kAllowed},              // 19  op 10
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},    // 20
    {kPhaseEndOfList, kPhaseEndOfList, ResultPhaseInvalid},  // 21  ops 8, 9: no rows
};

constexpr int16_t kFormFeedIndex[kPhaseOperationCount] = {0, 2, 4, 5, 7, 9, 15, 18, 21, 24, 27};

constexpr PhaseTransition kFormFeedRows[] = {
    {kFormFeedUnopened, kFormFeedOpened, kAllowed},              //  0  op 0
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        //  1
    {kFormFeedOpened, kFormFeedJobReady, kAllowed},              //  2  op 1 OutputInitTwo
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        //  3
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        //  4  op 2
    {kFormFeedJobReady, kFormFeedPageOpen, kAllowed},            //  5  op 3 OutputInitPart
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        //  6
    {kFormFeedPageOpen, kFormFeedLineListed, kAllowed},          //  7  op 4 OutputProduceThree
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        //  8
    {kFormFeedLineListed, kFormFeedPageOpen, kAllowed},          //  9  op 5 OutputCompleteThree
    {kFormFeedRetired9Listed, kFormFeedRetired9Done, kAllowed},  // 10
    {kFormFeedFormListed, kFormFeedJobReady, kAllowed},          // 11
    {kFormFeedRetired7Listed, kFormFeedRetired7Done, kAllowed},  // 12
    {kFormFeedJobEndListed, kFormFeedJobEnded, kAllowed},        // 13
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        // 14
    {kFormFeedJobReady, kFormFeedJobEndListed, kAllowed},        // 15  op 6 OutputFlushThree
    {kFormFeedRetired7Done, kFormFeedJobEndListed, kAllowed},    // 16
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        // 17
    {kFormFeedJobReady, kFormFeedRetired7Listed, kAllowed},      // 18  op 7
    {kFormFeedRetired7Done, kFormFeedRetired7Listed, kAllowed},  // 19
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        // 20
    {kFormFeedPageOpen, kFormFeedFormListed, kAllowed},          // 21  op 8 OutputFormFeedThree
    {kFormFeedRetired9Done, kFormFeedFormListed, kAllowed},      // 22
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        // 23
    {kFormFeedPageOpen, kFormFeedRetired9Listed, kAllowed},      // 24  op 9
    {kFormFeedRetired9Done, kFormFeedRetired9Listed, kAllowed},  // 25
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        // 26
    {kFormFeedOpened, kFormFeedUnopened, kAllowed},              // 27  op 10
    {kFormFeedJobEnded, kFormFeedUnopened, kAllowed},            // 28
    {kPhaseEndOfList, kPhaseEndOfList, ResultOutOfOrder},        // 29
    {kPhaseEndOfList, kPhaseEndOfList, ResultPhaseInvalid},      // 30  end of the table
};

constexpr PhaseTable kTables[2] = {
    {kNormalIndex, kNormalRows, static_cast<int16_t>(sizeof kNormalRows / sizeof kNormalRows[0])},
    {kFormFeedIndex, kFormFeedRows,
     static_cast<int16_t>(sizeof kFormFeedRows / sizeof kFormFeedRows[0])},
};

// Every list must end inside its table, so a walk can never run off the rows.
constexpr bool EveryListEnds(const PhaseTable& table) {
  for (int op = 0; op < kPhaseOperationCount; ++op) {
    int row = table.index[op];
    while (row < table.rowCount && table.rows[row].from != kPhaseEndOfList)
      ++row;
    if (row >= table.rowCount) return false;
  }
  const PhaseTransition& last = table.rows[table.rowCount - 1];
  return last.from == kPhaseEndOfList && last.result == ResultPhaseInvalid;
}
static_assert(EveryListEnds(kTables[kVariantNormal]) && EveryListEnds(kTables[kVariantFormFeed]));
static_assert(sizeof kNormalRows / sizeof kNormalRows[0] == 22);
static_assert(sizeof kFormFeedRows / sizeof kFormFeedRows[0] == 31);

}  // namespace

const PhaseTable& PhaseTableOf(PhaseVariant variant) {
  return kTables[variant == kVariantFormFeed ? kVariantFormFeed : kVariantNormal];
}

}  // namespace corvane
