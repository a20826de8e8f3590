// SPDX-License-Identifier: Apache-2.0
// Device schemes of our own, in front of PAPPL's.
//
// PAPPL 1.3 adds its built-in schemes only while no scheme at all is
// registered, and refuses a second scheme of a name it has. So ours go in
// first, and PAPPL's network and USB schemes are added after them through the
// library's own set-up functions, looked up at run time: a PAPPL without them
// keeps all its own schemes and this file changes nothing.
//
// PAPPL's "file" scheme names a directory's output after the job alone and
// truncates it, so a second job of the same name (every "Untitled" job)
// replaced the first one's output, and a job name near the file name limit
// left the printer retrying a file it could never create. PAPPL's "dnssd"
// scheme asks an Avahi client it never made when no daemon runs, which ends
// the server on an assertion as soon as a device list is asked for (the web
// interface's "Add Printer" page, the devices sub-command).
#include "printer_app/device_schemes.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace corvane::printer_app {
namespace {

// Longest job-name part of an output file name, in bytes: with the job id,
// the separators and an extension it stays well inside NAME_MAX (255).
constexpr size_t kMaxNamePart = 200;
constexpr size_t kMaxExtension = 16;

// One open "file" device.
struct FileOutput {
  std::string path;       // the directory, file or character device
  std::string jobName;    // PAPPL's name for the open: the job's name
  std::string extension;  // "prn" unless the URI says ?ext=
  bool directory = false;
  int jobId = 0;  // set by SetDeviceJob before the first byte
  int fd = -1;    // for a directory: made on the first write
};

std::mutex gDevicesMutex;
std::set<pappl_device_t*> gFileDevices;

bool IsSafeNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ' ' || c == '+' || c == ',';
}

std::string SafeExtension(const std::string& text) {
  if (text.empty() || text.size() > kMaxExtension) return "prn";
  for (unsigned char c : text) {
    if (!IsSafeNameByte(c) || c == ' ' || c == '.') return "prn";
  }
  return text;
}

// Creates the output file of a directory device, never over another file.
bool OpenDirectoryOutput(pappl_device_t* device, FileOutput* out) {
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    const std::string file =
        out->path + "/" + OutputFileName(out->jobId, out->jobName, out->extension, attempt);
    out->fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out->fd >= 0) return true;
    if (errno != EEXIST) {
      papplDeviceError(device, "Unable to create \"%s\": %s", file.c_str(), strerror(errno));
      return false;
    }
  }
  papplDeviceError(device, "Unable to create an output file in \"%s\": every name is taken.",
                   out->path.c_str());
  return false;
}

bool OpenFile(pappl_device_t* device, const char* deviceUri, const char* name) {
  char scheme[32], userpass[32], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, deviceUri, scheme, sizeof scheme, userpass,
                      sizeof userpass, host, sizeof host, &port, resource,
                      sizeof resource) < HTTP_URI_STATUS_OK) {
    papplDeviceError(device, "Bad device URI \"%s\".", deviceUri);
    return false;
  }
  auto* out = new FileOutput;
  std::string path(resource);
  out->extension = "prn";
  if (const size_t query = path.find('?'); query != std::string::npos) {
    const std::string options = path.substr(query + 1);
    path.resize(query);
    if (options.rfind("ext=", 0) == 0) out->extension = SafeExtension(options.substr(4));
  }
  out->path = path;
  out->jobName = name ? name : "";
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    out->directory = true;  // the file is made when the job's first byte comes
  } else {
    // Never through a link: the path was checked when the printer was made,
    // and a link put in its place since (by anyone who may write into the
    // output directory) would send the output anywhere the server may write.
    const int flags = exists && S_ISCHR(info.st_mode)
                          ? O_WRONLY | O_NOFOLLOW | O_CLOEXEC
                          : O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    out->fd = open(path.c_str(), flags, 0666);
    if (out->fd < 0) {
      papplDeviceError(device, "Unable to open \"%s\": %s", path.c_str(), strerror(errno));
      delete out;
      return false;
    }
  }
  papplDeviceSetData(device, out);
  std::lock_guard<std::mutex> lock(gDevicesMutex);
  gFileDevices.insert(device);
  return true;
}

