// SPDX-License-Identifier: Apache-2.0
// The names and addresses by which a client may call this machine in an
// HTTP Host header. A web page served from elsewhere can make a browser
// send requests to the printer application under a name whose address the
// page's owner switches to 127.0.0.1 (DNS rebinding); such a request still
// carries the foreign name, and is refused.
#pragma once

#include <netinet/in.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvane::printer_app {

class HostAllowList {
 public:
  // names: host names (any case, a trailing dot ignored); addresses:
  // numeric IPv4 or IPv6 addresses, without brackets. Entries that are
  // neither are ignored.
  HostAllowList(const std::vector<std::string>& names, const std::vector<std::string>& addresses);

  // Whether a Host header value ("name", "name:port", "1.2.3.4:port",
  // "[::1]:port") names this machine.
  bool Allows(std::string_view hostHeader) const;

  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;  // lower case, no trailing dot
  std::vector<in_addr> v4_;
  std::vector<in6_addr> v6_;
};

// The names and addresses of this machine: localhost, the loopback
// addresses, the host name and its .local name, every interface address,
// and the extra names given (the server's configured name).
HostAllowList ThisMachine(const std::vector<std::string>& extraNames);

}  // namespace corvane::printer_app
