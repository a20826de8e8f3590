// SPDX-License-Identifier: Apache-2.0
// Runs the span coder's build in use.
#include "raster/span_coder.h"

#include "raster/instruction_sets.h"

namespace corvane {

// Asks for the active build on each call and passes the arguments through unchanged, so the
// caller's limits on count and room bind whichever build runs.
uint8_t* CodeSpanCodes(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count) {
#if CORVANE_X86_BUILDS
  switch (ActiveSpanCoder()) {
    case SpanCoder::kWords:
      return span_builds::CodeSpanAvx512(out, room, source, count);
    case SpanCoder::kWide:
      return span_builds::CodeSpanAvx2(out, room, source, count);
    case SpanCoder::kBaseline:
      break;
  }
#endif
  // Reached for kBaseline, and the only path when the x86 builds are compiled out.
  return span_builds::CodeSpanBaseline(out, room, source, count);
}

// Runs a full coding pass into a counting sink, so nothing is stored.
size_t SpanCodesSize(const uint8_t* source, size_t count) {
#if CORVANE_X86_BUILDS
  switch (ActiveSpanCoder()) {
    case SpanCoder::kWords:
      return span_builds::SpanSizeAvx512(source, count);
    case SpanCoder::kWide:
      return span_builds::SpanSizeAvx2(source, count);
    case SpanCoder::kBaseline:
      break;
  }
#endif
  return span_builds::SpanSizeBaseline(source, count);
}

}  // namespace corvane
