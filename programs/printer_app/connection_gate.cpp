// SPDX-License-Identifier: Apache-2.0
// The libcups functions PAPPL calls to accept, read and close connections
// and to make its listeners, each checking first and then calling the
// definition in libcups (found with RTLD_NEXT). Until OpenGate is called
// they only pass the call on, so the program's client sub-commands, which
// use libcups too, are untouched.
#include "printer_app/connection_gate.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "printer_app/ipp_nesting.h"

namespace corvane::printer_app {
namespace {

// Stands between PAPPL and libcups, refusing connections, requests and reads that break the
// settings OpenGate publishes. httpAcceptConnection enters a connection in g_connections;
// httpUpdate looks there to tell which requests need a Host check, ippRead zeroes the entry's byte
// count, httpRead2 adds to it, and httpClose drops it. ippRead pulls its bytes through ReadForIpp,
// which calls the httpRead2 defined here, so a message meets both the nesting and the size check.
// g_mutex guards the map and is released before the underlying read or close.
template <typename Function>
Function Next(const char* name) {
  // RTLD_NEXT starts the search after this program, so the result is the library's function and
  // not the one of the same name here, which would call itself without end. It is null when there
  // is none, and callers test for that.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::atomic<const GateSettings*> g_settings{nullptr};

const GateSettings* Settings() {
  return g_settings.load(std::memory_order_acquire);
}

// The connections the server accepted, and how much of the current
// request's document each has read.
struct Connection {
  // Set for control socket clients, which httpUpdate exempts from the Host check.
  bool local = false;
  uint64_t documentBytes = 0;
  // Once true, httpRead2 fails further reads under the limit until StartRequest clears it.
  bool documentRefused = false;
};

std::mutex g_mutex;
std::unordered_map<http_t*, Connection> g_connections;

// Also false for a connection missing from the map, such as one this program opened itself as a
// client.
bool IsAcceptedTcp(http_t* http) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_connections.find(http);
  return found != g_connections.end() && !found->second.local;
}

void StartRequest(http_t* http) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_connections.find(http);
  if (found != g_connections.end()) {
    found->second.documentBytes = 0;
    found->second.documentRefused = false;
  }
}

// Reads exactly what the IPP reader asks for (less only at the end of the
// data), the way libcups's own reader callback does, and watches the
// nesting of what it reads.
struct IppRead {
  http_t* http;
  IppNestingScanner scanner;
};

ssize_t ReadForIpp(void* context, ipp_uchar_t* buffer, size_t length) {
  auto* read = static_cast<IppRead*>(context);
  size_t total = 0;
  ssize_t got = 0;
  while (total < length) {
    if (httpGetState(read->http) == HTTP_STATE_WAITING) break;
    // On a non-blocking connection with nothing ready, this waits up to 10 seconds (httpWait takes
    // milliseconds); a timeout ends the loop as an error.
    if (!httpGetBlocking(read->http) && httpGetReady(read->http) == 0 &&
        !httpWait(read->http, 10000)) {
      got = -1;
      break;
    }
    got = httpRead2(read->http, reinterpret_cast<char*>(buffer) + total, length - total);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        got = 0;
        continue;
      }
      break;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  // Bytes read before an error are still handed over; the error is returned only when there are
  // none.
  if (total == 0 && got < 0) return -1;
  if (!read->scanner.Feed(buffer, total)) {
    errno = EMSGSIZE;
    return -1;
  }
  return static_cast<ssize_t>(total);
}

}  // namespace

void OpenGate(GateSettings settings) {
  static GateSettings kept;
  // The fields are filled before the release store, which pairs with the acquire load in Settings:
  // a thread that sees the pointer sees the whole struct. Readers take no lock, so a second call
  // would change the settings under them.
  kept = std::move(settings);
  g_settings.store(&kept, std::memory_order_release);
}

bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  // The path needs room for its terminating NUL: with Linux's 108-byte sun_path, 107 characters
  // fit and 108 do not.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_LOCAL;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

