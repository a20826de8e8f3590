// SPDX-License-Identifier: Apache-2.0
// The module's working entry points. Each one tests the handle, asks the
// phase machine, does its work and advances the phase last; a refused call
// changes nothing and writes nothing to the host's out parameters.
#include "config/job_settings.h"
#include "config/model_data.h"
#include "core/job_context.h"
#include "corvane/output.h"
#include "interface/job_lifecycle.h"
#include "interface/phase_machine.h"
#include "page/line_intake.h"
#include "page/page_end.h"
#include "page/plane_setup.h"

using namespace corvane;

extern "C" {

CORVANE_EXPORT int16_t OutputOpen(CorvaneJob** handle) {
  if (handle == nullptr) return ResultOpenFailed;
  *handle = nullptr;
  JobContext* context = JobCreate();
  if (context == nullptr) return ResultOpenFailed;
  *handle = reinterpret_cast<CorvaneJob*>(context);
  return ResultOpened;
}

CORVANE_EXPORT int16_t OutputInitTwo(CorvaneJob** handle, const JobSettings* settings,
                                     int16_t modelIdentifier) {
  JobContext* context = JobContextOf(handle);
  if (context == nullptr || settings == nullptr) return ResultRefused;
  if (PhaseEnterFormFeed(&context->phaseWord, reinterpret_cast<const uint8_t*>(settings)) < 0) {
    return ResultPhaseInvalid;
  }
  if (const int16_t check = PhaseCheck(&context->phaseWord, kOpInitTwo); check < 0) return check;
  if (modelIdentifier != ModelIdentifier) return ResultRefused;
  context->formFeedMode = FormFeedModeOf(settings);
  if (PrintModeRowFor(settings) == nullptr) return ResultRefused;
  PhaseAdvance(&context->phaseWord, kOpInitTwo);
  return ResultOk;
}

CORVANE_EXPORT int16_t OutputInitPart(CorvaneJob** handle, const JobSettings* settings) {
  JobContext* context = JobContextOf(handle);
  if (context == nullptr || settings == nullptr) return ResultRefused;
  if (const int16_t check = PhaseCheck(&context->phaseWord, kOpInitPart); check < 0) return check;
  if (const int16_t result = PlaneSetup(context, settings); result < 0) return result;
  PhaseAdvance(&context->phaseWord, kOpInitPart);
  return ResultOk;
}

CORVANE_EXPORT int16_t OutputProduceThree(CorvaneJob** handle, const LineInput* line,
                                          OutputDescriptor** list) {
  JobContext* context = JobContextOf(handle);
  if (context == nullptr || line == nullptr || list == nullptr) return ResultRefused;
  if (const int16_t check = PhaseCheck(&context->phaseWord, kOpProduce); check < 0) return check;
  if (const int16_t result = LineIntake(context, line, list); result < 0) return result;
  PhaseAdvance(&context->phaseWord, kOpProduce);
  return ResultOk;
}

CORVANE_EXPORT int16_t OutputCompleteThree(CorvaneJob** handle) {
  JobContext* context = JobContextOf(handle);
  if (context == nullptr) return ResultRefused;
  if (const int16_t check = PhaseCheck(&context->phaseWord, kOpComplete); check < 0) return check;
  CompleteOutput(context);
  PhaseAdvance(&context->phaseWord, kOpComplete);
  return ResultOk;
}

CORVANE_EXPORT int16_t OutputFlushThree(CorvaneJob** handle, OutputDescriptor** list) {
  JobContext* context = JobContextOf(handle);
  if (context == nullptr || list == nullptr) return ResultRefused;
  if (const int16_t check = PhaseCheck(&context->phaseWord, kOpFlush); check < 0) return check;
  if (const int16_t result = FlushPage(context, list); result < 0) return result;
  PhaseAdvance(&context->phaseWord, kOpFlush);
  return ResultOk;
}

CORVANE_EXPORT int16_t OutputFormFeedThree(CorvaneJob** handle, OutputDescriptor** list,
                                           int32_t formLength) {
  JobContext* context = JobContextOf(handle);
  if (context == nullptr || list == nullptr) return ResultRefused;
  if (const int16_t check = PhaseCheck(&context->phaseWord, kOpFormFeed); check < 0) return check;
  if (context->formFeedMode != 1) return ResultRefused;
  if (const int16_t result = FormFeedPage(context, list, formLength); result < 0) return result;
  PhaseAdvance(&context->phaseWord, kOpFormFeed);
  return ResultOk;
}

CORVANE_EXPORT void OutputClose(CorvaneJob** handle) {
  JobContext* context = JobContextOf(handle);
  if (context == nullptr) return;
  JobDestroy(context);
}

}  // extern "C"
