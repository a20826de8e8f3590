// SPDX-License-Identifier: Apache-2.0
// Who may do what when the server has no login (no auth-service): anyone
// who reaches it may print, ask about printers and jobs, look at the web
// interface's pages, and cancel, hold or release a job of the name they
// print under, and cancel or renew a subscription of that name; creating, changing, pausing and
// deleting printers, stopping the server, submitting the web interface's forms and touching other
// users' jobs is for the server's own user, over the control socket (whose
// peer PAPPL trusts, and which admits that user alone). With an
// auth-service, PAPPL asks for a login instead.
#pragma once

#include <cups/ipp.h>

#include <string_view>

namespace corvane::printer_app {

struct AccessRequest {
  bool isIpp = false;   // false: a web page or form
  bool isForm = false;  // a web request that submits (POST), rather than looks
  ipp_op_t operation = IPP_OP_CUPS_INVALID;
  bool hasJob = false;                 // the request names a job
  std::string_view jobOwner;           // its job-originating-user-name
  std::string_view requester;          // requesting-user-name
  bool hasSubscription = false;        // the request names a subscription
  std::string_view subscriptionOwner;  // the name it was made under
};

// Whether a client that has not logged in may make the request.
bool AnyoneMay(const AccessRequest& request);

}  // namespace corvane::printer_app
