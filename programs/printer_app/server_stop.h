// SPDX-License-Identifier: Apache-2.0
// A stop asked for by SIGTERM or SIGINT, within seconds whatever the
// server is doing.
//
// PAPPL 1.3 stops on SIGTERM only once no job is left, waiting up to a
// minute: every job queued would print (or be stopped and lost) first. The
// server stops starting jobs instead, lets the job that is printing end
// (it stops at the signal), saves the state with the queued jobs still
// waiting for the next start, and exits.
#pragma once

#include <pappl/pappl.h>

namespace corvane::printer_app {

// The longest a stop waits for the printing jobs to end.
inline constexpr int kStopGraceSeconds = 5;

// PAPPL's timer callback, run every second; data is the AppContext. Returns
// true (the timer stays).
bool StopWhenAsked(pappl_system_t* system, void* data);

// Run once, from the server's main loop as it starts: the jobs the saved
// state left waiting start (PAPPL 1.3 loads them but starts none until
// another job comes).
void StartSavedJobs(pappl_system_t* system);

}  // namespace corvane::printer_app
