// SPDX-License-Identifier: Apache-2.0
// Entry points of an earlier interface generation. Hosts may still look
// them up; they read no argument, touch no job and refuse every call.
#include "corvane/output.h"

extern "C" {

CORVANE_EXPORT int16_t OutputInit(void) {
  return ResultRefused;
}
CORVANE_EXPORT int16_t OutputProduce(void) {
  return ResultRefused;
}
CORVANE_EXPORT int16_t OutputProduceTwo(void) {
  return ResultRefused;
}
CORVANE_EXPORT int16_t OutputFlush(void) {
  return ResultRefused;
}
CORVANE_EXPORT int16_t OutputFormFeed(void) {
  return ResultRefused;
}
CORVANE_EXPORT int16_t OutputComplete(void) {
  return ResultRefused;
}

}  // extern "C"
