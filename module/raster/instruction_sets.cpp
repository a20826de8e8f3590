// SPDX-License-Identifier: Apache-2.0
// Finding what the processor runs and choosing the builds. The choice is
// kept in an atomic filled on first use: several threads may fill it at
// once, and they all store the same value.
#include "raster/instruction_sets.h"

#include <atomic>

namespace corvane {
namespace {

#if CORVANE_X86_BUILDS
constexpr int32_t kUnchosen = -1;
std::atomic<int32_t> chosenSpanCoder{kUnchosen};

SpanCoder FastestSpanCoder() {
  if (SpanCoderAvailable(SpanCoder::kWords)) return SpanCoder::kWords;
  if (SpanCoderAvailable(SpanCoder::kWide)) return SpanCoder::kWide;
  return SpanCoder::kBaseline;
}
#endif

}  // namespace

bool SpanCoderAvailable(SpanCoder coder) {
  if (coder == SpanCoder::kBaseline) return true;
#if CORVANE_X86_BUILDS
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  if (coder == SpanCoder::kWide) return wide;
  return coder == SpanCoder::kWords && wide && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vpopcntdq");
#else
  return false;
#endif
}

SpanCoder ActiveSpanCoder() {
#if CORVANE_X86_BUILDS
  int32_t chosen = chosenSpanCoder.load(std::memory_order_relaxed);
  if (chosen == kUnchosen) [[unlikely]] {
    chosen = static_cast<int32_t>(FastestSpanCoder());
    chosenSpanCoder.store(chosen, std::memory_order_relaxed);
  }
  return static_cast<SpanCoder>(chosen);
#else
  return SpanCoder::kBaseline;
#endif
}

#ifdef CORVANE_TEST_SEAMS
bool SelectSpanCoder(SpanCoder coder) {
  if (!SpanCoderAvailable(coder)) return false;
#if CORVANE_X86_BUILDS
  chosenSpanCoder.store(static_cast<int32_t>(coder), std::memory_order_relaxed);
#endif
  return true;
}
#endif

}  // namespace corvane
