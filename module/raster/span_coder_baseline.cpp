// SPDX-License-Identifier: Apache-2.0
// The baseline build of the span coder: the instruction set every target
// has (SSE2 on x86-64, plain 64-bit words elsewhere).
#include "raster/span_coder.h"

#include "raster/instruction_sets.h"
#include "raster/span_coder_body.h"

namespace corvane::span_builds {

uint8_t* CodeSpanBaseline(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count) {
  CodeWriter writer{out, room};
  CodeSpan(writer, source, count);
  return writer.out;
}

size_t SpanSizeBaseline(const uint8_t* source, size_t count) {
  CodeCounter counter;
  CodeSpan(counter, source, count);
  return counter.size;
}

}  // namespace corvane::span_builds
