// SPDX-License-Identifier: Apache-2.0
// The error diffusion kernels built for processors with AVX2; compiled with
// those target flags, and run only where the processor has them.
#include "host/error_diffusion_kernels.h"

#if CORVANE_HOST_X86_BUILDS
#if !defined(__AVX2__)
#error "the AVX2 build is compiled with its target flags (see host/CMakeLists.txt)"
#endif
#include "host/error_diffusion_kernel_body.h"

namespace corvane::host::diffusion_builds {

DiffusionKernels KernelsAvx2() {
  return TheseKernels();
}

}  // namespace corvane::host::diffusion_builds
#endif
