// SPDX-License-Identifier: Apache-2.0
// The life of a job: OutputOpen builds the context and what lives as long as
// the job; OutputClose releases all of it, including whatever a page or an
// unacknowledged output list still holds.
#include "interface/job_lifecycle.h"

#include "core/memory.h"
#include "interface/phase_machine.h"
#include "page/plane_setup.h"

namespace corvane {
namespace {

template <typename T>
T* AllocateRecord(int32_t count = 1) {
  return static_cast<T*>(MemAlloc(static_cast<int32_t>(sizeof(T)) * count));
}

// Releases the long-lived allocations that exist, newest first.
void JobReleaseFoundation(JobContext* context) {
  MemFree(context->commonBlock.base);
  context->commonBlock.base = nullptr;
  if (OutputList* list = context->outputList) {
    MemFree(list->entries);
    list->entries = nullptr;
    MemFree(list->descriptor);
    list->descriptor = nullptr;
    MemFree(list);
    context->outputList = nullptr;
  }
  MemFree(context);
}

}  // namespace

JobContext* JobCreate() {
  auto* context = AllocateRecord<JobContext>();
  if (context == nullptr) return nullptr;

  bool complete = false;
  if ((context->outputList = AllocateRecord<OutputList>()) != nullptr &&
      (context->outputList->descriptor = AllocateRecord<OutputDescriptor>()) != nullptr &&
      (context->outputList->entries = AllocateRecord<OutputEntry>(kOutputEntryCapacity)) !=
          nullptr) {
    CommandBlock& common = context->commonBlock;
    common.capacity = kCommonBlockCapacity;
    common.base = static_cast<uint8_t*>(MemAlloc(kCommonBlockCapacity));
    common.cursor = common.base;
    common.next = nullptr;
    common.savedLength = 0;
    complete = common.base != nullptr && PhaseCreate(&context->phaseWord) == 0;
  }
  if (!complete) {
    JobReleaseFoundation(context);
    return nullptr;
  }
  context->previousLineNumber = -1;
  return context;
}

void JobDestroy(JobContext* context) {
  PhaseFree(&context->phaseWord);
  PlaneBuffersRelease(context);
  // Blocks chained behind the common head between a producing call and its
  // acknowledgement go too, not just the head's buffer.
  CommandBlockRewind(&context->commonBlock);
  JobReleaseFoundation(context);
}

}  // namespace corvane
