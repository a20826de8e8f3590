// SPDX-License-Identifier: Apache-2.0
// Before a workload is timed: every line record the module writes for it
// must equal, byte for byte, the record of the plain reference encoder
// kept with the tests, and every extent and split line must equal a plain
// byte-by-byte reading. The whole page through the exports must also
// decode back to the page.
#pragma once

#include "workloads.h"

namespace corvane_bench {

// Aborts the process, saying where, at the first difference.
void CheckRecordsOrDie(const Workload& workload, PreparedPage& page);

}  // namespace corvane_bench
