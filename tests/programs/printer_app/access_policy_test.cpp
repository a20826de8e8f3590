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
      {"Print-Job", {true, false, IPP_OP_PRINT_JOB, false, "", "alice"}, true},
      {"Create-Job", {true, false, IPP_OP_CREATE_JOB, false, "", ""}, true},
      {"Validate-Job", {true, false, IPP_OP_VALIDATE_JOB, false, "", "alice"}, true},
      {"Get-Jobs", {true, false, IPP_OP_GET_JOBS, false, "", "alice"}, true},
      {"Identify-Printer", {true, false, IPP_OP_IDENTIFY_PRINTER, false, "", "alice"}, true},
      {"own Cancel-Job", {true, false, IPP_OP_CANCEL_JOB, true, "alice", "alice"}, true},
      {"own Send-Document", {true, false, IPP_OP_SEND_DOCUMENT, true, "alice", "alice"}, true},
      {"own Release-Job", {true, false, IPP_OP_RELEASE_JOB, true, "alice", "alice"}, true},
      {"another's Cancel-Job", {true, false, IPP_OP_CANCEL_JOB, true, "alice", "mallory"}, false},
      {"another's Send-Document",
       {true, false, IPP_OP_SEND_DOCUMENT, true, "alice", "mallory"},
       false},
      {"another's Hold-Job", {true, false, IPP_OP_HOLD_JOB, true, "alice", "mallory"}, false},
      {"Cancel-Job naming no one", {true, false, IPP_OP_CANCEL_JOB, true, "", ""}, false},
      {"Cancel-Job of the job printing",
       {true, false, IPP_OP_CANCEL_CURRENT_JOB, false, "", "a"},
       false},
      {"Cancel-Jobs", {true, false, IPP_OP_CANCEL_JOBS, false, "", "alice"}, false},
      // PAPPL cancels every job of the printer for it.
      {"Cancel-My-Jobs", {true, false, IPP_OP_CANCEL_MY_JOBS, false, "", "alice"}, false},
      {"Pause-Printer", {true, false, IPP_OP_PAUSE_PRINTER, false, "", "root"}, false},
      {"Resume-Printer", {true, false, IPP_OP_RESUME_PRINTER, false, "", "root"}, false},
      {"Disable-Printer", {true, false, IPP_OP_DISABLE_PRINTER, false, "", "root"}, false},
      {"Set-Printer-Attributes",
       {true, false, IPP_OP_SET_PRINTER_ATTRIBUTES, false, "", "root"},
       false},
      {"Create-Printer", {true, false, IPP_OP_CREATE_PRINTER, false, "", "root"}, false},
      {"Delete-Printer", {true, false, IPP_OP_DELETE_PRINTER, false, "", "root"}, false},
      {"Shutdown-All-Printers",
       {true, false, IPP_OP_SHUTDOWN_ALL_PRINTERS, false, "", "root"},
       false},
      {"Set-System-Attributes",
       {true, false, IPP_OP_SET_SYSTEM_ATTRIBUTES, false, "", "root"},
       false},
      {"a web page", {false, false, IPP_OP_CUPS_INVALID, false, "", ""}, true},
      {"a web form", {false, true, IPP_OP_CUPS_INVALID, false, "", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnyoneMay(c.request), c.allowed) << c.name;
  }
}

}  // namespace
}  // namespace corvane::printer_app
