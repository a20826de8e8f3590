// SPDX-License-Identifier: Apache-2.0
// A line-by-line reading of the few PPD lines the filter uses.
#include "cups_filter/ppd_defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::cups {
namespace {

// The result is a view into the caller's text, not a copy. A carriage return is cut only at the
// back, so a line that ends in CRLF gives the same value as one that ends in LF.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

bool ReadPpdText(std::string_view text, JobRequest* request, OptionMessages* messages) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline leaves end at npos: substr then took the rest, and removing
    // the whole size ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t colon = line.find(':');
    if (line.empty() || line.front() != '*' || colon == std::string_view::npos) continue;
    // The '*' at position 0 puts the colon at 1 or later, so colon - 1 cannot wrap.
    // "*DefaultPageSize: A4" gives the keyword "DefaultPageSize" and the value "A4".
    const std::string_view keyword = line.substr(1, colon - 1);
    std::string_view value = Trim(line.substr(colon + 1));
    if (keyword == "corvaneFamily") {
      // Quotes come off only as a pair; the size test keeps a lone quote from counting as both
      // ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (!ApplyJobOption("corvane-family", value, request, messages)) return false;
      continue;
    }
    if (!keyword.starts_with("Default")) continue;
    // Seven is the length of "Default", so "DefaultResolution" leaves "Resolution".
    const std::string_view option = keyword.substr(7);
    if (IsPpdKeyword(option) && !ApplyJobOption(option, value, request, messages)) return false;
  }
  return true;
}

bool ReadPpdFile(const std::string& path, JobRequest* request, OptionMessages* messages) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    messages->error =
        "the printer's PPD file " + path + " could not be opened: " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // The message is built before close, which may change errno.
      messages->error =
          "the printer's PPD file " + path + " could not be read: " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (count == 0) break;
    // Tested before the append, so text never grows past the limit; a file of exactly kMaxPpdBytes
    // is still taken.
    if (text.size() + static_cast<size_t>(count) > kMaxPpdBytes) {
      messages->error = "the printer's PPD file " + path + " is larger than " +
                        std::to_string(kMaxPpdBytes) + " bytes; reinstall the printer's PPD";
      close(fd);
      return false;
    }
    text.append(buffer, static_cast<size_t>(count));
  }
  close(fd);
  if (!ReadPpdText(text, request, messages)) {
    messages->error = "the printer's PPD file " + path + ": " + messages->error;
    return false;
  }
  return true;
}

}  // namespace corvane::cups
