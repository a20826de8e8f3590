// SPDX-License-Identifier: Apache-2.0
// Choosing the error diffusion kernels' build (the processor's features are
// read by ProcessorBuildAvailable, shared with the ordered dither).
#include "host/error_diffusion_kernels.h"

namespace corvane::host {

DiffusionKernels DiffusionKernelsOf(ProcessorBuild build) {
#if CORVANE_HOST_X86_BUILDS
  if (build == ProcessorBuild::kAvx512) return diffusion_builds::KernelsAvx512();
  if (build == ProcessorBuild::kAvx2) return diffusion_builds::KernelsAvx2();
#endif
  static_cast<void>(build);
  return diffusion_builds::KernelsBaseline();
}

}  // namespace corvane::host
