// SPDX-License-Identifier: Apache-2.0
// The separation kernel of a processor build.
#include "host/separation_kernels.h"

namespace corvane::host {

// Passes the choice to the given build's own chooser once that build is known to be available; the
// result can be null, so test it before calling.
SeparationKernel SeparationKernelOf(ProcessorBuild build, PixelFormat stage, SeparationRoad road) {
  if (!ProcessorBuildAvailable(build)) return nullptr;
  switch (build) {
    case ProcessorBuild::kBaseline:
      break;
#if CORVANE_HOST_X86_BUILDS
    case ProcessorBuild::kAvx2:
      return separation_builds::KernelAvx2(stage, road);
    case ProcessorBuild::kAvx512:
      return separation_builds::KernelAvx512(stage, road);
#else
    // KernelAvx512 has no definition without the x86 builds, so naming it here would break the
    // link.
    default:
      return nullptr;
#endif
  }
  return separation_builds::KernelBaseline(stage, road);
}

}  // namespace corvane::host
