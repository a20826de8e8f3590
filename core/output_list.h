// The output list handed to the host: pieces appended in stream order,
// each pointing at the bytes of one command block.
#pragma once

#include "core/job_context.h"

namespace corvane {

// Starts a new list: no entries.
inline void OutputListClear(OutputList* list) {
  list->descriptor->count = 0;
}

// Appends the bytes in use of `block` as the list's next piece.
void OutputAppend(OutputList* list, const CommandBlock& block);

// Points the descriptor at the entry array and gives it to the host.
void OutputHandOut(OutputList* list, OutputDescriptor** out);

}  // namespace corvane
