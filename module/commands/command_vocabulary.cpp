// SPDX-License-Identifier: Apache-2.0
// The command vocabulary of the printer. Each command is ESC ( letter,
// a 16-bit little-endian parameter count and the parameters; the form feed
// is the single byte 0C.
#include "commands/command_vocabulary.h"

#include <cstring>

namespace corvane {
namespace {

constexpr uint8_t kPageHeader[kPageHeaderSize - 1] = {
    0x1B, 0x28, 0x49, 0x01, 0x00, 0x01,  // ESC ( I: one parameter, 01
    0x1B, 0x28, 0x4A, 0x01, 0x00,        // ESC ( J: one parameter, lines per block follows
};

constexpr uint8_t kSkipPrefix[5] = {0x1B, 0x28, 0x65, 0x02, 0x00};  // ESC ( e, two parameters

struct InkSelection {
  uint8_t size;
  uint8_t bytes[13];
};

// The selections by InkSubset 1 .. 3, whatever the colour mode.
constexpr InkSelection kBlackSelections[3] = {
    {6, {0x1B, 0x28, 0x4C, 0x01, 0x00, 0x4B}},        // K
    {6, {0x1B, 0x28, 0x4C, 0x01, 0x00, 0x6B}},        // k
    {7, {0x1B, 0x28, 0x4C, 0x02, 0x00, 0x4B, 0x6B}},  // K k
};

// The full-set selections (InkSubset 4) by colour mode 1 .. 5. The second
// planes of the eight-plane mode carry the letters of planes 0 .. 3 with
// bit 7 set.
constexpr InkSelection kFullSelections[5] = {
    {9, {0x1B, 0x28, 0x4C, 0x04, 0x00, 0x43, 0x4D, 0x59, 0x6B}},         // C M Y k
    {6, {0x1B, 0x28, 0x4C, 0x01, 0x00, 0x4B}},                           // K
    {9, {0x1B, 0x28, 0x4C, 0x04, 0x00, 0x43, 0x4D, 0x59, 0x4B}},         // C M Y K
    {10, {0x1B, 0x28, 0x4C, 0x05, 0x00, 0x43, 0x4D, 0x59, 0x4B, 0x6B}},  // C M Y K k
    {13, {0x1B, 0x28, 0x4C, 0x08, 0x00, 0x43, 0x4D, 0x59, 0x6B, 0xC3, 0xCD, 0xD9, 0xEB}},
};

// K and k plane indexes by colour mode 0 .. 5.
constexpr int16_t kUpperKPlane[6] = {-1, -1, 0, 3, 3, -1};
constexpr int16_t kLowerKPlane[6] = {-1, 3, -1, -1, 4, 3};

bool IsColourMode(int16_t colourMode) {
  return colourMode >= 1 && colourMode <= 5;
}

const InkSelection& SelectionFor(int16_t subset, int16_t colourMode) {
  if (subset >= kInkUpperKOnly && subset <= kInkBothKOnly) return kBlackSelections[subset - 1];
  return kFullSelections[IsColourMode(colourMode) ? colourMode - 1 : 0];
}

void WriteBytes(CommandBlock* block, const uint8_t* bytes, int32_t count) {
  std::memcpy(block->cursor, bytes, static_cast<size_t>(count));
  block->cursor += count;
}

void WriteByte(CommandBlock* block, uint8_t value) {
  *block->cursor++ = value;
}

}  // namespace

int16_t UpperKPlaneIndex(int16_t colourMode) {
  return colourMode >= 0 && colourMode <= 5 ? kUpperKPlane[colourMode] : -1;
}

int16_t LowerKPlaneIndex(int16_t colourMode) {
  return colourMode >= 0 && colourMode <= 5 ? kLowerKPlane[colourMode] : -1;
}

void EmitPageHeader(CommandBlock* block, int16_t linesPerBlock) {
  WriteBytes(block, kPageHeader, sizeof kPageHeader);
  WriteByte(block, static_cast<uint8_t>(linesPerBlock & 0xFF));
}

void EmitSkip(int32_t rows, CommandBlock* block) {
  WriteBytes(block, kSkipPrefix, sizeof kSkipPrefix);
  WriteByte(block, static_cast<uint8_t>((rows >> 8) & 0xFF));  // the count is big-endian
  WriteByte(block, static_cast<uint8_t>(rows & 0xFF));
}

void EmitSkipRows(CommandBlock* chain, OutputList* list, int32_t rows) {
  while (rows > 0) {
    const int32_t piece = rows > kMaxSkipRows ? kMaxSkipRows : rows;
    CommandBlock* block = CommandBlockFirstEmpty(chain);
    EmitSkip(piece, block);
    OutputAppend(list, *block);
    rows -= piece;
  }
}

void EmitInkSubset(int16_t subset, int16_t colourMode, CommandBlock* block) {
  const InkSelection& selection = SelectionFor(subset, colourMode);
  WriteBytes(block, selection.bytes, selection.size);
}

int32_t InkSubsetCommandSize(int16_t subset, int16_t colourMode) {
  return SelectionFor(subset, colourMode).size;
}

void EmitFormFeed(CommandBlock* chain, OutputList* list) {
  CommandBlock* block = CommandBlockFirstEmpty(chain);
  WriteByte(block, kFormFeed);
  OutputAppend(list, *block);
}

void EmitPageHeaderEntry(CommandBlock* chain, OutputList* list, int16_t linesPerBlock) {
  CommandBlock* block = CommandBlockFirstEmpty(chain);
  EmitPageHeader(block, linesPerBlock);
  OutputAppend(list, *block);
}

}  // namespace corvane