std::string ControlSocketProblem(const std::string& path) {
  struct stat info {};
  // lstat looks at a symbolic link itself, so even a link to a socket is reported as not a socket.
  if (lstat(path.c_str(), &info) != 0) return "";
  if (!S_ISSOCK(info.st_mode)) return path + " exists and is not a socket";
  if (info.st_uid != geteuid()) return path + " belongs to another user";
  if (SocketAnswers(path)) return "another server answers on " + path;
  return "";
}

}  // namespace corvane::printer_app

using corvane::printer_app::Connection;
using corvane::printer_app::g_connections;
using corvane::printer_app::g_mutex;
using corvane::printer_app::Next;
using corvane::printer_app::Settings;

extern "C" {

http_t* httpAcceptConnection(int fd, int blocking) {
  static const auto real = Next<http_t* (*)(int, int)>("httpAcceptConnection");
  http_t* http = real ? real(fd, blocking) : nullptr;
  const corvane::printer_app::GateSettings* settings = Settings();
  if (!http || !settings) return http;
  const bool local = httpAddrFamily(httpGetAddress(http)) == AF_LOCAL;
  if (local) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(httpGetFd(http), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        (peer.uid != settings->owner && peer.uid != 0)) {
      papplLog(settings->system, PAPPL_LOGLEVEL_WARN,
               "Refused a control socket connection from user %d (process %d): only the "
               "server's own user administers it.",
               static_cast<int>(peer.uid), static_cast<int>(peer.pid));
      // The connection is not in the map yet, so httpClose erases nothing. errno is set afterwards
      // because closing may change it.
      httpClose(http);
      errno = EPERM;
      return nullptr;
    }
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_connections[http] = Connection{local, 0, false};
  return http;
}

void httpClose(http_t* http) {
  static const auto real = Next<void (*)(http_t*)>("httpClose");
  {
    // The entry goes before the memory is freed: another thread's accept could get the same
    // address at once, and a later erase would remove its new entry.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_connections.erase(http);
  }
  if (real) real(http);
}

http_status_t httpUpdate(http_t* http) {
  static const auto real = Next<http_status_t (*)(http_t*)>("httpUpdate");
  const http_status_t status = real ? real(http) : HTTP_STATUS_ERROR;
  const corvane::printer_app::GateSettings* settings = Settings();
  // Any other status goes back unchanged; until it is HTTP_STATUS_OK the headers may be incomplete
  // and Host not yet set.
  if (status != HTTP_STATUS_OK || !settings || !corvane::printer_app::IsAcceptedTcp(http)) {
    return status;
  }
  const char* host = httpGetField(http, HTTP_FIELD_HOST);
  if (host && *host && !settings->hosts.Allows(host)) {
    papplLog(settings->system, PAPPL_LOGLEVEL_ERROR,
             "Refused a request for the host \"%.255s\": not a name of this machine.", host);
    return HTTP_STATUS_BAD_REQUEST;
  }
  return status;
}

ipp_state_t ippRead(http_t* http, ipp_t* ipp) {
  if (!http || !ipp) return IPP_STATE_ERROR;
  // The count starts afresh here, so a connection kept alive is not charged for its earlier
  // requests.
  corvane::printer_app::StartRequest(http);
  corvane::printer_app::IppRead read{
      http, corvane::printer_app::IppNestingScanner(corvane::printer_app::kMaxCollectionDepth,
                                                    ippGetState(ipp) <= IPP_STATE_HEADER)};
  const ipp_state_t state =
      ippReadIO(&read, corvane::printer_app::ReadForIpp, httpGetBlocking(http), nullptr, ipp);
  if (read.scanner.Refused()) {
    if (const corvane::printer_app::GateSettings* settings = Settings()) {
      papplLog(settings->system, PAPPL_LOGLEVEL_ERROR,
               "Refused an IPP message whose collections nest more than %d deep.",
               corvane::printer_app::kMaxCollectionDepth);
    }
    return IPP_STATE_ERROR;
  }
  return state;
}

// The reads of a request's body (its IPP message and document), counted
// against the document limit.
ssize_t httpRead2(http_t* http, char* buffer, size_t length) {
  static const auto real = Next<ssize_t (*)(http_t*, char*, size_t)>("httpRead2");
  const corvane::printer_app::GateSettings* settings = Settings();
  const uint64_t limit = settings ? settings->maxDocumentBytes : 0;
  if (limit > 0) {
    // The lock covers only the lookup, since the read below may block and would hold up other
    // connections.
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_connections.find(http);
    if (found != g_connections.end() && found->second.documentRefused) {
      errno = EFBIG;
      return -1;
    }
  }
  const ssize_t got = real ? real(http, buffer, length) : -1;
  if (got <= 0 || limit == 0) return got;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Looked up again because the lock was dropped for the read. A connection with no entry, such as
  // an outgoing one, is not counted.
  const auto found = g_connections.find(http);
  if (found == g_connections.end()) return got;
  found->second.documentBytes += static_cast<uint64_t>(got);
  // With a limit of 1000, reads of 600 and 400 pass; one more byte makes 1001, and that read fails
  // although its byte has left the connection. Later reads fail at the top without touching the
  // connection. A limit of 0 turns the counting off.
  if (found->second.documentBytes <= limit) return got;
  found->second.documentRefused = true;
  papplLog(settings->system, PAPPL_LOGLEVEL_ERROR,
           "Refused a document larger than max-document-size (%llu bytes).",
           static_cast<unsigned long long>(limit));
  errno = EFBIG;
  return -1;
}

int httpAddrListen(http_addr_t* addr, int port) {
  static const auto real = Next<int (*)(http_addr_t*, int)>("httpAddrListen");
  if (!real) return -1;
  if (!addr || httpAddrFamily(addr) != AF_LOCAL) return real(addr, port);
  const std::string path = addr->un.sun_path;
  const std::string problem = corvane::printer_app::ControlSocketProblem(path);
  // This has to come before the real call, which would remove a socket file already at the path.
  if (!problem.empty()) {
    if (const corvane::printer_app::GateSettings* settings = Settings()) {
      papplLog(settings->system, PAPPL_LOGLEVEL_ERROR, "Not listening on %s: %s.", path.c_str(),
               problem.c_str());
    }
    errno = EADDRINUSE;
    return -1;
  }
  const int fd = real(addr, port);
  // libcups opens the socket to every user; the server's own user alone
  // may connect.
  if (fd >= 0 && chmod(path.c_str(), 0700) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// PAPPL browses DNS-SD with its avahi client even when none could be made
// (no avahi-daemon): avahi asserts on the missing client and the program
// aborts. A browser of no client is no browser.
struct AvahiClient;
void* avahi_service_browser_new(AvahiClient* client, int interface, int protocol, const char* type,
                                const char* domain, int flags, void* callback, void* userdata) {
  using Function = void* (*)(AvahiClient*, int, int, const char*, const char*, int, void*, void*);
  static const auto real = Next<Function>("avahi_service_browser_new");
  // A null lookup result means avahi's client library is not loaded; the caller then gets null, as
  // from a browser that could not be made.
  if (!client || !real) return nullptr;
  return real(client, interface, protocol, type, domain, flags, callback, userdata);
}

void* avahi_record_browser_new(AvahiClient* client, int interface, int protocol, const char* name,
                               uint16_t clazz, uint16_t type, int flags, void* callback,
                               void* userdata) {
  using Function =
      void* (*)(AvahiClient*, int, int, const char*, uint16_t, uint16_t, int, void*, void*);
  static const auto real = Next<Function>("avahi_record_browser_new");
  if (!client || !real) return nullptr;
  return real(client, interface, protocol, name, clazz, type, flags, callback, userdata);
}

}  // extern "C"
