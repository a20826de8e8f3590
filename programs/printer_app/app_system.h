// SPDX-License-Identifier: Apache-2.0
// The printer application's system: where it keeps its state, spool and
// log, where it listens, and which builds of the module it loads.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace corvane::printer_app {

// Where to look for libcorvane_a.so and libcorvane_b.so: the module-directory
// option, the CORVANE_MODULE_DIR environment variable, the program's own
// directory, its parent (a build tree), ../lib beside it and the install's
// library directory, in that order; empty entries are left out.
std::vector<std::string> ModuleDirectories(const std::string& option);

// papplMainloop's system callback for the "server" sub-command. data is the
// AppContext. Returns nothing, with the reason on standard error, when the
// directories cannot be made or a module does not load.
pappl_system_t* MakeSystem(int numOptions, cups_option_t* options, void* data);

}  // namespace corvane::printer_app
