// SPDX-License-Identifier: Apache-2.0
// The checks every connection to the server passes before PAPPL reads a
// request from it. PAPPL offers no hook between accepting a connection and
// acting on its request, so this program defines the few libcups functions
// PAPPL calls for that (httpAcceptConnection, httpUpdate, ippRead,
// httpRead2, httpClose, httpAddrListen); the dynamic linker binds PAPPL's
// calls to these definitions, which check and then call libcups's own:
//
//   - the control socket is made mode 0700, never replaces a socket
//     another server still answers on, and admits only the server's own
//     user (and root), by the peer's credentials;
//   - a TCP request whose Host header does not name this machine is
//     refused (DNS rebinding);
//   - an IPP request whose collections nest deeper than a sane limit is
//     refused while it is read, before libcups's reader recurses into it;
//   - a document larger than the configured size is not spooled.
//
// The same definitions also keep PAPPL's DNS-SD device browsing from
// asserting when no avahi-daemon runs: a browser asked of a missing avahi
// client is simply not made.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "printer_app/host_names.h"

namespace corvane::printer_app {

struct GateSettings {
  pappl_system_t* system = nullptr;  // for the log
  HostAllowList hosts{{}, {}};
  uint64_t maxDocumentBytes = 0;
  uid_t owner = 0;  // the server's own user
};

// Turns the checks on; before it, every function only calls libcups's.
// Called once, before the server runs; settings are kept.
void OpenGate(GateSettings settings);

// Whether a server answers on the domain socket at path now.
bool SocketAnswers(const std::string& path);

// Why the server may not make its control socket at path: something that
// is not a socket, or another user's, is there, or another server answers
// on it. Empty when the path is free or holds a socket left by a server
// that has ended.
std::string ControlSocketProblem(const std::string& path);

}  // namespace corvane::printer_app
