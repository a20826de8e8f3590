// SPDX-License-Identifier: Apache-2.0
// Finding what the processor runs and choosing the separation kernels'
// build. The choice is kept in an atomic filled on first use: several
// threads may fill it at once, and they all store the same value.
#include "host/separation_kernels.h"

#include <atomic>

namespace corvane::host {
namespace {

#if CORVANE_HOST_X86_BUILDS
constexpr int32_t kUnchosen = -1;
std::atomic<int32_t> chosenBuild{kUnchosen};
#endif

}  // namespace

bool SeparationBuildAvailable(SeparationBuild build) {
  if (build == SeparationBuild::kBaseline) return true;
#if CORVANE_HOST_X86_BUILDS
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  if (build == SeparationBuild::kAvx2) return avx2;
  return build == SeparationBuild::kAvx512 && avx2 && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

SeparationBuild FastestSeparationBuild() {
#if CORVANE_HOST_X86_BUILDS
  int32_t chosen = chosenBuild.load(std::memory_order_relaxed);
  if (chosen == kUnchosen) [[unlikely]] {
    SeparationBuild fastest = SeparationBuild::kBaseline;
    if (SeparationBuildAvailable(SeparationBuild::kAvx512)) {
      fastest = SeparationBuild::kAvx512;
    } else if (SeparationBuildAvailable(SeparationBuild::kAvx2)) {
      fastest = SeparationBuild::kAvx2;
    }
    chosen = static_cast<int32_t>(fastest);
    chosenBuild.store(chosen, std::memory_order_relaxed);
  }
  return static_cast<SeparationBuild>(chosen);
#else
  return SeparationBuild::kBaseline;
#endif
}

SeparationKernel SeparationKernelOf(SeparationBuild build, PixelFormat stage, SeparationRoad road) {
  if (!SeparationBuildAvailable(build)) return nullptr;
  switch (build) {
    case SeparationBuild::kBaseline:
      break;
#if CORVANE_HOST_X86_BUILDS
    case SeparationBuild::kAvx2:
      return separation_builds::KernelAvx2(stage, road);
    case SeparationBuild::kAvx512:
      return separation_builds::KernelAvx512(stage, road);
#else
    default:
      return nullptr;
#endif
  }
  return separation_builds::KernelBaseline(stage, road);
}

}  // namespace corvane::host
