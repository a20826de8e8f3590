// SPDX-License-Identifier: Apache-2.0
// What a client without a login may ask: printing and questions, its own
// jobs; never administration or another user's job.
#include "printer_app/access_policy.h"

#include <gtest/gtest.h>

namespace corvane::printer_app {
namespace {

TEST(AccessPolicy, OpensPrintingAndOwnJobsAndNothingElse) {
  struct Case {
    const char* name;
    AccessRequest request;
    bool allowed;
  };
  const Case cases[] = {
      {"Print-Job", {true, IPP_OP_PRINT_JOB, false, "", "alice"}, true},
      {"Create-Job", {true, IPP_OP_CREATE_JOB, false, "", ""}, true},
      {"Validate-Job", {true, IPP_OP_VALIDATE_JOB, false, "", "alice"}, true},
      {"Get-Jobs", {true, IPP_OP_GET_JOBS, false, "", "alice"}, true},
      {"Identify-Printer", {true, IPP_OP_IDENTIFY_PRINTER, false, "", "alice"}, true},
      {"own Cancel-Job", {true, IPP_OP_CANCEL_JOB, true, "alice", "alice"}, true},
      {"own Send-Document", {true, IPP_OP_SEND_DOCUMENT, true, "alice", "alice"}, true},
      {"own Release-Job", {true, IPP_OP_RELEASE_JOB, true, "alice", "alice"}, true},
      {"another's Cancel-Job", {true, IPP_OP_CANCEL_JOB, true, "alice", "mallory"}, false},
      {"another's Send-Document", {true, IPP_OP_SEND_DOCUMENT, true, "alice", "mallory"}, false},
      {"another's Hold-Job", {true, IPP_OP_HOLD_JOB, true, "alice", "mallory"}, false},
      {"Cancel-Job naming no one", {true, IPP_OP_CANCEL_JOB, true, "", ""}, false},
      {"Cancel-Job of the job printing", {true, IPP_OP_CANCEL_CURRENT_JOB, false, "", "a"}, false},
      {"Cancel-Jobs", {true, IPP_OP_CANCEL_JOBS, false, "", "alice"}, false},
      {"Pause-Printer", {true, IPP_OP_PAUSE_PRINTER, false, "", "root"}, false},
      {"Resume-Printer", {true, IPP_OP_RESUME_PRINTER, false, "", "root"}, false},
      {"Disable-Printer", {true, IPP_OP_DISABLE_PRINTER, false, "", "root"}, false},
      {"Set-Printer-Attributes", {true, IPP_OP_SET_PRINTER_ATTRIBUTES, false, "", "root"}, false},
      {"Create-Printer", {true, IPP_OP_CREATE_PRINTER, false, "", "root"}, false},
      {"Delete-Printer", {true, IPP_OP_DELETE_PRINTER, false, "", "root"}, false},
      {"Shutdown-All-Printers", {true, IPP_OP_SHUTDOWN_ALL_PRINTERS, false, "", "root"}, false},
      {"Set-System-Attributes", {true, IPP_OP_SET_SYSTEM_ATTRIBUTES, false, "", "root"}, false},
      {"a web settings page", {false, IPP_OP_CUPS_INVALID, false, "", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnyoneMay(c.request), c.allowed) << c.name;
  }
}

}  // namespace
}  // namespace corvane::printer_app
