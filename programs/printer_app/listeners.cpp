// SPDX-License-Identifier: Apache-2.0
// Each address is first tried with a socket of our own, so that a failure
// says why (the port is taken, or the address does not exist here), and
// then given to PAPPL as a numeric address, which PAPPL listens on alone.
#include "printer_app/listeners.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace corvane::printer_app {
namespace {

bool IsIpv6(const std::string& address) {
  // Enough for numeric addresses without a port, which is what ListenAddresses returns: a colon
  // occurs in the IPv6 ones only.
  return address.find(':') != std::string::npos;
}

// 0 when a socket of the address's family binds to address:port, else the
// errno value.
int TryBind(const std::string& address, int port) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  const int family = IsIpv6(address) ? AF_INET6 : AF_INET;
  if (family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1) return EINVAL;
    size = sizeof *in6;
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1) return EINVAL;
    size = sizeof *in4;
  }
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int yes = 1;
  // Without this, connections of an earlier run still in TIME_WAIT could make the port look taken.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  // errno is read before close, which may overwrite it.
  const int result = bind(fd, reinterpret_cast<sockaddr*>(&storage), size) == 0 ? 0 : errno;
  close(fd);
  return result;
}

}  // namespace

std::vector<std::string> ListenAddresses(const std::string& name, std::string* error) {
  // Fixed here and not looked up, so the result does not depend on what the hosts file or resolver
  // lists for localhost.
  if (name == "localhost") return {"127.0.0.1", "::1"};
  if (name == "*") return {"0.0.0.0", "::"};
  std::string host = name;
  // An IPv6 address may be given in brackets, which getaddrinfo does not take: "[::1]" has 5
  // characters, and the 3 from index 1 give "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  // Without a socket type the resolver may return the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (result != 0) {
    *error = "cannot find the address of " + name + ": " + gai_strerror(result);
    return {};
  }
  std::vector<std::string> addresses;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    // Starts out empty, so an entry of another family, or one that cannot be converted, leaves
    // text[0] at zero and is passed over below.
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, text,
                sizeof text);
    } else if (entry->ai_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr, text,
                sizeof text);
    }
    // An address listed twice would fail its second trial bind against the listener already made
    // for the first.
    if (text[0] && std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.push_back(text);
    }
  }
  freeaddrinfo(found);
  if (addresses.empty()) *error = "no address of " + name + " can be listened on";
  return addresses;
}

// Only the trial bind uses port; PAPPL's call is given the address alone, so the caller must pass
// the port the system itself listens on.
bool AddEveryListener(pappl_system_t* system, const std::string& name, int port,
                      std::string* error) {
  const std::vector<std::string> addresses = ListenAddresses(name, error);
  if (addresses.empty()) return false;
  int added = 0;
  for (const std::string& address : addresses) {
    const int problem = TryBind(address, port);
    // With IPv6 switched off, binding ::1 typically gives EADDRNOTAVAIL, which is no reason to
    // refuse localhost. The same error for an IPv4 address means that the name points to another
    // machine, and it fails the set.
    if (problem == EAFNOSUPPORT || (problem == EADDRNOTAVAIL && IsIpv6(address))) {
      papplLog(system, PAPPL_LOGLEVEL_INFO, "Not listening on %s: %s.", address.c_str(),
               strerror(problem));
      continue;
    }
    const std::string shown = IsIpv6(address) ? "[" + address + "]" : address;
    // PAPPL is asked only after the trial bind succeeded, so a problem of 0 inside this block
    // means that PAPPL itself refused the address.
    if (problem != 0 || !papplSystemAddListeners(system, shown.c_str())) {
      *error = "cannot listen on " + shown + " port " + std::to_string(port) + ": " +
               (problem ? strerror(problem) : "PAPPL could not make the listener") +
               "; is another program using the port?";
      return false;
    }
    ++added;
  }
  // Reached when every address was skipped above, for instance a name with a single IPv6 address
  // on a machine without IPv6.
  if (added == 0) {
    *error = "no address of " + name + " can be listened on";
    return false;
  }
  return true;
}

std::string ControlSocketPath() {
  const std::string name = program_invocation_short_name;
  // The user number keeps the sockets of several users apart in a shared temporary directory: uid
  // 1000 with /tmp and a program file named app gives /tmp/app1000.sock. SNAP_COMMON is looked at
  // for root only.
  if (const uid_t uid = getuid(); uid != 0) {
    return std::string(papplGetTempDir()) + "/" + name + std::to_string(uid) + ".sock";
  }
  if (const char* snap = std::getenv("SNAP_COMMON"))
    return std::string(snap) + "/" + name + ".sock";
  return "/run/" + name + ".sock";
}

}  // namespace corvane::printer_app
