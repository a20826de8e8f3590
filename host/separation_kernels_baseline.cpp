// SPDX-License-Identifier: Apache-2.0
// The separation kernels built for the baseline processor of the target:
// what every processor runs, and on other targets than x86 the only build.
#include "host/separation_kernel_body.h"

namespace corvane::host::separation_builds {

SeparationKernel KernelBaseline(PixelFormat stage, SeparationRoad road) {
  return ChooseKernel(stage, road);
}

}  // namespace corvane::host::separation_builds
