// SPDX-License-Identifier: Apache-2.0
// The processor builds of the host library's kernels (the separation, the
// ordered dither, the error diffusion) and the one choice among them. On
// x86-64 (and x86 with SSE2) under GCC or Clang each kernel has a baseline,
// an AVX2 and an AVX-512 build; elsewhere, or with CORVANE_PORTABLE_SCANS,
// the baseline alone (the portable path, as on ARM). Every build gives the
// same bytes.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && \
    (defined(__GNUC__) || defined(__clang__)) && !defined(CORVANE_PORTABLE_SCANS)
#define CORVANE_HOST_X86_BUILDS 1
#else
#define CORVANE_HOST_X86_BUILDS 0
#endif

namespace corvane::host {

enum class ProcessorBuild : uint8_t { kBaseline = 0, kAvx2 = 1, kAvx512 = 2 };

// Whether `build` is built in and the processor runs it.
bool ProcessorBuildAvailable(ProcessorBuild build);
// The fastest build the processor runs, found on first use and kept.
ProcessorBuild FastestProcessorBuild();

}  // namespace corvane::host
