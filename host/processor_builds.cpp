// SPDX-License-Identifier: Apache-2.0
// Finding what the processor runs and choosing the kernels' build. The
// choice is kept in an atomic filled on first use: several threads may fill
// it at once, and they all store the same value.
#include "host/processor_builds.h"

#include <atomic>

namespace corvane::host {
namespace {

#if CORVANE_HOST_X86_BUILDS
constexpr int32_t kUnchosen = -1;
std::atomic<int32_t> chosenBuild{kUnchosen};
#endif

}  // namespace

bool ProcessorBuildAvailable(ProcessorBuild build) {
  if (build == ProcessorBuild::kBaseline) return true;
#if CORVANE_HOST_X86_BUILDS
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  if (build == ProcessorBuild::kAvx2) return avx2;
  return build == ProcessorBuild::kAvx512 && avx2 && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

ProcessorBuild FastestProcessorBuild() {
#if CORVANE_HOST_X86_BUILDS
  int32_t chosen = chosenBuild.load(std::memory_order_relaxed);
  if (chosen == kUnchosen) [[unlikely]] {
    ProcessorBuild fastest = ProcessorBuild::kBaseline;
    if (ProcessorBuildAvailable(ProcessorBuild::kAvx512)) {
      fastest = ProcessorBuild::kAvx512;
    } else if (ProcessorBuildAvailable(ProcessorBuild::kAvx2)) {
      fastest = ProcessorBuild::kAvx2;
    }
    chosen = static_cast<int32_t>(fastest);
    chosenBuild.store(chosen, std::memory_order_relaxed);
  }
  return static_cast<ProcessorBuild>(chosen);
#else
  return ProcessorBuild::kBaseline;
#endif
}

}  // namespace corvane::host
