// SPDX-License-Identifier: Apache-2.0
// Creating and tearing down a job: the context, its output list, the first
// buffer of the common command chain and the phase word.
#pragma once

#include "core/job_context.h"

namespace corvane {

// Allocates a job in the order context, list holder, descriptor, entry
// array, common block buffer, phase word; on any failure releases what was
// allocated, in reverse order, and returns null.
JobContext* JobCreate();

// Releases everything the job holds, whatever its phase.
void JobDestroy(JobContext* context);

}  // namespace corvane
