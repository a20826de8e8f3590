// SPDX-License-Identifier: Apache-2.0
// The separation kernels built for processors with AVX-512 (F, BW, VL and
// AVX2 beneath them); compiled with those target flags, and run only where
// the processor has them.
#include "host/separation_kernels.h"

#if CORVANE_HOST_X86_BUILDS
#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "the AVX-512 build is compiled with its target flags (see host/CMakeLists.txt)"
#endif
#include "host/separation_kernel_body.h"

namespace corvane::host::separation_builds {

SeparationKernel KernelAvx512(PixelFormat stage, SeparationRoad road) {
  return ChooseKernel(stage, road);
}

}  // namespace corvane::host::separation_builds
#endif
