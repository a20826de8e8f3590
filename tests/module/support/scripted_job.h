// SPDX-License-Identifier: Apache-2.0
// Complete multi-page jobs as fixed scripts of calls, so the same job can
// be run again and again: unfailed, with one allocation failing, on many
// threads. The run records every call's result and the stream handed out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/job_driver.h"

namespace corvane_test {

struct ScriptedJob {
  std::string name;
  Settings settings;
  int sourcePlanes = 4;
  int bitsPerPixel = 1;
  int pages = 2;
  uint32_t seed = 1;
  bool formFeed = false;
};

// Jobs in every colour mode, and a form-feed job.
std::vector<ScriptedJob> EveryKindOfJob();

struct JobRun {
  Bytes stream;
  // Calls that failed for want of memory, in order ("OutputOpen",
  // "OutputInitPart", ...), and whether each failure's result was one of
  // the two memory results.
  std::vector<std::string> memoryFailures;
  std::vector<std::string> problems;  // protocol breaches seen on the way
  bool finished = false;              // the script ran to its end
};

// Runs the script. When a call fails for want of memory and `retry` is
// set, the call is repeated; otherwise the job is closed there.
JobRun RunScriptedJob(const ScriptedJob& job, bool retry);

}  // namespace corvane_test