void CloseFile(pappl_device_t* device) {
  {
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    gFileDevices.erase(device);
  }
  auto* out = static_cast<FileOutput*>(papplDeviceGetData(device));
  if (!out) return;
  if (out->fd >= 0) close(out->fd);
  delete out;
  papplDeviceSetData(device, nullptr);
}

ssize_t WriteFile(pappl_device_t* device, const void* buffer, size_t bytes) {
  auto* out = static_cast<FileOutput*>(papplDeviceGetData(device));
  if (!out) return -1;
  if (out->fd < 0) {
    if (!out->directory || !OpenDirectoryOutput(device, out)) return -1;
  }
  const char* at = static_cast<const char*>(buffer);
  size_t left = bytes;
  while (left > 0) {
    const ssize_t wrote = write(out->fd, at, left);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      papplDeviceError(device, "Unable to write to \"%s\": %s", out->path.c_str(), strerror(errno));
      return -1;
    }
    at += wrote;
    left -= static_cast<size_t>(wrote);
  }
  return static_cast<ssize_t>(bytes);
}

// The "dnssd" scheme where no DNS-SD daemon runs: no printer is found, and a
// printer with a dnssd: URI waits (PAPPL retries the open) instead of ending
// the server.
bool ListNothing(pappl_device_cb_t, void*, pappl_deverror_cb_t, void*) {
  return false;
}

bool OpenWithoutDnsSd(pappl_device_t* device, const char* deviceUri, const char*) {
  papplDeviceError(device,
                   "Cannot reach \"%s\": no DNS-SD daemon (avahi-daemon) was running when the "
                   "server started.",
                   deviceUri);
  return false;
}

void CloseNothing(pappl_device_t*) {}

ssize_t WriteNowhere(pappl_device_t*, const void*, size_t) {
  return -1;
}

// Whether an Avahi daemon accepts connections on its socket.
bool AvahiDaemonRuns() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "/run/avahi-daemon/socket");
  const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return up;
}

}  // namespace

std::string OutputFileName(int jobId, const std::string& jobName, const std::string& extension,
                           int attempt) {
  // A name that is empty or starts with '.' (hidden, or "..") starts with '_'.
  std::string name(jobName.empty() || jobName[0] == '.' ? 1 : 0, '_');
  for (unsigned char c : jobName) {
    if (name.size() >= kMaxNamePart) break;
    name += IsSafeNameByte(c) ? static_cast<char>(c) : '_';
  }
  std::string file;
  if (jobId > 0) file.append(std::to_string(jobId)).append("-");
  file.append(name);
  if (attempt > 1) file.append("-").append(std::to_string(attempt));
  return file.append(".").append(SafeExtension(extension));
}

bool RegisterDeviceSchemes(std::string* note) {
  using AddSchemes = void (*)();
  auto addNetwork =
      reinterpret_cast<AddSchemes>(dlsym(RTLD_DEFAULT, "_papplDeviceAddNetworkSchemes"));
  auto addUsb = reinterpret_cast<AddSchemes>(dlsym(RTLD_DEFAULT, "_papplDeviceAddUSBScheme"));
  if (!addNetwork || !addUsb) {
    *note =
        "this PAPPL does not let its device schemes be set up from here; "
        "a file: directory names each output after the job alone";
    return false;
  }
  papplDeviceAddScheme("file", PAPPL_DEVTYPE_FILE, nullptr, OpenFile, CloseFile, nullptr, WriteFile,
                       nullptr, nullptr);
  if (!AvahiDaemonRuns()) {
    papplDeviceAddScheme("dnssd", PAPPL_DEVTYPE_DNS_SD, ListNothing, OpenWithoutDnsSd, CloseNothing,
                         nullptr, WriteNowhere, nullptr, nullptr);
    *note = "no DNS-SD daemon runs: printers are not looked for with DNS-SD";
  }
  addNetwork();
  addUsb();
  return true;
}

void SetDeviceJob(pappl_device_t* device, int jobId) {
  std::lock_guard<std::mutex> lock(gDevicesMutex);
  if (!gFileDevices.count(device)) return;
  auto* out = static_cast<FileOutput*>(papplDeviceGetData(device));
  if (out) out->jobId = jobId;
}

}  // namespace corvane::printer_app
