// SPDX-License-Identifier: Apache-2.0
// Requests written byte by byte, for what no well-behaved client sends: a
// Host header of another name, an IPP message nested thousands deep, a
// connection from another user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::printer_app::testing {

// One IPP attribute: value tag, name, value.
std::string IppAttribute(uint8_t tag, std::string_view name, std::string_view value);

// How the nesting is spelled: one-byte begCollection tags; the inner ones
// in the extended tag form (0x7f and four bytes); or after a first
// collection left by an end-of-attributes tag, which libcups reads as the
// end of that collection only.
enum class Nesting { Plain, ExtendedTags, AfterAnEndTag };

// A Get-Printer-Attributes request for printerUri carrying a media-col
// whose collections nest depth deep.
std::string NestedCollectionRequest(const std::string& printerUri, int depth,
                                    Nesting nesting = Nesting::Plain);

// An HTTP POST of an IPP message to path, with the Host header given.
std::string HttpIppPost(const std::string& host, const std::string& path, const std::string& body);

// Sends request to 127.0.0.1:port and returns the status line of the
// answer ("HTTP/1.1 400 Bad Request"); empty when the server closed the
// connection without one or did not answer within timeoutSeconds.
std::string HttpStatusLine(int port, const std::string& request, int timeoutSeconds = 30);

// The same over the domain socket at path.
std::string HttpStatusLineOnSocket(const std::string& path, const std::string& request,
                                   int timeoutSeconds = 30);

}  // namespace corvane::printer_app::testing
