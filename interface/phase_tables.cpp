// The two transition tables, laid out as the protocol defines them: per
// variant an index of the first row of each operation's list, and the
// rows (from phase, to phase, result) that the lists share. A row whose
// from phase is -1 ends a list and carries the refusal code.
#include "interface/phase_machine.h"

namespace corvane {
namespace {

constexpr int16_t kNormalIndex[kPhaseOperationCount] = {0, 2, 4, 5, 7, 9, 13, 16, 21, 21, 19};

constexpr PhaseTransition kNormalRows[] = {
    {0, 1, 0},       //  0  op 0
    {-1, -1, -256},  //  1
    {1, 2, 0},       //  2  op 1 OutputInitTwo
    {-1, -1, -256},  //  3
    {-1, -1, -256},  //  4  op 2
    {2, 3, 0},       //  5  op 3 OutputInitPart
    {-1, -1, -256},  //  6
    {3, 4, 0},       //  7  op 4 OutputProduceThree
    {-1, -1, -256},  //  8
    {4, 3, 0},       //  9  op 5 OutputCompleteThree
    {5, 6, 0},       // 10
    {7, 2, 0},       // 11
    {-1, -1, -256},  // 12
    {3, 7, 0},       // 13  op 6 OutputFlushThree
    {6, 7, 0},       // 14
    {-1, -1, -256},  // 15
    {3, 5, 0},       // 16  op 7
    {6, 5, 0},       // 17
    {-1, -1, -256},  // 18
    {2, 0, 0},       // 19  op 10
    {-1, -1, -256},  // 20
    {-1, -1, -1},    // 21  ops 8, 9: no rows
};

constexpr int16_t kFormFeedIndex[kPhaseOperationCount] = {0, 2, 4, 5, 7, 9, 15, 18, 21, 24, 27};

constexpr PhaseTransition kFormFeedRows[] = {
    {8, 9, 0},       //  0  op 0
    {-1, -1, -256},  //  1
    {9, 10, 0},      //  2  op 1 OutputInitTwo
    {-1, -1, -256},  //  3
    {-1, -1, -256},  //  4  op 2
    {10, 11, 0},     //  5  op 3 OutputInitPart
    {-1, -1, -256},  //  6
    {11, 12, 0},     //  7  op 4 OutputProduceThree
    {-1, -1, -256},  //  8
    {12, 11, 0},     //  9  op 5 OutputCompleteThree
    {13, 14, 0},     // 10
    {15, 10, 0},     // 11
    {17, 18, 0},     // 12
    {16, 19, 0},     // 13
    {-1, -1, -256},  // 14
    {10, 16, 0},     // 15  op 6 OutputFlushThree
    {18, 16, 0},     // 16
    {-1, -1, -256},  // 17
    {10, 17, 0},     // 18  op 7
    {18, 17, 0},     // 19
    {-1, -1, -256},  // 20
    {11, 15, 0},     // 21  op 8 OutputFormFeedThree
    {14, 15, 0},     // 22
    {-1, -1, -256},  // 23
    {11, 13, 0},     // 24  op 9
    {14, 13, 0},     // 25
    {-1, -1, -256},  // 26
    {9, 8, 0},       // 27  op 10
    {19, 8, 0},      // 28
    {-1, -1, -256},  // 29
    {-1, -1, -1},    // 30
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
    while (row < table.rowCount && table.rows[row].from != -1)
      ++row;
    if (row >= table.rowCount) return false;
  }
  return table.rows[table.rowCount - 1].from == -1 && table.rows[table.rowCount - 1].result == -1;
}
static_assert(EveryListEnds(kTables[0]) && EveryListEnds(kTables[1]));
static_assert(sizeof kNormalRows / sizeof kNormalRows[0] == 22);
static_assert(sizeof kFormFeedRows / sizeof kFormFeedRows[0] == 31);

}  // namespace

const PhaseTable& PhaseTableOf(int16_t variant) {
  return kTables[variant == 1 ? 1 : 0];
}

}  // namespace corvane
