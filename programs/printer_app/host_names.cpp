// SPDX-License-Identifier: Apache-2.0
// Host header checks: a literal address must be one of this machine's, a
// name one of its names; anything else (a name that merely starts with a
// digit, another machine's .local name) is refused.
#include "printer_app/host_names.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace corvane::printer_app {
namespace {

// Decides whether an HTTP Host header names this machine. ThisMachine gathers names and interface
// addresses as text, and the HostAllowList constructor reduces them to lower-case names and binary
// addresses. Allows brings the header to the same forms before comparing, so both sides must be
// normalized alike.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Empty text is not a number, so "localhost:" with nothing after the colon is refused.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

HostAllowList::HostAllowList(const std::vector<std::string>& names,
                             const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    in_addr v4{};
    in6_addr v6{};
    // Kept in binary so that spelling does not matter: "::1" and "0:0:0:0:0:0:0:1" compare equal.
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
      v4_.push_back(v4);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
      v6_.push_back(v6);
    }
  }
  for (const std::string& name : names) {
    std::string lower = Lower(name);
    while (!lower.empty() && lower.back() == '.')
      lower.pop_back();
    if (lower.empty() || std::find(names_.begin(), names_.end(), lower) != names_.end()) continue;
    names_.push_back(lower);
  }
}

bool HostAllowList::Allows(std::string_view header) const {
  std::string_view host = header;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    // Take the port before host is narrowed, since both are cut from the same view: "[::1]:631"
    // gives ":631", then "::1".
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && (port.front() != ':' || !AllDigits(port.substr(1)))) return false;
    in6_addr v6{};
    if (inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) return false;
    return std::any_of(v6_.begin(), v6_.end(),
                       [&](const in6_addr& a) { return std::memcmp(&a, &v6, sizeof a) == 0; });
  }
  if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (!AllDigits(port)) return false;  // also an IPv6 address without brackets
  }
  in_addr v4{};
  // A valid IPv4 literal is settled here by address alone and never reaches the name list.
  if (inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1) {
    return std::any_of(v4_.begin(), v4_.end(),
                       [&](const in_addr& a) { return a.s_addr == v4.s_addr; });
  }
  std::string name = Lower(host);
  if (!name.empty() && name.back() == '.') name.pop_back();
  // Reached by an empty header, by "." and by ":631", none of which names a host.
  if (name.empty()) return false;
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

HostAllowList ThisMachine(const std::vector<std::string>& extraNames) {
  std::vector<std::string> names = {"localhost", "localhost.localdomain"};
  std::vector<std::string> addresses = {"127.0.0.1", "::1"};
  // The zeroed buffer and the size less one keep the name terminated even if it is cut short.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
    std::string name(host);
    names.push_back(name);
    // With no dot, find returns npos and the whole name is kept; "press.example.org" gives "press"
    // and "press.local". Repeats are dropped by the constructor.
    const std::string shortName = name.substr(0, name.find('.'));
    names.push_back(shortName);
    names.push_back(shortName + ".local");
  }
  for (const std::string& extra : extraNames)
    names.push_back(extra);
  // A snapshot: an address the machine gains later is not accepted until a new list is built.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
      // An interface may have no address at all, and its family must not be read then.
      if (!entry->ifa_addr) continue;
      char text[INET6_ADDRSTRLEN] = {};
      if (entry->ifa_addr->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
      } else if (entry->ifa_addr->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text,
                  sizeof text);
      }
      // Other address families leave text empty and are skipped.
      if (text[0]) addresses.push_back(text);
    }
    freeifaddrs(list);
  }
  return HostAllowList(names, addresses);
}

}  // namespace corvane::printer_app
