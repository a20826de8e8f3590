// SPDX-License-Identifier: Apache-2.0
// The word coder, built for processors with AVX-512 VBMI2; compiled with
// those target flags, and run only where the processor has them.
#include "raster/span_coder.h"

#include "raster/instruction_sets.h"

#if CORVANE_X86_BUILDS
#include "raster/span_word_coder.h"

namespace corvane::span_builds {

uint8_t* CodeSpanAvx512(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count) {
  CodeWriter writer{out, room};
  CodeSpanByWords(writer, source, count);
  return writer.out;
}

size_t SpanSizeAvx512(const uint8_t* source, size_t count) {
  CodeCounter counter;
  CodeSpanByWords(counter, source, count);
  return counter.size;
}

}  // namespace corvane::span_builds
#endif
