// SPDX-License-Identifier: Apache-2.0
// Device URIs against the administrator's schemes and output directories.
// A file: path is resolved (symbolic links and "..") before it is compared,
// so neither leads out of an output directory.
#include "printer_app/device_policy.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

namespace corvane::printer_app {
namespace {

// Builds the rules for device URIs from two option strings and checks URIs against them.
// MakeDevicePolicy stores lower-case schemes and resolved directories; Allows compares a URI's
// scheme with the first and, for file:, its path with the second. Directories are resolved once,
// when the policy is made, and a path at each check. Both sides go through Resolve, so Inside can
// compare plain text.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Empty parts are dropped: "usb,,socket," gives "usb" and "socket". The last part ends at the
// text's size, which puts start one past it and ends the loop.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool Resolve(const std::string& path, std::string* resolved) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return false;
  *resolved = buffer;
  return true;
}

// Percent-decoding of a URI path; false for a bad escape or a NUL.
bool DecodePath(const std::string& text, std::string* path) {
  path->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *path += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const std::string hex = text.substr(i + 1, 2);
    char* end = nullptr;
    const long value = strtol(hex.c_str(), &end, 16);
    // A decoded NUL would cut the path short where realpath reads it as a C string. *end is not
    // zero when strtol stopped early, as it does for "%4G".
    if (hex.size() != 2 || *end || value == 0) return false;
    *path += static_cast<char>(value);
    // Together with the loop's own step this passes all three bytes of the escape. Decoded bytes
    // are not decoded again: "%252F" gives "%2F".
    i += 2;
  }
  return true;
}

// The prefix must end at a path separator: "/srv/out" holds "/srv/out/a" but not "/srv/output".
// The root is a case of its own because it already ends in '/'.
bool Inside(const std::string& path, const std::string& directory) {
  return path == directory ||
         (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
          (directory == "/" || path[directory.size()] == '/'));
}

// The path of a file: URI: file:///path or file://localhost/path, without
// its ?options.
bool FilePathOf(const std::string& uri, std::string* path) {
  std::string rest = uri.substr(uri.find(':') + 1);
  if (rest.rfind("//", 0) != 0) return false;
  rest = rest.substr(2);
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const std::string host = Lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return false;
  rest = rest.substr(slash);
  // The options are cut off before decoding, so an escaped "%3F" stays in the file name as '?'.
  rest = rest.substr(0, rest.find('?'));
  return DecodePath(rest, path) && !path->empty();
}

}  // namespace

bool DevicePolicy::Allows(const std::string& uri, std::string* why) const {
  const size_t colon = uri.find(':');
  if (colon == std::string::npos || colon == 0) {
    *why = "\"" + uri + "\" is not a device URI";
    return false;
  }
  const std::string scheme = Lower(uri.substr(0, colon));
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) {
    *why = "the scheme " + scheme + ": is not allowed on this server";
    if (scheme == "file") *why += " (it names no output-directory)";
    return false;
  }
  if (scheme != "file") return true;
  std::string path;
  if (!FilePathOf(uri, &path)) {
    *why = "\"" + uri + "\" is not a file: URI of a local path";
    return false;
  }
  // The path, or for a file still to be made its directory, resolved.
  std::string resolved;
  if (!Resolve(path, &resolved)) {
    // FilePathOf returns paths that start with '/', so a slash is found here; index 0 means that
    // the parent is the root.
    const size_t slash = path.rfind('/');
    std::string parent;
    const std::string name = path.substr(slash + 1);
    // Only a missing file gets the second try through its parent. The name is appended unresolved,
    // so "." and ".." are refused: they would make Inside compare a path that points elsewhere.
    // errno is tested first because the second Resolve can change it.
    if (errno != ENOENT || name.empty() || name == "." || name == ".." ||
        !Resolve(slash == 0 ? "/" : path.substr(0, slash), &parent)) {
      *why = "the path " + path + " cannot be resolved: " + strerror(errno);
      return false;
    }
    resolved = (parent == "/" ? "" : parent) + "/" + name;
  }
  for (const std::string& directory : outputDirectories) {
    if (Inside(resolved, directory)) return true;
  }
  *why = "the path " + path + " is outside the server's output directories";
  return false;
}

bool MakeDevicePolicy(const std::string& schemesOption, const std::string& directoriesOption,
                      DevicePolicy* policy, std::string* error) {
  // Filled apart and moved out at the end, so a bad option leaves the caller's policy as it was.
  DevicePolicy made;
  for (const std::string& scheme :
       Split(Lower(schemesOption.empty() ? kDefaultDeviceSchemes : schemesOption), ',')) {
    if (scheme == "file") continue;  // follows from the output directories
    made.schemes.push_back(scheme);
  }
  for (const std::string& directory : Split(directoriesOption, ':')) {
    std::string resolved;
    struct stat info {};
    if (directory.front() != '/' || !Resolve(directory, &resolved) ||
        stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      *error = "output-directory " + directory + " is not an existing directory's absolute path";
      return false;
    }
    made.outputDirectories.push_back(resolved);
  }
  if (!made.outputDirectories.empty()) made.schemes.push_back("file");
  *policy = std::move(made);
  return true;
}

}  // namespace corvane::printer_app
