// SPDX-License-Identifier: Apache-2.0
// The span coder built for processors with AVX2 and BMI2; compiled with
// those target flags, and run only where the processor has them.
#include "raster/span_coder.h"

#include "raster/instruction_sets.h"

#if CORVANE_X86_BUILDS
#if !defined(__AVX2__) || !defined(__BMI2__)
#error "the AVX2 build is compiled with its target flags (see CMakeLists.txt)"
#endif
#include "raster/span_coder_body.h"

namespace corvane::span_builds {

uint8_t* CodeSpanAvx2(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count) {
  CodeWriter writer{out, room};
  CodeSpan(writer, source, count);
  return writer.out;
}

size_t SpanSizeAvx2(const uint8_t* source, size_t count) {
  CodeCounter counter;
  CodeSpan(counter, source, count);
  return counter.size;
}

}  // namespace corvane::span_builds
#endif
