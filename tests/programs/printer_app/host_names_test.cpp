// SPDX-License-Identifier: Apache-2.0
// Host header values: this machine's names and addresses pass, with or
// without a port; other names (among them those made to look like
// addresses, the form DNS rebinding services use) and other addresses do
// not.
#include "printer_app/host_names.h"

#include <gtest/gtest.h>

namespace corvane::printer_app {
namespace {

TEST(HostAllowList, AdmitsThisMachinesNamesAndAddressesOnly) {
  const HostAllowList hosts({"localhost", "Printer-Host.", "printer-host.local"},
                            {"127.0.0.1", "::1", "192.0.2.7", "not-an-address"});
  struct Case {
    const char* header;
    bool allowed;
  };
  const Case cases[] = {
      {"localhost", true},
      {"localhost:8000", true},
      {"printer-host", true},
      {"PRINTER-HOST.", true},
      {"printer-host.local.:631", true},
      {"127.0.0.1", true},
      {"127.0.0.1:8000", true},
      {"192.0.2.7:8000", true},
      {"[::1]", true},
      {"[::1]:8000", true},
      {"[0:0:0:0:0:0:0:1]:8000", true},
      // Names that begin like addresses.
      {"7f000001.c0a80001.rbndr.us", false},
      {"127.0.0.1.example.com", false},
      {"1.2.3.4.nip.io:8000", false},
      // Other machines, and this one's names in other domains.
      {"192.0.2.8", false},
      {"[::2]:8000", false},
      {"other.local", false},
      {"localhost.example.com", false},
      {"not-an-address", false},
      // Malformed.
      {"", false},
      {":8000", false},
      {"localhost:http", false},
      {"::1", false},
      {"[::1", false},
      {"[::1]8000", false},
      {"[localhost]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hosts.Allows(c.header), c.allowed) << "\"" << c.header << "\"";
  }
}

TEST(HostAllowList, ThisMachineHasItsLoopbackAndExtraNames) {
  const HostAllowList hosts = ThisMachine({"print.example.org"});
  for (const char* header : {"localhost:8000", "127.0.0.1:8000", "[::1]:8000", "print.example.org"})
    EXPECT_TRUE(hosts.Allows(header)) << header;
  EXPECT_FALSE(hosts.Allows("7f000001.c0a80001.rbndr.us:8000"));
}

}  // namespace
}  // namespace corvane::printer_app
