// SPDX-License-Identifier: Apache-2.0
// The processor-specific builds of the span coder and the split, and the one
// place that chooses among them. On x86-64 (and x86 with SSE2) under GCC or
// Clang the span coder is built three times: the baseline every such
// processor runs, a build for AVX2 with BMI2, and the word coder for
// AVX-512 VBMI2; the split has an AVX2 build. Every other target, and a
// build with CORVANE_PORTABLE_SCANS, has the baseline alone, chosen at
// compile time, and needs no x86 header.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && \
    (defined(__GNUC__) || defined(__clang__)) && !defined(CORVANE_PORTABLE_SCANS)
#define CORVANE_X86_BUILDS 1
#else
#define CORVANE_X86_BUILDS 0
#endif

namespace corvane {

// The builds of the span coder; the split follows the choice (both builds
// past the baseline run its AVX2 build). All give the same codes.
enum class SpanCoder : int32_t { kBaseline = 0, kWide = 1, kWords = 2 };

// Whether `coder` is built in and the processor runs it.
bool SpanCoderAvailable(SpanCoder coder);

// The build in use: the fastest one the processor runs, found on first use
// and kept (test builds may choose another).
SpanCoder ActiveSpanCoder();

#ifdef CORVANE_TEST_SEAMS
// Test builds only: makes `coder` the build in use for every thread;
// returns false, changing nothing, when it is not available.
bool SelectSpanCoder(SpanCoder coder);
#endif

}  // namespace corvane
