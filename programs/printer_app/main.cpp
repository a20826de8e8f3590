// SPDX-License-Identifier: Apache-2.0
// corvane-printer-app: an IPP Everywhere printer application for both
// Corvane printer families, on PAPPL.
//
// papplMainloop gives the program its sub-commands (server, add, submit,
// jobs, ...); the "server" sub-command builds the system in MakeSystem.
#include <pappl/pappl.h>

#include <cstdio>

#include "printer_app/app_system.h"
#include "printer_app/driver.h"
#include "printer_app/printer_context.h"

#ifndef CORVANE_VERSION
// Used when the build passes no version. Any value given must be a quoted string literal, because
// main joins it to the footer text by literal concatenation; with this fallback the footer reads
// "Corvane printer application 0".
#define CORVANE_VERSION "0"
#endif

namespace {

// papplMainloop calls this in place of its own usage text and passes the data pointer given in
// main, which the text does not need. The text is fixed, so it shows the built-in defaults and not
// the settings of a running server.
void PrintUsage(void*) {
  // One literal, joined from the pieces by the compiler. puts adds the last newline, so the final
  // piece has none, and it prints the text unchanged: in a printf format the %2F in the
  // control-socket lines would be taken as a conversion. Nothing here is generated from the code
  // that reads the options, so a changed option, default or driver name has to be changed here by
  // hand as well. Continuation lines are indented with spaces to line up with the description
  // column.
  std::puts(
      "Usage: corvane-printer-app SUB-COMMAND [OPTIONS] [FILES]\n"
      "\n"
      "An IPP Everywhere printer application for Corvane printers. Any IPP\n"
      "client (a desktop's print dialog, a phone, lp, ipptool) prints to it\n"
      "without a driver of its own.\n"
      "\n"
      "Sub-commands:\n"
      "  server            run the printing server in the foreground\n"
      "  add PRINTER       add a printer (-d PRINTER -m DRIVER -v DEVICE-URI)\n"
      "  delete            delete a printer (-d PRINTER)\n"
      "  modify            change a printer's settings (-d PRINTER -o NAME=VALUE)\n"
      "  printers          list the printers\n"
      "  drivers           list the drivers: corvane_a, corvane_b\n"
      "  devices           list the devices found (USB, network)\n"
      "  submit FILE       print a file (-d PRINTER -o NAME=VALUE)\n"
      "  jobs              list the jobs (-d PRINTER)\n"
      "  cancel            cancel a job (-d PRINTER -j JOB-ID, or -a for all)\n"
      "  status            show the server's status\n"
      "  shutdown          stop the server\n"
      "  options           list the printer's options (-d PRINTER)\n"
      "  default           show or set the default printer\n"
      "\n"
      "Options:\n"
      "  -d PRINTER        the printer\n"
      "  -m DRIVER         the driver of a new printer: corvane_a or corvane_b\n"
      "  -v DEVICE-URI     the device: usb://..., socket://HOST:PORT, file:///PATH\n"
      "  -o NAME=VALUE     an option (server options below, job options for submit)\n"
      "  -n COPIES         the number of copies (submit)\n"
      "  -j JOB-ID         the job (cancel)\n"
      "  -u URI            talk to the server at URI instead of the local one\n"
      "  --help            show this text\n"
      "  --version         show the version\n"
      "\n"
      "Server options (-o NAME=VALUE with the server sub-command):\n"
      "  state-directory=DIR   state, spool and log under DIR (default: systemd's\n"
      "                        $STATE_DIRECTORY, else ~/.local/state/corvane-printer-app)\n"
      "  state-file=FILE       the saved printers (default DIR/corvane-printer-app.state)\n"
      "  spool-directory=DIR   the jobs' files (default DIR/spool)\n"
      "  log-file=FILE         the log; - for standard error, syslog for the system log\n"
      "                        (default DIR/corvane-printer-app.log)\n"
      "  log-level=LEVEL       debug, info, warn, error or fatal (default info)\n"
      "  server-port=PORT      the IPP and web port (default 8000)\n"
      "  listen-hostname=HOST  the address to listen on (default localhost, the\n"
      "                        loopback only; * for every address)\n"
      "  server-name=NAME      the host name in printer URIs\n"
      "  auth-service=SERVICE  the PAM service that checks the logins of administrators\n"
      "                        over IPP and the web (default: none, and only the\n"
      "                        server's own user administers it, with these sub-commands)\n"
      "  admin-group=GROUP     with auth-service: the group allowed to administer it\n"
      "  device-schemes=LIST   the device URI schemes allowed (default usb,socket,dnssd,snmp)\n"
      "  output-directory=DIR[:DIR...]  where file: devices may write (default: nowhere)\n"
      "  raw-streams=yes|no    take application/vnd.corvane-stream as it is (default no)\n"
      "  max-document-size=SIZE  the largest request a client may send (default 512M)\n"
      "  job-time-limit=SECONDS  the longest a document may render (default 600)\n"
      "  control-socket=PATH   a second control socket at PATH; the sub-commands reach it\n"
      "                        with -u ipp://PATH/ipp/system, each / of PATH as %2F\n"
      "  module-directory=DIR  where libcorvane_a.so and libcorvane_b.so are\n"
      "                        (default: CORVANE_MODULE_DIR, the program's directory,\n"
      "                        ../lib beside it, the installed library directory)\n"
      "\n"
      "Exit status: 0 success, 1 failure (the reason is on standard error or in\n"
      "the log; for server: also a port taken on 127.0.0.1 or ::1, or another\n"
      "server on the control socket). See corvane-printer-app(8).");
}

}  // namespace

// The result of papplMainloop is the exit status for every sub-command. The arguments go by
// position: version and footer, then the driver count and table, which must agree, since PAPPL
// reads that many entries. The first nullptr means that there is no callback for adding found
// printers automatically; the two after DriverCallback mean that the program has no sub-command of
// its own beyond PAPPL's. MakeSystem, PrintUsage and the data pointer come last.
int main(int argc, char* argv[]) {
  // Static, so that it lasts as long as the process and not just as long as this function's frame;
  // PAPPL keeps the pointer and gives it to the callbacks as their data. It is constructed before
  // the main loop starts, for client sub-commands such as jobs as well as for server.
  static corvane::printer_app::AppContext app;
  // The footer is set again by MakeSystem, for a system made without the
  // main loop.
  return papplMainloop(argc, argv, CORVANE_VERSION, "Corvane printer application " CORVANE_VERSION,
                       corvane::printer_app::kDriverCount, corvane::printer_app::kDrivers, nullptr,
                       corvane::printer_app::DriverCallback, nullptr, nullptr,
                       corvane::printer_app::MakeSystem, PrintUsage, &app);
}
