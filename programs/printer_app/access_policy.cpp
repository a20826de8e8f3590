// SPDX-License-Identifier: Apache-2.0
// The operations open to every client, in one table; every other request
// that PAPPL asks to authorise (printer and system administration, the web
// interface's settings pages) is the administrator's.
#include "printer_app/access_policy.h"

#include <algorithm>
#include <array>

namespace corvane::printer_app {
namespace {

// Operations on a printer or the system that concern no job, or make one.
constexpr std::array kOpenOperations = {
    IPP_OP_PRINT_JOB,
    IPP_OP_VALIDATE_JOB,
    IPP_OP_CREATE_JOB,
    IPP_OP_GET_JOBS,
    IPP_OP_GET_PRINTER_ATTRIBUTES,
    IPP_OP_GET_PRINTER_SUPPORTED_VALUES,
    IPP_OP_GET_PRINTERS,
    IPP_OP_GET_SYSTEM_ATTRIBUTES,
    IPP_OP_IDENTIFY_PRINTER,
    // Not Cancel-My-Jobs: PAPPL answers it as Cancel-Jobs, cancelling every
    // job of the printer whoever asks.
    IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS,
    IPP_OP_CREATE_JOB_SUBSCRIPTIONS,
    IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES,
    IPP_OP_GET_SUBSCRIPTIONS,
    IPP_OP_GET_NOTIFICATIONS,
};

// Operations on one subscription: open to the name it was made under (PAPPL
// checks no owner of its own).
constexpr std::array kOwnSubscriptionOperations = {
    IPP_OP_RENEW_SUBSCRIPTION,
    IPP_OP_CANCEL_SUBSCRIPTION,
};

// Operations on one job: open to the job's owner.
constexpr std::array kOwnJobOperations = {
    IPP_OP_SEND_DOCUMENT, IPP_OP_CANCEL_JOB, IPP_OP_GET_JOB_ATTRIBUTES,       IPP_OP_HOLD_JOB,
    IPP_OP_RELEASE_JOB,   IPP_OP_CLOSE_JOB,  IPP_OP_CREATE_JOB_SUBSCRIPTIONS,
};

template <size_t N>
bool Lists(const std::array<ipp_op_t, N>& table, ipp_op_t operation) {
  return std::find(table.begin(), table.end(), operation) != table.end();
}

}  // namespace

bool AnyoneMay(const AccessRequest& request) {
  // A page shows; only a form changes anything.
  if (!request.isIpp) return !request.isForm;
  if (request.hasJob) {
    // The name a job was printed under is the one client asking about it
    // may give; without a login, names are as good as clients make them.
    return Lists(kOwnJobOperations, request.operation) && !request.requester.empty() &&
           request.requester == request.jobOwner;
  }
  if (Lists(kOwnSubscriptionOperations, request.operation)) {
    // One that names no subscription of ours is PAPPL's to refuse.
    return !request.hasSubscription ||
           (!request.requester.empty() && request.requester == request.subscriptionOwner);
  }
  return Lists(kOpenOperations, request.operation);
}

}  // namespace corvane::printer_app
