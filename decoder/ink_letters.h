// SPDX-License-Identifier: Apache-2.0
// The ink letters of the printer and the ink-subset selections it accepts.
//
// A selection names, in order, the planes whose raster blocks follow; only the
// letter sets that the printer's colour modes use are well formed.
#ifndef CORVANE_DECODER_INK_LETTERS_H
#define CORVANE_DECODER_INK_LETTERS_H

#include <span>

#include "corvane/stream_decoder.h"

namespace corvane::decode {

// Whether the letters, in this order, form one of the printer's selections.
bool IsKnownSelection(std::span<const Ink> inks);

}  // namespace corvane::decode

#endif  // CORVANE_DECODER_INK_LETTERS_H
