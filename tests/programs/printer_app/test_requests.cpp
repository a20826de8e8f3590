// SPDX-License-Identifier: Apache-2.0
// IPP's encoding: an 8-byte header (version, operation, request id), a
// group tag, attributes as tag, two-byte name length, name, two-byte value
// length, value, and the end-of-attributes tag.
#include "test_requests.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace corvane::printer_app::testing {
namespace {

std::string Length(size_t size) {
  return std::string{static_cast<char>(size >> 8), static_cast<char>(size & 0xff)};
}

// Writes the request and reads up to the end of the first line.
std::string Exchange(int fd, const std::string& request, int timeoutSeconds) {
  std::string answer;
  // A server that closes the connection early makes the write fail, not
  // the test end.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return answer;
  }
  char buffer[4096];
  while (answer.find("\r\n") == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, timeoutSeconds * 1000) <= 0) return "";
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return "";
    answer.append(buffer, static_cast<size_t>(got));
  }
  return answer.substr(0, answer.find("\r\n"));
}

}  // namespace

std::string IppAttribute(uint8_t tag, std::string_view name, std::string_view value) {
  return std::string(1, static_cast<char>(tag)) + Length(name.size()) + std::string(name) +
         Length(value.size()) + std::string(value);
}

std::string NestedCollectionRequest(const std::string& printerUri, int depth, Nesting nesting) {
  std::string body("\x02\x00\x00\x0b\x00\x00\x00\x01\x01", 9);
  body += IppAttribute(0x47, "attributes-charset", "utf-8");
  body += IppAttribute(0x48, "attributes-natural-language", "en");
  body += IppAttribute(0x45, "printer-uri", printerUri);
  if (nesting == Nesting::AfterAnEndTag) {
    body += IppAttribute(0x34, "finishings-col", "");
    body += '\x03';
  }
  body += IppAttribute(0x34, "media-col", "");
  const std::string inner = nesting == Nesting::ExtendedTags
                                ? std::string("\x7f\x00\x00\x00\x34\0\0\0\0", 9)
                                : IppAttribute(0x34, "", "");
  for (int level = 1; level < depth; ++level) {
    body += IppAttribute(0x4a, "", "media-size");
    body += inner;
  }
  for (int level = 0; level < depth; ++level)
    body += IppAttribute(0x37, "", "");
  body += '\x03';
  return body;
}

std::string HttpIppPost(const std::string& host, const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: " + host +
         "\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string HttpStatusLine(int port, const std::string& request, int timeoutSeconds) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string line;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    line = Exchange(fd, request, timeoutSeconds);
  }
  close(fd);
  return line;
}

std::string HttpStatusLineOnSocket(const std::string& path, const std::string& request,
                                   int timeoutSeconds) {
  const int fd = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_LOCAL;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  std::string line;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    line = Exchange(fd, request, timeoutSeconds);
  }
  close(fd);
  return line;
}

}  // namespace corvane::printer_app::testing
