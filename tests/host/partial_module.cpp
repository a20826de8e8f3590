// SPDX-License-Identifier: Apache-2.0
// A library that looks like a build of the module but lacks two exports
// (OutputFormFeedThree and OutputComplete): the loader must refuse it and
// name both. None of its functions is ever called.
#include <cstdint>

extern "C" {
#define CORVANE_PARTIAL_EXPORT __attribute__((visibility("default")))
CORVANE_PARTIAL_EXPORT int16_t OutputOpen() {
  return -32256;
}
CORVANE_PARTIAL_EXPORT int16_t OutputInitTwo() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputInitPart() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputProduceThree() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputCompleteThree() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputFlushThree() {
  return -128;
}
CORVANE_PARTIAL_EXPORT void OutputClose() {}
CORVANE_PARTIAL_EXPORT int16_t OutputInit() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputProduce() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputProduceTwo() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputFlush() {
  return -128;
}
CORVANE_PARTIAL_EXPORT int16_t OutputFormFeed() {
  return -128;
}
}
