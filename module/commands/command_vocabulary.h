// SPDX-License-Identifier: Apache-2.0
// Every byte the module sends outside the line records: the page header,
// vertical skips, ink-subset selections and the form feed. Templates are
// constants; variable bytes are written straight into command blocks, and
// the commands that stand alone are listed from an empty block of the
// job's common chain.
#pragma once

#include <cstdint>

#include "core/command_block.h"
#include "core/output_list.h"

namespace corvane {

inline constexpr int32_t kPageHeaderSize = 12;
inline constexpr int32_t kSkipCommandSize = 7;
inline constexpr uint8_t kFormFeed = 0x0C;

// Block-row classification by the planes that carry ink.
enum InkSubset : int16_t {
  kInkNone = 0,
  kInkUpperKOnly = 1,  // only the K plane
  kInkLowerKOnly = 2,  // only the k plane
  kInkBothKOnly = 3,   // the K and k planes and no other
  kInkAnyColour = 4,   // some plane other than K and k
};

// The plane that carries K, or k, in a colour mode; -1 for none.
int16_t UpperKPlaneIndex(int16_t colourMode);
int16_t LowerKPlaneIndex(int16_t colourMode);

// Writes the 12-byte page header; its last byte is linesPerBlock's low byte.
void EmitPageHeader(CommandBlock* block, int16_t linesPerBlock);

// Writes one vertical skip of `rows` (1 .. 0x7FFF) block rows.
void EmitSkip(int32_t rows, CommandBlock* block);

// The number of skip commands EmitSkipRows writes for `rows` block rows.
inline int32_t SkipCommandCount(int32_t rows) {
  return rows <= 0 ? 0 : (rows - 1) / kMaxSkipRows + 1;
}

// Lists vertical skips for `rows` block rows, one command of at most
// kMaxSkipRows rows per piece, each in an empty block of the common chain
// `chain`. The caller has reserved the blocks and entries.
void EmitSkipRows(CommandBlock* chain, OutputList* list, int32_t rows);

// Writes the ink-subset selection for `subset` in `colourMode`.
void EmitInkSubset(int16_t subset, int16_t colourMode, CommandBlock* block);

// The byte size of that selection.
int32_t InkSubsetCommandSize(int16_t subset, int16_t colourMode);

// Lists the form feed in an empty block of the common chain.
void EmitFormFeed(CommandBlock* chain, OutputList* list);

// Lists the page header in an empty block of the common chain.
void EmitPageHeaderEntry(CommandBlock* chain, OutputList* list, int16_t linesPerBlock);

}  // namespace corvane
