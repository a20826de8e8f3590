// SPDX-License-Identifier: Apache-2.0
// Appending pieces to the job's output list and handing it to the host.
// Callers reserve the entries they need before a call changes anything, so
// an append never runs past the array.
#include "core/output_list.h"

namespace corvane {

void OutputAppend(OutputList* list, const CommandBlock& block) {
  OutputDescriptor* descriptor = list->descriptor;
  const int16_t i = descriptor->count;
  if (i < 0 || i >= kOutputEntryCapacity) return;  // unreachable: callers reserve first
  OutputEntry& entry = list->entries[i];
  entry.data = block.base;
  entry.length = static_cast<uint16_t>(CommandBlockUsed(block));
  descriptor->count = static_cast<int16_t>(i + 1);
}

void OutputHandOut(OutputList* list, OutputDescriptor** out) {
  list->descriptor->entries = list->entries;
  *out = list->descriptor;
}

}  // namespace corvane
