// SPDX-License-Identifier: Apache-2.0
// One job at a time on a printer.
//
// PAPPL 1.3 starts a printer's next job when it sees no job printing: it
// looks without the printer's lock, then starts a thread for the first
// pending job, and the job only leaves "pending" once that thread runs. Two
// looks at the same moment (two clients submitting, or a job ending as
// another arrives) start two threads, for one job or for two, which then
// print at once into one device and one module job, and the server crashes.
// So each job thread claims its printer first: it waits while another thread
// prints there, and prints only a job that is still pending once the
// printer is its own.
#pragma once

#include <functional>

namespace corvane::printer_app {

// Waits until no other thread holds printer, then claims it unless
// stillPending (asked once the printer is free) says the job is no longer
// waiting to print: another thread printed or ended it meanwhile. Returns
// whether the printer was claimed.
bool ClaimPrinter(const void* printer, const std::function<bool()>& stillPending);

// Gives the printer up once the thread's job is done.
void ReleasePrinter(const void* printer);

// Whether any printer is held by a job thread: a job is printing.
bool AnyPrinterClaimed();

}  // namespace corvane::printer_app
