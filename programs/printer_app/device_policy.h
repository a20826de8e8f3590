// SPDX-License-Identifier: Apache-2.0
// Which devices a printer may be given: the URI schemes the administrator
// allowed, and for file: devices only paths inside the output directories
// the administrator named. Without such a check, whoever may add a printer
// may make the server write its streams into any file it can write.
#pragma once

#include <string>
#include <vector>

namespace corvane::printer_app {

// The schemes a server allows when none are configured: the printers found
// on USB and the network.
inline constexpr const char* kDefaultDeviceSchemes = "usb,socket,dnssd,snmp";

struct DevicePolicy {
  std::vector<std::string> schemes;            // lower case; "file" only with directories
  std::vector<std::string> outputDirectories;  // absolute, resolved, no trailing slash

  // Whether a printer may use deviceUri; *why says what is wrong otherwise.
  bool Allows(const std::string& deviceUri, std::string* why) const;
};

// Builds the policy from the device-schemes option (a comma-separated
// list; empty for the default) and the output-directory option (one or
// more existing directories, separated by ':'). file is allowed exactly when
// output directories are given. Nothing, with *error, for a bad option.
bool MakeDevicePolicy(const std::string& schemesOption, const std::string& directoriesOption,
                      DevicePolicy* policy, std::string* error);

}  // namespace corvane::printer_app
