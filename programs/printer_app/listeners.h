// SPDX-License-Identifier: Apache-2.0
// The server's TCP listeners: one for every address its listen name stands
// for, all of them or none. PAPPL's own listener set-up starts on the
// addresses it could take and skips the rest, so a server whose
// 127.0.0.1 port another program holds would run on ::1 alone while
// "localhost" reaches the other program.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace corvane::printer_app {

// The numeric addresses a listen name stands for: localhost the loopback
// addresses, * every address, other names what the resolver gives.
std::vector<std::string> ListenAddresses(const std::string& name, std::string* error);

// Listens on every address of name, on port. An address family this
// machine lacks (no IPv6 on the loopback) is left out, with a line in the
// log; any other address that cannot be taken fails the whole set with
// *error saying which and why.
bool AddEveryListener(pappl_system_t* system, const std::string& name, int port,
                      std::string* error);

// The control socket PAPPL's sub-commands and server use for this user:
// $TMPDIR/NAMEUID.sock for a user, $SNAP_COMMON/NAME.sock or
// /run/NAME.sock for root, with NAME the program's file name.
std::string ControlSocketPath();

}  // namespace corvane::printer_app
