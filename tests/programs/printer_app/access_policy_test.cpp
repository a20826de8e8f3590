// SPDX-License-Identifier: Apache-2.0
// What a client without a login may ask: printing and questions, its own
// jobs; never administration or another user's job.
#include "printer_app/access_policy.h"

#include <gtest/gtest.h>

namespace corvane::printer_app {
namespace {

// Asks AnyoneMay about one request per row and compares the answer with the row's verdict. A row
// describes a request completely, so there is no printer, connection or order of calls behind it.
// The rows fall into groups: operations open to anyone, operations on a job or a subscription that
// depend on who owns it, administration that stays closed, and plain web requests.
TEST(AccessPolicy, OpensPrintingAndOwnJobsAndNothingElse) {
  struct Case {
    const char* name;
    // The values follow the order of AccessRequest's members. The first two tell an IPP request
    // from a web page and a web form, and the operation comes next. Then follow whether a job is
    // concerned, the job's owner and the name the client gives, and last whether a subscription is
    // concerned and its owner. A change in the order of those members must be carried into every
    // row, as two flags or two strings that trade places still compile.
    AccessRequest request;
    bool allowed;
  };
  // Rows worth keeping when the policy changes: two empty names are equal but prove no ownership,
  // so a Cancel-Job or Cancel-Subscription naming no one is refused. Calling oneself root opens
  // nothing, since the name is only what the client says. A subscription that is not there has no
  // owner to protect, so that request goes through. Web rows carry IPP_OP_CUPS_INVALID because
  // they have no IPP operation.
  const Case cases[] = {
      {"Print-Job", {true, false, IPP_OP_PRINT_JOB, false, "", "alice", false, ""}, true},
      {"Create-Job", {true, false, IPP_OP_CREATE_JOB, false, "", "", false, ""}, true},
      {"Validate-Job", {true, false, IPP_OP_VALIDATE_JOB, false, "", "alice", false, ""}, true},
      {"Get-Jobs", {true, false, IPP_OP_GET_JOBS, false, "", "alice", false, ""}, true},
      {"Identify-Printer",
       {true, false, IPP_OP_IDENTIFY_PRINTER, false, "", "alice", false, ""},
       true},
      {"own Cancel-Job", {true, false, IPP_OP_CANCEL_JOB, true, "alice", "alice", false, ""}, true},
      {"own Send-Document",
       {true, false, IPP_OP_SEND_DOCUMENT, true, "alice", "alice", false, ""},
       true},
      {"own Release-Job",
       {true, false, IPP_OP_RELEASE_JOB, true, "alice", "alice", false, ""},
       true},
      {"another's Cancel-Job",
       {true, false, IPP_OP_CANCEL_JOB, true, "alice", "mallory", false, ""},
       false},
      {"another's Send-Document",
       {true, false, IPP_OP_SEND_DOCUMENT, true, "alice", "mallory", false, ""},
       false},
      {"another's Hold-Job",
       {true, false, IPP_OP_HOLD_JOB, true, "alice", "mallory", false, ""},
       false},
      {"Cancel-Job naming no one",
       {true, false, IPP_OP_CANCEL_JOB, true, "", "", false, ""},
       false},
      {"Cancel-Job of the job printing",
       {true, false, IPP_OP_CANCEL_CURRENT_JOB, false, "", "a", false, ""},
       false},
      {"Cancel-Jobs", {true, false, IPP_OP_CANCEL_JOBS, false, "", "alice", false, ""}, false},
      // PAPPL cancels every job of the printer for it.
      {"Cancel-My-Jobs",
       {true, false, IPP_OP_CANCEL_MY_JOBS, false, "", "alice", false, ""},
       false},
      {"Pause-Printer", {true, false, IPP_OP_PAUSE_PRINTER, false, "", "root", false, ""}, false},
      {"Resume-Printer", {true, false, IPP_OP_RESUME_PRINTER, false, "", "root", false, ""}, false},
      {"Disable-Printer",
       {true, false, IPP_OP_DISABLE_PRINTER, false, "", "root", false, ""},
       false},
      {"Set-Printer-Attributes",
       {true, false, IPP_OP_SET_PRINTER_ATTRIBUTES, false, "", "root", false, ""},
       false},
      {"Create-Printer", {true, false, IPP_OP_CREATE_PRINTER, false, "", "root", false, ""}, false},
      {"Delete-Printer", {true, false, IPP_OP_DELETE_PRINTER, false, "", "root", false, ""}, false},
      {"Shutdown-All-Printers",
       {true, false, IPP_OP_SHUTDOWN_ALL_PRINTERS, false, "", "root", false, ""},
       false},
      {"Set-System-Attributes",
       {true, false, IPP_OP_SET_SYSTEM_ATTRIBUTES, false, "", "root", false, ""},
       false},
      {"own Cancel-Subscription",
       {true, false, IPP_OP_CANCEL_SUBSCRIPTION, false, "", "alice", true, "alice"},
       true},
      {"own Renew-Subscription",
       {true, false, IPP_OP_RENEW_SUBSCRIPTION, false, "", "alice", true, "alice"},
       true},
      {"another's Cancel-Subscription",
       {true, false, IPP_OP_CANCEL_SUBSCRIPTION, false, "", "mallory", true, "alice"},
       false},
      {"another's Renew-Subscription",
       {true, false, IPP_OP_RENEW_SUBSCRIPTION, false, "", "mallory", true, "alice"},
       false},
      {"Cancel-Subscription naming no one",
       {true, false, IPP_OP_CANCEL_SUBSCRIPTION, false, "", "", true, ""},
       false},
      {"Cancel-Subscription of none (PAPPL answers not-found)",
       {true, false, IPP_OP_CANCEL_SUBSCRIPTION, false, "", "mallory", false, ""},
       true},
      {"Get-Notifications",
       {true, false, IPP_OP_GET_NOTIFICATIONS, false, "", "mallory", false, ""},
       true},
      {"a web page", {false, false, IPP_OP_CUPS_INVALID, false, "", "", false, ""}, true},
      {"a web form", {false, true, IPP_OP_CUPS_INVALID, false, "", "", false, ""}, false},
  };
  for (const Case& c : cases) {
    // An expectation and not an assertion, so one run reports each row that differs, by its name.
    EXPECT_EQ(AnyoneMay(c.request), c.allowed) << c.name;
  }
}

}  // namespace
}  // namespace corvane::printer_app
