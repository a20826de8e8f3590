// SPDX-License-Identifier: Apache-2.0
// The error diffusion kernels built for the baseline processor of the
// target: what every processor runs, and on other targets than x86 the only
// build.
#include "host/error_diffusion_kernel_body.h"

namespace corvane::host::diffusion_builds {

DiffusionKernels KernelsBaseline() {
  return TheseKernels();
}

}  // namespace corvane::host::diffusion_builds
