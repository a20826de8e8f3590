// SPDX-License-Identifier: Apache-2.0
// The device schemes the printers write through, registered before PAPPL
// adds its own: "file" that gives every job its own output file in a
// directory, and, where no DNS-SD daemon answers, a "dnssd" scheme that
// finds nothing instead of stopping the server.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace corvane::printer_app {

// Registers the schemes; must run before anything lists or opens a device.
// Returns false, with *note saying why, when PAPPL's own schemes are kept
// unchanged (a PAPPL whose scheme set-up cannot be reached from here).
bool RegisterDeviceSchemes(std::string* note);

// Tells a device which job it is printing, before the job's first byte: a
// "file" directory names the job's output file after it. Other devices
// ignore it.
void SetDeviceJob(pappl_device_t* device, int jobId);

// The name of the output file for a job in a "file" directory: the job's id
// and name, the name's unsafe bytes replaced by '_' and cut so that the whole
// fits a file name; attempt > 1 adds "-attempt" before the extension.
std::string OutputFileName(int jobId, const std::string& jobName, const std::string& extension,
                           int attempt);

}  // namespace corvane::printer_app
