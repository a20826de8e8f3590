// SPDX-License-Identifier: Apache-2.0
// The span coder: a line record's span as literal and repeat codes, by the
// rules of raster/span_rules.h. Each processor-specific build has its own
// entry points, in its own source file; CodeSpanCodes and SpanCodesSize
// run the build in use (raster/instruction_sets.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Writes the codes of `count` (1 .. 65535) source bytes at `out` and
// returns their end. When `room` is set, the bytes from `out` up to it are
// the caller's, and the coder may store past its codes there; when it is
// null, nothing past the codes is written. `out` must have room for
// SpanCodesBound(count) bytes. No source byte past `count` is read.
uint8_t* CodeSpanCodes(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count);

// The bytes CodeSpanCodes would write, counted.
size_t SpanCodesSize(const uint8_t* source, size_t count);

// The builds' entry points, as above.
namespace span_builds {
uint8_t* CodeSpanBaseline(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count);
size_t SpanSizeBaseline(const uint8_t* source, size_t count);
uint8_t* CodeSpanAvx2(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count);
size_t SpanSizeAvx2(const uint8_t* source, size_t count);
uint8_t* CodeSpanAvx512(uint8_t* out, uint8_t* room, const uint8_t* source, size_t count);
size_t SpanSizeAvx512(const uint8_t* source, size_t count);
}  // namespace span_builds

}  // namespace corvane
