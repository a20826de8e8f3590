// SPDX-License-Identifier: Apache-2.0
// The grouping rules of a line record's span, stated once: the limits of
// the two codes, and the plain run-by-run coder that applies the rules as
// they are worded. Every fast build of the span coder must give exactly
// its bytes; the tests and the fuzzer hold each build to it.
//
// The codes follow the PackBits convention. A count byte k from 00 to 7F
// is followed by k + 1 literal bytes; a count byte from 81 to FF, read as
// -127 .. -1, by one byte that stands for 1 - k copies of itself. 80 is
// the line end and never a count.
//
// The span is walked in runs (maximal groups of equal bytes):
//   - a run of three or more always becomes repeat codes of at most
//     kMaxRepeat copies; a single copy left over opens a literal;
//   - with no literal open, a pair is a repeat code and a single byte
//     opens a literal;
//   - with a literal open, a single byte joins it (closing it at
//     kMaxLiteral bytes), and a pair joins it while it holds at most
//     kLongestLiteralAPairJoins bytes, else the pair opens a new literal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

inline constexpr uint8_t kLineStart = 0x00;
inline constexpr uint8_t kLineEnd = 0x80;

// The largest literal count byte, just below the line end: its literal
// holds kMaxLiteral bytes.
inline constexpr uint8_t kLargestLiteralCount = kLineEnd - 1;
inline constexpr size_t kMaxLiteral = size_t{kLargestLiteralCount} + 1;

// The repeat count byte furthest from 00 that is not the line end.
inline constexpr int8_t kLargestRepeatCount = static_cast<int8_t>(kLineEnd + 1);
inline constexpr size_t kMaxRepeat = static_cast<size_t>(1 - kLargestRepeatCount);

// A pair joins an open literal while it holds at most this many bytes, so a
// literal grown by a pair stays short of kMaxLiteral.
inline constexpr size_t kLongestLiteralAPairJoins = kMaxLiteral - 3;

// A stretch of single bytes and pairs no longer than this joins one literal
// whole: while the literal holds at most kLongestLiteralAPairJoins bytes
// every run joins it, and the last run takes it at most two bytes further.
inline constexpr size_t kLiteralJoinLimit = kLongestLiteralAPairJoins + 2;

// The shortest literal a pair can cut off: one byte past the longest that
// a pair joins. Only such cut literals cost a count byte more than the
// bytes they carry, which bounds the codes of any span.
inline constexpr size_t kShortestCutLiteral = kLongestLiteralAPairJoins + 1;

static_assert(kMaxLiteral == 128 && kMaxRepeat == 128);
static_assert(kLongestLiteralAPairJoins == 125 && kLiteralJoinLimit == 127);
static_assert(kShortestCutLiteral == 126);

// The most bytes the codes of `n` source bytes can take.
inline constexpr int32_t SpanCodesBound(int32_t n) {
  constexpr auto cut = static_cast<int32_t>(kShortestCutLiteral);
  return n + (n + cut - 1) / cut;
}

// Codes `count` source bytes by the rules above, run by run, into `out`,
// which has room for SpanCodesBound(count) bytes; returns the bytes written.
size_t CompressSpanByRules(uint8_t* out, const uint8_t* source, size_t count);

}  // namespace corvane
